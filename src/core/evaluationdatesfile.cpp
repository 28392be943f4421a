/*
 * Reads, replaces and backs up the side file that holds a data file's evaluation dates. read()
 * yields the dates, nothing when the file is absent, or a notice and the foreign flag when the
 * content cannot be used. write() compares the new content with what is there, copies the old
 * content to the backups folder when asked, and then replaces the file. A failed backup is passed
 * over in silence; only a failed replacement is reported.
 */
#include "core/evaluationdatesfile.h"

#include "core/backups.h"
#include "core/fileio.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace datesfile
{
namespace
{

// A thousand lines of a record number, a date, a name and a birth date.
constexpr qint64 kLimit = 512 << 10;
constexpr int kKeptBackups = 20;

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Writing and listing backups share this prefix, so pruning reaches only this data file's own:
// "datos.v1.dat" gives "datos.v1-fechas-".
QString backupPrefix(const QString &canonicalData)
{
    return QFileInfo(canonicalData).completeBaseName() + QStringLiteral("-fechas-");
}

// The side file is shared as the data file is: its group and group bits.
mode_t modeFor(const QString &canonicalData)
{
    struct stat st {
    };
    // A data file of mode 0664 gives 0660 and one of 0644 gives 0640: the owner can read and
    // write, the group gets what it has on the data file, and others get nothing. If the data file
    // cannot be examined, the group gets nothing either.
    if (::stat(fileio::nativePath(canonicalData).constData(), &st) != 0)
        return 0600;
    return 0600 | (st.st_mode & 0060);
}

// The backups folder as a real folder (never a link); a save of the records
// has made it before the dates are written.
bool isRealFolder(const QString &folder)
{
    struct stat st {
    };
    return ::lstat(fileio::nativePath(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

void keepBackup(const QString &canonicalData, const QByteArray &content)
{
    const QString folder = backups::folderFor(canonicalData);
    if (content.isEmpty())
        return;
    // Made private when there is none yet (the records' first backup comes after the dates).
    if (::mkdir(fileio::nativePath(folder).constData(), 0700) != 0 && errno != EEXIST)
        return;
    // EEXIST also comes back when a plain file or a link has that name, so what is there still has
    // to be checked.
    if (!isRealFolder(folder))
        return;
    // Sorting by name must equal sorting by age, since pruning deletes from the front of the list.
    // Fixed-width fields from year to millisecond give that, and UTC keeps the order when the
    // local clock is set back for winter.
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss.zzz"));
    const QString name = backupPrefix(canonicalData) + stamp + QStringLiteral("Z.txt");
    if (!fileio::replaceSmallFile(folder + QLatin1Char('/') + name, content, true, modeFor(canonicalData)))
        return; // a missing backup of the dates never stops a save
    // Listed after the new backup is written, so it is counted too. With 21 names, i = 0 passes as
    // 20 < 21 and the oldest goes; i = 1 gives 21 < 21 and stops.
    const QStringList names = backupNames(canonicalData);
    for (qsizetype i = 0; i + kKeptBackups < names.size(); ++i)
        QFile::remove(folder + QLatin1Char('/') + names[i]);
}

} // namespace

QString pathFor(const QString &canonicalData)
{
    return canonicalData + QStringLiteral(".fechas");
}

Read read(const QString &canonicalData)
{
    Read result;
    const QString path = pathFor(canonicalData);
    struct stat st {
    };
    // Having no file is the normal state before any date is saved, so it brings no notice. lstat
    // looks at the name itself, so a link that leads nowhere does not pass for absent.
    if (::lstat(fileio::nativePath(path).constData(), &st) != 0 && errno == ENOENT)
        return result;
    QByteArray content;
    QString notRegular;
    QString why;
    if (!fileio::readSmallFile(path, kLimit, content, &notRegular)) {
        // Saved at once, because the calls made while wording the reason may change errno.
        const int err = errno;
        if (!notRegular.isEmpty())
            why = QStringLiteral("es %1, no un archivo común").arg(notRegular);
        else if (err == EFBIG)
            why = QStringLiteral("es demasiado grande para ser un archivo de fechas");
        else
            why = QString::fromLocal8Bit(std::strerror(err));
    } else if (auto dates = EvaluationDates::decode(content, QFileInfo(canonicalData).fileName(), &why)) {
        result.dates = std::move(*dates);
        return result;
    }
    // The dates stay empty here; the flag tells the caller to pass keepBefore on the first write.
    result.foreign = true;
    result.notice = QStringLiteral("No se tomaron las fechas de evaluación de «%1»: %2. Las evaluaciones se muestran "
                                   "sin fecha; ese archivo se guardará en las copias de seguridad antes de "
                                   "escribir fechas nuevas.")
                        .arg(shown(path), why);
    return result;
}

std::optional<FileError> write(const QString &canonicalData, const EvaluationDates &dates, bool keepBefore)
{
    const QString path = pathFor(canonicalData);
    const QByteArray content = dates.encode(QFileInfo(canonicalData).fileName());
    QByteArray before;
    const bool had = fileio::readSmallFile(path, kLimit, before);
    // Comes before the backup, so saving unchanged dates neither touches the file nor uses up one
    // of the kept backups.
    if (had && before == content)
        return std::nullopt;
    if (keepBefore && had)
        keepBackup(canonicalData, before);
    if (!fileio::replaceSmallFile(path, content, true, modeFor(canonicalData)))
        return FileError::of(path, QStringLiteral("escribir las fechas de evaluación en"), errno);
    return std::nullopt;
}

QStringList backupNames(const QString &canonicalData)
{
    const QString folder = backups::folderFor(canonicalData);
    // keepBackup() deletes the names returned here, so a folder that is really a link yields none.
    if (!isRealFolder(folder))
        return {};
    QStringList names = QDir(folder).entryList({backupPrefix(canonicalData) + QStringLiteral("*Z.txt")},
                                               QDir::Files | QDir::NoSymLinks, QDir::Name);
    return names;
}

} // namespace datesfile
