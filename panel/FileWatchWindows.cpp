#include "panel/FileWatch.h"
#include "win32/WideText.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>

#include <windows.h>

namespace panel {

using win32::widen;

namespace {

// A write that makes the file longer, or only rewrites it; a file or a folder
// made, removed or renamed (a trace replaced, its folder made).
constexpr DWORD Watched = FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE |
                          FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME;
// Room for a tick's records and many more; when more come than it holds,
// the system returns none, which is reported as a change of the folder.
constexpr DWORD ChangesBytes = 16 * 1024;
constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// The rest of a burst: longer than a tick's six calls take under wine
// (bench/README.md), and less than a frame, even where the system sleeps in
// steps of its timer (15.6 ms).
constexpr DWORD BurstWaitMs = 2;

// A network drive's server may tell late or nothing of what is written there,
// by this machine through its cache or by another.
bool isOnNetworkDrive(const std::wstring& folder) {
    std::wstring volume(std::max<std::size_t>(folder.size() + 2, MAX_PATH), L'\0');
    return GetVolumePathNameW(folder.c_str(), volume.data(), static_cast<DWORD>(volume.size())) &&
           GetDriveTypeW(volume.c_str()) == DRIVE_REMOTE;
}

} // namespace

// The folder, opened for its changes, and the one request for them that is
// under way: its event is what the event loop waits for.
struct FileWatch::FolderChanges {
    HANDLE folder = INVALID_HANDLE_VALUE;
    HANDLE event = nullptr;
    OVERLAPPED request{};
    bool asked = false;
    alignas(DWORD) std::array<std::byte, ChangesBytes> records{};

    FolderChanges() = default;
    FolderChanges(const FolderChanges&) = delete;
    FolderChanges& operator=(const FolderChanges&) = delete;

    // The system writes into records until the request is done.
    ~FolderChanges() {
        if (asked) {
            CancelIoEx(folder, &request);
            DWORD ignored = 0;
            GetOverlappedResult(folder, &request, &ignored, TRUE);
        }
        if (folder != INVALID_HANDLE_VALUE) {
            CloseHandle(folder);
        }
        if (event) {
            CloseHandle(event);
        }
    }

    // What the completed request reported, added to changes; then asked again.
    // False when it can be asked no more.
    bool take(bool fileWatched, Changes& changes) {
        DWORD bytes = 0;
        const bool done = GetOverlappedResult(folder, &request, &bytes, FALSE);
        asked = false;
        if (!done || bytes == 0) {
            // More than was kept (ERROR_NOTIFY_ENUM_DIR), or another error:
            // all of it is looked at again.
            changes.folder = true;
        }
        for (DWORD at = 0; done && at < bytes;) {
            const auto* record =
                reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(records.data() + at);
            if (record->Action == FILE_ACTION_MODIFIED && fileWatched) {
                changes.file = true;
            } else {
                changes.folder = true;
            }
            if (record->NextEntryOffset == 0) {
                break;
            }
            at += record->NextEntryOffset;
        }
        return ask();
    }

    // The call clears the event; it is set again once there are changes.
    bool ask() {
        request = {};
        request.hEvent = event;
        asked = ReadDirectoryChangesW(folder, records.data(), ChangesBytes, FALSE, Watched, nullptr,
                                      &request, nullptr) != FALSE;
        return asked;
    }
};

FileWatch::FileWatch() = default;

FileWatch::~FileWatch() = default;

// The folder's change notifications report the file's writes.
bool FileWatch::watchFile(const std::string&) {
    fileWd_ = 0;
    return true;
}

void FileWatch::clearFile() {
    fileWd_ = -1;
}

bool FileWatch::watchFolder(const std::string& path) {
    folder_.reset();
    fd_ = nullptr;
    const std::wstring folder = widen(path);
    auto changes = std::make_unique<FolderChanges>();
    changes->folder =
        CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY, ShareAll, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
    changes->event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (changes->folder != INVALID_HANDLE_VALUE && changes->event && changes->ask()) {
        fd_ = changes->event;
        folder_ = std::move(changes);
    }
    folderTold_ = fd_ != nullptr && !isOnNetworkDrive(folder);
    return fd_ != nullptr;
}

bool FileWatch::watchesFolder() const {
    return fd_ != nullptr;
}

// The rest of the burst is waited for first: the system keeps what changes
// meanwhile for the next request, which it then completes at once, and that
// is taken too. A request completed while the thread sleeps would instead be
// delivered to it by a signal under wine, which is dear (bench/README.md).
// Asked again before the file is read, so that what is written after signals
// it again. A folder that can be asked no more (removed) is watched no more.
FileWatch::Changes FileWatch::take() {
    if (!folder_ || !HasOverlappedIoCompleted(&folder_->request)) {
        return {};
    }
    Changes changes;
    const bool fileWatched = fileWd_ >= 0;
    Sleep(BurstWaitMs);
    bool asked = folder_->take(fileWatched, changes);
    if (asked && HasOverlappedIoCompleted(&folder_->request)) {
        asked = folder_->take(fileWatched, changes);
    }
    if (!asked) {
        folder_.reset();
        fd_ = nullptr;
    }
    return changes;
}

} // namespace panel
