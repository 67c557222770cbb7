#pragma once

#include <string>
#include <utility>

namespace device {

// A dynamic library loaded through the platform's safe search, kept loaded
// until the process ends. Each platform's loader lives in its own source file.
class DynamicLibrary {
public:
    // Throws DeviceLibraryError naming the file and the loader's reason.
    static DynamicLibrary load(const char* fileName);

    // What the search of load() finds at this moment, without loading
    // anything: the file and where it was found, or that none is found, and
    // why; one line of text.
    static std::string whatTheSearchFinds(const char* fileName);

    // Throws DeviceLibraryError naming the entry point and the file.
    void* symbol(const char* name) const;

    const std::string& fileName() const { return fileName_; }

private:
    DynamicLibrary(void* handle, std::string fileName)
        : handle_(handle), fileName_(std::move(fileName)) {}

    void* handle_;
    std::string fileName_;
};

} // namespace device
