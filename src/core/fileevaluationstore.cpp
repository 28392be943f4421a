#include "core/fileevaluationstore.h"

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
    if (access == Access::ReadOnly)
        if (auto why = whyNotReadable(file_.dataFile().fileName()))
            return Failure{Failure::Unavailable, *why};
    file_.setReadOnly(access == Access::ReadOnly);
    if (const auto failure = file_.open())
        return Failure{failure->kind == Trastornos::OpenFailure::InUse ? Failure::InUse : Failure::Unavailable,
                       failure->message};
    stored = file_.registros();
    open_ = true;
    noteIdentity();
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
    // The file's table holds the file's bytes; it takes the records to write. Several go
    // in one replacement of the file (or a marked write in place), never one by one.
    // The dates go first: a run cut short between the two writes then leaves at
    // worst a date whose child is not in the record (read as undated), never a
    // new evaluation without the day it was made.
    const EvaluationDates datesBefore = datesOnDisk_;
    const auto datesFailed = keepDates(writingDates());
    const auto before = std::make_unique<Registros>(file_.registros());
    std::optional<FileError> error;
    if (all || slots.size() > 1) {
        file_.registros() = records;
        error = file_.saveAll();
    } else {
        const int slot = slots.constFirst();
        file_.registros().at(slot) = records.at(slot);
        error = file_.saveOne(slot);
    }
    if (error) {
        file_.registros() = *before;
        if (!datesFailed)
            (void)keepDates(datesBefore); // the dates as they were, with the records as they are
        finishWrite(Failure{Failure::WriteFailed, error->message(), {}, error->error == ESTALE});
        return;
    }
    noteIdentity();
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
                 found->message(file_.registros()), found->source == Trastornos::Offer::Backup};
}

int FileEvaluationStore::acceptOffer()
{
    const auto before = std::make_unique<Registros>(file_.registros());
    const int shown = file_.acceptOffer();
    replaceWorking(file_.registros());
    file_.registros() = *before;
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

void FileEvaluationStore::noteIdentity()
{
    struct stat st {
    };
    const bool known = ::stat(fileio::nativePath(file_.dataFile().fileName()).constData(), &st) == 0;
    device_ = known ? quint64(st.st_dev) : 0;
    inode_ = known ? quint64(st.st_ino) : 0;
}

bool FileEvaluationStore::stillHoldsStored() const
{
    struct stat st {
    };
    if (::lstat(fileio::nativePath(file_.dataFile().fileName()).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    return quint64(st.st_dev) == device_ && quint64(st.st_ino) == inode_;
}
