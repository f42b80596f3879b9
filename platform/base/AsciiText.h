#pragma once
// Small parsers of the plain ASCII texts the system and our data files hold.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The text without the blanks (space, tab, CR, LF) at either end.
std::string trimBlanks(std::string_view text);

// 0 to 15 for a hexadecimal digit of either case; -1 for anything else.
int hexDigit(char32_t c);

// The decimal number that is the whole text; nothing for an empty text, any other character or
// a value beyond 64 bits.
std::optional<std::uint64_t> parseUnsigned(std::string_view text);

}  // namespace platform
