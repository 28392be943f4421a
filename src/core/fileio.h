#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

// Small pieces of POSIX file handling shared by the data file, its lock, its
// backups and its recovery file. Functions report failure with errno set.
namespace fileio
{

// Closes the descriptor on every path out of an operation.
class Fd
{
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    Fd(Fd &&other) noexcept : fd_(other.release()) {}
    Fd &operator=(Fd &&other) noexcept;
    ~Fd();
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release();
    // Closing can report a delayed write error, so it is checked where it matters.
    int close();

private:
    int fd_;
};

QByteArray nativePath(const QString &path);

bool writeFully(int fd, const char *data, qint64 size, qint64 offset);
// Reads up to size bytes; returns how many were read before the end, or -1.
qint64 readUpTo(int fd, char *data, qint64 size, qint64 offset);

// The path with every symbolic link resolved, the last one included, even
// when the name at the end of the chain does not exist yet. 0 or an errno.
int canonicalPath(const QString &path, QString &canonical);

// What a name holds when it is not a regular file, for the user; empty for a
// regular file or a missing one.
QString kindOfNonRegular(mode_t mode);

// Opens a regular file without ever blocking (a FIFO would block the open),
// without following a link at the last step and without taking a terminal;
// anything but a regular file is refused with notRegular set to what it is.
Fd openRegular(const QString &path, int flags, mode_t createMode, QString *notRegular);

// Flushes a folder, so that a name created or renamed in it survives a power cut.
bool syncFolder(const QString &folder);

// Copies [from, size) of one file into another at the same offsets, a
// bounded chunk at a time; holes of a sparse file stay holes.
bool copyRange(int in, int out, qint64 from, qint64 size);

// Writes a whole small file under its name in one rename (mode 0600 when
// new), flushed to the disk with its folder unless `durable` is false.
bool replaceSmallFile(const QString &path, const QByteArray &content, bool durable = true, mode_t mode = 0600);

// Reads a whole regular file of at most `limit` bytes, opened as above: a
// FIFO, a device, a link or a larger file gives false, with errno set (EFBIG
// for the size), never a wait or an unbounded read.
bool readSmallFile(const QString &path, qint64 limit, QByteArray &content, QString *notRegular = nullptr);

// Whether an open file holds exactly these bytes: the size first, then a
// bounded chunk at a time.
bool sameContent(int fd, const QByteArray &content);

// Gives `to` the access list (users and groups let in by name) that `from`
// has, after its mode is set; true when there is none or it was copied.
bool copyAccessList(int from, int to);

// The SHA-256 of some bytes, in hexadecimal.
QByteArray checksum(const QByteArray &content);

// The name's folder and the name itself.
QString folderOf(const QString &path);

} // namespace fileio
