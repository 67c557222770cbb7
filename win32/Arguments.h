#pragma once

#include <string>
#include <vector>

namespace win32 {

// The program's arguments after its name, in UTF-8, as the C run-time split
// the UTF-16 command line for wWinMain (linked with -municode).
std::vector<std::string> arguments();

} // namespace win32
