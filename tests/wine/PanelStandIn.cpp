// Stands in for device-panel.exe beside the Windows launcher in the tests
// that check how the launcher starts the panel, which the real panel does not
// record. It writes how it was started to device-panel.started beside itself,
// a line each in UTF-8: its command line, the show state it was given, and
// the program that the process named by --beside runs (its path, or "none");
// then it waits until it is ended.

#include "win32/Handle.h"
#include "win32/WideText.h"

#include <windows.h>

#include <shellapi.h>

#include <cwchar>
#include <string>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    path = path.substr(0, path.find_last_of(L'\\')) + L"\\device-panel.started";

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    GetStartupInfoW(&startup);
    const std::wstring show =
        (startup.dwFlags & STARTF_USESHOWWINDOW) ? std::to_wstring(startup.wShowWindow) : L"none";
    std::wstring beside = L"none";
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 1; arguments && i + 1 < count; ++i) {
        if (std::wstring(arguments[i]) == L"--beside") {
            const win32::Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                                                    std::wcstoul(arguments[i + 1], nullptr, 10)));
            std::wstring image(32768, L'\0');
            DWORD size = static_cast<DWORD>(image.size());
            if (process && QueryFullProcessImageNameW(process.get(), 0, image.data(), &size)) {
                beside = image.substr(0, size);
            }
        }
    }
    LocalFree(arguments);
    const std::string record =
        win32::narrow(std::wstring(GetCommandLineW()) + L"\n" + show + L"\n" + beside + L"\n");

    // Written whole under another name first, so that the test never reads
    // half of it.
    const std::wstring partial = path + L".part";
    HANDLE file = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return 1;
    }
    DWORD written = 0;
    const BOOL wrote =
        WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
    CloseHandle(file);
    if (!wrote || !MoveFileW(partial.c_str(), path.c_str())) {
        return 1;
    }
    Sleep(INFINITE);
    return 0;
}
