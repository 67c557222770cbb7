#include "panel/TraceFollower.h"

#include <algorithm>
#include <array>
#include <utility>

namespace panel {

namespace {

constexpr std::int64_t ReadChunk = std::int64_t{64} * 1024;
// What is read and handed on before the event loop runs again: a long trace
// costs this much memory at a time, and the window is drawn between slices.
constexpr std::int64_t SliceBytes = std::int64_t{1024} * 1024;
// Far beyond any trace line; a longer one is cut here, so that a file of
// garbage without newlines cannot fill the memory.
constexpr std::size_t MaxLineLength = std::size_t{64} * 1024;
// Enough of the first line to tell one trace from another: its time.
constexpr std::size_t FirstLineKept = 256;
// Enough of the last bytes read to tell them from another trace's at the same
// place, even one that begins as this one did: more than a line, times and all.
constexpr std::size_t LastReadKept = 256;

} // namespace

TraceFollower::TraceFollower(std::string_view path, Reader& reader)
    : path_(FollowedFile::absolute(path)), reader_(reader) {
    lastRead_.reserve(2 * LastReadKept);
}

TraceFollower::~TraceFollower() = default;

// The file at the path, if it is one that can be followed; otherwise says why
// not (nothing while it does not exist).
std::optional<TraceFollower::FileId> TraceFollower::idOnDisk() {
    const FollowedFile::Look onDisk = FollowedFile::lookAt(path_);
    switch (onDisk.kind) {
    case FollowedFile::Kind::Regular:
        return onDisk.id;
    case FollowedFile::Kind::Missing:
        setObstacle(Obstacle::None);
        break;
    case FollowedFile::Kind::Folder:
        setObstacle(Obstacle::IsADirectory);
        break;
    case FollowedFile::Kind::Other:
        setObstacle(Obstacle::NotARegularFile);
        break;
    case FollowedFile::Kind::Failed:
        setObstacle(Obstacle::Error, onDisk.error);
        break;
    }
    return std::nullopt;
}

// Whatever woke it, the file on disk is compared with the one being read.
bool TraceFollower::look() {
    const std::optional<FileId> onDisk = idOnDisk();
    if (isFollowing() && onDisk != fileId_) {
        closeFile(); // removed or replaced: what is there now is another trace
    }
    if (!isFollowing() && (!onDisk || !openFile())) {
        // A folder watched only from now on may have got the file before.
        return watchNearestFolder() && look();
    }
    size_ = sizeOfFile();
    // Cut, or written again (as cp does): the same file, but another trace.
    if (size_ < offset_ || !holdsWhatWasRead()) {
        restartFromTheTop();
    }
    return readSlice();
}

bool TraceFollower::wake() {
    const FileWatch::Changes changes = watch_.take();
    if (changes.folder || (changes.file && !isFollowing())) {
        return look();
    }
    return changes.file && readAppended();
}

// The file's own watch: an append mostly. A file replaced or removed is told
// by its folder's watch, so only what was read is looked at again here.
bool TraceFollower::readAppended() {
    if (!holdsWhatWasRead()) {
        restartFromTheTop();
    }
    return readSlice();
}

bool TraceFollower::openFile() {
    const FollowedFile::Look opened = file_.open(path_);
    if (opened.kind == FollowedFile::Kind::Failed) {
        setObstacle(Obstacle::Error, opened.error);
        return false;
    }
    if (opened.kind != FollowedFile::Kind::Regular) {
        setObstacle(Obstacle::NotARegularFile);
        return false;
    }
    fileId_ = file_.id();
    setObstacle(Obstacle::None);
    offset_ = 0;
    firstLine_.clear();
    lastRead_.clear();
    pending_.clear();
    skippingLongLine_ = false;
    // The watch follows the file it was set on, so a new file needs a new one.
    watch_.watchFile(path_);
    watchNearestFolder();
    reader_.onRestart();
    reader_.onFollowingChanged(true);
    return true;
}

void TraceFollower::closeFile() {
    file_.close();
    size_ = offset_ = 0;
    watch_.clearFile();
    reader_.onFollowingChanged(false);
}

std::int64_t TraceFollower::sizeOfFile() const {
    return file_.size();
}

// Whether the file still holds what was read from it where it was read: its
// first line and the last bytes read.
bool TraceFollower::holdsWhatWasRead() const {
    return holds(firstLine_, 0) &&
           holds(lastRead_, offset_ - static_cast<std::int64_t>(lastRead_.size()));
}

bool TraceFollower::holds(std::string_view bytes, std::int64_t at) const {
    std::array<char, std::max(FirstLineKept, LastReadKept)> onDisk{};
    return bytes.empty() || (file_.readAt(onDisk.data(), bytes.size(), at) ==
                                 static_cast<std::int64_t>(bytes.size()) &&
                             std::string_view(onDisk.data(), bytes.size()) == bytes);
}

void TraceFollower::restartFromTheTop() {
    offset_ = 0;
    firstLine_.clear();
    lastRead_.clear();
    pending_.clear();
    skippingLongLine_ = false;
    reader_.onRestart();
}

// One slice from where the last read ended, handed on a chunk at a time. True
// when the end is not reached yet.
bool TraceFollower::readSlice() {
    chunk_.resize(static_cast<std::size_t>(ReadChunk));
    for (std::int64_t sliceRead = 0; sliceRead < SliceBytes;) {
        const std::int64_t got = file_.readAt(chunk_.data(), chunk_.size(), offset_);
        if (got <= 0) {
            // Nothing where the last read ended: cut shorter, perhaps.
            if (got == 0 && sliceRead == 0 && offset_ > 0 && sizeOfFile() < offset_) {
                restartFromTheTop();
                continue;
            }
            size_ = offset_; // up to the end: what is appended meanwhile wakes it
            return false;
        }
        const std::string_view chunk(chunk_.data(), static_cast<std::size_t>(got));
        keep(chunk);
        offset_ += got;
        sliceRead += got;
        bytesRead_ += got;
        const bool atEnd = got < ReadChunk;
        size_ = atEnd ? offset_ : std::max(size_, offset_);
        splitLines(chunk);
        reader_.onLines(lines_);
        if (atEnd) {
            return false;
        }
    }
    return true;
}

// The complete lines of a chunk into lines_: views into it, into joined_ or
// into cutLine_.
void TraceFollower::splitLines(std::string_view chunk) {
    lines_.clear();
    std::size_t from = 0;
    for (std::size_t end; (end = chunk.find('\n', from)) != std::string_view::npos;
         from = end + 1) {
        if (std::exchange(skippingLongLine_, false)) {
            continue;
        }
        const std::string_view line = chunk.substr(from, end - from);
        if (pending_.empty()) {
            lines_.push_back(line);
        } else {
            joined_.assign(pending_);
            pending_.clear();
            joined_ += line;
            lines_.push_back(joined_);
        }
    }
    if (!skippingLongLine_) {
        pending_ += chunk.substr(from);
    }
    if (pending_.size() > MaxLineLength) {
        cutLine_.assign(pending_);
        pending_.clear();
        lines_.push_back(cutLine_);
        skippingLongLine_ = true;
    }
}

// The file's first bytes, up to its first newline, and its last bytes read,
// as a chunk read at offset_ brings them.
void TraceFollower::keep(std::string_view chunk) {
    if (offset_ == static_cast<std::int64_t>(firstLine_.size()) && !firstLine_.ends_with('\n') &&
        firstLine_.size() < FirstLineKept) {
        const std::size_t newline = chunk.find('\n');
        const std::size_t wanted = newline != std::string_view::npos ? newline + 1 : chunk.size();
        firstLine_ += chunk.substr(0, std::min(wanted, FirstLineKept - firstLine_.size()));
    }
    if (chunk.size() >= LastReadKept) {
        lastRead_.assign(chunk.substr(chunk.size() - LastReadKept));
    } else {
        lastRead_ += chunk;
        if (lastRead_.size() > LastReadKept) {
            lastRead_.erase(0, lastRead_.size() - LastReadKept);
        }
    }
}

// The trace's folder, or while that does not exist the nearest one above it:
// its changes tell when the file appears, is replaced, goes away or may be
// read. Says whether it watches another folder than before, or one again.
bool TraceFollower::watchNearestFolder() {
    std::string folder = FollowedFile::parentOf(path_);
    for (std::string above;
         !FollowedFile::isFolder(folder) && (above = FollowedFile::parentOf(folder)) != folder;) {
        folder = above;
    }
    if (folder == watchedFolder_ && watch_.watchesFolder()) {
        return false;
    }
    const bool another = folder != watchedFolder_;
    watchedFolder_ = folder;
    return watch_.watchFolder(folder) || another;
}

void TraceFollower::setObstacle(Obstacle obstacle, int error) {
    if (obstacle != obstacle_ || error != error_) {
        obstacle_ = obstacle;
        error_ = error;
        reader_.onFollowingChanged(isFollowing());
    }
}

} // namespace panel
