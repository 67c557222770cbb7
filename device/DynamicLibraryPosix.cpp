#include "device/DynamicLibrary.h"

#include "device/DeviceLibraryError.h"

#if defined(__linux__)
#include "device/LoaderSearch.h"
#endif

#include <filesystem>
#include <string_view>
#include <vector>

#include <dlfcn.h>
#include <unistd.h>

namespace device {

namespace {

std::string loaderReason() {
    const char* reason = dlerror();
    return reason ? reason : "unknown reason";
}

#if defined(__linux__)
template <typename Item>
std::string joined(const std::vector<Item>& items, const char* separator, const char* quote = "") {
    std::string list;
    for (const Item& item : items) {
        list.append(list.empty() ? "" : separator).append(quote).append(item).append(quote);
    }
    return list;
}

// An environment may hold LD_LIBRARY_PATH more than once, which the error
// names: which one a loader reads is its own choice.
std::string severalSettings(const std::vector<std::string_view>& settings) {
    if (settings.size() < 2) {
        return {};
    }
    return "; the environment holds LD_LIBRARY_PATH " + std::to_string(settings.size()) +
           " times (" + joined(settings, ", ", "\"") +
           "), every one checked: getenv reads the first, the loader the last; set it once";
}

// "the entry "a"", "the entries "a", "b"".
std::string theEntries(const std::vector<std::string>& entries) {
    return (entries.size() == 1 ? "the entry " : "the entries ") + joined(entries, ", ", "\"");
}
#endif

} // namespace

// A bare file name makes dlopen search LD_LIBRARY_PATH, the loader cache and
// the system folders. The loader takes an empty or relative entry of
// LD_LIBRARY_PATH as a folder under the current directory, and an absolute
// one may be the current directory under another name, so the search is
// refused before anything is loaded while one is there, in any of the
// settings that the environment holds.
DynamicLibrary DynamicLibrary::load(const char* fileName) {
    const std::string failure = "cannot load device library " + std::string(fileName) + ": ";
#if defined(__linux__)
    const auto settings = loadersearch::libraryPathSettings(environ);
    std::vector<std::string> relative;
    std::vector<std::string> current;
    for (const std::string_view setting : settings) {
        for (std::string& entry : loadersearch::relativeEntries(setting)) {
            relative.push_back(std::move(entry));
        }
        for (std::string& entry : loadersearch::currentDirectoryEntries(setting)) {
            current.push_back(std::move(entry));
        }
    }
    if (!relative.empty()) {
        throw DeviceLibraryError(
            failure + "not searched, since LD_LIBRARY_PATH holds " + theEntries(relative) +
            ", which the loader takes relative to the current directory (an empty entry is the "
            "current directory itself); keep only absolute folders in it" +
            severalSettings(settings));
    }
    if (!current.empty()) {
        std::error_code unknown;
        throw DeviceLibraryError(failure + "not searched, since LD_LIBRARY_PATH holds " +
                                 theEntries(current) +
                                 ", which the loader searches as the current directory (" +
                                 std::filesystem::current_path(unknown).string() +
                                 ") under another name; name each folder in it by its own path" +
                                 severalSettings(settings));
    }
#endif
    dlerror();
    void* handle = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::string message = failure + loaderReason();
#if defined(__linux__)
        // glibc's loader reads the last setting.
        const std::string_view libraryPath = settings.empty() ? "" : settings.back();
        if (const auto passedOver = loadersearch::passedOverFiles(fileName, libraryPath);
            !passedOver.empty()) {
            message += "; the loader passed over " + joined(passedOver, "; ");
        }
        message += severalSettings(settings);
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
