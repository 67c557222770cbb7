#pragma once

#include <chrono>
#include <string>

namespace panel {

// The file system's word (inotify) that one file was written to, truncated,
// changed in its rights, moved or removed, or that one folder's entries
// changed (a file made, removed, renamed or changed in its rights): taken
// once for a burst. A writer's appends come in bursts (a tick's six calls, 20
// to 130 us apart), and a burst read and drawn at once costs a sixth of the
// same read line by line. So a wake-up waits a moment for the rest of its
// burst, then takes every event queued meanwhile. The wait costs no CPU, and
// is shorter than a paint's own round trip to the X server; a timer's wake-up
// instead would cost nearly as much as a second read and redraw.
//
// The event loop waits for fd() to be readable, then calls take().
//
// On Windows the system's change notification on the folder tells of the
// file too (its size or time written, a name made, removed or renamed): its
// handle() is signalled, and take() says the folder changed, so that the
// file is looked at again by its path. The notification gathers a burst by
// itself: it stays signalled, with no event queued, until take() asks again.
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

#ifdef _WIN32
    // The folder's change notification; null while no folder is watched.
    void* handle() const {
        return folder_;
    }
#else
    // -1 where the system gives no watch.
    int fd() const {
        return fd_;
    }
#endif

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

private:
#ifdef _WIN32
    void* folder_ = nullptr;
    bool file_ = false;
#else
    int fd_ = -1;
    int fileWd_ = -1;
    int folderWd_ = -1;
#endif
};

} // namespace panel
