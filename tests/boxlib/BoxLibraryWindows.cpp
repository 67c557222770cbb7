// The box as makers' DLLs show it: MessageBox with no owner, whose modal loop
// dispatches the program's messages until it is dismissed.

#include "tests/boxlib/BoxLibrary.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace boxlib {

namespace {

HMODULE realLibrary() {
    static const HMODULE library = [] {
        HMODULE self = nullptr;
        // An address inside this module yields the handle of this DLL, where a null name would
        // yield the program's. The reference count stays as it was, so no FreeLibrary is owed.
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                               GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCWSTR>(&realLibrary), &self);
        std::wstring path(MAX_PATH, L'\0');
        // The call returns the length it wrote, which cuts off the unused zeros.
        path.resize(GetModuleFileNameW(self, path.data(), MAX_PATH));
        // Keeps the last backslash: C:\t\rakjov.dll becomes C:\t\real\rakjov.dll.
        path = path.substr(0, path.rfind(L'\\') + 1) + L"real\\rakjov.dll";
        // With a full path, this flag makes the search for the DLL's own dependencies start in its
        // folder, not in the program's.
        const HMODULE handle = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        if (!handle) {
            std::fprintf(stderr, "rakjov box stand-in: cannot load the simulator (%lu)\n",
                         GetLastError());
            std::abort();
        }
        return handle;
    }();
    return library;
}

} // namespace

void* realEntry(const char* name) {
    const FARPROC entry = GetProcAddress(realLibrary(), name);
    if (!entry) {
        std::fprintf(stderr, "rakjov box stand-in: no %s in the simulator\n", name);
        std::abort();
    }
    return reinterpret_cast<void*>(entry);
}

void showBox() {
    MessageBoxW(nullptr, L"The device's firmware is too old.", L"rakjov", MB_OK | MB_ICONWARNING);
}

void askToQuit() {
    PostQuitMessage(0);
}

} // namespace boxlib
