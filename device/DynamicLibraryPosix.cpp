#include "device/DynamicLibrary.h"

#include "device/DeviceLibraryError.h"

#include <dlfcn.h>

namespace device {

namespace {

std::string loaderReason() {
    const char* reason = dlerror();
    return reason ? reason : "unknown reason";
}

} // namespace

// A bare file name makes dlopen search LD_LIBRARY_PATH, the loader cache and
// the system folders, never the current directory.
DynamicLibrary DynamicLibrary::load(const char* fileName) {
    dlerror();
    void* handle = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        throw DeviceLibraryError("cannot load device library " + std::string(fileName) + ": " +
                                 loaderReason());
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
