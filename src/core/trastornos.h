#pragma once

#include "core/datafile.h"
#include "core/fileio.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class DataLock;

// The data file of the run: the one door through which its records are read
// and written, whichever windows or jobs come and go. It keeps no records of
// its own: opening reads them into the caller's table, a save takes what to
// write. While open it holds the descriptor it locked (or, only reading, the
// one it read through) and reads and writes through that, and only while the
// name still leads there; it never writes over a file whose records changed
// since it read or last wrote them. The file's lock, its backups and the
// recovery file of unsaved work are its helpers.
class Trastornos
{
public:
    explicit Trastornos(DataFile file = DataFile());
    ~Trastornos();
    Trastornos(const Trastornos &) = delete;
    Trastornos &operator=(const Trastornos &) = delete;

    // Once open, the file at the end of every link: the one path read, written and locked.
    const DataFile &dataFile() const { return file_; }

    // Why the data file could not be opened, in Spanish.
    struct OpenFailure {
        enum Kind { InUse, Unreadable } kind;
        QString message;
    };
    // Reserves the data file for this copy of the program (two copies on one
    // file would overwrite each other's work), tidies what an interrupted save
    // left, reads the file into `records` (slots 1 to 1000; an empty file
    // leaves them as they were) and looks for unsaved work of an earlier run
    // (see offer()). On a failure nothing stays reserved.
    [[nodiscard]] std::optional<OpenFailure> open(Registros &records);
    bool isOpen() const;
    // Lets other copies of the program open the file again.
    void close();
    // How long the file was when opened, in bytes (what follows the records included).
    qint64 openedSize() const { return openedSize_; }
    // Whether the name still leads to the file as opened or last saved.
    bool underItsName() const;

    // Writes `record` as record n. The first save of a run, of any kind,
    // keeps a dated backup of the file before, and so does a save that
    // overwrites an evaluation no backup holds.
    [[nodiscard]] std::optional<FileError> saveOne(int n, const Registro &record);
    // Keeps a dated backup of the file as it was, then writes all records;
    // once saved, no recovery file is left unless it holds more than was saved.
    // `length` (whole records) writes the first records only, for a file
    // that is to be as short as the one it copies. Where the name no longer
    // leads to the file (moved, deleted, replaced) or the file changed, the
    // first save says so and writes nothing; asked again with the name still
    // as it was told, it puts every record there, what is there kept in a
    // backup first.
    [[nodiscard]] std::optional<FileError> saveAll(const Registros &records, qsizetype length = DataFile::kImageSize);

    // What a save could not do besides the save itself (a backup that could
    // not be made, old backups removed to make room), in Spanish, for the user;
    // each kind is told once a run. Empty when there is nothing to tell.
    QString takeNotice();

    // For jobs that only look at the evaluations (the command line): open()
    // then reads the file as it is, without reserving, creating or changing
    // it (a missing file, or one that is no data file, is refused), and every
    // save refuses.
    void setReadOnly(bool readOnly) { readOnly_ = readOnly; }

    // Unsaved work of an earlier run that open() found: a recovery file made
    // against the file as it is, or the backup taken before a save that was
    // torn; or, where there is no such backup to offer, only a warning that
    // the last save was torn (TornWarning), which nothing can be taken from.
    struct Offer {
        enum Source { Recovery, Backup, TornWarning } source;
        QString path;
        QDateTime when;
        std::unique_ptr<Registros> table;
        int shown = 1;
        QList<int> differing; // record numbers that differ from the file; for a warning, those being saved
        QString remark;       // for a warning: what became of the backup
        QString message(const Registros &current) const;
    };
    const Offer *offer() const { return offer_.get(); }
    // The offered records become `records`, as unsaved changes; returns the record to show.
    int acceptOffer(Registros &records);
    // The offer is let go (a warning: once the user has been told).
    void discardOffer();

    // Writes the recovery file while something is unsaved, removes it otherwise:
    // `pending` is the unsaved state, with record `shown` on screen, and
    // `unsaved` says whether it differs from what the file holds. False when
    // it was needed and could not be written.
    bool keepRecovery(const Registros &pending, int shown, bool unsaved);
    void dropRecovery();

private:
    // What the file held when this run last read or wrote it, or what was
    // under the name when a save was refused over it.
    struct Seen {
        bool present = false;
        quint64 device = 0;
        quint64 inode = 0;
        qint64 length = 0;   // bytes of records, at most 1000 records
        QByteArray checksum; // of the records, zeros where the file is shorter (what a recovery file names)
        friend bool operator==(const Seen &, const Seen &) = default;
    };
    std::optional<OpenFailure> openToRead(Registros &records);
    std::optional<FileError> refuseWrite() const;
    int fd() const;
    // Why the file open cannot be written now (its name leads elsewhere, its
    // records changed), with what it holds; nothing when it can.
    std::optional<FileError> refuseChanged(QByteArray &image, qint64 &length);
    // What lies under the name now (read by name: the file open is not there).
    Seen underName() const;
    std::optional<FileError> nameLost() const;
    // After a failed write: what it left is this run's own doing, not a change made elsewhere.
    void rememberAsIs();
    // `dataChecksum`: the file's records it was made against, or two of them,
    // the one after a save and the one before, while the save is under way.
    bool writeRecovery(const Registros &pending, int shown, const QByteArray &dataChecksum);
    // Writing `record` as record n over `stored` would replace an evaluation that no backup holds.
    bool overwritesUnkept(int n, const char *stored, const Registro &record) const;
    void removeLeftovers() const;
    // A file cut short inside a record is read as ever; the user is told which record it is.
    void noteShortLastRecord(const QString &path, qint64 size);
    void findOffer(const Registros &records);
    void findTornWrite(const Registros &records);
    // `content`: the records as just read through the file open, when it is the one under the name.
    std::optional<FileError> keepBackup(TornNote &made, const QByteArray *content = nullptr);
    std::optional<FileError> failedSave(const FileError &error);
    // Runs a write; on a full disk, makes room by removing backups, the oldest
    // first and the one just made last, before giving up.
    std::optional<FileError> writeMakingRoom(TornNote &made, const std::function<std::optional<FileError>()> &write);

    DataFile name_; // as given
    DataFile file_; // as resolved at opening
    std::unique_ptr<DataLock> lock_;
    fileio::Fd reading_; // only reading: the file read
    Seen seen_;
    qint64 openedSize_ = 0;
    std::optional<Seen> told_; // a save was refused over this; asked again, a save of all goes ahead
    std::unique_ptr<Offer> offer_;
    QString recoveryPath_;               // the recovery file this run wrote last
    std::unique_ptr<Registros> pending_; // what it holds, to write it again around a save
    int pendingShown_ = 1;
    QByteArray recoveryChecksum_; // what it was made against
    QStringList notices_;
    bool backedUp_ = false;       // the file as it was before this run is in a backup
    bool backupToldOf_ = false;   // a backup that failed was told once
    bool recoveryToldOf_ = false; // so was a recovery file that could not be written
    bool readOnly_ = false;
};
