#include "panel/FileWatch.h"
#include "panel/WideText.h"

#include <windows.h>

namespace panel {

namespace {

// A write that makes the file longer, or only rewrites it; a file or a folder
// made, removed or renamed (a trace replaced, its folder made).
constexpr DWORD Watched = FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE |
                          FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME;

} // namespace

FileWatch::FileWatch() = default;

FileWatch::~FileWatch() {
    if (folder_) {
        FindCloseChangeNotification(folder_);
    }
}

// The folder's notification tells of the file's writes.
bool FileWatch::watchFile(const std::string&) {
    file_ = true;
    return true;
}

void FileWatch::clearFile() {
    file_ = false;
}

bool FileWatch::watchFolder(const std::string& path) {
    if (folder_) {
        FindCloseChangeNotification(folder_);
        folder_ = nullptr;
    }
    const HANDLE handle = FindFirstChangeNotificationW(widen(path).c_str(), FALSE, Watched);
    if (handle != INVALID_HANDLE_VALUE) {
        folder_ = handle;
    }
    return folder_ != nullptr;
}

bool FileWatch::watchesFolder() const {
    return folder_ != nullptr;
}

// Asked again before the file is read, so that what is written meanwhile
// signals it again. A folder that can be asked no more (removed) is watched
// no more.
FileWatch::Changes FileWatch::take() {
    if (!folder_ || WaitForSingleObject(folder_, 0) != WAIT_OBJECT_0) {
        return {};
    }
    if (!FindNextChangeNotification(folder_)) {
        FindCloseChangeNotification(folder_);
        folder_ = nullptr;
    }
    return {file_, true};
}

} // namespace panel
