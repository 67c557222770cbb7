#include "ui/win32/RunTimeErrorReport.h"

#include "ui/RunTimeError.h"
#include "win32/Say.h"
#include "win32/WideText.h"

#include <atomic>
#include <stdexcept>

namespace {

using win32::widen;

std::atomic<bool> unattended{false};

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
    // Messages are UTF-8: the binding gives the system's messages that way.
    win32::writeTo(GetStdHandle(STD_ERROR_HANDLE), ui::runTimeErrorLine(message));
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
