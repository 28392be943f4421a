/*
 * Keeps unsaved evaluations in a recovery file, as a text header followed by the whole table in
 * the data file's own format. The file's name and header both derive from an Identity: the data
 * file's path, device and inode, or a named place when there is no file. Writers meet in
 * writeAs(); read() and readForPlace() go through readAs(), then rebuild the header and accept the
 * file only if it is the same byte for byte. An older format, kept beside the data file, is only
 * read. A State without a table means that nothing usable was found.
 */
#include "core/recoveryfile.h"

#include "core/datafile.h"
#include "core/fileio.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace recovery
{

namespace
{

// The header's first line. readKept() looks for it with the line break included, so a longer
// number starting with 2 does not match.
const QByteArray kMagic = QByteArrayLiteral("LUDRAVENIQUE RECUPERACION 2");
const QByteArray kOldMagic = QByteArrayLiteral("LUDRAVENIQUE RECUPERACION 1 registro ");
constexpr qint64 kHeaderLimit = 32768; // room for a place's note of every slot

// The path is held percent-encoded, so a line break in a file name cannot split the header's
// lines.
struct Identity {
    QByteArray path;
    QByteArray device;
    QByteArray inode;
};

std::optional<Identity> identityOf(const QString &canonicalData)
{
    struct stat st {
    };
    if (::stat(fileio::nativePath(canonicalData).constData(), &st) != 0)
        return std::nullopt;
    return Identity{canonicalData.toUtf8().toPercentEncoding("/"), QByteArray::number(quint64(st.st_dev)),
                    QByteArray::number(quint64(st.st_ino))};
}

QByteArray headerOf(const Identity &id, const QByteArray &dataChecksum, int shown);
State stateOf(const QByteArray &image, int shown, const QString &path);
bool ensureFolder(const QString &path);
bool ownFolder(const QString &path);

// What stands for the file's identity for evaluations that are in no file.
Identity identityOfPlace(const QString &place)
{
    // Cannot equal a data file's identity: there the device and inode are decimal numbers, never a
    // dash.
    return Identity{QByteArrayLiteral("lugar:") + place.toUtf8().toPercentEncoding(), QByteArrayLiteral("-"),
                    QByteArrayLiteral("-")};
}

QString pathOf(const Identity &id)
{
    const QString dir = folder();
    if (dir.isEmpty())
        return {};
    // The zero bytes keep the parts apart: without them, device 1 with inode 23 and device 12 with
    // inode 3 would give the same name.
    const QByteArray key = fileio::checksum(id.path + '\0' + id.device + '\0' + id.inode).left(32);
    return QDir(dir).filePath(QString::fromLatin1(key) + QStringLiteral(".recuperacion"));
}

bool writeAs(const Identity &id, const Kept &kept, const QByteArray &dataChecksum, QString *written)
{
    const QString path = pathOf(id);
    // The order matters: ensureFolder() makes the folder if it is missing, then ownFolder() checks
    // its owner and narrows its permissions before any record is written there.
    if (path.isEmpty() || !ensureFolder(folder()) || !ownFolder(folder()))
        return false;
    if (!fileio::replaceSmallFile(path, headerOf(id, dataChecksum, kept.shown) + kept.image))
        return false;
    if (written)
        *written = path;
    return true;
}

// The file at `path` split into its header and the records after it, with the
// header's last line (the shown slot); false when it is no recovery file.
bool split(const QString &path, QByteArray &content, QByteArray *header, int &shown)
{
    if (!fileio::readSmallFile(path, kHeaderLimit + DataFile::kImageSize, content))
        return false;
    // The first blank line ends the header, which is why no header value may hold a line break.
    // What follows must be exactly one image long, so a truncated file is refused.
    const qsizetype end = content.indexOf("\n\n");
    if (end < 0 || content.size() - end - 2 != DataFile::kImageSize)
        return false;
    *header = content.left(end + 2);
    const qsizetype shownAt = header->indexOf("\nregistro ");
    if (shownAt < 0)
        return false;
    bool ok = false;
    // "\nregistro " is 10 bytes long. If it starts at 100 and the blank line at 112, the number is
    // the 2 bytes from 110. Its range is left to stateOf() and readKept().
    shown = header->mid(shownAt + 10, end - shownAt - 10).toInt(&ok);
    if (!ok)
        return false;
    content.remove(0, end + 2);
    return true;
}

// The table and the header's last line (the shown slot), or nothing.
State readAs(const Identity &id, QByteArray *header)
{
    const QString path = pathOf(id);
    QByteArray content;
    int shown = 1;
    // Neither the first line nor the identity is checked here; callers must compare the header
    // with headerOf().
    if (path.isEmpty() || !ownFolder(folder()) || !split(path, content, header, shown))
        return {};
    return stateOf(content, shown, path);
}

QByteArray headerOf(const Identity &id, const QByteArray &dataChecksum, int shown)
{
    // Reading compares this text byte for byte, so a change in wording or order makes recovery
    // files already on disk unreadable.
    return kMagic + "\narchivo " + id.path + "\ndispositivo " + id.device + "\ninodo " + id.inode + "\nsuma " +
           dataChecksum + "\nregistro " + QByteArray::number(shown) + "\n\n";
}

// Makes the folder (and the missing ones above it) private to the user; only
// a real folder of the user's own is used.
bool ensureFolder(const QString &path)
{
    const QByteArray native = fileio::nativePath(path);
    struct stat st {
    };
    if (::lstat(native.constData(), &st) != 0) {
        // Climbs until it meets a folder that exists, then creates the missing ones on the way
        // back down. Any error other than a missing entry stops it.
        if (errno != ENOENT || !ensureFolder(fileio::folderOf(path)))
            return false;
        // Another process may create the folder between the two calls; that is accepted, and the
        // second lstat() checks what is really there.
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            return false;
        if (::lstat(native.constData(), &st) != 0)
            return false;
    }
    // lstat() does not follow a link in the last part of the path, so a link to a folder is
    // refused here.
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    return true;
}

bool ownFolder(const QString &path)
{
    struct stat st {
    };
    if (::lstat(fileio::nativePath(path).constData(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
        errno = EACCES;
        return false;
    }
    // The mask also covers the set-user, set-group and sticky bits; a folder at 0755, for
    // instance, is narrowed to 0700.
    if ((st.st_mode & 07777) != 0700)
        return ::chmod(fileio::nativePath(path).constData(), 0700) == 0;
    return true;
}

QDateTime modified(const QString &path)
{
    return QFileInfo(path).lastModified();
}

State stateOf(const QByteArray &image, int shown, const QString &path)
{
    State state;
    // The slot comes from a file, so it is held to 1..kCount before anyone uses it as an index.
    if (image.size() != DataFile::kImageSize || shown < 1 || shown > Registros::kCount)
        return state;
    state.table = std::make_unique<Registros>();
    DataFile::fromImage(image, *state.table);
    state.shown = shown;
    state.path = path;
    state.when = modified(path);
    return state;
}

} // namespace

QString folder()
{
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative XDG_STATE_HOME is ignored, as the folder would then depend on where the program
    // was started. With home /home/u the result is /home/u/.local/state/ludravenique; with no real
    // home there is no folder, and pathOf() gives an empty path.
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) {
        const QString home = QDir::homePath();
        if (home.isEmpty() || home == QDir::rootPath())
            return {};
        base = QDir(home).filePath(QStringLiteral(".local/state"));
    }
    return QDir(base).filePath(QStringLiteral("ludravenique"));
}

QString pathFor(const QString &canonicalData)
{
    // Needs the data file to exist, since its device and inode are part of the name.
    const auto id = identityOf(canonicalData);
    return id ? pathOf(*id) : QString();
}

bool write(const QString &canonicalData, const Registros &table, int shown, const QByteArray &dataChecksum,
           QString *written)
{
    return write(canonicalData, Kept{DataFile::image(table), shown}, dataChecksum, written);
}

bool writeForReplacement(const QString &canonicalData, int fd, const Registros &table, int shown,
                         const QByteArray &dataChecksum, QString *written)
{
    return writeForReplacement(canonicalData, fd, Kept{DataFile::image(table), shown}, dataChecksum, written);
}

bool write(const QString &canonicalData, const Kept &kept, const QByteArray &dataChecksum, QString *written)
{
    const auto id = identityOf(canonicalData);
    return id && writeAs(*id, kept, dataChecksum, written);
}

bool writeForReplacement(const QString &canonicalData, int fd, const Kept &kept, const QByteArray &dataChecksum,
                         QString *written)
{
    struct stat st {
    };
    // The device and inode come from the open file, not from the one now at the path. A rename
    // keeps both, so the recovery file is found once that open file has taken the data file's
    // name.
    if (::fstat(fd, &st) != 0)
        return false;
    const Identity id{canonicalData.toUtf8().toPercentEncoding("/"), QByteArray::number(quint64(st.st_dev)),
                      QByteArray::number(quint64(st.st_ino))};
    return writeAs(id, kept, dataChecksum, written);
}

std::optional<Kept> readKept(const QString &path)
{
    Kept kept;
    QByteArray header;
    // Looks at neither identity nor checksum, so it accepts a recovery file made for another data
    // file. The image stays as raw bytes, ready to be passed to write() again.
    if (path.isEmpty() || !split(path, kept.image, &header, kept.shown) ||
        !header.startsWith(QByteArray(kMagic + '\n')) || kept.shown < 1 || kept.shown > Registros::kCount)
        return std::nullopt;
    return kept;
}

State read(const QString &canonicalData, const QByteArray &dataChecksum)
{
    const auto id = identityOf(canonicalData);
    QByteArray header;
    if (!id)
        return {};
    State state = readAs(*id, &header);
    if (!state.table)
        return {};
    // Same file, same records underneath: anything else was made against another file.
    // Written around a save, it names the records after it and before it; either will do.
    const qsizetype sum = header.indexOf("\nsuma ");
    // The search starts one byte on, past the line break that begins the "suma" line itself.
    const qsizetype eol = sum < 0 ? -1 : header.indexOf('\n', sum + 1);
    if (eol < 0)
        return {};
    const QByteArray sums = header.mid(sum + 6, eol - sum - 6);
    // A line "suma A B" is accepted while the data file's checksum is A or B. Rebuilding the
    // header with the sums as found then checks everything else: the first line, path, device,
    // inode and the slot's spelling ("007" would be rebuilt as "7").
    if (!sums.split(' ').contains(dataChecksum) || header != headerOf(*id, sums, state.shown))
        return {};
    return state;
}

QString pathForPlace(const QString &place)
{
    return pathOf(identityOfPlace(place));
}

bool writeForPlace(const QString &place, const Registros &table, int shown, const QByteArray &note, QString *written)
{
    // The note takes the place of the checksum on a single header line; a break in it would end
    // that line early.
    if (note.contains('\n'))
        return false;
    return writeAs(identityOfPlace(place), Kept{DataFile::image(table), shown}, note, written);
}

State readForPlace(const QString &place, QByteArray *note)
{
    const Identity id = identityOfPlace(place);
    QByteArray header;
    State state = readAs(id, &header);
    const qsizetype sum = header.indexOf("\nsuma ");
    const qsizetype eol = sum < 0 ? -1 : header.indexOf('\n', sum + 1);
    // The note is filled in before the header is compared, so callers may use it only when the
    // returned state has a table.
    if (!state.table || eol < 0)
        return {};
    *note = header.mid(sum + 6, eol - sum - 6);
    // Made for this place: anything else belongs to another.
    if (header != headerOf(id, *note, state.shown))
        return {};
    return state;
}

QString oldPathFor(const QString &canonicalData)
{
    return canonicalData + QStringLiteral(".recuperacion");
}

State readOld(const QString &canonicalData)
{
    // This format names no device, inode or checksum, so its age decides: a file older than the
    // data file is taken as left over from before the last save. If the data file cannot be looked
    // up, the age is not checked.
    const QString path = oldPathFor(canonicalData);
    struct stat rec {
    };
    struct stat data {
    };
    if (::lstat(fileio::nativePath(path).constData(), &rec) != 0 || !S_ISREG(rec.st_mode) || rec.st_uid != ::geteuid())
        return {};
    // File times are coarse (a few milliseconds): a tie counts as newer.
    if (::stat(fileio::nativePath(canonicalData).constData(), &data) == 0 &&
        (rec.st_mtim.tv_sec < data.st_mtim.tv_sec ||
         (rec.st_mtim.tv_sec == data.st_mtim.tv_sec && rec.st_mtim.tv_nsec < data.st_mtim.tv_nsec)))
        return {};
    QByteArray content;
    // The extra 100 bytes leave room for the single header line before the image.
    if (!fileio::readSmallFile(path, DataFile::kImageSize + 100, content))
        return {};
    const qsizetype eol = content.indexOf('\n');
    if (!content.startsWith(kOldMagic) || eol < 0)
        return {};
    bool ok = false;
    // The slot is what stands between the fixed text and the line break; stateOf() then checks its
    // range and the image's length.
    const int shown = content.mid(kOldMagic.size(), eol - kOldMagic.size()).toInt(&ok);
    return ok ? stateOf(content.mid(eol + 1), shown, path) : State{};
}

void remove(const QString &path)
{
    if (path.isEmpty())
        return;
    struct stat st {
    };
    const QByteArray native = fileio::nativePath(path);
    // Never another user's, nor anything that is not a file.
    if (::lstat(native.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
        ::unlink(native.constData()) == 0)
        fileio::syncFolder(fileio::folderOf(path));
}

void tidy(const QString &canonicalData)
{
    const QString path = pathFor(canonicalData);
    if (path.isEmpty() || !ownFolder(folder()))
        return;
    const QDir dir(folder());
    // Matches the recovery file's name plus a dot and exactly six characters, so the recovery file
    // itself is left alone.
    const QString pattern = QFileInfo(path).fileName() + QStringLiteral(".??????");
    for (const QString &name : dir.entryList({pattern}, QDir::Files | QDir::Hidden | QDir::System))
        remove(dir.filePath(name));
}

} // namespace recovery
