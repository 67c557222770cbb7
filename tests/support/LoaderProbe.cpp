/*
 * Asks the process loader which libraries are mapped, from where and with which symbols, through
 * the module functions on Windows and through dlopen and dl_iterate_phdr elsewhere. The queries do
 * not load a missing library; loadWithStandardSearch does. besideThisProgram serves both branches
 * and builds on the programFolder of the platform.
 */
#include "support/LoaderProbe.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <link.h>
#endif

#include <cstring>

namespace testsupport {

#if defined(_WIN32)

bool isLoaded(const char* fileName) {
    // GetModuleHandle adds no reference, so there is nothing to release.
    return GetModuleHandleA(fileName) != nullptr;
}

int loadedCopies(const char* fileName) {
    return isLoaded(fileName) ? 1 : 0;
}

std::string loadedPath(const char* fileName) {
    HMODULE module = GetModuleHandleA(fileName);
    if (!module) {
        return {};
    }
    char path[MAX_PATH];
    const DWORD size = GetModuleFileNameA(module, path, MAX_PATH);
    // The size leaves out the terminator, and is 0 on failure, which gives an empty string.
    return std::string(path, size);
}

void* loadedSymbol(const char* fileName, const char* name) {
    HMODULE module = GetModuleHandleA(fileName);
    return module ? reinterpret_cast<void*>(GetProcAddress(module, name)) : nullptr;
}

std::filesystem::path programFolder() {
    wchar_t path[MAX_PATH];
    const DWORD size = GetModuleFileNameW(nullptr, path, MAX_PATH);
    return std::filesystem::path(std::wstring(path, size)).parent_path();
}

std::string systemMessage(unsigned long code) {
    char text[512];
    const DWORD size = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                      nullptr, code, 0, text, sizeof text, nullptr);
    std::string message(text, size);
    // Turns "Access is denied.\r\n" into "Access is denied". If nothing else is left, npos + 1
    // wraps to 0 and the whole text is erased.
    message.erase(message.find_last_not_of(". \r\n") + 1);
    return message;
}

bool loadWithStandardSearch(const char* fileName) {
    // The handle is not freed, so the library stays loaded for later queries.
    return LoadLibraryA(fileName) != nullptr;
}

#else

namespace {

bool endsWithFile(const char* path, const char* fileName) {
    const std::size_t pathLength = std::strlen(path);
    const std::size_t nameLength = std::strlen(fileName);
    // The length test comes first because the unsigned subtraction would wrap. For "libx.so",
    // "/opt/libx.so" matches as path[4] is '/', while "/opt/mylibx.so" fails on the 'y' before the
    // name.
    return pathLength >= nameLength && std::strcmp(path + pathLength - nameLength, fileName) == 0 &&
           (pathLength == nameLength || path[pathLength - nameLength - 1] == '/');
}

struct Search {
    const char* fileName;
    int copies;
    std::string path;
};

Search findLoaded(const char* fileName) {
    Search search{fileName, 0, {}};
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            auto* s = static_cast<Search*>(data);
            if (info->dlpi_name && endsWithFile(info->dlpi_name, s->fileName)) {
                ++s->copies;
                s->path = info->dlpi_name;
            }
            // Zero asks for the next object; any other value would end the walk and leave copies
            // too low. With several matches, path is that of the last.
            return 0;
        },
        &search);
    return search;
}

} // namespace

bool isLoaded(const char* fileName) {
    // RTLD_NOLOAD answers without loading; the handle it gives is released.
    void* handle = dlopen(fileName, RTLD_NOW | RTLD_NOLOAD);
    if (handle) {
        dlclose(handle);
    }
    return handle != nullptr;
}

int loadedCopies(const char* fileName) {
    return findLoaded(fileName).copies;
}

std::string loadedPath(const char* fileName) {
    return findLoaded(fileName).path;
}

void* loadedSymbol(const char* fileName, const char* name) {
    void* handle = dlopen(fileName, RTLD_NOW | RTLD_NOLOAD);
    // Null must not reach dlsym: in glibc it equals RTLD_DEFAULT and would search the global scope
    // instead of this library.
    if (!handle) {
        return nullptr;
    }
    void* address = dlsym(handle, name);
    dlclose(handle); // the library stays loaded: the binding holds it
    return address;
}

std::filesystem::path programFolder() {
    // The link names the executable whatever the current directory is; read_symlink throws if it
    // cannot be read.
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

#endif

std::filesystem::path besideThisProgram(const std::string& name) {
#if defined(_WIN32)
    return programFolder() / (name + ".exe");
#else
    return programFolder() / name;
#endif
}

} // namespace testsupport
