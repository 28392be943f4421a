#include "reports/outputfile.h"

#include "core/errnotext.h"
#include "core/fileio.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Gives the unfinished file what the file it replaces has: its mode, and its
// group where this user may. A new file is private to its owner, and so is
// one that replaces a file of someone else: whoever made the name in advance
// (a root export into another user's planted file) never gets to read it.
bool takeOverMode(int fd, const QString &target)
{
    struct stat old {
    };
    if (::lstat(fileio::nativePath(target).constData(), &old) != 0 || !S_ISREG(old.st_mode) ||
        old.st_uid != ::geteuid())
        return ::fchmod(fd, 0600) == 0;
    mode_t mode = old.st_mode & 0777;
    struct stat mine {
    };
    if (::fstat(fd, &mine) != 0)
        return false;
    if ((mine.st_uid != old.st_uid || mine.st_gid != old.st_gid) && ::fchown(fd, old.st_uid, old.st_gid) != 0 &&
        ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0)
        mode &= 0700; // another group than the one the old mode let read it
    return ::fchmod(fd, mode) == 0;
}

} // namespace

OutputFile::OutputFile(QString target) : target_(QFileInfo(target).absoluteFilePath()) {}

OutputFile::~OutputFile()
{
    if (!committed_)
        discard();
}

QString OutputFile::failure(const QString &target, const QString &cause)
{
    return QStringLiteral("No se pudo guardar «%1»: %2.").arg(QDir::toNativeSeparators(target), cause);
}

QString OutputFile::writeCause() const
{
    return fileErrorText(file_);
}

QString OutputFile::writerFailure(const QString &otherwise) const
{
    if (file_.error() != QFileDevice::NoError || otherwise.isEmpty())
        return failure(target_, writeCause());
    return failure(target_, otherwise);
}

std::optional<QString> OutputFile::write(const QByteArray &bytes)
{
    // Past Qt's buffer, which reports a write cut short by a full disk without its cause.
    if (!fileio::writeFully(file_.handle(), bytes.constData(), bytes.size(), written_))
        return failure(target_, errnoText(errno));
    written_ += bytes.size();
    return std::nullopt;
}

std::optional<QString> OutputFile::open()
{
    const QFileInfo info(target_);
    if (info.isDir())
        return failure(target_, QStringLiteral("es una carpeta; escriba el nombre de un archivo"));
    const QFileInfo folder(info.absolutePath());
    if (!folder.exists())
        return failure(target_,
                       QStringLiteral("la carpeta «%1» no existe").arg(QDir::toNativeSeparators(folder.filePath())));
    if (!folder.isDir())
        return failure(target_,
                       QStringLiteral("«%1» no es una carpeta").arg(QDir::toNativeSeparators(folder.filePath())));

    // Hidden and in the same folder, so that the final rename stays on one file system.
    QByteArray pattern = QFile::encodeName(folder.absoluteFilePath() + QStringLiteral("/.") + info.fileName() +
                                           QStringLiteral(".XXXXXX"));
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return failure(target_, errnoText(errno));
    temporary_ = QFile::decodeName(pattern);
    if (!takeOverMode(fd, target_) || !file_.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        const int err = errno;
        ::close(fd);
        return failure(target_, errnoText(err));
    }
    return std::nullopt;
}

std::optional<QString> OutputFile::commit()
{
    if (temporary_.isEmpty())
        return failure(target_, QStringLiteral("el archivo no llegó a crearse"));
    // A writer that took the file by name wrote around this handle; flushing
    // it is harmless, and the sync below reaches what they wrote as well.
    if (!file_.flush() || file_.error() != QFileDevice::NoError) {
        const QString cause = writeCause();
        discard();
        return failure(target_, cause);
    }
    if (::fsync(file_.handle()) != 0) {
        const int err = errno;
        discard();
        return failure(target_, errnoText(err));
    }
    file_.close();
    if (::rename(QFile::encodeName(temporary_).constData(), QFile::encodeName(target_).constData()) != 0) {
        const int err = errno;
        discard();
        return failure(target_, errnoText(err));
    }
    committed_ = true;
    return std::nullopt;
}

void OutputFile::discard()
{
    file_.close();
    if (!temporary_.isEmpty())
        ::unlink(QFile::encodeName(temporary_).constData());
}
