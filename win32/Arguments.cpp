#include "win32/Arguments.h"

#include "win32/WideText.h"

#include <cstdlib>

namespace win32 {

std::vector<std::string> arguments() {
    std::vector<std::string> given;
    for (int i = 1; __wargv && i < __argc; ++i) {
        given.push_back(narrow(__wargv[i]));
    }
    return given;
}

} // namespace win32
