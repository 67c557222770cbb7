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

#if defined(__linux__)
namespace {

// Why the search is refused before anything is loaded, or empty. The loader
// takes an empty or relative entry of LD_LIBRARY_PATH as a folder under the
// current directory, and an absolute one may be the current directory under
// another name: while one is there, in any of the settings that the
// environment holds, nothing is searched.
std::string refusal(const std::vector<std::string_view>& settings) {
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
        return "not searched, since LD_LIBRARY_PATH holds " + theEntries(relative) +
               ", which the loader takes relative to the current directory (an empty entry is "
               "the current directory itself); keep only absolute folders in it" +
               severalSettings(settings);
    }
    if (!current.empty()) {
        std::error_code unknown;
        return "not searched, since LD_LIBRARY_PATH holds " + theEntries(current) +
               ", which the loader searches as the current directory (" +
               std::filesystem::current_path(unknown).string() +
               ") under another name; name each folder in it by its own path" +
               severalSettings(settings);
    }
    return {};
}

// glibc's loader reads the last setting.
std::string_view readByTheLoader(const std::vector<std::string_view>& settings) {
    return settings.empty() ? "" : settings.back();
}

} // namespace
#endif

// A bare file name makes dlopen search LD_LIBRARY_PATH, the loader cache and
// the system folders.
DynamicLibrary DynamicLibrary::load(const char* fileName) {
    const std::string failure = "cannot load device library " + std::string(fileName) + ": ";
#if defined(__linux__)
    const auto settings = loadersearch::libraryPathSettings(environ);
    if (const std::string refused = refusal(settings); !refused.empty()) {
        throw DeviceLibraryError(failure + refused);
    }
#endif
    dlerror();
    void* handle = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::string message = failure + loaderReason();
#if defined(__linux__)
        const auto search = loadersearch::search(fileName, readByTheLoader(settings));
        if (!search.passedOver.empty()) {
            message += "; the loader passed over " + joined(search.passedOver, "; ");
        }
        message += severalSettings(settings);
#endif
        throw DeviceLibraryError(message);
    }
    return {handle, fileName};
}

// The loader's search, followed file by file without loading any.
std::string DynamicLibrary::whatTheSearchFinds(const char* fileName) {
#if defined(__linux__)
    const auto settings = loadersearch::libraryPathSettings(environ);
    if (const std::string refused = refusal(settings); !refused.empty()) {
        return "none: " + refused;
    }
    const std::string_view libraryPath = readByTheLoader(settings);
    const auto search = loadersearch::search(fileName, libraryPath);
    std::string found;
    if (search.path.empty()) {
        found = "none found: " + std::string(fileName) +
                (libraryPath.empty()
                     ? " is neither in the loader's cache nor in a system library folder, and "
                       "LD_LIBRARY_PATH is not set"
                     : " is in no folder of LD_LIBRARY_PATH, nor in the loader's cache or a "
                       "system library folder");
    } else {
        found = search.path + ", found " + search.where;
        if (!search.fault.empty()) {
            found += ", which the loader cannot load: " + search.fault;
        }
    }
    if (!search.passedOver.empty()) {
        found += "; the loader passes over " + joined(search.passedOver, "; ");
    }
    return found + severalSettings(settings);
#else
    return std::string(fileName) + ", looked for by the system's loader at the first press";
#endif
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
