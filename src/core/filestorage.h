#pragma once

#include "core/deferred.h"
#include "core/evaluationstorage.h"
#include "core/trastornos.h"

// The evaluations in the data file: record n in slot n, byte for byte. The
// file is reserved while open (its lock), a dated backup is kept before the
// first save of a run and before each save of several, a save of several
// replaces the file in one go or marks what it is writing, and the unsaved
// work waits in a recovery file. Nobody else writes the file while it is
// open, so nothing is stored elsewhere.
class FileStorage : public EvaluationStorage
{
    Q_OBJECT

public:
    explicit FileStorage(DataFile file = DataFile(), QObject *parent = nullptr);
    ~FileStorage() override;

    void open(EvaluationAccess access) override;
    void write(const Batch &batch) override;
    void writeDates(int slot, quint64 base, QDate date, const EvaluationDates &dates) override;
    void close() override;
    QString name() const override;

    bool keepUnsaved(const Unsaved &work) override;
    void forgetUnsaved() override;
    Recovered acceptOffer(const Registros &current) override;
    void discardOffer() override;
    QString takeNotice() override;
    bool holdsStored() const override;

    // The opening itself, done before returning, for a reader with no event
    // loop to wait in (a report, a command): what open() tells later.
    [[nodiscard]] std::optional<EvaluationFailure> openHere(EvaluationAccess access, Snapshot &snapshot);
    // The data file: once open, the one at the end of every link.
    const DataFile &dataFile() const { return file_.dataFile(); }

private:
    // Tells later, unless the opening it belongs to was closed meanwhile.
    void later(std::function<void()> tell);
    // Which file holds the evaluations, as it was after the opening or the last save.
    void noteIdentity();
    // Writes the dates file when it does not hold these dates; a failure is told as a notice.
    std::optional<FileError> keepDates(const EvaluationDates &dates);
    std::optional<EvaluationFailure> writeNow(const Batch &batch);

    Trastornos file_;
    bool open_ = false;
    bool readOnly_ = false;
    QString canonical_;
    EvaluationDates datesOnDisk_;
    bool datesForeign_ = false;  // what lies under the dates file's name is not ours: backed up before writing
    bool datesBackedUp_ = false; // the dates file as it was before this run is in a backup
    QString datesNotice_;
    quint64 device_ = 0;
    quint64 inode_ = 0;
    Deferred told_{this}; // what this opening has still to tell
};
