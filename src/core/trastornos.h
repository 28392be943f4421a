#pragma once

#include "core/datafile.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class DataLock;

// The evaluations of the run and the data file they come from and go to. It
// lives for the whole run, whichever windows come and go, and every record
// that is read from or written to the file passes through it, as do the
// file's lock, its backups and the recovery file of unsaved work.
class Trastornos
{
public:
    explicit Trastornos(DataFile file = DataFile());
    ~Trastornos();
    Trastornos(const Trastornos &) = delete;
    Trastornos &operator=(const Trastornos &) = delete;

    Registros &registros() { return *table_; }
    const Registros &registros() const { return *table_; }
    // Once open, the file at the end of every link: the one path read, written and locked.
    const DataFile &dataFile() const { return file_; }

    // Why the data file could not be opened, in Spanish.
    struct OpenFailure {
        enum Kind { InUse, Unreadable } kind;
        QString message;
    };
    // Reserves the data file for this copy of the program (two copies on one
    // file would overwrite each other's work), tidies what an interrupted save
    // left, reads the file into the table and looks for unsaved work of an
    // earlier run (see offer()). On a failure nothing stays reserved.
    [[nodiscard]] std::optional<OpenFailure> open();
    bool isOpen() const;
    // Lets other copies of the program open the file again.
    void close();

    // Writes record n. The first save of a run, of any kind, keeps a dated
    // backup of the file before.
    [[nodiscard]] std::optional<FileError> saveOne(int n);
    // Keeps a dated backup of the file as it was, then writes all records;
    // once saved, no recovery file is left unless it holds more than was saved.
    // `length` (whole records) writes the first records only, for a file
    // that is to be as short as the one it copies.
    [[nodiscard]] std::optional<FileError> saveAll(qsizetype length = DataFile::kImageSize);

    // What a save could not do besides the save itself (a backup that could
    // not be made, old backups removed to make room), in Spanish, for the user;
    // each kind is told once a run. Empty when there is nothing to tell.
    QString takeNotice();

    // For jobs that only look at the evaluations (the command line): open()
    // then reads the file as it is, without reserving, creating or changing
    // it, and every save refuses.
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
    // The offered records become the table, as unsaved changes; returns the record to show.
    int acceptOffer();
    // The offer is let go (a warning: once the user has been told).
    void discardOffer();

    // Writes the recovery file while something is unsaved, removes it otherwise:
    // `pending` is the unsaved state, with record `shown` on screen, and
    // `unsaved` says whether it differs from the table, which holds what the
    // file holds. False when it was needed and could not be written.
    bool keepRecovery(const Registros &pending, int shown, bool unsaved);
    void dropRecovery();

private:
    std::optional<FileError> refuseWrite() const;
    // `dataChecksum`: the file's records it was made against, or two of them,
    // the one after a save and the one before, while the save is under way.
    bool writeRecovery(const Registros &pending, int shown, const QByteArray &dataChecksum);
    // Writing record n would replace an evaluation that no backup holds.
    bool overwritesUnkept(int n) const;
    void removeLeftovers() const;
    // A file cut short inside a record is read as ever; the user is told which record it is.
    void noteShortLastRecord(const QString &path);
    void findOffer();
    void findTornWrite();
    std::optional<FileError> keepBackup(TornNote &made);
    std::optional<FileError> failedSave(const FileError &error);
    // Runs a write; on a full disk, makes room by removing backups, the oldest
    // first and the one just made last, before giving up.
    std::optional<FileError> writeMakingRoom(TornNote &made, const std::function<std::optional<FileError>()> &write);

    DataFile name_;                    // as given
    DataFile file_;                    // as resolved at opening
    std::unique_ptr<Registros> table_; // 233 KB: kept off the stack
    std::unique_ptr<DataLock> lock_;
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
