#include "reports/outputfile.h"

#include <QDir>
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

// What a new file of the user gets: readable by others as the umask allows.
mode_t newFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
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
    // Qt's own text for a failed buffered write names no cause at all.
    if (file_.error() == QFileDevice::WriteError)
        return QStringLiteral("no se pudo escribir en el disco; puede que esté lleno");
    return file_.errorString();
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
        return failure(target_, systemError(errno));
    temporary_ = QFile::decodeName(pattern);
    if (::fchmod(fd, newFileMode()) != 0 || !file_.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        const int err = errno;
        ::close(fd);
        return failure(target_, systemError(err));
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
        return failure(target_, systemError(err));
    }
    file_.close();
    if (::rename(QFile::encodeName(temporary_).constData(), QFile::encodeName(target_).constData()) != 0) {
        const int err = errno;
        discard();
        return failure(target_, systemError(err));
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
