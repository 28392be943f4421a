#pragma once

#include "core/registros.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

#include <QList>

namespace fileio
{
class Fd;
}

// Why an operation on the data file failed, in words the user can act on.
struct FileError {
    QString path;        // absolute path of the file concerned
    QString action;      // what the program was doing, in Spanish ("leer", "crear una copia nueva de", …)
    QString description; // the cause, in Spanish
    int error = 0;       // the errno behind it, 0 when there is none

    // For a failed save: the records are still in the program.
    QString message() const;
    // For a failed opening: nothing was loaded.
    QString openingMessage() const;

    // The cause told the program's way: what a name holds instead of a
    // regular file when `notRegular` says so, the errno's text otherwise.
    static FileError of(const QString &path, const QString &action, int err, const QString &notRegular = {});

private:
    // What failed, where and why, then what it means for the evaluations.
    QString text(const QString &outcome) const;
};

// What an in-place save of all records leaves beside the data file until
// every record is on the disk: the backup that holds the content before (a
// name inside the file's backups folder and its checksum, never a path to
// follow) and the records the save changes.
struct TornNote {
    QString backupName;        // empty when no backup could be made
    QByteArray backupChecksum; // SHA-256 of the backup, in hexadecimal
    QList<int> records;        // the records being saved
    QByteArray target;         // SHA-256 of the records as the save leaves them; empty in older marks
    bool understood = true;    // false for a marker this program cannot read as its own

    QByteArray encode() const;
    static TornNote decode(const QByteArray &bytes);
};

// What keeps the lock on the data file across a save that replaces it by a
// rename (core/datalock.h): the new file is locked before it takes the name,
// then the lock of whichever file has the name is kept.
class ReplacementLock
{
public:
    virtual bool lockReplacement(int fd) = 0;
    virtual void settle(bool replaced) = 0;

protected:
    ~ReplacementLock() = default;
};

// The data file: records of 233 bytes, record n at (n - 1) * 233, no header.
// Only a regular file is ever opened; a name that is a link is followed to
// the end of its chain, and that file is the one read and written. Records
// are read and written through a descriptor the caller opened (see
// core/trastornos.h, the one owner of a data file while it is open).
class DataFile
{
public:
    static constexpr qint64 kImageSize = qint64(Registros::kCount) * Registro::kLength;

    explicit DataFile(QString fileName = QStringLiteral("ludravenique.dat"));

    const QString &fileName() const { return fileName_; }

    // The file at the end of every link, as an absolute path.
    [[nodiscard]] std::optional<FileError> canonicalPath(QString &path) const;

    // The records of the file open as `fd` (named `path` in a failure): its
    // first 233,000 bytes, zeros where it is shorter; `length` receives how
    // many it has (at most 233,000).
    [[nodiscard]] static std::optional<FileError> read(int fd, const QString &path, QByteArray &image, qint64 &length);
    // The same, refusing a file that plainly is another kind of document (a
    // PDF, a workbook, a picture, a text): it is no data file.
    [[nodiscard]] static std::optional<FileError> readRecords(int fd, const QString &path, QByteArray &image,
                                                              qint64 &length);

    // Replaces record n in place through `fd` and flushes it to disk; a gap before it reads as zeros.
    [[nodiscard]] static std::optional<FileError> writeRecord(int fd, const QString &path, int n,
                                                              const Registro &record);

    // Whether the name leads to the file open as `fd`.
    [[nodiscard]] bool leadsTo(int fd) const;

    // Replaces the whole file in one rename, so that a crash or a full disk
    // leaves either the old or the new content, never a mix. Bytes after
    // record 1000, the file's mode, owner and group are kept, and so does
    // `lock` the file under the name. Where the rename would lose the owner or
    // a hard link, or the folder takes no new file, the records are written in
    // place instead (through `opened`, when that is the file under the name),
    // marked as being written until they are on the disk; the mark names
    // `backup`, the copy holding the content before, and the records changed,
    // for the next opening should the write be torn. `beforeReplacing` is
    // given the new file, whole and on the disk, just before it takes the
    // name. With a `length` short of 1000 records (whole records), only the
    // first records are written and the file ends there.
    [[nodiscard]] std::optional<FileError> writeAll(const Registros &table, const TornNote &backup = {},
                                                    ReplacementLock *lock = nullptr,
                                                    const std::function<void(int)> &beforeReplacing = {},
                                                    qsizetype length = kImageSize, int opened = -1) const;

    // The first 233,000 bytes as a write-all would leave them.
    static QByteArray image(const Registros &table);
    // The other way: records 1 to 1000 from such bytes (233,000 of them).
    static void fromImage(const QByteArray &image, Registros &table);

    // Whether an in-place write of this file was interrupted, and what its
    // mark says. A name that is not a regular file is no mark of ours.
    static std::optional<TornNote> tornWrite(const QString &canonical);
    static bool markTorn(int fd, const QString &canonical, const TornNote &note);
    static void clearTornWrite(const QString &canonical);

private:
    QString fileName_;
};
