#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace panel {

// The trace file as the system opens it for its follower: to read only,
// never blocking, and shared with its writer, which keeps appending, and with
// whoever replaces or removes it. Paths are the core's bytes: the system's own
// on POSIX, UTF-8 on Windows (turned into the system's UTF-16 here). Errors are
// the system's: errno on POSIX, GetLastError() on Windows.
class FollowedFile {
public:
    // Which file it is, whatever its path: device and inode on POSIX, the
    // volume's serial number and the file's index on Windows.
    struct Id {
        std::uint64_t volume = 0;
        std::uint64_t index = 0;
        bool operator==(const Id&) const = default;
    };

    enum class Kind { Missing, Regular, Folder, Other, Failed };
    struct Look {
        Kind kind = Kind::Missing;
        Id id;
        int error = 0;         // for Failed
        std::int64_t size = 0; // for Regular
    };

    // What is at the path now: one system call on POSIX.
    static Look lookAt(const std::string& path);
    // The same by the cheapest system call there is, to tell whether the path
    // changed since the last glance: on POSIX lookAt(); on Windows the path's
    // attributes, without the file's identity, which costs there (under wine)
    // a round trip to the volume's driver.
    static Look glanceAt(const std::string& path);
    static bool isFolder(const std::string& path);
    // Absolute, without empty or "." parts; the bytes of every other part are
    // kept as they are.
    static std::string absolute(std::string_view path);
    // The folder the path is in; a root is its own.
    static std::string parentOf(const std::string& path);
    // The system's message for one of its errors, without a full stop;
    // "permission denied" for a file that may not be read.
    static std::string reason(int error);

    FollowedFile() = default;
    ~FollowedFile() { close(); }
    FollowedFile(const FollowedFile&) = delete;
    FollowedFile& operator=(const FollowedFile&) = delete;

    // Regular when it is open; Other, Folder or Failed (with error) when not.
    Look open(const std::string& path);
    void close();
    bool isOpen() const;
    Id id() const { return id_; }
    // Its size now, 0 if the system cannot tell.
    std::int64_t size() const;
    // Whether the path still holds this file, as long as size, by the cheapest
    // system calls: one stat on POSIX; on Windows a look at the path's size
    // and the size that the open handle gives, which is never late.
    bool isAt(const std::string& path, std::int64_t size) const;
    // Up to size bytes from at: how many were read, 0 at the end, -1 on an
    // error.
    std::int64_t readAt(char* into, std::size_t size, std::int64_t at) const;

private:
#ifdef _WIN32
    void* handle_ = nullptr;
    mutable std::mutex reading_; // the handle's file pointer
#else
    int fd_ = -1;
#endif
    Id id_;
};

} // namespace panel
