#include "sim/panel/TraceFollower.h"

#include <QFileInfo>

#include <utility>

#if defined(Q_OS_UNIX)
#include <sys/stat.h>
#endif

namespace panel {

namespace {

constexpr qint64 ReadChunk = qint64{64} * 1024;
// Far beyond any trace line; a longer one is cut here, so that a file of
// garbage without newlines cannot fill the memory.
constexpr qsizetype MaxLineLength = qsizetype{64} * 1024;

} // namespace

TraceFollower::TraceFollower(const QString& path, QObject* parent)
    : QObject(parent), path_(QFileInfo(path).absoluteFilePath()) {
    // inotify merges a burst of appends that has not been read yet into one
    // event, so a tick's six calls, written within microseconds, mostly come
    // as one wake-up and one read.
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &TraceFollower::check);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &TraceFollower::check);
}

void TraceFollower::start() {
    check();
}

#if defined(Q_OS_UNIX)

std::optional<TraceFollower::FileId> TraceFollower::idOnDisk(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    return FileId{st.st_dev, st.st_ino};
}

std::optional<TraceFollower::FileId> TraceFollower::idOfOpenFile() const {
    struct stat st {};
    if (::fstat(file_.handle(), &st) != 0) {
        return std::nullopt;
    }
    return FileId{st.st_dev, st.st_ino};
}

#else

// Without inodes a file is known by its creation time.
std::optional<TraceFollower::FileId> TraceFollower::idOnDisk(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile()) {
        return std::nullopt;
    }
    return FileId{0, static_cast<std::uint64_t>(info.birthTime().toMSecsSinceEpoch())};
}

std::optional<TraceFollower::FileId> TraceFollower::idOfOpenFile() const {
    return idOnDisk(path_);
}

#endif

// Every wake-up comes here: whatever changed, the file on disk is compared with
// the one being read.
void TraceFollower::check() {
    const std::optional<FileId> onDisk = idOnDisk(path_);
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
    if (file_.size() < offset_) {
        offset_ = 0;
        pending_.clear();
        skippingLongLine_ = false;
        emit restarted();
    }
    readAppended();
}

bool TraceFollower::openFile() {
    file_.setFileName(path_);
    if (!file_.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        return false;
    }
    fileId_ = idOfOpenFile();
    offset_ = 0;
    pending_.clear();
    skippingLongLine_ = false;
    // The watch follows the file it was set on, so a new file needs a new one.
    if (watcher_.files().contains(path_)) {
        watcher_.removePath(path_);
    }
    watcher_.addPath(path_);
    watchNearestFolder();
    emit restarted();
    emit followingChanged(true);
    return true;
}

void TraceFollower::closeFile() {
    file_.close();
    fileId_.reset();
    if (watcher_.files().contains(path_)) {
        watcher_.removePath(path_);
    }
    emit followingChanged(false);
}

void TraceFollower::readAppended() {
    if (!file_.seek(offset_)) {
        return;
    }
    QList<QByteArray> lines;
    // Up to the end as it is now; what is appended meanwhile wakes it again.
    for (QByteArray chunk; !(chunk = file_.read(ReadChunk)).isEmpty();) {
        offset_ += chunk.size();
        bytesRead_ += chunk.size();
        qsizetype from = 0;
        for (qsizetype end; (end = chunk.indexOf('\n', from)) >= 0; from = end + 1) {
            if (std::exchange(skippingLongLine_, false)) {
                continue;
            }
            pending_ += QByteArrayView(chunk).sliced(from, end - from);
            lines.append(std::exchange(pending_, {}));
        }
        if (!skippingLongLine_) {
            pending_ += QByteArrayView(chunk).sliced(from);
        }
        if (pending_.size() > MaxLineLength) {
            lines.append(std::exchange(pending_, {}));
            skippingLongLine_ = true;
        }
        if (chunk.size() < ReadChunk) {
            break;
        }
    }
    if (!lines.isEmpty()) {
        emit linesRead(lines);
    }
}

// The trace's folder, or while that does not exist the nearest one above it:
// its changes tell when the file appears, is replaced or goes away. Says
// whether that is another folder than before.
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

} // namespace panel
