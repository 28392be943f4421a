#pragma once

#include "core/evaluationstore.h"
#include "core/trastornos.h"

// The evaluations in the data file: record n in slot n, byte for byte. The
// file is reserved while open (its lock), a dated backup is kept before the
// first save of a run and before each save of several, a save of several
// replaces the file in one go or marks what it is writing, and the unsaved
// work waits in a recovery file. Writes end before store() returns. Nobody
// else writes the file while it is open, so changedElsewhere() never comes.
class FileEvaluationStore : public EvaluationStore
{
    Q_OBJECT

public:
    explicit FileEvaluationStore(DataFile file = DataFile(), QObject *parent = nullptr);
    ~FileEvaluationStore() override;

    bool isOpen() const override { return open_; }
    QString name() const override;
    // The data file: once open, the one at the end of every link.
    const DataFile &dataFile() const { return file_.dataFile(); }

    std::optional<Offer> offer() const override;
    int acceptOffer() override;
    void discardOffer() override;
    bool keepUnsaved() override;
    void forgetUnsaved() override;
    QString takeNotice() override;

protected:
    std::optional<Failure> openStorage(Access access, Registros &stored) override;
    void closeStorage() override;
    void write(const Registros &records, const QList<int> &slots, bool all) override;
    bool stillHoldsStored() const override;
    std::optional<Failure> writeDates(const EvaluationDates &dates, int slot) override;

private:
    // Writes the dates file when it does not hold these dates; a failure is told as a notice.
    std::optional<FileError> keepDates(const EvaluationDates &dates);

    Trastornos file_;
    bool open_ = false;
    QString canonical_;
    EvaluationDates datesOnDisk_;
    bool datesForeign_ = false;  // what lies under the dates file's name is not ours: backed up before writing
    bool datesBackedUp_ = false; // the dates file as it was before this run is in a backup
    QString datesNotice_;
};
