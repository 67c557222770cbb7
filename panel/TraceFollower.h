#pragma once

#include "panel/FileWatch.h"
#include "panel/FollowedFile.h"
#include "panel/ReadAhead.h"
#include "trace/TraceLine.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace panel {

// Follows a trace file that another process appends to, and hands on each
// complete line once. It is woken by the file system (inotify; on Windows its
// change notification), and reads only what was appended since its last read.
// Whatever the watch says, the file is also looked at again a few times a
// second (lookAgain()): the cheapest system call for its size and which file
// it is (one stat on POSIX), and nothing more while they stay as they were.
// That finds what the watch misses: where no watch could be had, on a file
// system that sends no notifications of what others change (FUSE, network file
// systems), and on Windows a write through the writer's open handle, notified
// only once it reaches the disk.
// A torn last line is held until its newline arrives. A file that is
// replaced, removed or truncated, or that no longer holds what was read from
// it (its first line, the last bytes read), restarts the trace: onRestart(),
// then its lines from the start.
//
// It reads a slice at a time, in bounded memory, and goes back to the event
// loop between slices, so that a long trace is caught up with while the
// window is drawn; the next slices are read meanwhile, on threads of their
// own (ReadAhead), and the lines are handed on from this one, each with what
// trace::readLine makes of it, read there too. The file need not exist yet:
// its folder, or the nearest existing one above it, is watched until it
// appears.
//
// No toolkit: an event loop waits for watchFd() to be readable (on Windows,
// signalled) and calls wake(), calls look() for the first look, and calls
// look() or readOn() again from the loop, after what waits there, while any
// returns true (more to read); and calls lookAgain() once lookAgainIn() has
// passed since it last called any of them.
class TraceFollower {
public:
    // Told what is read, as it is read.
    class Reader {
    public:
        // A new trace: what was read before is another's.
        virtual void onRestart() = 0;
        // After every read that got bytes: the complete lines among them, if
        // any, each with what trace::readLine makes of it (read[i] is
        // lines[i] read). The lines of the chunks read ahead are read there,
        // on the threads that read ahead, so that this thread is left only
        // what follows from them. Valid during the call only.
        virtual void onLines(std::span<const std::string_view> lines,
                             std::span<const trace::TraceLine> read) = 0;
        // The file appeared or went away, or why it cannot be read changed,
        // or whether it polls().
        virtual void onFollowingChanged(bool following) = 0;

    protected:
        virtual ~Reader() = default;
    };

    // Why the file cannot be followed, while it exists but cannot be.
    enum class Obstacle { None, IsADirectory, NotARegularFile, Error };

    // How soon the file is looked at again: soon after a look that found a
    // change, then twice as late after each that found none and each
    // notification from the watch, up to a few times a second. Where only the
    // looks find the changes, they find every tick of the LED program (200 ms
    // apart) while it blinks, and a still trace costs one system call each
    // LookStill. The time counts from the last read too, so that where the
    // watch notifies every write the looks never come while the trace is
    // written.
    static constexpr std::chrono::milliseconds LookSoon{100};
    static constexpr std::chrono::milliseconds LookStill{250};

    // The path as the system's bytes, whatever they are.
    TraceFollower(std::string_view path, Reader& reader);
    ~TraceFollower();
    TraceFollower(const TraceFollower&) = delete;
    TraceFollower& operator=(const TraceFollower&) = delete;

    // The inotify descriptor, or on Windows the change notification.
    WatchHandle watchFd() const { return watch_.fd(); }
    // Looks at the file on disk and reads a slice. True while more is left.
    bool look();
    // watchFd() is readable: takes the watch's notification and reads a slice.
    // True while more is left.
    bool wake();
    // For a loop told that more is left: reads on from the file followed,
    // looking again only at what was read from it, not at its path, whose
    // changes the watch tells. True while more is left.
    bool readOn();
    // Asks the system for the size of the file at the path and which file it
    // is (FollowedFile::isAt()); if either is not what was read, looks at the
    // file as look() does. True while more is left.
    bool lookAgain();
    // How long from now until lookAgain() is due; zero once it is.
    std::chrono::milliseconds lookAgainIn() const;
    // Whether changes are found only by looking again: the watch could not
    // be set up, or the file system sends no notifications of what others
    // change.
    bool polls() const { return !watch_.tellsEveryChange(); }

    // Absolute, as given otherwise.
    const std::string& path() const { return path_; }
    bool isFollowing() const { return file_.isOpen(); }
    // None while the file does not exist (or while it is followed); for Error,
    // the system's errno() (on Windows, its GetLastError()).
    Obstacle obstacle() const { return obstacle_; }
    int error() const { return error_; }
    // Every byte read from any file since the start, to show what was read.
    std::int64_t bytesRead() const { return bytesRead_; }
    // How far into the file it has read, of the size it last saw.
    std::int64_t offset() const { return offset_; }
    std::int64_t size() const { return size_; }
    bool isCatchingUp() const { return isFollowing() && offset_ < size_; }

private:
    using FileId = FollowedFile::Id;
    // A chunk of the file: its bytes, where its newlines are and what its
    // lines read as. Kept from read to read, so that a tick allocates
    // nothing; its bytes are left as they are until read into: a panel that
    // only follows ticks touches no more of them than a tick writes.
    struct Chunk {
        std::unique_ptr<char[]> bytes;
        std::vector<std::uint32_t> newlines;
        // read[n] is the line that newlines[n] ends, read where the chunk was
        // read but for the first line, which may end one torn before; and a
        // place after them for a line cut.
        std::vector<trace::TraceLine> read;

        std::int64_t readAt(const FollowedFile& file, std::int64_t at);
    };

    std::optional<FileId> idOnDisk();
    bool lookAtPath();
    bool isAsGlanced();

    bool readAppended();
    bool openFile();
    void closeFile();
    std::int64_t sizeOfFile() const;
    bool holdsWhatWasRead() const;
    bool holds(std::string_view bytes, std::int64_t at) const;
    void restartFromTheTop();
    bool readSlice();
    std::int64_t readChunk();
    void readAheadFrom(std::int64_t at);
    void dropReadAhead();
    void tellLines(std::string_view chunk);
    void keep(std::string_view chunk);
    bool watchNearestFolder();
    void setObstacle(Obstacle obstacle, int error = 0);

    std::string path_;
    Reader& reader_;
    FileWatch watch_; // the file followed, and its folder or the nearest one above it
    std::string watchedFolder_;
    FollowedFile file_;
    FileId fileId_;
    Obstacle obstacle_ = Obstacle::None;
    int error_ = 0;
    FollowedFile::Look glanced_; // at the path, while none is followed
    bool toldPolls_ = polls();
    std::chrono::milliseconds lookEvery_ = LookSoon;
    std::chrono::steady_clock::time_point lookedAt_ = std::chrono::steady_clock::now();
    std::int64_t offset_ = 0;
    std::int64_t size_ = 0;
    std::int64_t bytesRead_ = 0;
    std::string firstLine_; // as read so far, with its newline once read
    std::string lastRead_;  // the last bytes read, up to offset_
    std::string pending_;   // a torn last line
    bool skippingLongLine_ = false;
    Chunk chunk_; // the one handed on
    // The chunks after it, read while it is handed on.
    struct Ahead {
        Chunk chunk;
        std::int64_t at = -1; // -1 while none is under way
    };
    std::vector<Ahead> ahead_; // in the order read, from aheadFirst_
    std::size_t aheadFirst_ = 0;
    std::string joined_;  // the torn line that a chunk completes
    std::string cutLine_; // a line too long, cut
    std::vector<std::string_view> lines_;
    ReadAhead readAhead_; // last: done before what it reads into goes
};

} // namespace panel
