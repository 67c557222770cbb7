#pragma once

#include "panel/FileWatch.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QFileSystemWatcher>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <optional>

namespace panel {

// Follows a trace file that another process appends to, and hands on each
// complete line once. It is woken by the file system (inotify on Linux), and
// reads only what was appended since its last read. A torn last line is held
// until its newline arrives. A file that is replaced, removed or truncated, or
// whose first line is no longer the one read, restarts the trace: restarted(),
// then its lines from the start.
//
// It reads a slice at a time, in bounded memory, and goes back to the event
// loop between slices, so that a long trace is caught up with while the
// window is drawn. The first look comes from the event loop, after start().
// The file need not exist yet: its folder, or the nearest existing one above
// it, is watched until it appears.
class TraceFollower : public QObject {
    Q_OBJECT

public:
    explicit TraceFollower(const QString& path, QObject* parent = nullptr);
    // Asks for the first look at the file; from then on the file system wakes it.
    void start();

    const QString& path() const { return path_; }
    bool isFollowing() const { return file_.isOpen(); }
    // Why the file cannot be followed now ("is a directory"), or empty while
    // it does not exist (or while it is followed).
    const QString& whyNotFollowing() const { return whyNot_; }
    // Every byte read from any file since the start, to show what was read.
    std::int64_t bytesRead() const { return bytesRead_; }
    // How far into the file it has read, of the size it last saw.
    std::int64_t offset() const { return offset_; }
    std::int64_t size() const { return size_; }
    bool isCatchingUp() const { return isFollowing() && offset_ < size_; }

signals:
    void restarted();
    // After every read that got bytes: the complete lines among them, if any.
    // They are valid during the call only.
    void linesRead(const QList<QByteArrayView>& lines);
    // The file appeared or went away, or why it cannot be read changed.
    void followingChanged(bool following);

private:
    struct FileId {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        bool operator==(const FileId&) const = default;
    };
    std::optional<FileId> idOnDisk();
    std::optional<FileId> idOfOpenFile() const;

    void check();
    void readAppended();
    bool openFile();
    void closeFile();
    bool startsAsBefore();
    void restartFromTheTop();
    void readSlice();
    void splitLines(QByteArrayView chunk);
    void keepFirstLine(QByteArrayView chunk);
    bool watchNearestFolder();
    void setWhyNot(const QString& why);

    QString path_;
    FileWatch fileWatch_;        // the file followed
    QFileSystemWatcher watcher_; // its folder, or the nearest one above it
    QString watchedFolder_;
    QTimer nextSlice_;
    QFile file_;
    std::optional<FileId> fileId_;
    QString whyNot_;
    std::int64_t offset_ = 0;
    std::int64_t size_ = 0;
    std::int64_t bytesRead_ = 0;
    QByteArray firstLine_; // as read so far, with its newline once read
    QByteArray pending_;   // a torn last line
    bool skippingLongLine_ = false;
    // Kept from read to read, so that a tick allocates nothing.
    QByteArray chunk_;
    QByteArray joined_;  // the torn line that a chunk completes
    QByteArray cutLine_; // a line too long, cut
    QList<QByteArrayView> lines_;
};

} // namespace panel
