#pragma once
// Where the running program lives: the folder of its executable, ending in '/'.

#include <string>

namespace platform {

std::string programFolder();
// Tests point the units at another folder; an empty text restores the real one.
void setProgramFolder(const std::string& folder);

}  // namespace platform
