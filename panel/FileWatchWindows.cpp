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
    if (fd_) {
        FindCloseChangeNotification(fd_);
    }
}

// The folder's notification tells of the file's writes.
bool FileWatch::watchFile(const std::string&) {
    fileWd_ = 0;
    return true;
}

void FileWatch::clearFile() {
    fileWd_ = -1;
}

bool FileWatch::watchFolder(const std::string& path) {
    if (fd_) {
        FindCloseChangeNotification(fd_);
        fd_ = nullptr;
    }
    const HANDLE handle = FindFirstChangeNotificationW(widen(path).c_str(), FALSE, Watched);
    if (handle != INVALID_HANDLE_VALUE) {
        fd_ = handle;
    }
    return fd_ != nullptr;
}

bool FileWatch::watchesFolder() const {
    return fd_ != nullptr;
}

// Asked again before the file is read, so that what is written meanwhile
// signals it again. A folder that can be asked no more (removed) is watched
// no more.
FileWatch::Changes FileWatch::take() {
    if (!fd_ || WaitForSingleObject(fd_, 0) != WAIT_OBJECT_0) {
        return {};
    }
    if (!FindNextChangeNotification(fd_)) {
        FindCloseChangeNotification(fd_);
        fd_ = nullptr;
    }
    return {fileWd_ >= 0, true};
}

} // namespace panel
