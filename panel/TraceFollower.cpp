#include "panel/TraceFollower.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <span>
#include <utility>

namespace panel {

namespace {

// What is read and handed on before the event loop runs again: a long trace
// costs this much memory at a time (and as much again for each chunk read
// meanwhile, below), and the window may be drawn between slices. A slice is
// one read: each is handed to the threads that read ahead, which are worth
// waking only for a read that takes longer than their wake-up.
constexpr std::int64_t SliceBytes = std::int64_t{1024} * 1024;
constexpr std::int64_t ReadChunk = SliceBytes;
// Far beyond any trace line; a longer one is cut here, so that a file of
// garbage without newlines cannot fill the memory.
constexpr std::size_t MaxLineLength = std::size_t{64} * 1024;
// Enough of the first line to tell one trace from another: its time.
constexpr std::size_t FirstLineKept = 256;
// Enough of the last bytes read to tell them from another trace's at the same
// place, even one that begins as this one did: more than a line, times and all.
constexpr std::size_t LastReadKept = 256;

// How far to read ahead, and on how many threads: the copy, the newlines and
// the lines' reading kept off this one. Reading the lines takes longer than
// the copy, so several chunks are read at once.
constexpr std::size_t ChunksAhead = 5;
constexpr std::size_t ReadingThreads = 4;

} // namespace

TraceFollower::TraceFollower(std::string_view path, Reader& reader)
    : path_(FollowedFile::absolute(path)), reader_(reader), ahead_(ChunksAhead),
      readAhead_(ReadingThreads) {
    lastRead_.reserve(2 * LastReadKept);
}

// A read still under way goes before the file it reads.
TraceFollower::~TraceFollower() {
    dropReadAhead();
}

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

bool TraceFollower::look() {
    const bool more = lookAtPath();
    // The watches are set up here: whether they notify every change is known
    // once they are.
    if (polls() != toldPolls_) {
        toldPolls_ = polls();
        reader_.onFollowingChanged(isFollowing());
    }
    return more;
}

// Whatever woke it, the file on disk is compared with the one being read.
bool TraceFollower::lookAtPath() {
    const std::optional<FileId> onDisk = idOnDisk();
    if (isFollowing() && onDisk != fileId_) {
        closeFile(); // removed or replaced: what is there now is another trace
    }
    if (!isFollowing() && (!onDisk || !openFile())) {
        // A folder watched only from now on may have got the file before.
        return watchNearestFolder() && lookAtPath();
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
    if (changes.file || changes.folder) {
        lookEvery_ = std::min(2 * lookEvery_, LookStill); // the watch tells: the looks may wait
    }
    if (changes.folder || (changes.file && !isFollowing())) {
        return look();
    }
    return changes.file && readAppended();
}

bool TraceFollower::readOn() {
    return isFollowing() ? readAppended() : look();
}

bool TraceFollower::lookAgain() {
    lookedAt_ = std::chrono::steady_clock::now();
    if (isAsGlanced()) {
        lookEvery_ = std::min(2 * lookEvery_, LookStill);
        return false;
    }
    lookEvery_ = LookSoon;
    return look();
}

std::chrono::milliseconds TraceFollower::lookAgainIn() const {
    const auto left = lookedAt_ + lookEvery_ - std::chrono::steady_clock::now();
    return std::max(std::chrono::ceil<std::chrono::milliseconds>(left),
                    std::chrono::milliseconds{0});
}

// The file followed is still at the path, as long as what was read of it; or,
// while none is followed, the path holds what the last glance found there,
// and that is no file: one that could not be opened is tried again.
bool TraceFollower::isAsGlanced() {
    if (isFollowing()) {
        return file_.isAt(path_, offset_);
    }
    const FollowedFile::Look onDisk = FollowedFile::glanceAt(path_);
    const bool same = onDisk.kind != FollowedFile::Kind::Regular && onDisk.kind == glanced_.kind &&
                      onDisk.error == glanced_.error;
    glanced_ = onDisk;
    return same;
}

// The file's own watch: an append mostly. A file replaced or removed is
// reported by its folder's watch, so only what was read is looked at again here.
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
    dropReadAhead();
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
    lookedAt_ = std::chrono::steady_clock::now(); // the next look again counts from a read too
    for (std::int64_t sliceRead = 0; sliceRead < SliceBytes;) {
        const std::int64_t got = readChunk();
        if (got <= 0) {
            // Nothing where the last read ended: cut shorter, perhaps.
            if (got == 0 && sliceRead == 0 && offset_ > 0 && sizeOfFile() < offset_) {
                restartFromTheTop();
                continue;
            }
            size_ = offset_; // up to the end: what is appended meanwhile wakes it
            return false;
        }
        const bool atEnd = got < ReadChunk;
        if (!atEnd) {
            readAheadFrom(offset_ + got); // a long trace: the next chunks are most likely there too
        }
        const std::string_view chunk(chunk_.bytes.get(), static_cast<std::size_t>(got));
        keep(chunk);
        offset_ += got;
        sliceRead += got;
        bytesRead_ += got;
        size_ = atEnd ? offset_ : std::max(size_, offset_);
        tellLines(chunk);
        if (atEnd) {
            return false;
        }
    }
    return true;
}

// The chunk at the offset into bytes (ReadChunk of them), where its newlines
// are, and what its lines but the first read as.
std::int64_t TraceFollower::Chunk::readAt(const FollowedFile& file, std::int64_t at) {
    if (!bytes) {
        bytes = std::make_unique_for_overwrite<char[]>(ReadChunk);
    }
    const std::int64_t got = file.readAt(bytes.get(), static_cast<std::size_t>(ReadChunk), at);
    const std::string_view chunk(bytes.get(), got > 0 ? static_cast<std::size_t>(got) : 0);
    newlines.clear();
    for (std::size_t end = 0; (end = chunk.find('\n', end)) != std::string_view::npos; ++end) {
        newlines.push_back(static_cast<std::uint32_t>(end));
    }
    read.resize(newlines.size() + 1);
    for (std::size_t n = 1; n < newlines.size(); ++n) {
        const std::size_t from = newlines[n - 1] + 1;
        trace::readLine(chunk.substr(from, newlines[n] - from), read[n]);
    }
    return got;
}

// The chunk at offset_ into chunk_: the one read ahead if it was read there,
// else read now.
std::int64_t TraceFollower::readChunk() {
    Ahead& first = ahead_[aheadFirst_];
    if (first.at >= 0) {
        const std::int64_t got = readAhead_.wait();
        aheadFirst_ = (aheadFirst_ + 1) % ahead_.size();
        if (std::exchange(first.at, -1) == offset_) {
            std::swap(chunk_, first.chunk);
            return got;
        }
        dropReadAhead(); // read from another place: the rest is no nearer
    }
    return chunk_.readAt(file_, offset_);
}

// Every chunk read ahead is under way, the first from at: those not under way
// yet start after the last one that is.
void TraceFollower::readAheadFrom(std::int64_t at) {
    for (std::size_t n = 0; n < ahead_.size(); ++n) {
        Ahead& ahead = ahead_[(aheadFirst_ + n) % ahead_.size()];
        if (ahead.at >= 0) {
            at = ahead.at + ReadChunk;
            continue;
        }
        ahead.at = at;
        readAhead_.start(
            [file = &file_, chunk = &ahead.chunk, at] { return chunk->readAt(*file, at); });
        at += ReadChunk;
    }
}

// The file is not read from any more, or not there: no read is left under way.
void TraceFollower::dropReadAhead() {
    while (ahead_[aheadFirst_].at >= 0) {
        readAhead_.wait();
        ahead_[aheadFirst_].at = -1;
        aheadFirst_ = (aheadFirst_ + 1) % ahead_.size();
    }
}

// The complete lines of the chunk in chunk_, at its newlines, handed to the
// Reader: views into it, into joined_ or into cutLine_.
void TraceFollower::tellLines(std::string_view chunk) {
    const std::vector<std::uint32_t>& newlines = chunk_.newlines;
    lines_.clear();
    std::size_t from = 0;
    for (const std::size_t end : newlines) {
        const std::string_view line = chunk.substr(from, end - from);
        from = end + 1;
        if (std::exchange(skippingLongLine_, false)) {
            continue; // the rest of a line cut: only ever the first
        }
        if (pending_.empty()) {
            lines_.push_back(line);
        } else {
            joined_.assign(pending_);
            pending_.clear();
            joined_ += line;
            lines_.push_back(joined_);
        }
    }
    const std::size_t skipped = newlines.size() - lines_.size();
    if (!skippingLongLine_) {
        pending_ += chunk.substr(from);
    }
    const bool cut = pending_.size() > MaxLineLength;
    if (cut) {
        cutLine_.assign(pending_);
        pending_.clear();
        lines_.push_back(cutLine_);
        skippingLongLine_ = true;
    }
    // What was not read with the chunk: its first line, and a line cut.
    std::vector<trace::TraceLine>& read = chunk_.read;
    if (skipped == 0 && !newlines.empty()) {
        trace::readLine(lines_.front(), read.front());
    }
    if (cut) {
        trace::readLine(lines_.back(), read.back());
    }
    reader_.onLines(lines_,
                    std::span<const trace::TraceLine>(read).subspan(skipped, lines_.size()));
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
