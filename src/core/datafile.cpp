#include "core/datafile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

QString systemError(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// Closes the descriptor on every path out of an operation.
class Fd
{
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }
    // Closing can report a delayed write error, so it is checked where it matters.
    int close()
    {
        const int rc = ::close(fd_);
        fd_ = -1;
        return rc;
    }

private:
    int fd_;
};

bool writeFully(int fd, const char *data, qint64 size, qint64 offset)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, static_cast<size_t>(size), offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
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

// Reads up to size bytes; returns how many were read before the end, or -1.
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

QByteArray nativePath(const QString &path)
{
    return QFile::encodeName(path);
}

} // namespace

QString FileError::message() const
{
    return QStringLiteral("No se pudo %1 el archivo de datos\n«%2».\n\nCausa: %3\n\n"
                          "Los datos siguen en la memoria del programa; no se ha perdido nada.")
        .arg(action, QDir::toNativeSeparators(path), description);
}

DataFile::DataFile(QString fileName) : fileName_(std::move(fileName)) {}

std::optional<FileError> DataFile::loadAll(Registros &table) const
{
    const QString path = QFileInfo(fileName_).absoluteFilePath();
    Fd fd(::open(nativePath(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
    if (fd.get() < 0)
        return FileError{path, QStringLiteral("abrir"), systemError(errno)};
    struct stat st {
    };
    if (::fstat(fd.get(), &st) != 0)
        return FileError{path, QStringLiteral("leer"), systemError(errno)};
    if (st.st_size == 0)
        return std::nullopt;

    QByteArray content(kImageSize, '\0');
    if (readUpTo(fd.get(), content.data(), kImageSize, 0) < 0)
        return FileError{path, QStringLiteral("leer"), systemError(errno)};
    for (int X = 1; X <= Registros::kCount; ++X)
        std::memcpy(table.at(X).data(), content.constData() + qint64(X - 1) * Registro::kLength, Registro::kLength);
    return std::nullopt;
}

std::optional<FileError> DataFile::writeOne(const Registros &table, int n) const
{
    const Registro &record = table.at(n);
    const QString path = QFileInfo(fileName_).absoluteFilePath();
    Fd fd(::open(nativePath(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
    if (fd.get() < 0)
        return FileError{path, QStringLiteral("abrir"), systemError(errno)};
    if (!writeFully(fd.get(), record.data(), Registro::kLength, qint64(n - 1) * Registro::kLength))
        return FileError{path, QStringLiteral("escribir en"), systemError(errno)};
    if (::fsync(fd.get()) != 0 || fd.close() != 0)
        return FileError{path, QStringLiteral("guardar en el disco"), systemError(errno)};
    return std::nullopt;
}

QByteArray DataFile::image(const Registros &table)
{
    QByteArray bytes(kImageSize, Qt::Uninitialized);
    for (int X = 1; X <= Registros::kCount; ++X)
        std::memcpy(bytes.data() + qint64(X - 1) * Registro::kLength, table.at(X).data(), Registro::kLength);
    return bytes;
}

std::optional<FileError> DataFile::readImage(QByteArray &image) const
{
    image = QByteArray(kImageSize, '\0');
    const QString path = QFileInfo(fileName_).absoluteFilePath();
    Fd fd(::open(nativePath(path).constData(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno == ENOENT)
            return std::nullopt;
        return FileError{path, QStringLiteral("leer"), systemError(errno)};
    }
    if (readUpTo(fd.get(), image.data(), kImageSize, 0) < 0)
        return FileError{path, QStringLiteral("leer"), systemError(errno)};
    return std::nullopt;
}

std::optional<FileError> DataFile::writeAll(const Registros &table) const
{
    // Through a link, the file it points to is the one replaced.
    QFileInfo info(fileName_);
    const QString path = info.isSymLink() ? info.symLinkTarget() : info.absoluteFilePath();
    const QString folder = QFileInfo(path).absolutePath();
    const QByteArray target = nativePath(path);

    QByteArray content = image(table);
    mode_t mode = 0;
    {
        Fd old(::open(target.constData(), O_RDONLY | O_CLOEXEC));
        struct stat st {
        };
        if (old.get() >= 0 && ::fstat(old.get(), &st) == 0) {
            if (S_ISDIR(st.st_mode))
                return FileError{path, QStringLiteral("reemplazar"), systemError(EISDIR)};
            mode = st.st_mode & 07777;
            if (st.st_size > kImageSize) {
                QByteArray tail(st.st_size - kImageSize, Qt::Uninitialized);
                const qint64 got = readUpTo(old.get(), tail.data(), tail.size(), kImageSize);
                if (got < 0)
                    return FileError{path, QStringLiteral("leer"), systemError(errno)};
                tail.truncate(got);
                content.append(tail);
            }
        } else if (errno != ENOENT) {
            return FileError{path, QStringLiteral("leer"), systemError(errno)};
        } else {
            const mode_t mask = ::umask(0);
            ::umask(mask);
            mode = 0666 & ~mask;
        }
    }

    QByteArray temp = target + ".nuevo-XXXXXX";
    Fd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (fd.get() < 0)
        return FileError{path, QStringLiteral("crear una copia nueva de"), systemError(errno)};
    const auto fail = [&](const QString &action) {
        const int err = errno;
        ::unlink(temp.constData());
        return FileError{path, action, systemError(err)};
    };
    if (::fchmod(fd.get(), mode) != 0)
        return fail(QStringLiteral("crear una copia nueva de"));
    if (!writeFully(fd.get(), content.constData(), content.size(), 0))
        return fail(QStringLiteral("escribir"));
    if (::fsync(fd.get()) != 0 || fd.close() != 0)
        return fail(QStringLiteral("guardar en el disco"));
    if (::rename(temp.constData(), target.constData()) != 0)
        return fail(QStringLiteral("reemplazar"));

    // The rename itself lives in the folder; flush it too so it survives a power cut.
    Fd dir(::open(nativePath(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0 || ::fsync(dir.get()) != 0)
        return FileError{path, QStringLiteral("guardar en el disco"), systemError(errno)};
    return std::nullopt;
}
