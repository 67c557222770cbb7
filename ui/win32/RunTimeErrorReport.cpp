#include "ui/win32/RunTimeErrorReport.h"

#include "ui/RunTimeError.h"
#include "win32/WideText.h"

#include <atomic>
#include <stdexcept>

namespace {

using win32::widen;

std::atomic<bool> unattended{false};

// Messages are UTF-8 (the binding gives the system's words that way). A
// console takes the text as characters; a file or a pipe gets the bytes.
void writeStandardError(const std::string& line) {
    HANDLE standardError = GetStdHandle(STD_ERROR_HANDLE);
    if (!standardError || standardError == INVALID_HANDLE_VALUE) {
        return;
    }
    DWORD written = 0;
    DWORD mode = 0;
    if (GetConsoleMode(standardError, &mode)) {
        const std::wstring wide = widen(line);
        WriteConsoleW(standardError, wide.data(), static_cast<DWORD>(wide.size()), &written,
                      nullptr);
    } else {
        WriteFile(standardError, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    }
}

} // namespace

std::string runTimeErrorMessage(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& thrown) {
        return thrown.what();
    } catch (...) {
        return "unknown error";
    }
}

int reportRunTimeError(HWND owner, const std::exception_ptr& error) {
    const std::string message = runTimeErrorMessage(error);
    writeStandardError(ui::runTimeErrorLine(message));
    if (unattended.load()) {
        return 1;
    }
    const std::wstring text = L"Run-time error:\n\n" + widen(message);
    MessageBoxW(owner, text.c_str(), L"ledblinker", MB_OK | MB_ICONERROR);
    return 1;
}

void reportUnattended() {
    unattended.store(true);
}
