#pragma once

#include <QByteArray>
#include <QFile>
#include <QFileSystemWatcher>
#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>

namespace panel {

// Follows a trace file that another process appends to, and hands on each
// complete line once. It is woken by the file system (inotify on Linux), never
// by a timer, and reads only what was appended since its last read. A torn last
// line is held until its newline arrives. A file that is replaced, removed or
// truncated restarts the trace: restarted(), then its lines from the start.
// The file need not exist yet: its folder, or the nearest existing one above
// it, is watched until it appears.
class TraceFollower : public QObject {
    Q_OBJECT

public:
    explicit TraceFollower(const QString& path, QObject* parent = nullptr);
    // The first look at the file; from then on the file system wakes it.
    void start();

    const QString& path() const { return path_; }
    bool isFollowing() const { return file_.isOpen(); }
    // Every byte read from any file since the start, to show what was read.
    std::int64_t bytesRead() const { return bytesRead_; }

signals:
    void restarted();
    void linesRead(const QList<QByteArray>& lines);
    // The file appeared or went away.
    void followingChanged(bool following);

private:
    struct FileId {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        bool operator==(const FileId&) const = default;
    };
    static std::optional<FileId> idOnDisk(const QString& path);
    std::optional<FileId> idOfOpenFile() const;

    void check();
    bool openFile();
    void closeFile();
    void readAppended();
    bool watchNearestFolder();

    QString path_;
    QFileSystemWatcher watcher_;
    QString watchedFolder_;
    QFile file_;
    std::optional<FileId> fileId_;
    std::int64_t offset_ = 0;
    std::int64_t bytesRead_ = 0;
    QByteArray pending_; // a torn last line
    bool skippingLongLine_ = false;
};

} // namespace panel
