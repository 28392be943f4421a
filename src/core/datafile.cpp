/*
 * Reads and writes a file of fixed-length records, either one record in place or the whole table
 * at once. A full save prefers a flushed temporary file renamed over the old one, and falls back
 * to overwriting the file itself. The fallback puts a mark in a neighbouring file or an extended
 * attribute before the first byte and takes it off after the flush; tornWrite finds a mark left
 * behind and decodes it into a TornNote. System failures come back as FileError values built from
 * errno, which has to be picked up before another call changes it.
 */
#include "core/datafile.h"

#include "core/errnotext.h"
#include "core/fileio.h"
#include "core/filekind.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using fileio::Fd;
using fileio::nativePath;

namespace
{

// Set on the file itself where the folder takes no marker file.
constexpr const char *kTornAttribute = "user.ludravenique.escribiendo";

QString tornMarkerPath(const QString &canonical)
{
    return canonical + QStringLiteral(".escribiendo");
}

FileError errorOf(const QString &path, const QString &action, int err, const QString &notRegular = {})
{
    return FileError::of(path, action, err, notRegular);
}

// Compared as a whole line by decode, so a mark with another number at the end is reported as not
// understood.
const QByteArray kTornMagic = QByteArrayLiteral("LUDRAVENIQUE ESCRIBIENDO 2");
// The most a mark may hold: an attribute of the file takes about 4 KB.
constexpr qsizetype kTornNoteLimit = 3500;

// "1-5,9" for records 1 to 5 and 9.
QByteArray rangesOf(const QList<int> &records)
{
    QByteArray out;
    for (qsizetype i = 0; i < records.size();) {
        qsizetype j = i;
        // Extends the run while the next number is one higher, so the list must be ascending. For
        // 1, 2, 3, 4, 5, 9 the first run stops at index 4 and gives "1-5"; the second starts at
        // index 5 and gives "9".
        while (j + 1 < records.size() && records.at(j + 1) == records.at(j) + 1)
            ++j;
        if (!out.isEmpty())
            out += ',';
        out += QByteArray::number(records.at(i));
        if (j > i)
            out += '-' + QByteArray::number(records.at(j));
        i = j + 1;
    }
    return out;
}

// The inverse of rangesOf, and strict: one malformed part rejects the whole text, so a damaged
// mark never yields a partial list.
std::optional<QList<int>> recordsOf(const QByteArray &ranges)
{
    QList<int> records;
    // Splitting an empty text would give one empty part, which fails as a number; no records is a
    // valid answer here.
    if (ranges.isEmpty())
        return records;
    for (const QByteArray &part : ranges.split(',')) {
        const QList<QByteArray> ends = part.split('-');
        bool a = false;
        bool b = false;
        const int from = ends.value(0).toInt(&a);
        const int to = ends.size() == 2 ? ends.value(1).toInt(&b) : from;
        // Refuses "-5" (nothing before the dash), "7-3" (backwards), "1-2-3" (too many ends) and
        // "1-5,4" (not ascending). The upper bound also keeps a huge range from filling the memory
        // in the loop below.
        if (!a || (ends.size() == 2 && !b) || ends.size() > 2 || from < 1 || to > Registros::kCount || from > to ||
            (!records.isEmpty() && from <= records.last()))
            return std::nullopt;
        for (int n = from; n <= to; ++n)
            records.append(n);
    }
    return records;
}

} // namespace

FileError FileError::of(const QString &path, const QString &action, int err, const QString &notRegular)
{
    // The kind of object wins over the errno, and `error` then stays 0.
    if (!notRegular.isEmpty())
        return FileError{path, action,
                         QStringLiteral("no es un archivo normal, sino %1; el programa solo trabaja con archivos "
                                        "normales")
                             .arg(notRegular)};
    return FileError{path, action, errnoText(err), err};
}

// The order of the lines is the format: decode finds them by position, not by searching.
QByteArray TornNote::encode() const
{
    QByteArray out = kTornMagic + "\nrespaldo " + backupName.toUtf8() + "\nsuma " + backupChecksum + '\n';
    // The size test counts the lines before this one but not the "nueva" line, which is added
    // afterwards.
    const QByteArray ranges = "registros " + rangesOf(records) + '\n';
    // Too many scattered records to list: the mark still says a save was cut short.
    out += out.size() + ranges.size() <= kTornNoteLimit ? ranges : QByteArray("registros ?\n");
    return target.isEmpty() ? out : out + "nueva " + target + '\n';
}

// Unpacks what encode wrote. A note that fails a check comes back with `understood` false,
// possibly with the backup fields already filled in, so callers must look at that flag first.
TornNote TornNote::decode(const QByteArray &bytes)
{
    TornNote note;
    note.understood = false;
    const QList<QByteArray> lines = bytes.split('\n');
    if (lines.size() < 4 || lines.at(0) != kTornMagic || !lines.at(1).startsWith("respaldo ") ||
        !lines.at(2).startsWith("suma ") || !lines.at(3).startsWith("registros "))
        return note;
    // The offsets are the lengths of the prefixes checked above: 9 for "respaldo ", and further
    // down 5 for "suma ", 10 for "registros " and 6 for "nueva ".
    note.backupName = QString::fromUtf8(lines.at(1).mid(9));
    note.backupChecksum = lines.at(2).mid(5);
    const QByteArray ranges = lines.at(3).mid(10);
    // A "?" leaves the list empty while the note still counts as understood, so an empty list may
    // also mean that the records were too many to name.
    if (ranges != "?") {
        const auto records = recordsOf(ranges);
        if (!records)
            return note;
        note.records = *records;
    }
    // Optional. Without it, the newline that ends the fourth line leaves an empty fifth piece,
    // which does not match the prefix.
    if (lines.size() > 4 && lines.at(4).startsWith("nueva "))
        note.target = lines.at(4).mid(6);
    note.understood = true;
    return note;
}

// In-place writes announce themselves before the first byte and clear the
// notice once everything is on the disk.
bool DataFile::markTorn(int fd, const QString &canonical, const TornNote &note)
{
    const QByteArray bytes = note.encode();
    // The attribute is tried only when the marker file cannot be written. False means that neither
    // worked; writeAll then goes on without a mark.
    if (fileio::replaceSmallFile(tornMarkerPath(canonical), bytes))
        return true;
    return ::fsetxattr(fd, kTornAttribute, bytes.constData(), size_t(bytes.size()), 0) == 0 && ::fsync(fd) == 0;
}

QString FileError::message() const
{
    return text(QStringLiteral("Los datos siguen en la memoria del programa; no se ha perdido nada."));
}

QString FileError::openingMessage() const
{
    return text(QStringLiteral("No se ha cargado ninguna evaluación y el archivo no se ha modificado."));
}

QString FileError::text(const QString &outcome) const
{
    QString lead = QStringLiteral("No se pudo %1 el archivo de datos").arg(action);
    // Joins the preposition that ends some actions with the article: "crear una copia nueva de" +
    // "el archivo" becomes "del archivo".
    lead.replace(QStringLiteral(" de el "), QStringLiteral(" del "));
    // The four texts are filled in by a single call, so a "%1" inside a path or description is not
    // taken for a placeholder.
    return QStringLiteral("%1\n«%2».\n\nCausa: %3\n\n%4")
        .arg(lead, QDir::toNativeSeparators(path), description, outcome);
}

DataFile::DataFile(QString fileName) : fileName_(std::move(fileName)) {}

std::optional<FileError> DataFile::canonicalPath(QString &path) const
{
    const QString absolute = QFileInfo(fileName_).absoluteFilePath();
    // The error number is the return value here, not errno. The message names the absolute path
    // because the canonical one could not be found.
    if (const int err = fileio::canonicalPath(absolute, path))
        return FileError{absolute, QStringLiteral("encontrar"), errnoText(err)};
    return std::nullopt;
}

std::optional<FileError> DataFile::read(int fd, const QString &path, QByteArray &image, qint64 &length)
{
    // Zeroed beforehand, so whatever a short file does not fill reads as zero bytes.
    image = QByteArray(kImageSize, '\0');
    length = fileio::readUpTo(fd, image.data(), kImageSize, 0);
    if (length < 0) {
        length = 0;
        return errorOf(path, QStringLiteral("leer"), errno);
    }
    return std::nullopt;
}

// Only the bytes really read are examined, not the zero padding. On a refusal `image` and `length`
// are already filled, so the caller must check the result before using them.
std::optional<FileError> DataFile::readRecords(int fd, const QString &path, QByteArray &image, qint64 &length)
{
    if (auto error = read(fd, path, image, length))
        return error;
    // Loaded, its bytes would show as garbage evaluations, and the next save would replace the document.
    const QString kind = notRecordsKind(QByteArrayView(image).first(length));
    if (!kind.isEmpty())
        return FileError{path, QStringLiteral("leer"),
                         QStringLiteral("no es un archivo de datos del programa: parece %1").arg(kind)};
    return std::nullopt;
}

bool DataFile::leadsTo(int fd) const
{
    QString path;
    struct stat named {
    };
    struct stat opened {
    };
    // Inode numbers are unique only within one file system, hence the device is compared too. A
    // name that cannot be resolved or examined counts as leading elsewhere.
    return !canonicalPath(path) && ::stat(nativePath(path).constData(), &named) == 0 && S_ISREG(named.st_mode) &&
           ::fstat(fd, &opened) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

std::optional<FileError> DataFile::writeRecord(int fd, const QString &path, int n, const Registro &record)
{
    // n counts from 1: record 3 starts at byte 2 * 233 = 466. Passing 0 would give a negative
    // offset.
    if (!fileio::writeFully(fd, record.data(), Registro::kLength, qint64(n - 1) * Registro::kLength))
        return errorOf(path, QStringLiteral("escribir en"), errno);
    // An error here does not undo the write: the new bytes may already be in the file.
    if (::fsync(fd) != 0)
        return errorOf(path, QStringLiteral("guardar en el disco"), errno);
    return std::nullopt;
}

QByteArray DataFile::image(const Registros &table)
{
    // May start uninitialized because the loop covers all kCount * kLength bytes.
    QByteArray bytes(kImageSize, Qt::Uninitialized);
    for (int X = 1; X <= Registros::kCount; ++X)
        std::memcpy(bytes.data() + qint64(X - 1) * Registro::kLength, table.at(X).data(), Registro::kLength);
    return bytes;
}

// `image` must hold kImageSize bytes, as read() provides; the size is not checked here.
void DataFile::fromImage(const QByteArray &image, Registros &table)
{
    for (int X = 1; X <= Registros::kCount; ++X)
        std::memcpy(table.at(X).data(), image.constData() + qint64(X - 1) * Registro::kLength, Registro::kLength);
}

std::optional<TornNote> DataFile::tornWrite(const QString &canonical)
{
    QByteArray bytes;
    QString notRegular;
    if (fileio::readSmallFile(tornMarkerPath(canonical), 64 << 10, bytes, &notRegular))
        return TornNote::decode(bytes);
    // Larger than the 64 KiB allowed above. Decoding empty bytes gives a note with `understood`
    // false, so the caller still learns that a mark exists.
    if (errno == EFBIG)
        return TornNote::decode({}); // a mark, but no mark this program wrote
    // Only a missing marker file leads on to the attribute, the place markTorn uses when it cannot
    // write the file.
    if (errno != ENOENT || !notRegular.isEmpty())
        return std::nullopt; // a FIFO, a link, a folder: not a mark of ours
    char value[4096];
    const ssize_t n = ::getxattr(nativePath(canonical).constData(), kTornAttribute, value, sizeof value);
    if (n < 0)
        return std::nullopt;
    return TornNote::decode(QByteArray(value, int(n)));
}

// Removes both forms, since markTorn may have used either one. The folder is flushed after the
// unlink so that the marker does not reappear after a power cut.
void DataFile::clearTornWrite(const QString &canonical)
{
    const QByteArray marker = nativePath(tornMarkerPath(canonical));
    struct stat st {
    };
    // Only a regular file under the mark's name can be one; anything else is left as it is.
    if (::lstat(marker.constData(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(marker.constData()) == 0)
        fileio::syncFolder(fileio::folderOf(canonical));
    ::removexattr(nativePath(canonical).constData(), kTornAttribute);
}

std::optional<FileError> DataFile::writeAll(const Registros &table, const TornNote &backup, ReplacementLock *lock,
                                            const std::function<void(int)> &beforeReplacing, qsizetype length,
                                            int opened) const
{
    QString path;
    if (auto error = canonicalPath(path))
        return error;
    const QByteArray target = nativePath(path);
    const QByteArray whole = image(table);
    // Rounds down to whole records: 500 becomes 500 - 34 = 466, two records.
    length = std::clamp<qsizetype>(length - length % Registro::kLength, 0, kImageSize);
    const QByteArray content = whole.left(length);
    const bool shortened = length < kImageSize;

    // The file open already, when it is the one under the name; the name otherwise.
    const bool throughOpened = opened >= 0 && leadsTo(opened);
    // A duplicate ignores `flags` and keeps the access mode of `opened`, which must therefore
    // allow both reading and writing. It shares the open file description, so closing it does not
    // drop a lock held through `opened`.
    const auto reopen = [&](int flags, QString *notRegular) {
        return throughOpened ? Fd(::fcntl(opened, F_DUPFD_CLOEXEC, 0))
                             : fileio::openRegular(path, flags, 0, notRegular);
    };
    QString notRegular;
    Fd old = reopen(O_RDONLY, &notRegular);
    struct stat st {
    };
    const bool fresh = !old.valid();
    // Only a name that does not exist counts as a new file; other failures end the save before
    // anything is touched.
    if (fresh && (errno != ENOENT || !notRegular.isEmpty()))
        return errorOf(path, QStringLiteral("leer"), errno, notRegular);
    if (!fresh && ::fstat(old.get(), &st) != 0)
        return errorOf(path, QStringLiteral("leer"), errno);

    // A rename would split a hard link off.
    const bool splitsLink = !fresh && st.st_nlink > 1;
    if (!splitsLink) {
        // Made beside the target because a rename cannot cross file systems.
        QByteArray temp = target + ".nuevo-XXXXXX";
        Fd fd(::mkostemp(temp.data(), O_CLOEXEC));
        if (!fd.valid()) {
            const int err = errno;
            // The folder takes no new file, but the file itself may still be writable.
            if (fresh || (err != EACCES && err != EPERM))
                return errorOf(path, QStringLiteral("crear una copia nueva de"), err);
            // On to the write in place below.
        } else {
            const auto fail = [&](const QString &action) {
                // Saved first, since unlink may change errno.
                const int err = errno;
                ::unlink(temp.constData());
                return errorOf(path, action, err);
            };
            struct stat mine {
            };
            if (::fstat(fd.get(), &mine) != 0)
                return fail(QStringLiteral("crear una copia nueva de"));
            bool keepsOwner = true;
            // The owner is set before the mode because changing the owner can clear the
            // set-user-ID and set-group-ID bits.
            if (!fresh && (mine.st_uid != st.st_uid || mine.st_gid != st.st_gid))
                keepsOwner = ::fchown(fd.get(), st.st_uid, st.st_gid) == 0;
            if (keepsOwner && ::fchmod(fd.get(), fresh ? 0600 : (st.st_mode & 07777)) != 0)
                return fail(QStringLiteral("crear una copia nueva de"));
            // Only the file itself still has its owner and group, or the access list that lets users in by
            // name (a new file would shut them out and let the group in).
            if (!keepsOwner || (!fresh && !fileio::copyAccessList(old.get(), fd.get()))) {
                fd.close();
                ::unlink(temp.constData());
                // On to the write in place below.
            } else {
                if (!fileio::writeFully(fd.get(), content.constData(), content.size(), 0))
                    return fail(QStringLiteral("escribir"));
                // Carries over the bytes after the last record. A shortened save leaves them out,
                // as the file is to end at `length`.
                if (!fresh && !shortened && st.st_size > kImageSize &&
                    !fileio::copyRange(old.get(), fd.get(), kImageSize, st.st_size))
                    return fail(QStringLiteral("copiar el final"));
                // Must come before the rename; otherwise a power cut could leave the name on a
                // file whose content never reached the disk.
                if (::fsync(fd.get()) != 0)
                    return fail(QStringLiteral("guardar en el disco"));
                if (beforeReplacing)
                    beforeReplacing(fd.get());
                // No other copy may take the new file between the rename and our lock.
                if (lock)
                    lock->lockReplacement(fd.get());
                if (fd.close() != 0) {
                    // Once lockReplacement has been called, each way out has to settle: false
                    // drops the lock on the temporary file, true adopts it.
                    if (lock)
                        lock->settle(false);
                    return fail(QStringLiteral("guardar en el disco"));
                }
                if (::rename(temp.constData(), target.constData()) != 0) {
                    if (lock)
                        lock->settle(false);
                    return fail(QStringLiteral("reemplazar"));
                }
                // Settled before the folder is flushed: the name already leads to the new file,
                // even if that flush fails and an error is returned.
                if (lock)
                    lock->settle(true);
                // The rename itself lives in the folder; flush it too so it survives a power cut.
                if (!fileio::syncFolder(fileio::folderOf(path)))
                    return errorOf(path, QStringLiteral("guardar en el disco"), errno);
                return std::nullopt;
            }
        }
    }

    // The mark says which records this save changes, for the user should it be torn.
    TornNote note = backup;
    // From `backup` only the name and checksum of the copy are kept; the records are worked out
    // below.
    note.records.clear();
    // A save killed after its last byte but before the mark went is no torn save.
    note.target = fileio::checksum(content);
    {
        QByteArray before(kImageSize, '\0');
        if (!fresh && fileio::readUpTo(old.get(), before.data(), kImageSize, 0) < 0)
            return errorOf(path, QStringLiteral("leer"), errno);
        // Going upwards gives the ascending list that rangesOf needs. Beyond the end of a short
        // file the comparison is with zeros, so a record of zeros there is not listed.
        for (int n = 1; n <= Registros::kCount; ++n) {
            const qint64 at = qint64(n - 1) * Registro::kLength;
            if (std::memcmp(before.constData() + at, whole.constData() + at, Registro::kLength) != 0)
                note.records.append(n);
        }
    }
    old.close();
    Fd fd = reopen(O_WRONLY, &notRegular);
    if (!fd.valid())
        return errorOf(path, QStringLiteral("abrir"), errno, notRegular);
    // Has to precede the first byte written. The error returns below leave the mark in place, so
    // the next opening can tell that the save did not finish.
    const bool marked = markTorn(fd.get(), path, note);
    if (!fileio::writeFully(fd.get(), content.constData(), content.size(), 0))
        return errorOf(path, QStringLiteral("escribir en"), errno);
    // Cuts only after the records are written. A full-length save skips this, so bytes after the
    // last record stay as they were.
    if (shortened && ::ftruncate(fd.get(), length) != 0)
        return errorOf(path, QStringLiteral("escribir en"), errno);
    if (::fsync(fd.get()) != 0 || fd.close() != 0)
        return errorOf(path, QStringLiteral("guardar en el disco"), errno);
    // Reached only once the flush and the close have succeeded; clearing earlier would hide a save
    // cut short.
    if (marked)
        clearTornWrite(path);
    return std::nullopt;
}
