#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace device {

// What the binding needs to know of the system loader's search for a bare
// file name (glibc's ld.so): its rule for LD_LIBRARY_PATH, and the files it
// looks at. The loader's own error message names neither a relative entry
// nor a file it passed over, so these fill them in.
namespace loadersearch {

// Every LD_LIBRARY_PATH value that an environment (as execve takes it: "NAME=
// value" strings up to a null pointer) holds, in its order. execve lets an
// environment hold a name more than once: getenv reads the first, glibc's
// loader the last; other loaders differ.
std::vector<std::string_view> libraryPathSettings(const char* const* environment);

// The entries of an LD_LIBRARY_PATH value (split at ':' and ';', as the
// loader splits it) that are not absolute paths ("$ORIGIN" counts as one).
// The loader resolves these against the current directory, an empty entry
// included.
std::vector<std::string> relativeEntries(std::string_view libraryPath);

// The absolute entries of an LD_LIBRARY_PATH value that are the current
// directory under another name (/proc/self/cwd, a link to the folder or to
// "."): their real path is the current directory's while the folder their
// text names ("$ORIGIN" as the program's folder, "." and ".." as written, no
// links followed) is not. The loader searches them as it searches the
// current directory.
std::vector<std::string> currentDirectoryEntries(std::string_view libraryPath);

// What the loader's search for fileName comes to, in its order (the folders
// of LD_LIBRARY_PATH, its cache, the system folders): the files it looks at
// and passes over silently, since they cannot be loaded into this
// process, then the file it takes or stops at, if any.
struct Search {
    // Each as "<path>: <reason>": another ELF class, byte order or machine,
    // or not readable.
    std::vector<std::string> passedOver;
    std::string path;  // the file taken or stopped at; empty for none
    std::string where; // where it was found: "in a folder of LD_LIBRARY_PATH", ...
    std::string fault; // why the loader stops at it ("not an ELF file"), or empty
};

// libraryPath is the value that the loader reads, empty for none.
Search search(const std::string& fileName, std::string_view libraryPath);

} // namespace loadersearch

} // namespace device
