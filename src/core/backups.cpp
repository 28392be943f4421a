#include "core/backups.h"

#include "core/errnotext.h"
#include "core/fileio.h"

#include <QDir>
#include <QFileInfo>
#include <QTimeZone>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

using fileio::Fd;
using fileio::nativePath;

namespace backups
{

namespace
{

const QString kStamp = QStringLiteral("yyyy-MM-dd_HH-mm-ss.zzz");

QString prefixOf(const QString &canonicalData)
{
    return QFileInfo(canonicalData).completeBaseName() + QLatin1Char('-');
}

QString nameFor(const QString &canonicalData, const QDateTime &when)
{
    return prefixOf(canonicalData) + when.toUTC().toString(kStamp) + QStringLiteral("Z.dat");
}

} // namespace

QString folderFor(const QString &canonicalData)
{
    return QDir(fileio::folderOf(canonicalData))
        .filePath(QFileInfo(canonicalData).completeBaseName() + QStringLiteral("-respaldos"));
}

QDateTime timeOf(const QString &backupName)
{
    const QString name = QFileInfo(backupName).fileName();
    if (!name.endsWith(QStringLiteral("Z.dat")) || name.size() < kStamp.size() + 5)
        return {};
    const QString stamp = name.mid(name.size() - 5 - kStamp.size(), kStamp.size());
    QDateTime t = QDateTime::fromString(stamp, kStamp);
    t.setTimeZone(QTimeZone::utc());
    return t;
}

QStringList list(const QString &canonicalData)
{
    const QDir dir(folderFor(canonicalData));
    QStringList found;
    const QString prefix = prefixOf(canonicalData);
    for (const QString &name : dir.entryList(QDir::Files, QDir::Name)) {
        if (name.startsWith(prefix) && name.size() == prefix.size() + kStamp.size() + 5 && timeOf(name).isValid())
            found.append(dir.filePath(name));
    }
    return found;
}

void rotate(const QString &canonicalData, const QDateTime &now)
{
    const QStringList all = list(canonicalData);
    std::set<QString> kept;
    for (qsizetype i = std::max<qsizetype>(0, all.size() - kKeepLast); i < all.size(); ++i)
        kept.insert(all.at(i));
    // The newest of each of the last days.
    std::set<QDate> days;
    const QDateTime since = now.addDays(-kKeepDays);
    for (qsizetype i = all.size() - 1; i >= 0; --i) {
        const QDateTime t = timeOf(all.at(i));
        if (t < since)
            continue;
        if (days.insert(t.date()).second)
            kept.insert(all.at(i));
    }
    for (const QString &path : all)
        if (!kept.contains(path))
            ::unlink(nativePath(path).constData());
}

std::optional<FileError> keep(const QString &canonicalData, QString *made, const QDateTime &now)
{
    const QString folder = folderFor(canonicalData);
    const auto failure = [&](const QString &what, int err) { return FileError{folder, what, errnoText(err)}; };

    Fd in = fileio::openRegular(canonicalData, O_RDONLY, 0, nullptr);
    if (!in.valid())
        return std::nullopt; // nothing to keep; the save itself reports a file it cannot use
    QByteArray content(DataFile::kImageSize, Qt::Uninitialized);
    const qint64 got = fileio::readUpTo(in.get(), content.data(), content.size(), 0);
    if (got < 0)
        return failure(QStringLiteral("leer"), errno);
    if (got == 0)
        return std::nullopt;
    content.truncate(got);

    const QStringList existing = list(canonicalData);
    if (!existing.isEmpty()) {
        QFile newest(existing.last());
        if (newest.open(QIODevice::ReadOnly) && newest.readAll() == content) {
            if (made)
                *made = existing.last();
            return std::nullopt;
        }
    }

    if (::mkdir(nativePath(folder).constData(), 0700) != 0 && errno != EEXIST)
        return failure(QStringLiteral("crear la carpeta de respaldos para"), errno);
    // Names are unique to the millisecond; a clash takes the next one.
    QDateTime when = now;
    if (!existing.isEmpty() && timeOf(existing.last()) >= when)
        when = timeOf(existing.last()).addMSecs(1);
    const QString path = QDir(folder).filePath(nameFor(canonicalData, when));
    if (!fileio::replaceSmallFile(path, content))
        return failure(QStringLiteral("escribir un respaldo de"), errno);
    if (made)
        *made = path;
    rotate(canonicalData, now);
    return std::nullopt;
}

} // namespace backups
