#pragma once
// Small parsers of the plain ASCII texts the system and our data files hold.

#include <string>
#include <string_view>

namespace platform {

// The text without the blanks (space, tab, CR, LF) at either end.
std::string trimBlanks(std::string_view text);

// 0 to 15 for a hexadecimal digit of either case; -1 for anything else.
int hexDigit(char32_t c);

}  // namespace platform
