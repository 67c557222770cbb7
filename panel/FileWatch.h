#pragma once

#include <chrono>
#include <memory>
#include <string>

namespace panel {

// The file system's notice (inotify) that one file was written to, truncated,
// changed in its rights, moved or removed, or that one folder's entries
// changed (a file made, removed, renamed or changed in its rights): taken
// once for a burst. A writer's appends come in bursts (a tick's six calls),
// and a burst read and drawn at once costs far less than the same read line
// by line (bench/README.md has the figures). So a wake-up waits a moment for
// the rest of its burst, then takes every event queued meanwhile. The wait
// costs no CPU, and is shorter than a paint's own round trip to the X server;
// a timer's wake-up instead would cost nearly as much as a second read and
// redraw.
//
// The event loop waits for fd() to be readable, then calls take().
//
// On Windows the folder's change notifications cover the file too: fd() is
// signalled when a file in the folder was written to (its size or time
// written), which take() reports as a change of the file while a file is
// watched, or when a name was made, removed or renamed, which it reports as a
// change of the folder, so that the file is looked up again by its path. A
// write is not matched by name, since the system may give a file's short name
// for it. The changes are kept, with fd() signalled, until take() asks again,
// and a wake-up waits for the rest of its burst too, for the shortest time
// the system sleeps.
//
// What the event loop waits for: the inotify descriptor, or on Windows the
// folder's change notification (NoWatch while none is watched).
#ifdef _WIN32
using WatchHandle = void*;
inline const WatchHandle NoWatch = nullptr;
#else
using WatchHandle = int;
inline constexpr WatchHandle NoWatch = -1;
#endif

class FileWatch {
public:
    static constexpr std::chrono::microseconds BurstWait{250};

    // What the events taken were about.
    struct Changes {
        bool file = false;
        bool folder = false;
    };

    FileWatch();
    ~FileWatch();
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    // NoWatch where the system gives no watch.
    WatchHandle fd() const { return fd_; }

    // Watches the file at the path now: the watch stays with it, wherever it
    // is moved. False, with no file watched, if it cannot be watched.
    bool watchFile(const std::string& path);
    void clearFile();
    // Watches the folder at the path, instead of the one before. A folder
    // moved or removed is watched no more.
    bool watchFolder(const std::string& path);
    bool watchesFolder() const;

    // Waits for the rest of the burst, then takes every event so far.
    Changes take();

    // Whether every change to what is watched is notified: not where a watch
    // could not be set up (no inotify instance left, a folder that cannot be
    // read; on Windows a folder whose change notification cannot be had), nor
    // on a file system that sends no notifications of what others change: FUSE
    // and network file systems (on Windows, a network drive). Then only
    // looking again finds the changes.
    bool tellsEveryChange() const { return fileTold_ && folderTold_; }

private:
#ifdef _WIN32
    struct FolderChanges;
    std::unique_ptr<FolderChanges> folder_;
#endif
    WatchHandle fd_ = NoWatch;
    // The watches; on Windows the file's is 0 while it is watched through
    // its folder's changes, and the folder's is folder_ alone.
    int fileWd_ = -1;
    int folderWd_ = -1;
    bool fileTold_ = true;
    bool folderTold_ = true;
};

} // namespace panel
