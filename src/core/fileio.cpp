/*
 * Wraps POSIX calls for opening, reading, copying and replacing files. Fd owns each descriptor, so
 * early returns need no cleanup of their own, and transfers pass explicit offsets to pread and
 * pwrite. readSmallFile goes through openRegular, which refuses anything but a regular file;
 * replaceSmallFile writes beside the target, renames, and can then flush the folder through
 * syncFolder. Failures leave their cause in errno, apart from canonicalPath, which returns it, so
 * a caller must look at errno before another call changes it.
 */
#include "core/fileio.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace fileio
{

Fd &Fd::operator=(Fd &&other) noexcept
{
    // Without this check a self-move would close the descriptor and then keep its stale number.
    // release() empties the source, so just one owner is left to close it.
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

Fd::~Fd()
{
    if (fd_ >= 0)
        ::close(fd_);
}

int Fd::release()
{
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

int Fd::close()
{
    // The number is forgotten even when close fails: Linux has freed it by then, and a second
    // close could hit a descriptor another thread has just been given.
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc;
}

QByteArray nativePath(const QString &path)
{
    return QFile::encodeName(path);
}

// pwrite may take fewer bytes than asked, so pointer, size and offset advance together until
// nothing is left. On failure, the part already written stays in the file.
bool writeFully(int fd, const char *data, qint64 size, qint64 offset)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, static_cast<size_t>(size), offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A zero return sets no errno and would loop forever, so it is turned into EIO.
        if (n == 0) {
            errno = EIO;
            return false;
        }
        data += n;
        size -= n;
        offset += n;
    }
    return true;
}

// A result shorter than size means the end of the file was reached, since short reads are
// continued. An error gives -1 even if some bytes had arrived.
qint64 readUpTo(int fd, char *data, qint64 size, qint64 offset)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, data + done, static_cast<size_t>(size - done), offset + done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

QString folderOf(const QString &path)
{
    return QFileInfo(path).absolutePath();
}

// Follows the last component by hand because realpath fails when the final target is missing. If
// /home/a/d links to ../b/d and only the folder /home/b exists, the first pass moves to /home/b/d;
// the second gets ENOENT, resolves /home/b and appends d.
int canonicalPath(const QString &path, QString &canonical)
{
    QString current = QFileInfo(path).absoluteFilePath();
    // The same bound the kernel puts on a chain of links.
    for (int hops = 0; hops <= 40; ++hops) {
        const QByteArray native = nativePath(current);
        if (native.size() >= PATH_MAX)
            return ENAMETOOLONG;
        struct stat st {
        };
        if (::lstat(native.constData(), &st) != 0) {
            if (errno != ENOENT)
                return errno;
            // Not there (yet): its folder must exist, and is resolved in turn.
            char resolved[PATH_MAX];
            const QByteArray folder = nativePath(folderOf(current));
            if (!::realpath(folder.constData(), resolved))
                return errno;
            canonical = QDir(QFile::decodeName(resolved)).filePath(QFileInfo(current).fileName());
            return 0;
        }
        if (!S_ISLNK(st.st_mode)) {
            char resolved[PATH_MAX];
            if (!::realpath(native.constData(), resolved))
                return errno;
            canonical = QFile::decodeName(resolved);
            return 0;
        }
        char target[PATH_MAX];
        // readlink writes no terminator, so one byte of the buffer is kept for it.
        const ssize_t n = ::readlink(native.constData(), target, sizeof target - 1);
        if (n < 0)
            return errno;
        target[n] = '\0';
        const QString next = QFile::decodeName(target);
        current = QFileInfo(next).isAbsolute() ? QDir::cleanPath(next)
                                               : QDir::cleanPath(QDir(folderOf(current)).filePath(next));
    }
    // Reached when the starting path and the 40 that follow it were all links, as in a cycle.
    return ELOOP;
}

QString kindOfNonRegular(mode_t mode)
{
    if (S_ISREG(mode))
        return {};
    if (S_ISDIR(mode))
        return QStringLiteral("una carpeta");
    if (S_ISFIFO(mode))
        return QStringLiteral("una tubería con nombre (FIFO)");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("un dispositivo");
    if (S_ISSOCK(mode))
        return QStringLiteral("un punto de conexión (socket)");
    if (S_ISLNK(mode))
        return QStringLiteral("un enlace simbólico");
    return QStringLiteral("algo que no es un archivo");
}

Fd openRegular(const QString &path, int flags, mode_t createMode, QString *notRegular)
{
    const QByteArray native = nativePath(path);
    // Looking first spares a device the side effects of being opened at all.
    struct stat st {
    };
    // A missing name passes this test, so O_CREAT in flags can still create the file.
    if (::lstat(native.constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (notRegular)
            *notRegular = kindOfNonRegular(st.st_mode);
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return Fd();
    }
    // O_NOFOLLOW makes the open fail if a link took the name after lstat, and O_NONBLOCK keeps a
    // FIFO put there from stalling it.
    Fd fd(::open(native.constData(), flags | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC, createMode));
    if (!fd.valid())
        return fd;
    // What was opened may have changed since the look above.
    if (::fstat(fd.get(), &st) != 0)
        return Fd();
    if (!S_ISREG(st.st_mode)) {
        if (notRegular)
            *notRegular = kindOfNonRegular(st.st_mode);
        errno = EINVAL;
        return Fd();
    }
    const int fl = ::fcntl(fd.get(), F_GETFL);
    // O_NONBLOCK was needed only for the open, so the caller gets the descriptor without it.
    if (fl >= 0)
        ::fcntl(fd.get(), F_SETFL, fl & ~O_NONBLOCK);
    return fd;
}

bool syncFolder(const QString &folder)
{
    Fd dir(::open(nativePath(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return dir.valid() && ::fsync(dir.get()) == 0;
}

namespace
{

bool copyChunks(int in, int out, qint64 from, qint64 to)
{
    constexpr qint64 kChunk = 1 << 20;
    QByteArray buffer(kChunk, Qt::Uninitialized);
    while (from < to) {
        const qint64 want = std::min(kChunk, to - from);
        const qint64 got = readUpTo(in, buffer.data(), want, from);
        if (got < 0)
            return false;
        if (got == 0)
            return true; // the file got shorter meanwhile; the final size says the rest
        if (!writeFully(out, buffer.constData(), got, from))
            return false;
        from += got;
    }
    return true;
}

} // namespace

// `size` is the end offset, not a length. With data at 0–4096 and 8192–12288 and size 12288, the
// first pass copies 4096 bytes, then SEEK_DATA jumps from 4096 to 8192 and the second copies the
// rest. Skipped ranges are not written, so they read as zeros only if `out` held nothing there.
// The file position of `in` moves.
bool copyRange(int in, int out, qint64 from, qint64 size)
{
    qint64 pos = from;
    while (pos < size) {
        const off_t data = ::lseek(in, pos, SEEK_DATA);
        if (data < 0) {
            if (errno == ENXIO)
                break; // only a hole is left
            if (errno != EINVAL && errno != ENOTSUP)
                return false;
            // No hole support: copy everything.
            if (!copyChunks(in, out, pos, size))
                return false;
            break;
        }
        off_t hole = ::lseek(in, data, SEEK_HOLE);
        if (hole < 0)
            hole = off_t(size);
        // A file that grew meanwhile may have data past size; the upper bound cuts it off.
        if (!copyChunks(in, out, std::max<qint64>(data, pos), std::min<qint64>(hole, size)))
            return false;
        pos = hole;
    }
    // The size, holes at the end included.
    return ::ftruncate(out, off_t(size)) == 0;
}

bool replaceSmallFile(const QString &path, const QByteArray &content, bool durable, mode_t mode)
{
    // The temporary file lies in the target's folder because rename cannot cross file systems.
    QByteArray temp = nativePath(path) + ".XXXXXX";
    Fd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (!fd.valid())
        return false;
    // The order matters: mode, content and flush come before the rename, so the name never points
    // at a file still being filled, and a durable write cannot leave it on unflushed content after
    // a power cut. Any failing step stops the chain.
    const bool written = ::fchmod(fd.get(), mode) == 0 &&
                         writeFully(fd.get(), content.constData(), content.size(), 0) &&
                         (!durable || ::fsync(fd.get()) == 0) && fd.close() == 0 &&
                         ::rename(temp.constData(), nativePath(path).constData()) == 0;
    if (!written) {
        // unlink may overwrite errno, so the cause of the failure is saved around it.
        const int err = errno;
        ::unlink(temp.constData());
        errno = err;
        return false;
    }
    // False here means the new content is already under its name and only the folder's flush
    // failed.
    return !durable || syncFolder(folderOf(path));
}

bool readSmallFile(const QString &path, qint64 limit, QByteArray &content, QString *notRegular)
{
    Fd fd = openRegular(path, O_RDONLY, 0, notRegular);
    if (!fd.valid())
        return false;
    struct stat st {
    };
    if (::fstat(fd.get(), &st) != 0)
        return false;
    // Refusing by the reported size first avoids allocating a buffer for a huge file.
    if (st.st_size > limit) {
        errno = EFBIG;
        return false;
    }
    // One byte more than allowed tells a file that grew meanwhile.
    content = QByteArray(qsizetype(st.st_size) + 1, Qt::Uninitialized);
    const qint64 got = readUpTo(fd.get(), content.data(), content.size(), 0);
    if (got < 0)
        return false;
    // With limit 100 and a reported size of 100 the buffer has 101 bytes; filling it proves the
    // file has outgrown the limit.
    if (got > limit) {
        errno = EFBIG;
        return false;
    }
    content.truncate(got);
    return true;
}

// False also covers a failed stat or read, so it does not prove that the bytes differ.
bool sameContent(int fd, const QByteArray &content)
{
    struct stat st {
    };
    if (::fstat(fd, &st) != 0 || qint64(st.st_size) != content.size())
        return false;
    constexpr qint64 kChunk = 64 << 10;
    QByteArray buffer(kChunk, Qt::Uninitialized);
    for (qint64 at = 0; at < content.size(); at += kChunk) {
        // The last chunk is shorter: 70000 bytes are compared as 65536 and then 4464.
        const qint64 want = std::min(kChunk, content.size() - at);
        if (readUpTo(fd, buffer.data(), want, at) != want ||
            std::memcmp(buffer.constData(), content.constData() + at, size_t(want)) != 0)
            return false;
    }
    return true;
}

bool copyAccessList(int from, int to)
{
    static const char *const kAccessList = "system.posix_acl_access";
    char value[8192];
    const ssize_t n = ::fgetxattr(from, kAccessList, value, sizeof value);
    if (n < 0 && errno == ENODATA) {
        // Nor may the new file let in by name anyone the folder's default list would.
        return ::fremovexattr(to, kAccessList) == 0 || errno == ENODATA || errno == ENOTSUP;
    }
    // A file system without access lists has nothing to copy, which counts as success; other
    // errors, such as a list larger than the buffer, do not.
    if (n < 0)
        return errno == ENOTSUP;
    return ::fsetxattr(to, kAccessList, value, size_t(n), 0) == 0;
}

QByteArray checksum(const QByteArray &content)
{
    // The digest is 64 hexadecimal characters whatever the input, empty content included.
    return QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex();
}

} // namespace fileio
