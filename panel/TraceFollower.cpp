#include "panel/TraceFollower.h"

#include <QFileInfo>

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace panel {

namespace {

constexpr qint64 ReadChunk = qint64{64} * 1024;
// What is read and handed on before the event loop runs again: a long trace
// costs this much memory at a time, and the window is drawn between slices.
constexpr qint64 SliceBytes = qint64{1024} * 1024;
// Far beyond any trace line; a longer one is cut here, so that a file of
// garbage without newlines cannot fill the memory.
constexpr qsizetype MaxLineLength = qsizetype{64} * 1024;
// Enough of the first line to tell one trace from another: its time.
constexpr qsizetype FirstLineKept = 256;

QString reason(int error) {
    if (error == EACCES || error == EPERM) {
        return TraceFollower::tr("permission denied");
    }
    QString text = QString::fromLocal8Bit(std::strerror(error));
    if (!text.isEmpty()) {
        text[0] = text[0].toLower();
    }
    return text;
}

} // namespace

TraceFollower::TraceFollower(const QString& path, QObject* parent)
    : QObject(parent), path_(QFileInfo(path).absoluteFilePath()) {
    connect(&fileWatch_, &FileWatch::changed, this, &TraceFollower::readAppended);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &TraceFollower::check);
    nextSlice_.setSingleShot(true);
    nextSlice_.setInterval(0);
    connect(&nextSlice_, &QTimer::timeout, this, &TraceFollower::check);
}

void TraceFollower::start() {
    // From the event loop: the window is shown before anything is read.
    nextSlice_.start();
}

// The file at the path, if it is one that can be followed; otherwise says why
// not (nothing while it does not exist).
std::optional<TraceFollower::FileId> TraceFollower::idOnDisk() {
    struct stat st {};
    if (::stat(QFile::encodeName(path_).constData(), &st) != 0) {
        setWhyNot(errno == ENOENT ? QString() : reason(errno));
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        setWhyNot(S_ISDIR(st.st_mode) ? tr("is a directory") : tr("not a regular file"));
        return std::nullopt;
    }
    return FileId{st.st_dev, st.st_ino};
}

std::optional<TraceFollower::FileId> TraceFollower::idOfOpenFile() const {
    struct stat st {};
    if (::fstat(file_.handle(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    return FileId{st.st_dev, st.st_ino};
}

// Every wake-up comes here: whatever changed, the file on disk is compared with
// the one being read.
void TraceFollower::check() {
    const std::optional<FileId> onDisk = idOnDisk();
    if (file_.isOpen() && onDisk != fileId_) {
        closeFile(); // removed or replaced: what is there now is another trace
    }
    if (!file_.isOpen() && (!onDisk || !openFile())) {
        // A folder watched only from now on may have got the file before.
        if (watchNearestFolder()) {
            check();
        }
        return;
    }
    size_ = file_.size();
    // Cut, or written again from the start (as cp does): the same file, but
    // another trace.
    if (size_ < offset_ || !startsAsBefore()) {
        restartFromTheTop();
    }
    readSlice();
}

// The file's own watch: an append mostly. A file replaced or removed is told
// by its folder's watch, so only the file's start is looked at here.
void TraceFollower::readAppended() {
    if (!file_.isOpen()) {
        check();
        return;
    }
    if (!startsAsBefore()) {
        restartFromTheTop();
    }
    readSlice();
}

bool TraceFollower::openFile() {
    // Never blocks: a FIFO put in the file's place after the look is refused
    // by the look at what was opened. Without the access time where that is
    // allowed (the file's owner): else each read after an append writes the
    // inode again.
    const QByteArray name = QFile::encodeName(path_);
    constexpr int Flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
    int fd = ::open(name.constData(), Flags | O_NOATIME);
    if (fd < 0 && errno == EPERM) {
        fd = ::open(name.constData(), Flags);
    }
    if (fd < 0) {
        setWhyNot(reason(errno));
        return false;
    }
    if (!file_.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered,
                    QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        setWhyNot(file_.errorString());
        return false;
    }
    fileId_ = idOfOpenFile();
    if (!fileId_) {
        file_.close();
        setWhyNot(tr("not a regular file"));
        return false;
    }
    setWhyNot({});
    offset_ = 0;
    firstLine_.clear();
    pending_.clear();
    skippingLongLine_ = false;
    // The watch follows the file it was set on, so a new file needs a new one.
    fileWatch_.watch(path_);
    watchNearestFolder();
    emit restarted();
    emit followingChanged(true);
    return true;
}

void TraceFollower::closeFile() {
    file_.close();
    fileId_.reset();
    size_ = offset_ = 0;
    fileWatch_.clear();
    emit followingChanged(false);
}

// Whether the file still begins with the first line read from it.
bool TraceFollower::startsAsBefore() {
    if (firstLine_.isEmpty()) {
        return true;
    }
    std::array<char, FirstLineKept> start{};
    const auto size = static_cast<std::size_t>(firstLine_.size());
    return ::pread(file_.handle(), start.data(), size, 0) == static_cast<ssize_t>(size) &&
           QByteArrayView(start.data(), firstLine_.size()) == firstLine_;
}

void TraceFollower::restartFromTheTop() {
    offset_ = 0;
    firstLine_.clear();
    pending_.clear();
    skippingLongLine_ = false;
    emit restarted();
}

// One slice from where the last read ended, handed on a chunk at a time;
// while more is left, the next slice is read from the event loop, after what
// waits there.
void TraceFollower::readSlice() {
    chunk_.resize(ReadChunk);
    for (qint64 sliceRead = 0; sliceRead < SliceBytes;) {
        const ssize_t got =
            ::pread(file_.handle(), chunk_.data(), static_cast<std::size_t>(ReadChunk), offset_);
        if (got <= 0) {
            // Nothing where the last read ended: cut shorter, perhaps.
            if (got == 0 && sliceRead == 0 && offset_ > 0 && file_.size() < offset_) {
                restartFromTheTop();
                continue;
            }
            size_ = offset_; // up to the end: what is appended meanwhile wakes it
            return;
        }
        const QByteArrayView chunk(chunk_.constData(), got);
        keepFirstLine(chunk);
        offset_ += got;
        sliceRead += got;
        bytesRead_ += got;
        const bool atEnd = got < ReadChunk;
        size_ = atEnd ? offset_ : std::max(size_, offset_);
        splitLines(chunk);
        emit linesRead(lines_);
        if (atEnd) {
            return;
        }
    }
    nextSlice_.start(); // the end is not reached yet
}

// The complete lines of a chunk into lines_: views into it, into joined_ or
// into cutLine_.
void TraceFollower::splitLines(QByteArrayView chunk) {
    lines_.clear();
    qsizetype from = 0;
    for (qsizetype end; (end = chunk.indexOf('\n', from)) >= 0; from = end + 1) {
        if (std::exchange(skippingLongLine_, false)) {
            continue;
        }
        const QByteArrayView line = chunk.sliced(from, end - from);
        if (pending_.isEmpty()) {
            lines_.append(line);
        } else {
            joined_ = std::exchange(pending_, {});
            joined_ += line;
            lines_.append(joined_);
        }
    }
    if (!skippingLongLine_) {
        pending_ += chunk.sliced(from);
    }
    if (pending_.size() > MaxLineLength) {
        cutLine_ = std::exchange(pending_, {});
        lines_.append(cutLine_);
        skippingLongLine_ = true;
    }
}

// The file's first bytes, up to its first newline, as they are read.
void TraceFollower::keepFirstLine(QByteArrayView chunk) {
    if (offset_ != firstLine_.size() || firstLine_.endsWith('\n') ||
        firstLine_.size() >= FirstLineKept) {
        return;
    }
    const qsizetype newline = chunk.indexOf('\n');
    const qsizetype wanted = newline >= 0 ? newline + 1 : chunk.size();
    firstLine_ += chunk.first(std::min(wanted, FirstLineKept - firstLine_.size()));
}

// The trace's folder, or while that does not exist the nearest one above it:
// its changes tell when the file appears, is replaced, goes away or may be
// read. Says whether that is another folder than before.
bool TraceFollower::watchNearestFolder() {
    QString folder = QFileInfo(path_).absolutePath();
    while (!QFileInfo(folder).isDir()) {
        const QString up = QFileInfo(folder).path();
        if (up == folder) {
            break;
        }
        folder = up;
    }
    if (folder == watchedFolder_) {
        return false;
    }
    if (!watchedFolder_.isEmpty()) {
        watcher_.removePath(watchedFolder_);
    }
    watchedFolder_ = folder;
    watcher_.addPath(folder);
    return true;
}

void TraceFollower::setWhyNot(const QString& why) {
    if (why != whyNot_) {
        whyNot_ = why;
        emit followingChanged(isFollowing());
    }
}

} // namespace panel
