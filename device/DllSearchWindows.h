#pragma once

#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

namespace device {

// What the binding needs to know of the Windows loader's safe search
// (LOAD_LIBRARY_SEARCH_DEFAULT_DIRS) when it fails: the files it looks at and
// what their PE headers say. The loader's own words name neither the file nor
// its machine ("Bad EXE format for %1"), so these fill them in.
namespace dllsearch {

struct FoundFile {
    std::filesystem::path path;
    // Why the loader cannot take it ("a 64-bit DLL; this is the 32-bit
    // program", "empty, not a DLL"), or empty when its header is one the
    // loader takes.
    std::string defect;
};

// The files named fileName in the program's folder, then in System32, up to
// the first whose header the loader takes. The folders of AddDllDirectory are
// searched too, between the two, but Windows does not list them, and the
// program adds none.
std::vector<FoundFile> foundFiles(const std::wstring& fileName);

// The full path of a loaded module; of the program for null.
std::filesystem::path modulePath(HMODULE module);

} // namespace dllsearch

} // namespace device
