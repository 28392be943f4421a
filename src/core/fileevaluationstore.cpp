#include "core/fileevaluationstore.h"

#include "core/fileio.h"

#include <QFileInfo>

#include <sys/stat.h>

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
    file_.setReadOnly(access == Access::ReadOnly);
    if (const auto failure = file_.open())
        return Failure{failure->kind == Trastornos::OpenFailure::InUse ? Failure::InUse : Failure::Unavailable,
                       failure->message};
    stored = file_.registros();
    open_ = true;
    noteIdentity();
    return std::nullopt;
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
        finishWrite(Failure{Failure::WriteFailed, error->message()});
        return;
    }
    noteIdentity();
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
                 found->message(file_.registros())};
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
