#include "device/DynamicLibrary.h"

#include "device/DeviceLibraryError.h"

#if defined(__linux__)
#include "device/LoaderSearch.h"
#endif

#include <cstdlib>

#include <dlfcn.h>

namespace device {

namespace {

std::string loaderReason() {
    const char* reason = dlerror();
    return reason ? reason : "unknown reason";
}

#if defined(__linux__)
std::string joined(const std::vector<std::string>& items, const char* separator,
                   const char* quote = "") {
    std::string list;
    for (const std::string& item : items) {
        list += (list.empty() ? "" : separator) + (quote + item) + quote;
    }
    return list;
}
#endif

} // namespace

// A bare file name makes dlopen search LD_LIBRARY_PATH, the loader cache and
// the system folders. The loader takes an empty or relative entry of
// LD_LIBRARY_PATH as a folder under the current directory, so the search is
// refused before anything is loaded while one is there.
DynamicLibrary DynamicLibrary::load(const char* fileName) {
    const std::string failure = "cannot load device library " + std::string(fileName) + ": ";
#if defined(__linux__)
    const char* libraryPath = std::getenv("LD_LIBRARY_PATH");
    if (libraryPath) {
        if (const auto relative = loadersearch::relativeEntries(libraryPath); !relative.empty()) {
            throw DeviceLibraryError(
                failure + "not searched, since LD_LIBRARY_PATH holds " +
                (relative.size() == 1 ? "the entry " : "the entries ") +
                joined(relative, ", ", "\"") +
                ", which the loader takes relative to the current directory (an empty entry "
                "is the current directory itself); keep only absolute folders in it");
        }
    }
#endif
    dlerror();
    void* handle = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::string message = failure + loaderReason();
#if defined(__linux__)
        if (const auto passedOver = loadersearch::passedOverFiles(fileName, libraryPath);
            !passedOver.empty()) {
            message += "; the loader passed over " + joined(passedOver, "; ");
        }
#endif
        throw DeviceLibraryError(message);
    }
    return {handle, fileName};
}

void* DynamicLibrary::symbol(const char* name) const {
    dlerror();
    void* address = dlsym(handle_, name);
    if (!address) {
        throw DeviceLibraryError("entry point " + std::string(name) +
                                 " not found in device library " + fileName_ + ": " +
                                 loaderReason());
    }
    return address;
}

} // namespace device
