#pragma once

#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

namespace device {

// What the binding needs to know of the Windows loader's safe search
// (LOAD_LIBRARY_SEARCH_DEFAULT_DIRS) when it fails: the files it looks at and
// what their PE headers say. The loader's own message names neither the file
// nor its machine ("Bad EXE format for %1"), so these fill them in.
namespace dllsearch {

// The folders the search looks in, in its order, and what a user who puts a
// DLL there needs to know of them. The folders of AddDllDirectory are
// searched too, between the two, but Windows does not list them, and the
// program adds none.
struct Folders {
    std::filesystem::path program; // the program's own
    std::filesystem::path system;  // System32, as the program sees it
    // The system folder of the program's bitness as a user finds it: SysWOW64
    // for a 32-bit program on 64-bit Windows, which it sees as System32.
    std::filesystem::path systemOfItsBitness;
    const char* systemName; // "System32" or "SysWOW64"
    // The Program Files folder that holds the program's, where only an
    // administrator may copy a file; empty when it is elsewhere.
    std::filesystem::path programFiles;
};

Folders folders();

// The bitness of this program: 32 or 64.
int programBits();

struct FoundFile {
    std::filesystem::path path;
    bool besideProgram; // else in the system folder
    // Why the loader cannot take it ("a 64-bit DLL; this is the 32-bit
    // program", "empty, not a DLL"), or empty when its header is one the
    // loader takes.
    std::string defect;
};

// The files named fileName in the program's folder, then in System32, up to
// the first whose header the loader takes.
std::vector<FoundFile> foundFiles(const std::wstring& fileName);

// The full path of a loaded module; of the program for null.
std::filesystem::path modulePath(HMODULE module);

} // namespace dllsearch

} // namespace device
