#include "core/filestorage.h"

#include "core/evaluationdatesfile.h"

#include <QFileInfo>

#include <cerrno>
#include <utility>

FileStorage::FileStorage(DataFile file, QObject *parent) : EvaluationStorage(parent), file_(std::move(file)) {}

FileStorage::~FileStorage()
{
    if (open_)
        FileStorage::close();
}

void FileStorage::later(std::function<void()> tell)
{
    told_.add(std::move(tell));
}

void FileStorage::open(EvaluationAccess access)
{
    Snapshot snapshot;
    if (auto failure = openHere(access, snapshot))
        later([this, failure = *failure] { Q_EMIT openFailed(failure); });
    else
        later([this, snapshot] { Q_EMIT opened(snapshot); });
}

std::optional<EvaluationFailure> FileStorage::openHere(EvaluationAccess access, Snapshot &snapshot)
{
    if (open_)
        close();
    told_.clear();
    // Only reading, a missing file is not created and another kind of document is refused at once.
    file_.setReadOnly(access == EvaluationAccess::ReadOnly);
    auto records = std::make_shared<Registros>();
    if (const auto failure = file_.open(*records))
        return EvaluationFailure{failure->kind == Trastornos::OpenFailure::InUse ? EvaluationFailure::InUse
                                                                                 : EvaluationFailure::Unavailable,
                                 failure->message};
    open_ = true;
    readOnly_ = access == EvaluationAccess::ReadOnly;
    snapshot.records = records;
    snapshot.versions = QList<quint64>(Registros::kCount + 1, 1);
    snapshot.readOnly = readOnly_;
    canonical_.clear();
    if (!file_.dataFile().canonicalPath(canonical_)) {
        datesfile::Read read = datesfile::read(canonical_);
        datesOnDisk_ = read.dates;
        datesForeign_ = read.foreign;
        datesNotice_ = read.notice;
        snapshot.dates = read.dates;
    }
    if (const Trastornos::Offer *found = file_.offer())
        snapshot.offer = EvaluationOffer{found->source == Trastornos::Offer::TornWarning ? EvaluationOffer::Warning
                                                                                         : EvaluationOffer::Recoverable,
                                         found->message(*records), found->source == Trastornos::Offer::Backup};
    return std::nullopt;
}

std::optional<FileError> FileStorage::keepDates(const EvaluationDates &dates)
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

void FileStorage::writeDates(int slot, quint64 base, QDate date, const EvaluationDates &dates)
{
    Q_UNUSED(date); // it is in the dates
    std::optional<EvaluationFailure> failure;
    if (!open_)
        failure =
            EvaluationFailure{EvaluationFailure::Unavailable, QStringLiteral("El archivo de datos no está abierto.")};
    else if (auto error = keepDates(dates))
        failure =
            EvaluationFailure{EvaluationFailure::WriteFailed,
                              QStringLiteral("No se pudo guardar la fecha de evaluación: %1").arg(error->description)};
    if (failure)
        later([this, slot, failure = *failure] { Q_EMIT datesFailed(slot, failure); });
    else
        later([this, slot, base] { Q_EMIT datesWritten(slot, base); });
}

QString FileStorage::takeNotice()
{
    QStringList notices;
    if (const QString data = file_.takeNotice(); !data.isEmpty())
        notices << data;
    if (!datesNotice_.isEmpty())
        notices << std::exchange(datesNotice_, {});
    return notices.join(QLatin1Char('\n'));
}

void FileStorage::close()
{
    told_.clear();
    file_.close();
    open_ = false;
}

void FileStorage::write(const Batch &batch)
{
    if (auto failure = writeNow(batch)) {
        later([this, failure = *failure] { Q_EMIT writeFailed(failure); });
        return;
    }
    later([this] { Q_EMIT written({}); });
}

std::optional<EvaluationFailure> FileStorage::writeNow(const Batch &batch)
{
    if (!open_ || readOnly_)
        return EvaluationFailure{EvaluationFailure::ReadOnly,
                                 QStringLiteral("Las evaluaciones se abrieron solo para consulta: no se guardó nada.")};
    if (batch.writes.isEmpty() && !batch.all)
        return std::nullopt;
    // Several go in one replacement of the file (or a marked write in place), never one by one:
    // that needs every record as it is to be.
    const bool several = batch.all || batch.writes.size() > 1;
    if (several && !batch.records)
        return EvaluationFailure{EvaluationFailure::WriteFailed,
                                 QStringLiteral("No se guardó nada: faltan los demás registros para guardar varios.")};
    // The dates go first: a run cut short between the two writes then leaves at
    // worst a date whose child is not in the record (read as undated), never a
    // new evaluation without the day it was made.
    const EvaluationDates datesBefore = datesOnDisk_;
    const auto datesFailed = keepDates(batch.dates);
    const Write &first = batch.writes.isEmpty() ? Write{} : batch.writes.constFirst();
    const auto error = several ? file_.saveAll(*batch.records) : file_.saveOne(first.slot, first.record);
    if (error) {
        if (!datesFailed)
            (void)keepDates(datesBefore); // the dates as they were, with the records as they are
        return EvaluationFailure{EvaluationFailure::WriteFailed, error->message(), {}, error->error == ESTALE};
    }
    // The records are saved; dates that could not go with them are told, not a failed save.
    if (datesFailed)
        datesNotice_ = QStringLiteral("Las evaluaciones se guardaron, pero no sus fechas de evaluación: %1")
                           .arg(datesFailed->message());
    return std::nullopt;
}

EvaluationStorage::Recovered FileStorage::acceptOffer(const Registros &current)
{
    Q_UNUSED(current); // the offer holds every record
    Recovered recovered;
    recovered.records = std::make_unique<Registros>();
    recovered.shown = file_.acceptOffer(*recovered.records);
    return recovered;
}

void FileStorage::discardOffer()
{
    file_.discardOffer();
}

bool FileStorage::keepUnsaved(const Unsaved &work)
{
    if (!open_ || readOnly_)
        return true;
    return file_.keepRecovery(work.pending, work.shown, work.unsaved);
}

void FileStorage::forgetUnsaved()
{
    file_.dropRecovery();
}

QString FileStorage::name() const
{
    return QFileInfo(file_.dataFile().fileName()).fileName();
}

bool FileStorage::holdsStored() const
{
    if (!open_ || readOnly_)
        return true;
    return file_.underItsName();
}
