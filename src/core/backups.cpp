/*
 * Copies the data file's records into dated files in a neighbouring folder and thins those copies
 * out. Work on the folder goes through openFolder, and what follows uses its descriptor with the
 * "at" calls, so the path is not resolved again halfway through. There is no index: the UTC stamp
 * in each name gives a copy's age and order, so sorted names run oldest first and the last is the
 * newest. keepContent writes under a temporary name, syncs, renames and only then rotates. Until
 * its rename a partial copy does not match the backup pattern; tidy clears such leftovers.
 */
#include "core/backups.h"

#include "core/errnotext.h"
#include "core/fileio.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <QTimeZone>

#include <cerrno>
#include <cstring>
#include <dirent.h>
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

// Serves both as the format and as its own length: the pattern and the text it produces are both
// 23 characters, which lets timeOf cut the stamp out by counting from the end.
const QString kStamp = QStringLiteral("yyyy-MM-dd_HH-mm-ss.zzz");
// What follows a backup's name while it is being written.
constexpr int kTempSuffix = 7; // ".XXXXXX"

// Only the last extension is dropped: "datos.v2.dat" gives "datos.v2-".
QString prefixOf(const QString &canonicalData)
{
    return QFileInfo(canonicalData).completeBaseName() + QLatin1Char('-');
}

// The conversion to UTC keeps names in time order across clock changes and time zones: noon at
// UTC-6 is written as 18-00-00.
QString nameFor(const QString &canonicalData, const QDateTime &when)
{
    return prefixOf(canonicalData) + when.toUTC().toString(kStamp) + QStringLiteral("Z.dat");
}

// The exact length (the 5 is "Z.dat") rejects temporary names and the backups of a file whose name
// merely starts alike: for "a.dat", a backup of "a-b.dat" has the prefix "a-" but is two
// characters too long.
bool isBackupName(const QString &canonicalData, const QString &name)
{
    const QString prefix = prefixOf(canonicalData);
    return name.startsWith(prefix) && name.size() == prefix.size() + kStamp.size() + 5 && timeOf(name).isValid();
}

// The folder as a folder of its own, never through a link; with `create`, made
// when missing. Both it and what is made in it take the data file's group and
// its group permissions, so that everyone who may write the file keeps backups.
struct Folder {
    // Valid only when the folder was opened; otherwise `error` holds the errno.
    Fd fd;
    // Stays -1 when the data file cannot be examined, which turns off all sharing with a group.
    gid_t gid = gid_t(-1);
    mode_t groupBits = 0; // of the data file: 0, read, or read and write
    int error = 0;
    QString notFolder; // what the name holds instead of a folder
};

// Returns either a valid descriptor or an error. The lstat tells what occupies the name, for the
// message; the open then refuses a link by itself, because the name may have changed in between.
Folder openFolder(const QString &canonicalData, bool create)
{
    Folder folder;
    const QByteArray path = nativePath(folderFor(canonicalData));
    struct stat data {
    };
    if (::stat(nativePath(canonicalData).constData(), &data) == 0) {
        folder.gid = data.st_gid;
        folder.groupBits = data.st_mode & 0060;
    }
    struct stat st {
    };
    if (::lstat(path.constData(), &st) != 0) {
        if (errno != ENOENT || !create) {
            folder.error = errno;
            return folder;
        }
        // A directory needs the execute bit to be entered, so read becomes 0050 and write 0020: a
        // data file with group bits 0060 gives 0070, one with 0040 gives 0050. EEXIST is let
        // through because another process may have just made the folder; the open below judges
        // what is there.
        const mode_t groupDir = (folder.groupBits & 0040 ? 0050 : 0) | (folder.groupBits & 0020 ? 0020 : 0);
        if (::mkdir(path.constData(), 0700 | groupDir) != 0 && errno != EEXIST) {
            folder.error = errno;
            return folder;
        }
    } else if (!S_ISDIR(st.st_mode)) {
        folder.error = ENOTDIR;
        folder.notFolder = fileio::kindOfNonRegular(st.st_mode);
        if (S_ISREG(st.st_mode))
            folder.notFolder = QStringLiteral("un archivo");
        return folder;
    }
    folder.fd = Fd(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!folder.fd.valid()) {
        folder.error = errno;
        if (errno == ELOOP || errno == ENOTDIR)
            folder.notFolder = QStringLiteral("un enlace simbólico");
        return folder;
    }
    // Only the owner may change these. Bits are added and none taken away, and only once the
    // folder really has the data file's group, or they would open it to a different one. The
    // set-group-ID bit makes new files in the folder inherit that group.
    if (::fstat(folder.fd.get(), &st) == 0 && st.st_uid == ::geteuid() && folder.gid != gid_t(-1)) {
        // A folder of ours made before (or private): open it to the file's group.
        if (st.st_gid != folder.gid && ::fchown(folder.fd.get(), uid_t(-1), folder.gid) == 0)
            st.st_gid = folder.gid;
        const mode_t groupDir = (folder.groupBits & 0040 ? 0050 : 0) | (folder.groupBits & 0020 ? 0020 : 0);
        if (st.st_gid == folder.gid && groupDir != 0 && (st.st_mode & groupDir) != groupDir)
            ::fchmod(folder.fd.get(), (st.st_mode & 07777) | groupDir | S_ISGID);
    }
    return folder;
}

// The names in the folder, sorted.
QStringList namesIn(int dirFd)
{
    QStringList names;
    // closedir closes the descriptor it was given, so it gets a duplicate and the caller's stays
    // open. Both share one read position, hence the rewind: without it a second listing through
    // the same folder would come out empty.
    DIR *dir = ::fdopendir(::fcntl(dirFd, F_DUPFD_CLOEXEC, 0));
    if (!dir)
        return names;
    ::rewinddir(dir);
    while (const dirent *entry = ::readdir(dir))
        names.append(QFile::decodeName(entry->d_name));
    ::closedir(dir);
    names.sort();
    return names;
}

// Oldest first, and callers rely on it: last() is taken as the newest. The size limit lets
// contentIn use a fixed buffer.
QStringList backupsIn(const QString &canonicalData, int dirFd)
{
    QStringList found;
    for (const QString &name : namesIn(dirFd)) {
        struct stat st {
        };
        if (isBackupName(canonicalData, name) &&
            ::fstatat(dirFd, nativePath(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            st.st_size <= DataFile::kImageSize)
            found.append(name);
    }
    return found;
}

// Repeats the checks of backupsIn on the opened file itself, since the name may have come to mean
// something else after the listing. O_NONBLOCK keeps the open from hanging on a FIFO.
Fd openIn(int dirFd, const QString &name)
{
    Fd fd(::openat(dirFd, nativePath(name).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {
    };
    if (fd.valid() && (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > DataFile::kImageSize))
        return Fd();
    return fd;
}

std::optional<QByteArray> contentIn(int dirFd, const QString &name)
{
    Fd fd = openIn(dirFd, name);
    if (!fd.valid())
        return std::nullopt;
    // One byte more than allowed, so that a file which grew after the size check is noticed and
    // refused instead of being silently cut.
    QByteArray content(DataFile::kImageSize + 1, Qt::Uninitialized);
    const qint64 got = fileio::readUpTo(fd.get(), content.data(), content.size(), 0);
    if (got < 0 || got > DataFile::kImageSize)
        return std::nullopt;
    content.truncate(got);
    return content;
}

// The records of a backup that the data file no longer holds in their place.
QSet<QByteArray> lostRecords(const QByteArray &backup, const QByteArray &current)
{
    // Each entry is the offset, a colon and the bytes, so a record counts as lost when it is gone
    // from its own place, even if it now stands elsewhere. `current` must be at least as long as
    // the backup: its length is not checked here.
    QSet<QByteArray> lost;
    for (qint64 at = 0; at + Registro::kLength <= backup.size(); at += Registro::kLength) {
        const char *record = backup.constData() + at;
        if (!Registro::isEmpty(record) && std::memcmp(record, current.constData() + at, Registro::kLength) != 0)
            lost.insert(QByteArray::number(at) + ':' + QByteArray(record, Registro::kLength));
    }
    return lost;
}

// Builds the set of names to keep in three passes and deletes the rest at the end, so returning
// early deletes nothing. The bound kMaxKept limits only the third pass.
void rotateIn(const QString &canonicalData, int dirFd, const QDateTime &now)
{
    const QStringList all = backupsIn(canonicalData, dirFd);
    std::set<QString> kept;
    for (qsizetype i = std::max<qsizetype>(0, all.size() - kKeepLast); i < all.size(); ++i)
        kept.insert(all.at(i));
    // The first of each of the last days: the state before that day's work.
    std::set<QDate> days;
    const QDateTime since = now.addDays(-kKeepDays);
    for (const QString &name : all) {
        const QDateTime t = timeOf(name);
        // The list runs oldest first, so the insertion succeeds just for the first backup of each
        // UTC day. The limit is a moment, not a date: at 15:00 on 31 January it is 15:00 on 1
        // January, so a backup from 09:00 that day is passed over and one from 16:00 stands for
        // it.
        if (t >= since && days.insert(t.date()).second)
            kept.insert(name);
    }
    // Then whatever still holds a record the file has lost, newest first.
    if (qsizetype(kept.size()) < all.size()) {
        QByteArray current;
        qint64 length = 0;
        const Fd data = fileio::openRegular(canonicalData, O_RDONLY, 0, nullptr);
        if (data.valid() ? DataFile::read(data.get(), canonicalData, current, length).has_value() : errno != ENOENT)
            return; // what the file has lost cannot be told: nothing goes
        // Without a data file the comparison is made against zero bytes, as long as the largest
        // backup allowed.
        if (!data.valid())
            current = QByteArray(DataFile::kImageSize, '\0');
        // The lost records that the kept backups already preserve. A further backup stays only if
        // it adds one: with A covered, a backup holding A and B stays, and an older one holding
        // only B then goes. One with no lost records adds nothing, as the empty set is contained
        // in any other.
        QSet<QByteArray> covered;
        for (const QString &name : kept)
            if (const auto content = contentIn(dirFd, name))
                covered.unite(lostRecords(*content, current));
        for (qsizetype i = all.size() - 1; i >= 0 && qsizetype(kept.size()) < kMaxKept; --i) {
            if (kept.contains(all.at(i)))
                continue;
            const auto content = contentIn(dirFd, all.at(i));
            if (!content)
                continue;
            const QSet<QByteArray> lost = lostRecords(*content, current);
            if (!covered.contains(lost)) {
                kept.insert(all.at(i));
                covered.unite(lost);
            }
        }
    }
    for (const QString &name : all)
        if (!kept.contains(name))
            ::unlinkat(dirFd, nativePath(name).constData(), 0);
}

// A dot and six characters, kTempSuffix in all, which is the shape tidy looks for. The -1 on
// sizeof leaves out the terminating zero, so the draw is among 62 characters.
QString randomSuffix()
{
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString suffix = QStringLiteral(".");
    for (int i = 0; i < kTempSuffix - 1; ++i)
        suffix += QLatin1Char(kChars[QRandomGenerator::global()->bounded(int(sizeof kChars - 1))]);
    return suffix;
}

} // namespace

// For "datos.dat" the folder is "datos-respaldos".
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
    // Counted from the end, so the prefix may have any length and contain dashes itself.
    const QString stamp = name.mid(name.size() - 5 - kStamp.size(), kStamp.size());
    QDateTime t = QDateTime::fromString(stamp, kStamp);
    // Parsing yields local time; this keeps the clock figures and declares them UTC, without
    // converting them.
    t.setTimeZone(QTimeZone::utc());
    return t;
}

// Gives full paths, whereas remove, dropOldest and readVerified take bare names.
QStringList list(const QString &canonicalData)
{
    const Folder folder = openFolder(canonicalData, false);
    QStringList found;
    if (!folder.fd.valid())
        return found;
    const QDir dir(folderFor(canonicalData));
    for (const QString &name : backupsIn(canonicalData, folder.fd.get()))
        found.append(dir.filePath(name));
    return found;
}

void rotate(const QString &canonicalData, const QDateTime &now)
{
    const Folder folder = openFolder(canonicalData, false);
    if (folder.fd.valid())
        rotateIn(canonicalData, folder.fd.get(), now);
}

// The loop only steps over `spare`: the first other name decides the result. False also means that
// the removal failed, so a caller that repeats this to gain room comes to a stop.
bool dropOldest(const QString &canonicalData, const QString &spare)
{
    const Folder folder = openFolder(canonicalData, false);
    if (!folder.fd.valid())
        return false;
    for (const QString &name : backupsIn(canonicalData, folder.fd.get()))
        if (name != spare)
            return ::unlinkat(folder.fd.get(), nativePath(name).constData(), 0) == 0;
    return false;
}

// The name check confines this to the data file's own backups; a full path does not pass it and
// nothing is removed.
void remove(const QString &canonicalData, const QString &name)
{
    const Folder folder = openFolder(canonicalData, false);
    if (folder.fd.valid() && isBackupName(canonicalData, name))
        ::unlinkat(folder.fd.get(), nativePath(name).constData(), 0);
}

// Records count from 1, so record 3 starts at twice kLength. A backup too short to hold record n
// yields fewer bytes than asked for and does not match.
bool holdsRecord(const QString &canonicalData, int n, const char *record)
{
    const Folder folder = openFolder(canonicalData, false);
    if (!folder.fd.valid())
        return false;
    const QStringList names = backupsIn(canonicalData, folder.fd.get());
    char kept[Registro::kLength];
    // The newest first: the one most likely to hold it.
    for (qsizetype i = names.size() - 1; i >= 0; --i) {
        const Fd fd = openIn(folder.fd.get(), names.at(i));
        if (fd.valid() &&
            fileio::readUpTo(fd.get(), kept, Registro::kLength, qint64(n - 1) * Registro::kLength) ==
                Registro::kLength &&
            std::memcmp(kept, record, Registro::kLength) == 0)
            return true;
    }
    return false;
}

// Only opens the file; locking is up to the caller. Without `create`, a missing folder or file
// gives an invalid descriptor. The owner strips the read bits on the open file: mode 0620 becomes
// 0220.
Fd openWritersLock(const QString &canonicalData, bool create)
{
    const Folder folder = openFolder(canonicalData, create);
    if (!folder.fd.valid())
        return Fd();
    const QByteArray name = QFile::encodeName(QStringLiteral(".escritor"));
    Fd fd(::openat(folder.fd.get(), name.constData(),
                   O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (create ? O_CREAT : 0),
                   0600 | (folder.groupBits & 0020)));
    struct stat st {
    };
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return Fd();
    // No read permission for anyone: a reader cannot open it to hold a lock on it.
    if (st.st_uid == ::geteuid() && (st.st_mode & 0444) != 0)
        ::fchmod(fd.get(), st.st_mode & 07222);
    return fd;
}

// Must not run while a backup is being written: a copy in progress looks just like an abandoned
// one, and its rename would then fail. Finished backups are not touched, because their seventh
// character from the end is a digit of the milliseconds, not a dot.
void tidy(const QString &canonicalData)
{
    const Folder folder = openFolder(canonicalData, false);
    if (!folder.fd.valid())
        return;
    for (const QString &name : namesIn(folder.fd.get())) {
        struct stat st {
        };
        if (name.size() > kTempSuffix && name.at(name.size() - kTempSuffix) == QLatin1Char('.') &&
            isBackupName(canonicalData, name.left(name.size() - kTempSuffix)) &&
            ::fstatat(folder.fd.get(), nativePath(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode))
            ::unlinkat(folder.fd.get(), nativePath(name).constData(), 0);
    }
}

// Returns the very bytes that were checked, so the caller need not open the file again. An empty
// checksum is refused before anything is read.
std::optional<QByteArray> readVerified(const QString &canonicalData, const QString &name, const QByteArray &checksum)
{
    if (!isBackupName(canonicalData, name) || checksum.isEmpty())
        return std::nullopt;
    const Folder folder = openFolder(canonicalData, false);
    if (!folder.fd.valid())
        return std::nullopt;
    auto content = contentIn(folder.fd.get(), name);
    if (!content || fileio::checksum(*content) != checksum)
        return std::nullopt;
    return content;
}

namespace
{

// When something other than a folder holds the name, that explanation replaces the errno text; the
// number is passed on either way.
FileError failureIn(const QString &folderPath, const QString &what, int err, const QString &notFolder = {})
{
    if (!notFolder.isEmpty())
        return FileError{folderPath, what,
                         QStringLiteral("en ese lugar no hay una carpeta, sino %1; los respaldos solo se "
                                        "guardan en una carpeta de verdad")
                             .arg(notFolder),
                         err};
    return FileError{folderPath, what, errnoText(err), err};
}

} // namespace

std::optional<FileError> keep(const QString &canonicalData, TornNote *made, const QDateTime &now)
{
    Fd in = fileio::openRegular(canonicalData, O_RDONLY, 0, nullptr);
    if (!in.valid())
        return std::nullopt; // nothing to keep; the save itself reports a file it cannot use
    // Reads no further than the records: whatever follows them in the data file stays out of the
    // backup.
    QByteArray content(DataFile::kImageSize, Qt::Uninitialized);
    const qint64 got = fileio::readUpTo(in.get(), content.data(), content.size(), 0);
    if (got < 0)
        return failureIn(folderFor(canonicalData), QStringLiteral("leer el archivo de datos para"), errno);
    content.truncate(got);
    return keepContent(canonicalData, content, made, now);
}

// An empty result means success or nothing to keep. `made` is written only when some backup, new
// or already there, holds exactly this content; otherwise it is left as it was.
std::optional<FileError> keepContent(const QString &canonicalData, const QByteArray &content, TornNote *made,
                                     const QDateTime &now)
{
    const QString folderPath = folderFor(canonicalData);
    const auto failure = [&](const QString &what, int err, const QString &notFolder = {}) {
        return failureIn(folderPath, what, err, notFolder);
    };
    if (content.isEmpty())
        return std::nullopt;
    const QByteArray sum = fileio::checksum(content);

    Folder folder = openFolder(canonicalData, true);
    if (!folder.fd.valid())
        return failure(QStringLiteral("usar la carpeta de respaldos"), folder.error, folder.notFolder);
    const int dirFd = folder.fd.get();
    const QStringList existing = backupsIn(canonicalData, dirFd);
    if (!existing.isEmpty()) {
        // Compared with the newest only, so going back to an older state makes a new backup.
        // `made` then names the existing one, since it serves a save's mark just as well.
        Fd newest = openIn(dirFd, existing.last());
        if (newest.valid() && fileio::sameContent(newest.get(), content)) {
            if (made)
                *made = TornNote{existing.last(), sum, {}, {}, true};
            return std::nullopt;
        }
    }

    // Names are unique to the millisecond; a clash takes the next one.
    QDateTime when = now;
    // Also covers a clock set back: with the newest at 10:00:00.500 and now at 09:59:00.000, the
    // name takes 10:00:00.501. Otherwise the new backup would sort before the older one and no
    // longer count as the newest.
    if (!existing.isEmpty() && timeOf(existing.last()) >= when)
        when = timeOf(existing.last()).addMSecs(1);
    const QString name = nameFor(canonicalData, when);
    const QByteArray temp = nativePath(name + randomSuffix());
    // O_EXCL refuses a name already in use, and the file stays private to its owner until its
    // group is settled below.
    Fd out(::openat(dirFd, temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out.valid())
        return failure(QStringLiteral("crear un respaldo en"), errno);
    struct stat st {
    };
    // Group permissions only where the backup really belongs to the file's group.
    const bool group = folder.gid != gid_t(-1) && ::fstat(out.get(), &st) == 0 &&
                       (st.st_gid == folder.gid || ::fchown(out.get(), uid_t(-1), folder.gid) == 0);
    // Each step runs only if the one before succeeded. The data is synced and closed before the
    // rename, so the final name does not appear on a half-written copy.
    const bool written = ::fchmod(out.get(), 0600 | (group ? folder.groupBits : 0)) == 0 &&
                         fileio::writeFully(out.get(), content.constData(), content.size(), 0) &&
                         ::fsync(out.get()) == 0 && out.close() == 0 &&
                         ::renameat(dirFd, temp.constData(), dirFd, nativePath(name).constData()) == 0;
    if (!written) {
        // Saved first, because the unlink may overwrite errno.
        const int err = errno;
        ::unlinkat(dirFd, temp.constData(), 0);
        return failure(QStringLiteral("escribir un respaldo en"), err);
    }
    ::fsync(dirFd);
    if (made)
        *made = TornNote{name, sum, {}, {}, true};
    // Runs once the new backup is in place, so that it counts among the last ones kept. Thinning
    // out has no say in the result.
    rotateIn(canonicalData, dirFd, now);
    return std::nullopt;
}

} // namespace backups
