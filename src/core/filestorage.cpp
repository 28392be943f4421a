#include "core/filestorage.h"

#include "core/evaluationdatesfile.h"
#include "core/fileio.h"
#include "core/filekind.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace
{

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// A file that plainly holds something else (a PDF, a workbook, a picture, a
// CSV) would be read as hundreds of garbage evaluations. A length that is no
// whole number of records is a last record cut short, read as the data file
// always was (what is missing shows as empty boxes) and told by the opening.
// A file longer than the 1000 records is whole: what follows them is kept by
// the program and never read.
std::optional<QString> lookAtContent(const QString &path)
{
    QString canonical;
    if (DataFile(path).canonicalPath(canonical))
        return std::nullopt; // the reading says why
    const fileio::Fd fd = fileio::openRegular(canonical, O_RDONLY, 0, nullptr);
    if (!fd.valid())
        return std::nullopt;
    QByteArray content(DataFile::kImageSize, '\0');
    const qint64 got = fileio::readUpTo(fd.get(), content.data(), content.size(), 0);
    const QString kind = notRecordsKind(QByteArrayView(content).first(std::max<qint64>(got, 0)));
    if (!kind.isEmpty())
        return QStringLiteral("«%1» no es un archivo de datos del programa: parece %2.").arg(shown(path), kind);
    return std::nullopt;
}

// Why a data file cannot be read, in one Spanish sentence; nothing when it can.
// A file that plainly is another kind of document, or whose length is no whole
// number of records, is no data file. Only looks: the file is never created,
// changed or reserved.
std::optional<QString> whyNotReadable(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("No existe el archivo de datos «%1».").arg(shown(path));
    if (info.isDir())
        return QStringLiteral("«%1» es una carpeta, no un archivo de datos.").arg(shown(path));
    if (!info.isFile())
        return QStringLiteral("«%1» no es un archivo de datos común.").arg(shown(path));
    if (!info.isReadable())
        return QStringLiteral("No se puede leer el archivo de datos «%1»: no tiene permiso de lectura.")
            .arg(shown(path));
    return lookAtContent(path);
}

} // namespace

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
    if (access == EvaluationAccess::ReadOnly)
        if (auto why = whyNotReadable(file_.dataFile().fileName()))
            return EvaluationFailure{EvaluationFailure::Unavailable, *why};
    file_.setReadOnly(access == EvaluationAccess::ReadOnly);
    if (const auto failure = file_.open())
        return EvaluationFailure{failure->kind == Trastornos::OpenFailure::InUse ? EvaluationFailure::InUse
                                                                                 : EvaluationFailure::Unavailable,
                                 failure->message};
    open_ = true;
    readOnly_ = access == EvaluationAccess::ReadOnly;
    snapshot.records = std::make_shared<const Registros>(file_.registros());
    snapshot.versions = QList<quint64>(Registros::kCount + 1, 1);
    snapshot.readOnly = readOnly_;
    noteIdentity();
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
                                         found->message(file_.registros()), found->source == Trastornos::Offer::Backup};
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
    // The file's table holds the file's bytes; it takes the records to write. Several go
    // in one replacement of the file (or a marked write in place), never one by one.
    // The dates go first: a run cut short between the two writes then leaves at
    // worst a date whose child is not in the record (read as undated), never a
    // new evaluation without the day it was made.
    const EvaluationDates datesBefore = datesOnDisk_;
    const auto datesFailed = keepDates(batch.dates);
    const auto before = std::make_unique<Registros>(file_.registros());
    std::optional<FileError> error;
    if (batch.all || batch.writes.size() > 1) {
        if (batch.records) {
            file_.registros() = *batch.records;
        } else {
            for (const Write &one : batch.writes)
                file_.registros().at(one.slot) = one.record;
        }
        error = file_.saveAll();
    } else {
        const Write &one = batch.writes.constFirst();
        file_.registros().at(one.slot) = one.record;
        error = file_.saveOne(one.slot);
    }
    if (error) {
        file_.registros() = *before;
        if (!datesFailed)
            (void)keepDates(datesBefore); // the dates as they were, with the records as they are
        return EvaluationFailure{EvaluationFailure::WriteFailed, error->message(), {}, error->error == ESTALE};
    }
    noteIdentity();
    // The records are saved; dates that could not go with them are told, not a failed save.
    if (datesFailed)
        datesNotice_ = QStringLiteral("Las evaluaciones se guardaron, pero no sus fechas de evaluación: %1")
                           .arg(datesFailed->message());
    return std::nullopt;
}

EvaluationStorage::Recovered FileStorage::acceptOffer(const Registros &current)
{
    Q_UNUSED(current); // the offer holds every record
    const auto before = std::make_unique<Registros>(file_.registros());
    Recovered recovered;
    recovered.shown = file_.acceptOffer();
    recovered.records = std::make_unique<Registros>(file_.registros());
    file_.registros() = *before;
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

void FileStorage::noteIdentity()
{
    struct stat st {
    };
    const bool known = ::stat(fileio::nativePath(file_.dataFile().fileName()).constData(), &st) == 0;
    device_ = known ? quint64(st.st_dev) : 0;
    inode_ = known ? quint64(st.st_ino) : 0;
}

bool FileStorage::holdsStored() const
{
    if (!open_ || readOnly_)
        return true;
    struct stat st {
    };
    if (::lstat(fileio::nativePath(file_.dataFile().fileName()).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    return quint64(st.st_dev) == device_ && quint64(st.st_ino) == inode_;
}
