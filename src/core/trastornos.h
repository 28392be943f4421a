#pragma once

#include "core/datafile.h"

#include <QDateTime>
#include <QList>
#include <QString>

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

    // Writes record n; the recovery file is brought up to date with it, so that
    // it stays newer than the file while other changes are still unsaved.
    [[nodiscard]] std::optional<FileError> saveOne(int n);
    // Keeps a dated backup of the file as it was, then writes all records;
    // once saved, no recovery file is left.
    [[nodiscard]] std::optional<FileError> saveAll();

    // True when saving all of `pending` would change the file; a never-filled
    // record that only passed through the window (zeros turned into blanks) is
    // no change, and a file that cannot be read counts as changed.
    bool differsFromFile(const Registros &pending) const;

    // For jobs that only look at the evaluations (the command line): open()
    // then reads the file as it is, without reserving, creating or changing
    // it, and every save refuses.
    void setReadOnly(bool readOnly) { readOnly_ = readOnly; }
    bool isReadOnly() const { return readOnly_; }

    // Unsaved work of an earlier run that open() found: a recovery file newer
    // than the data file, or the backup taken before a save that was torn.
    struct Offer {
        enum Source { Recovery, Backup } source;
        QString path;
        QDateTime when;
        std::unique_ptr<Registros> table;
        int shown = 1;
        QList<int> differing; // record numbers that differ from the file
        QString message(const Registros &current) const;
    };
    const Offer *offer() const { return offer_.get(); }
    // The offered records become the table, as unsaved changes; returns the record to show.
    int acceptOffer();
    void discardOffer();

    // Gives the unsaved state on request: fills a copy of the table with what
    // the window holds and returns the record shown.
    using PendingProbe = std::function<int(Registros &)>;
    void setPendingProbe(PendingProbe probe) { probe_ = std::move(probe); }
    // Writes the recovery file while something is unsaved, removes it otherwise.
    // False when it was needed and could not be written.
    bool refreshRecovery();
    void dropRecovery();

private:
    std::optional<FileError> refuseWrite() const;
    void removeLeftovers() const;
    void findOffer(bool recoveryNewer);

    DataFile name_;                    // as given
    DataFile file_;                    // as resolved at opening
    std::unique_ptr<Registros> table_; // 233 KB: kept off the stack
    std::unique_ptr<DataLock> lock_;
    std::unique_ptr<Offer> offer_;
    PendingProbe probe_;
    bool readOnly_ = false;
};
