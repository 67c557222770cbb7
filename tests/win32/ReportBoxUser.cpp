/*
 * Answers a message box from a second thread while the thread that opened it is held in the box's
 * loop. The worker polls that thread's windows, records what it finds in plain unsynchronised
 * members, then posts key messages, so the members are settled only once join() returns.
 * Separately, the process's standard error handle is swapped for a file and put back on
 * destruction.
 */
#include "ReportBoxUser.h"

#include "WindowTest.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

struct BoxSearch {
    HWND owner;
    HWND box = nullptr;
};

BOOL CALLBACK checkForBox(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<BoxSearch*>(param);
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    if (std::wstring(name) == L"#32770" && GetWindow(window, GW_OWNER) == search->owner &&
        IsWindowVisible(window)) {
        search->box = window;
        // FALSE ends the enumeration, so the first match is kept.
        return FALSE;
    }
    return TRUE;
}

// The message box (a dialog) of the thread that shows it, owned by owner.
HWND findBox(DWORD thread, HWND owner) {
    BoxSearch search{owner};
    EnumThreadWindows(thread, &checkForBox, reinterpret_cast<LPARAM>(&search));
    return search.box;
}

// The box's text: the static control that MessageBox numbers 0xFFFF.
std::wstring boxText(HWND box) {
    wchar_t text[1024] = {};
    GetDlgItemTextW(box, 0xFFFF, text, 1024);
    return text;
}

bool waitUntilGone(HWND box) {
    for (int tries = 0; IsWindow(box) && tries < 300; ++tries) {
        Sleep(10);
    }
    return !IsWindow(box);
}

} // namespace

// The thread id is taken here, on the caller's thread, since use() runs on another. thread_ is
// declared last, so the result members are initialised before use() can write them.
ReportBoxUser::ReportBoxUser(HWND owner, std::function<void(HWND box)> whileUp)
    : thread_(&ReportBoxUser::use, this, owner, GetCurrentThreadId(), std::move(whileUp)) {}

ReportBoxUser::~ReportBoxUser() {
    join();
}

void ReportBoxUser::join() {
    if (thread_.joinable()) {
        thread_.join();
    }
}

void ReportBoxUser::use(HWND owner, DWORD thread, const std::function<void(HWND)>& whileUp) {
    HWND box = nullptr;
    // Gives up after 500 waits of 10 ms, about 5 s; the results then keep their defaults.
    for (int tries = 0; !box && tries < 500; ++tries) {
        Sleep(10);
        box = findBox(thread, owner);
    }
    if (!box) {
        return;
    }
    found = true;
    foundNs = nowNs();
    text = boxText(box);
    ownerEnabled = IsWindowEnabled(owner);
    if (whileUp) {
        whileUp(box);
    }
    const HWND ok = GetDlgItem(box, IDOK);
    // Posted, so that the box's own loop takes the keys as typed ones.
    PostMessageW(ok, WM_KEYDOWN, VK_RETURN, 1);
    PostMessageW(ok, WM_KEYUP, VK_RETURN, static_cast<LPARAM>(0xC0000001U));
    dismissedByReturn = waitUntilGone(box);
    if (!dismissedByReturn) {
        PostMessageW(box, WM_COMMAND, IDOK, 0);
    }
}

CapturedStandardError::CapturedStandardError() : path_(testing::TempDir() + "stderr.txt") {
    // Sharing for reading lets text() open the file while this handle still writes.
    const HANDLE file = CreateFileA(path_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        throw std::runtime_error("cannot make " + path_);
    }
    file_.reset(file);
    previous_ = GetStdHandle(STD_ERROR_HANDLE);
    SetStdHandle(STD_ERROR_HANDLE, file);
}

CapturedStandardError::~CapturedStandardError() {
    SetStdHandle(STD_ERROR_HANDLE, previous_);
    // Closed first, because an open handle without delete sharing makes DeleteFileA fail.
    file_.reset();
    DeleteFileA(path_.c_str());
}

std::string CapturedStandardError::text() const {
    std::ifstream in(path_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
