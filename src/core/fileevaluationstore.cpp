#include "core/fileevaluationstore.h"

#include "core/evaluationdatesfile.h"

#include <QFileInfo>

#include <cerrno>
#include <utility>

FileEvaluationStore::FileEvaluationStore(DataFile file, QObject *parent)
    : EvaluationStore(parent), file_(std::move(file))
{
}

FileEvaluationStore::~FileEvaluationStore()
{
    if (open_)
        FileEvaluationStore::closeStorage();
}

std::optional<EvaluationStore::Failure> FileEvaluationStore::openStorage(Access access, Registros &stored)
{
    if (open_)
        closeStorage();
    // Only reading, a missing file is not created and another kind of document is refused at once.
    file_.setReadOnly(access == Access::ReadOnly);
    if (const auto failure = file_.open(stored))
        return Failure{failure->kind == Trastornos::OpenFailure::InUse ? Failure::InUse : Failure::Unavailable,
                       failure->message};
    open_ = true;
    canonical_.clear();
    if (!file_.dataFile().canonicalPath(canonical_)) {
        datesfile::Read read = datesfile::read(canonical_);
        datesOnDisk_ = read.dates;
        datesForeign_ = read.foreign;
        datesNotice_ = read.notice;
        setStoredDates(read.dates);
    }
    return std::nullopt;
}

std::optional<FileError> FileEvaluationStore::keepDates(const EvaluationDates &dates)
{
    if (canonical_.isEmpty() || (dates == datesOnDisk_ && !datesForeign_))
        return std::nullopt;
    if (datesForeign_ && dates.isEmpty())
        return std::nullopt; // nothing of ours to write over what is not ours
    const bool keepBefore = !datesBackedUp_ || datesForeign_;
    if (auto error = datesfile::write(canonical_, dates, keepBefore))
        return error;
    datesOnDisk_ = dates;
    datesForeign_ = false;
    datesBackedUp_ = true;
    return std::nullopt;
}

std::optional<EvaluationStore::Failure> FileEvaluationStore::writeDates(const EvaluationDates &dates, int slot)
{
    Q_UNUSED(slot);
    if (!open_)
        return Failure{Failure::Unavailable, QStringLiteral("El archivo de datos no está abierto.")};
    if (auto error = keepDates(dates))
        return Failure{Failure::WriteFailed,
                       QStringLiteral("No se pudo guardar la fecha de evaluación: %1").arg(error->description)};
    return std::nullopt;
}

QString FileEvaluationStore::takeNotice()
{
    QStringList notices;
    if (const QString data = file_.takeNotice(); !data.isEmpty())
        notices << data;
    if (!datesNotice_.isEmpty())
        notices << std::exchange(datesNotice_, {});
    return notices.join(QLatin1Char('\n'));
}

void FileEvaluationStore::closeStorage()
{
    file_.close();
    open_ = false;
}

void FileEvaluationStore::write(const Registros &records, const QList<int> &slots, bool all)
{
    if (slots.isEmpty() && !all) {
        finishWrite(std::nullopt);
        return;
    }
    // Several go in one replacement of the file (or a marked write in place), never one by one.
    // The dates go first: a run cut short between the two writes then leaves at
    // worst a date whose child is not in the record (read as undated), never a
    // new evaluation without the day it was made.
    const EvaluationDates datesBefore = datesOnDisk_;
    const auto datesFailed = keepDates(writingDates());
    const auto error = all || slots.size() > 1 ? file_.saveAll(records)
                                               : file_.saveOne(slots.constFirst(), records.at(slots.constFirst()));
    if (error) {
        if (!datesFailed)
            (void)keepDates(datesBefore); // the dates as they were, with the records as they are
        finishWrite(Failure{Failure::WriteFailed, error->message(), {}, error->error == ESTALE});
        return;
    }
    // The records are saved; dates that could not go with them are told, not a failed save.
    if (datesFailed)
        datesNotice_ = QStringLiteral("Las evaluaciones se guardaron, pero no sus fechas de evaluación: %1")
                           .arg(datesFailed->message());
    finishWrite(std::nullopt);
    // What is still unsaved goes on being kept, against the file as it is now.
    keepUnsaved();
}

std::optional<EvaluationStore::Offer> FileEvaluationStore::offer() const
{
    const Trastornos::Offer *found = file_.offer();
    if (!found)
        return std::nullopt;
    return Offer{found->source == Trastornos::Offer::TornWarning ? Offer::Warning : Offer::Recoverable,
                 found->message(storedRecords()), found->source == Trastornos::Offer::Backup};
}

int FileEvaluationStore::acceptOffer()
{
    const auto taken = std::make_unique<Registros>();
    const int shown = file_.acceptOffer(*taken);
    replaceWorking(*taken);
    setShown(shown);
    return shown;
}

void FileEvaluationStore::discardOffer()
{
    file_.discardOffer();
}

bool FileEvaluationStore::keepUnsaved()
{
    if (!open_ || isReadOnly())
        return true;
    const auto pending = withDraft();
    return file_.keepRecovery(*pending, shown(), hasUnsaved());
}

void FileEvaluationStore::forgetUnsaved()
{
    file_.dropRecovery();
}

QString FileEvaluationStore::name() const
{
    return QFileInfo(file_.dataFile().fileName()).fileName();
}

bool FileEvaluationStore::stillHoldsStored() const
{
    return file_.underItsName();
}
