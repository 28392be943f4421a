/*
 * Keeps one data file open and carries its evaluations between disk and memory. open takes a lock,
 * or a plain descriptor for consultation, then fills the table and records the file's identity,
 * length and checksum in seen_. Saves compare the file with seen_, put aside a backup when needed,
 * write, and renew seen_. Unsaved typing goes to a recovery copy tied to that checksum, and open
 * turns such a copy or an interrupted save into an offer to accept or discard. Texts for the user
 * gather in notices_ until takeNotice hands them over.
 */
#include "core/trastornos.h"

#include "core/backups.h"
#include "core/datalock.h"
#include "core/errnotext.h"
#include "core/fileio.h"
#include "core/filekind.h"
#include "core/recoveryfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Same rule as for a save: blanks over a never-filled record are no change.
bool sameRecord(const Registro &record, const char *stored)
{
    return Registro::sameAs(record.data(), stored);
}

// The comparison runs both ways because sameAs accepts blanks over NULs in one direction: a record
// blank in either table and all NULs in the other counts as equal. Slot 0 is skipped, and the
// numbers come out in ascending order.
QList<int> differingRecords(const Registros &mine, const Registros &other)
{
    QList<int> differing;
    for (int n = 1; n <= Registros::kCount; ++n)
        if (!sameRecord(mine.at(n), other.at(n).data()) && !sameRecord(other.at(n), mine.at(n).data()))
            differing.append(n);
    return differing;
}

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Why a data file cannot be read, in one Spanish sentence; nothing when it can
// be opened to look. Only looks: the file is never created, changed or reserved.
std::optional<QString> whyNotReadable(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("No existe el archivo de datos «%1».").arg(native(path));
    if (info.isDir())
        return QStringLiteral("«%1» es una carpeta, no un archivo de datos.").arg(native(path));
    if (!info.isFile())
        return QStringLiteral("«%1» no es un archivo de datos común.").arg(native(path));
    if (!info.isReadable())
        return QStringLiteral("No se puede leer el archivo de datos «%1»: no tiene permiso de lectura.")
            .arg(native(path));
    return std::nullopt;
}

} // namespace

// name_ keeps the path as it was given; open makes file_ the canonical path and close puts name_
// back in it.
Trastornos::Trastornos(DataFile file) : name_(file), file_(std::move(file)) {}

Trastornos::~Trastornos() = default;

bool Trastornos::isOpen() const
{
    return lock_ != nullptr || reading_.valid();
}

int Trastornos::fd() const
{
    return lock_ ? lock_->fd() : reading_.get();
}

bool Trastornos::underItsName() const
{
    return fd() >= 0 && file_.leadsTo(fd());
}

// Consultation takes no lock, makes no offer and removes no leftovers. The descriptor stays local
// and the table untouched until the checks have passed, so a failure leaves the object closed, as
// open left it.
std::optional<Trastornos::OpenFailure> Trastornos::openToRead(Registros &records)
{
    if (auto why = whyNotReadable(name_.fileName()))
        return OpenFailure{OpenFailure::Unreadable, *why};
    QString canonical;
    if (const auto error = name_.canonicalPath(canonical))
        return OpenFailure{OpenFailure::Unreadable, error->openingMessage()};
    QString notRegular;
    fileio::Fd fd = fileio::openRegular(canonical, O_RDONLY, 0, &notRegular);
    struct stat st {
    };
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0)
        return OpenFailure{OpenFailure::Unreadable,
                           FileError::of(canonical, QStringLiteral("leer"), errno, notRegular).openingMessage()};
    QByteArray image;
    qint64 length = 0;
    if (const auto error = DataFile::read(fd.get(), canonical, image, length))
        return OpenFailure{OpenFailure::Unreadable, error->openingMessage()};
    // Read as evaluations, a PDF, a workbook, a picture or a CSV would be hundreds of garbage ones.
    if (const QString kind = notRecordsKind(QByteArrayView(image).first(length)); !kind.isEmpty())
        return OpenFailure{OpenFailure::Unreadable,
                           QStringLiteral("«%1» no es un archivo de datos del programa: parece %2.")
                               .arg(native(name_.fileName()), kind)};
    DataFile::fromImage(image, records);
    reading_ = std::move(fd);
    openedSize_ = st.st_size;
    seen_ = Seen{true, quint64(st.st_dev), quint64(st.st_ino), length, fileio::checksum(image)};
    notices_.clear();
    noteShortLastRecord(name_.fileName(), st.st_size);
    return std::nullopt;
}

std::optional<Trastornos::OpenFailure> Trastornos::open(Registros &records)
{
    // Closing first means that a failed open does not leave the earlier file open. The new lock
    // stays in a local until the reading has succeeded, so the early returns below destroy it.
    close();
    if (readOnly_)
        return openToRead(records);
    QString canonical;
    if (const auto error = name_.canonicalPath(canonical))
        return OpenFailure{OpenFailure::Unreadable, error->openingMessage()};
    auto lock = std::make_unique<DataLock>(canonical);
    const DataLock::Outcome got = lock->acquire();
    switch (got.kind) {
    case DataLock::Outcome::Acquired:
        break;
    case DataLock::Outcome::HeldHere: {
        const QString who = got.pid > 0 ? QStringLiteral(" (proceso %1)").arg(got.pid) : QString();
        return OpenFailure{OpenFailure::InUse,
                           QStringLiteral("Otra copia del programa%1 ya está trabajando con el archivo de datos "
                                          "«%2». Ciérrela antes de abrir aquí el procesamiento de datos.")
                               .arg(who, native(canonical))};
    }
    case DataLock::Outcome::HeldElsewhere:
        return OpenFailure{
            OpenFailure::InUse,
            QStringLiteral("El archivo de datos «%1» está en uso por el programa en el equipo «%2» (proceso %3).\n\n"
                           "Cierre allí el programa antes de abrir aquí el procesamiento de datos.")
                .arg(native(canonical), got.host)
                .arg(got.pid)};
    case DataLock::Outcome::Failed:
        return OpenFailure{
            OpenFailure::Unreadable,
            FileError::of(canonical, QStringLiteral("abrir"), got.error, got.notRegular).openingMessage()};
    }
    // Read through what was locked: the name may change hands from now on, the descriptor does not.
    QByteArray image;
    qint64 length = 0;
    struct stat st {
    };
    if (::fstat(lock->fd(), &st) != 0)
        return OpenFailure{OpenFailure::Unreadable,
                           FileError::of(canonical, QStringLiteral("leer"), errno).openingMessage()};
    if (const auto error = DataFile::readRecords(lock->fd(), canonical, image, length))
        return OpenFailure{OpenFailure::Unreadable, error->openingMessage()};
    // An empty file leaves the records as they were.
    if (length > 0)
        DataFile::fromImage(image, records);
    // Must come before the steps below, since the clean-up, the notice of a short record and the
    // search for offers go by the canonical path.
    file_ = DataFile(canonical);
    openedSize_ = st.st_size;
    // The baseline that refuseChanged compares with before a save. findOffer also uses its
    // checksum to look up the recovery copy, so it is set before that call.
    seen_ = Seen{true, quint64(st.st_dev), quint64(st.st_ino), length, fileio::checksum(image)};
    removeLeftovers();
    lock_ = std::move(lock);
    backedUp_ = false;
    backupToldOf_ = false;
    recoveryToldOf_ = false;
    pending_.reset();
    notices_.clear();
    recoveryPath_.clear();
    noteShortLastRecord(file_.fileName(), st.st_size);
    findOffer(records);
    return std::nullopt;
}

// Drops both descriptors and what was known of the file, and restores the given name so that the
// next open resolves it afresh. The recovery copy on disk is not removed, and notices not yet
// taken remain.
void Trastornos::close()
{
    lock_.reset();
    reading_ = fileio::Fd();
    offer_.reset();
    told_.reset();
    seen_ = Seen{};
    openedSize_ = 0;
    file_ = name_;
}

void Trastornos::noteShortLastRecord(const QString &path, qint64 size)
{
    // Whole records, zero bytes included, need no notice, nor do files that reach the full image.
    // With 500 bytes, 500 % 233 is 34, so the message names record 500 / 233 + 1 = 3 as
    // incomplete.
    if (size % Registro::kLength == 0 || size >= DataFile::kImageSize)
        return;
    const QLocale spanish(QLocale::Spanish);
    notices_.append(QStringLiteral("El último registro del archivo de datos «%1» está incompleto: el archivo mide %2 "
                                   "bytes, y cada registro ocupa %3. Ese registro %4 se muestra con lo que tiene; lo "
                                   "que le falta aparece como casillas vacías. Los demás registros están completos.")
                        .arg(native(QFileInfo(path).absoluteFilePath()), spanish.toString(size))
                        .arg(Registro::kLength)
                        .arg(size / Registro::kLength + 1));
}

void Trastornos::removeLeftovers() const
{
    // What an interrupted save, lock or recovery left: name, a known middle part, six random characters.
    const QString base = QFileInfo(file_.fileName()).fileName();
    const QDir dir(fileio::folderOf(file_.fileName()));
    const QStringList patterns{base + QStringLiteral(".nuevo-??????"), base + QStringLiteral(".lock.??????"),
                               base + QStringLiteral(".recuperacion.??????"),
                               base + QStringLiteral(".escribiendo.??????")};
    for (const QString &name : dir.entryList(patterns, QDir::Files | QDir::Hidden | QDir::System)) {
        const QByteArray path = fileio::nativePath(dir.filePath(name));
        struct stat st {
        };
        // lstat does not follow links, so a symbolic link that matches a pattern is left alone.
        // open calls this once it has acquired the lock, so that files of a save in progress under
        // another holder are not removed.
        if (::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode))
            ::unlink(path.constData());
    }
    backups::tidy(file_.fileName());
    recovery::tidy(file_.fileName());
}

// At most one offer comes out. A recovery copy matching the file's checksum goes first, then one
// at the older location; an interrupted save is looked into when neither yields a difference. If a
// recovery copy is offered, the mark of such a save stays on disk for a later opening.
void Trastornos::findOffer(const Registros &records)
{
    offer_.reset();
    const QString canonical = file_.fileName();
    recovery::State state = recovery::read(canonical, seen_.checksum);
    if (!state.table)
        state = recovery::readOld(canonical);
    if (state.table) {
        auto offer = std::make_unique<Offer>();
        offer->source = Offer::Recovery;
        offer->path = state.path;
        offer->when = state.when;
        offer->differing = differingRecords(*state.table, records);
        offer->table = std::move(state.table);
        offer->shown = state.shown;
        if (!offer->differing.isEmpty()) {
            offer_ = std::move(offer);
            return;
        }
        recovery::remove(offer->path); // nothing in it that the file lacks
    }
    findTornWrite(records);
}

// Settles the mark of an interrupted save. If the file already has the target checksum, the mark
// goes; if a verified backup exists, it is offered where it differs; otherwise the offer is a
// warning without a table, with a remark saying why there is no copy.
void Trastornos::findTornWrite(const Registros &records)
{
    const QString canonical = file_.fileName();
    const auto note = DataFile::tornWrite(canonical);
    if (!note)
        return;
    if (note->understood && !note->target.isEmpty()) {
        if (seen_.checksum == note->target) {
            // Every record reached the disk; only the mark was left behind.
            DataFile::clearTornWrite(canonical);
            return;
        }
    }
    auto offer = std::make_unique<Offer>();
    if (note->understood && !note->backupName.isEmpty()) {
        if (const auto content = backups::readVerified(canonical, note->backupName, note->backupChecksum)) {
            QByteArray kept = *content;
            // The backup can be shorter than a full image, so the rest is filled with NULs, which
            // read as never-filled records: two records, 466 bytes, gain 232,534.
            kept.append(DataFile::kImageSize - kept.size(), '\0');
            offer->source = Offer::Backup;
            offer->path = QDir(backups::folderFor(canonical)).filePath(note->backupName);
            offer->when = QFileInfo(offer->path).lastModified();
            offer->table = std::make_unique<Registros>();
            DataFile::fromImage(kept, *offer->table);
            offer->differing = differingRecords(*offer->table, records);
            if (offer->differing.isEmpty()) {
                // The file still holds what it held before the save: nothing was mixed.
                DataFile::clearTornWrite(canonical);
                return;
            }
            offer_ = std::move(offer);
            return;
        }
        offer->remark =
            QStringLiteral("El respaldo que ese guardado indicaba («%1») no está en la carpeta de respaldos o no es "
                           "uno de los respaldos del programa, así que no se ofrece nada en su lugar.")
                .arg(note->backupName);
    } else if (!note->understood) {
        offer->remark = QStringLiteral("La marca que dejó ese guardado no es una de las que escribe el programa: no "
                                       "se sabe qué evaluaciones se estaban guardando ni si hay un respaldo.");
    } else {
        offer->remark = QStringLiteral("No se pudo hacer un respaldo antes de ese guardado, así que no hay una "
                                       "copia de cómo estaba el archivo antes.");
    }
    offer->source = Offer::TornWarning;
    offer->differing = note->records;
    offer_ = std::move(offer);
}

// Lists up to 15 records, named from the offered table or, when that gives no name, from the
// current one. With 18 differing, 15 lines are followed by one that counts 3 more.
QString Trastornos::Offer::message(const Registros &current) const
{
    const auto nameIn = [](const Registro &record) { return record.shownText(Registro::Nombre).trimmed(); };
    QStringList lines;
    for (qsizetype i = 0; i < differing.size() && i < 15; ++i) {
        const int n = differing.at(i);
        QString name = table ? nameIn(table->at(n)) : QString();
        if (name.isEmpty())
            name = nameIn(current.at(n));
        // The number goes in before the name, so a name containing a percent sign and a digit is
        // not taken for a place to fill.
        lines.append(
            QStringLiteral("  Registro %1: %2").arg(n).arg(name.isEmpty() ? QStringLiteral("(sin nombre)") : name));
    }
    if (differing.size() > 15)
        lines.append(QStringLiteral("  … y %1 registros más").arg(differing.size() - 15));
    if (source == TornWarning) {
        const QString which = lines.isEmpty() ? QString()
                                              : QStringLiteral("Se estaban guardando estas evaluaciones:\n\n%1\n\n")
                                                    .arg(lines.join(QLatin1Char('\n')));
        const QString check = lines.isEmpty() ? QStringLiteral("Revise las evaluaciones del archivo antes de seguir "
                                                               "trabajando.")
                                              : QStringLiteral("Revise esas evaluaciones antes de seguir trabajando.");
        return QStringLiteral("El último guardado del archivo de datos se interrumpió antes de terminar. El archivo "
                              "puede mezclar evaluaciones tal como estaban antes de ese guardado con otras tal como "
                              "quedaron después.\n\n%1%2\n\n%3")
            .arg(which, remark, check);
    }
    const QString where =
        source == Recovery
            ? QStringLiteral("La última sesión terminó sin guardar sus cambios. La copia de recuperación del %1 "
                             "guarda estas evaluaciones, que difieren del archivo de datos:")
                  .arg(QLocale().toString(when, QLocale::ShortFormat))
            : QStringLiteral("El último guardado del archivo de datos se interrumpió y el archivo puede estar "
                             "dañado. El respaldo del %1, tomado justo antes, difiere en estas evaluaciones:")
                  .arg(QLocale().toString(when, QLocale::ShortFormat));
    const QString discard = source == Recovery ? QStringLiteral("«Descartar» las olvida.")
                                               : QStringLiteral("«Descartar» deja el archivo como quedó; el "
                                                                "respaldo sigue en la carpeta de respaldos.");
    return QStringLiteral("%1\n\n%2\n\n«Recuperar» las pone de nuevo en el programa como cambios sin guardar; el "
                          "archivo de datos no cambia hasta que usted las guarde. %3")
        .arg(where, lines.join(QLatin1Char('\n')), discard);
}

// Returns the record to show, 1 when there is no table to take over. The whole table replaces
// records in memory; the data file is not written here.
int Trastornos::acceptOffer(Registros &records)
{
    if (!offer_)
        return 1;
    if (offer_->source == Offer::TornWarning) {
        discardOffer();
        return 1;
    }
    records = *offer_->table;
    const int shown = offer_->shown;
    // Clearing the mark keeps the backup from being offered again at the next opening. A recovery
    // copy stays on disk instead, as its evaluations are still unsaved.
    if (offer_->source == Offer::Backup)
        DataFile::clearTornWrite(file_.fileName());
    else if (offer_->path != recoveryPath_)
        recoveryPath_ = offer_->path; // the next one kept replaces it, the next save of all removes it
    offer_.reset();
    return shown;
}

void Trastornos::discardOffer()
{
    if (!offer_)
        return;
    if (offer_->source == Offer::Recovery)
        recovery::remove(offer_->path);
    else
        DataFile::clearTornWrite(file_.fileName());
    offer_.reset();
}

std::optional<FileError> Trastornos::refuseWrite() const
{
    return FileError{QFileInfo(file_.fileName()).absoluteFilePath(), QStringLiteral("escribir en"),
                     QStringLiteral("el archivo se abrió solo para consulta")};
}

QString Trastornos::takeNotice()
{
    const QString text = notices_.join(QStringLiteral("\n\n"));
    notices_.clear();
    return text;
}

// made is emptied first so that it carries no name from an earlier save. Without a lock nothing is
// copied and no error is given. With content, those bytes are stored; otherwise the copy is made
// from the file name. A failure is noted once, until failedSave allows it again.
std::optional<FileError> Trastornos::keepBackup(TornNote &made, const QByteArray *content)
{
    made = TornNote{};
    if (!lock_)
        return std::nullopt;
    const auto error =
        content ? backups::keepContent(file_.fileName(), *content, &made) : backups::keep(file_.fileName(), &made);
    if (error && !backupToldOf_) {
        backupToldOf_ = true;
        notices_.append(QStringLiteral("No se pudo guardar el respaldo automático del archivo de datos en\n«%1».\n\n"
                                       "Causa: %2\n\nLas evaluaciones se guardan igualmente en el archivo de datos; "
                                       "solo falta la copia de cómo estaba antes. Este aviso no se repite en esta "
                                       "sesión.")
                            .arg(native(error->path), error->description));
    }
    return error;
}

// Retries write while the disk or quota is full, giving up one backup per round. This save's own
// backup goes last; once made has no name and nothing more can be dropped, the error is returned,
// so the loop ends. Other errors, and calls without a lock, return at once.
std::optional<FileError> Trastornos::writeMakingRoom(TornNote &made,
                                                     const std::function<std::optional<FileError>()> &write)
{
    int dropped = 0;
    for (;;) {
        auto error = write();
        if (!error || (error->error != ENOSPC && error->error != EDQUOT) || !lock_)
            return error;
        if (backups::dropOldest(file_.fileName(), made.backupName)) {
            ++dropped;
        } else if (!made.backupName.isEmpty()) {
            // The data comes before its backup.
            backups::remove(file_.fileName(), made.backupName);
            // saveAll's write passes made on to writeAll, so the emptied note keeps the next
            // attempt from naming a backup that was removed.
            made = TornNote{};
            ++dropped;
        } else {
            return error;
        }
        if (dropped == 1)
            notices_.append(QStringLiteral("El disco está casi lleno: para poder guardar las evaluaciones se han "
                                           "borrado respaldos automáticos, empezando por los más antiguos. Libere "
                                           "espacio en el disco para que vuelvan a guardarse."));
    }
}

std::optional<FileError> Trastornos::failedSave(const FileError &error)
{
    // The failure is what the user must hear of; what the backups could not do is told with a save that works.
    notices_.clear();
    // The notice of a failed backup may just have been cleared unread, so it is allowed once more.
    backupToldOf_ = false;
    return error;
}

// Describes the file that stands under the name now, opened afresh rather than through the held
// descriptor. If it cannot be opened or read, present stays false.
Trastornos::Seen Trastornos::underName() const
{
    Seen there;
    QString canonical;
    if (file_.canonicalPath(canonical))
        return there;
    const fileio::Fd fd = fileio::openRegular(canonical, O_RDONLY, 0, nullptr);
    struct stat st {
    };
    QByteArray image;
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || DataFile::read(fd.get(), canonical, image, there.length))
        return there;
    there.present = true;
    there.device = quint64(st.st_dev);
    there.inode = quint64(st.st_ino);
    there.checksum = fileio::checksum(image);
    return there;
}

std::optional<FileError> Trastornos::nameLost() const
{
    QString path;
    if (auto error = file_.canonicalPath(path))
        return error;
    // Something that is no file at all under the name says so, as at any opening.
    struct stat st {
    };
    // These codes are not ESTALE because saveAll lets a repeated request pass for that error, and
    // something that is no regular file must stay refused.
    if (::stat(fileio::nativePath(path).constData(), &st) == 0 && !S_ISREG(st.st_mode))
        return FileError::of(path, QStringLiteral("abrir"), S_ISDIR(st.st_mode) ? EISDIR : EINVAL,
                             fileio::kindOfNonRegular(st.st_mode));
    return FileError{path, QStringLiteral("escribir en"),
                     QStringLiteral("el archivo de datos que se abrió ya no está con ese nombre: se movió, se "
                                    "borró o se puso otro en su lugar mientras el programa trabajaba con él"),
                     ESTALE};
}

// An empty result means that writing may go on; image and length then hold the file as it is now.
// When the name leads elsewhere or the content differs from seen_, told_ keeps what was found, so
// that saveAll can recognise a repeated request.
std::optional<FileError> Trastornos::refuseChanged(QByteArray &image, qint64 &length)
{
    const QString path = QFileInfo(file_.fileName()).absoluteFilePath();
    if (fd() < 0)
        return FileError{path, QStringLiteral("escribir en"), QStringLiteral("el archivo de datos no está abierto")};
    if (!file_.leadsTo(fd())) {
        told_ = underName();
        return nameLost();
    }
    if (auto error = DataFile::read(fd(), path, image, length))
        return error;
    const QByteArray checksum = fileio::checksum(image);
    // Length counts as well as checksum: the image is filled out to full size, so a file that
    // merely gained or lost NULs at its end would give the same checksum.
    if (length == seen_.length && checksum == seen_.checksum)
        return std::nullopt;
    struct stat st {
    };
    ::fstat(fd(), &st);
    told_ = Seen{true, quint64(st.st_dev), quint64(st.st_ino), length, checksum};
    // Told as a file that left its name: a save of all may put every evaluation there, what is there backed up.
    return FileError{path, QStringLiteral("escribir en"),
                     QStringLiteral("sus evaluaciones cambiaron fuera del programa desde que se abrió o se guardó "
                                    "por última vez (otro programa lo escribió o se copió otro archivo encima); "
                                    "para no perder lo que allí cambió, no se escribió nada"),
                     ESTALE};
}

// Makes the state after a failed write the new baseline; otherwise the next save would be refused
// as an outside change. If the name leads elsewhere or the reading fails, seen_ stays as it was.
void Trastornos::rememberAsIs()
{
    QByteArray image;
    qint64 length = 0;
    if (underItsName() && !DataFile::read(fd(), file_.fileName(), image, length)) {
        seen_.length = length;
        seen_.checksum = fileio::checksum(image);
    }
}

// Writes one record in place: checks the file against the baseline, backs it up if needed, covers
// other unsaved work, writes, and renews the baseline. n runs from 1 to 1000; record 3 starts at
// byte 2 * 233 = 466.
std::optional<FileError> Trastornos::saveOne(int n, const Registro &record)
{
    if (readOnly_)
        return refuseWrite();
    QByteArray image;
    qint64 length = 0;
    if (auto refused = refuseChanged(image, length))
        return failedSave(*refused);
    const qint64 at = qint64(n - 1) * Registro::kLength;
    // The record replaced may be the only copy of an evaluation: the file as it was goes to a
    // backup first, before the first save of a run and whenever no backup holds that evaluation.
    TornNote made;
    if (!backedUp_ || overwritesUnkept(n, image.constData() + at, record)) {
        // Copied before the new record goes into image, and cut to length so that the backup has
        // the file's own size rather than the padded one.
        const QByteArray content = image.left(length);
        (void)keepBackup(made, &content);
        backedUp_ = true;
    }
    std::memcpy(image.data() + at, record.data(), Registro::kLength);
    const QByteArray after = fileio::checksum(image);
    // Unsaved work in other records stays offered whether or not the record reaches the disk.
    const QByteArray before = recoveryChecksum_.split(' ').constFirst();
    // The new state is named first. After a successful write the pair is left as it is, and the
    // next save takes its first part, which by then is the file's state; after a failure the old
    // checksum alone is put back.
    if (!recoveryPath_.isEmpty() && pending_)
        (void)writeRecovery(*pending_, pendingShown_, after + ' ' + before);
    if (auto error = writeMakingRoom(made, [&] { return DataFile::writeRecord(fd(), file_.fileName(), n, record); })) {
        if (!recoveryPath_.isEmpty() && pending_)
            (void)writeRecovery(*pending_, pendingShown_, before);
        rememberAsIs(); // what a failed write left is this run's own doing
        return failedSave(*error);
    }
    // A record past the old end makes the file longer: writing record 5 into 466 bytes gives 4 *
    // 233 + 233 = 1165. Within the file the length stays the same.
    seen_.length = std::max(length, at + Registro::kLength);
    seen_.checksum = after;
    told_.reset();
    return std::nullopt;
}

// length is how many bytes of the table's image the save covers. Without a lock, the comparison
// with seen_ and the backup are skipped.
std::optional<FileError> Trastornos::saveAll(const Registros &records, qsizetype length)
{
    if (readOnly_)
        return refuseWrite();
    // What the file holds now, read through it while it is the one under the name.
    std::optional<QByteArray> content;
    if (lock_) {
        // A file that changed or left its name is written over only when asked again, as it was told.
        const std::optional<Seen> toldBefore = told_;
        QByteArray image;
        qint64 got = 0;
        const auto refused = refuseChanged(image, got);
        // The first refusal stores what was found in told_, and a repeated request goes through if
        // the file is still in that state. If it has changed again, told_ describes the newer
        // state and the save is refused once more. Errors other than ESTALE stay refused.
        if (refused && (refused->error != ESTALE || !toldBefore || *toldBefore != *told_))
            return failedSave(*refused);
        // When the name leads to another file, the held descriptor has the wrong bytes, so content
        // stays empty and keepBackup copies by name the file about to be replaced.
        if (underItsName())
            content = image.left(got);
    }
    // A failed backup does not stop the save: keeping the typing matters more.
    TornNote made;
    (void)keepBackup(made, content ? &*content : nullptr);
    backedUp_ = true;
    // As for one record: unsaved work beyond what is saved is found whichever state the file is left in.
    const QByteArray before = recoveryChecksum_.split(' ').constFirst();
    const QByteArray whole = DataFile::image(records);
    const QByteArray after = fileio::checksum(whole.left(length));
    // True when the last recovery copy has typing that records lacks; that typing has to outlive
    // this save.
    const bool keepsMore = !recoveryPath_.isEmpty() && pending_ && !differingRecords(*pending_, records).isEmpty();
    if (keepsMore)
        (void)writeRecovery(*pending_, pendingShown_, after + ' ' + before);
    // A replacement is another file, with a recovery file of its own, ready before it takes the name.
    QString forReplacement;
    const auto beforeReplacing = [&](int fd) {
        if (keepsMore)
            (void)recovery::writeForReplacement(file_.fileName(), fd, *pending_, pendingShown_, after, &forReplacement);
    };
    if (auto error = writeMakingRoom(
            made, [&] { return file_.writeAll(records, made, lock_.get(), beforeReplacing, length, fd()); })) {
        // The copy prepared for the replacement has no use after a failure, unless it is the very
        // file that recoveryPath_ names.
        if (!forReplacement.isEmpty() && forReplacement != recoveryPath_)
            recovery::remove(forReplacement);
        if (keepsMore)
            (void)writeRecovery(*pending_, pendingShown_, before);
        rememberAsIs();
        // A save of all writes a whole new copy first; one record at a time needs no new room.
        if (error->error == ENOSPC || error->error == EDQUOT)
            error->description +=
                QStringLiteral(".\n\nGuardar todas las evaluaciones necesita espacio para una copia nueva del "
                               "archivo, pero «Guardar Registro» escribe cada evaluación en su lugar y todavía "
                               "puede funcionar: guarde así las evaluaciones que cambió, o libere espacio en el "
                               "disco y vuelva a intentarlo.");
        return failedSave(*error);
    }
    // What the file holds now, under the name and locked, as this save left it.
    const qint64 written = std::clamp<qint64>(length - length % Registro::kLength, 0, DataFile::kImageSize);
    // written is rounded down to whole records, so 500 gives 466. The rest of the image is set to
    // NUL because a later reading fills it that way, and the checksums must agree for the next
    // save to pass.
    QByteArray image = whole;
    std::fill(image.begin() + written, image.end(), '\0');
    struct stat st {
    };
    const bool known = fd() >= 0 && ::fstat(fd(), &st) == 0;
    seen_ =
        Seen{true, known ? quint64(st.st_dev) : 0, known ? quint64(st.st_ino) : 0, written, fileio::checksum(image)};
    told_.reset();
    if (keepsMore)
        (void)writeRecovery(*pending_, pendingShown_, after);
    else if (lock_)
        dropRecovery();
    return std::nullopt;
}

// Tells whether writing record n would destroy content that no backup holds. An empty stored
// record or identical bytes lose nothing, so the backups are searched after those two quick tests.
bool Trastornos::overwritesUnkept(int n, const char *stored, const Registro &record) const
{
    if (Registro::isEmpty(stored) || std::equal(stored, stored + Registro::kLength, record.data()))
        return false;
    return !backups::holdsRecord(file_.fileName(), n, stored);
}

// True means that there is nothing to report, which includes having no lock, where no copy is
// written. With unsaved false the copy is removed. A failure returns false each time, though its
// notice is added once per opening.
bool Trastornos::keepRecovery(const Registros &pending, int shown, bool unsaved)
{
    if (!lock_)
        return true;
    if (!unsaved) {
        dropRecovery();
        return true;
    }
    if (writeRecovery(pending, shown, seen_.checksum))
        return true;
    if (!recoveryToldOf_) {
        recoveryToldOf_ = true;
        const QString folder = recovery::folder();
        const QString cause =
            folder.isEmpty() ? QStringLiteral("no hay una carpeta personal (HOME) donde guardarla") : errnoText(errno);
        const QString where = folder.isEmpty() ? QString() : QStringLiteral(" en\n«%1»").arg(native(folder));
        notices_.append(QStringLiteral("No se pudo guardar la copia de recuperación de lo que está escribiendo%1.\n\n"
                                       "Causa: %2\n\nMientras no pueda guardarse, lo que escriba y no haya guardado "
                                       "se perderá si el programa se cierra de golpe (un corte de luz, un fallo). El "
                                       "archivo de datos no corre peligro: guarde a menudo con «Guardar Registro». "
                                       "Este aviso no se repite en esta sesión.")
                            .arg(where, cause));
    }
    return false;
}

bool Trastornos::writeRecovery(const Registros &pending, int shown, const QByteArray &dataChecksum)
{
    QString written;
    // Made for the file as it was opened, even when its name no longer leads there.
    const bool kept =
        lock_ && lock_->fd() >= 0
            ? recovery::writeForReplacement(file_.fileName(), lock_->fd(), pending, shown, dataChecksum, &written)
            : recovery::write(file_.fileName(), pending, shown, dataChecksum, &written);
    // Nothing remembered has changed yet, so a failure leaves the earlier copy in use. An older
    // copy under another path is removed further down, after the new one is written, so that an
    // interruption in between leaves at least one.
    if (!kept)
        return false;
    // saveOne and saveAll pass the remembered table itself, which needs no new copy.
    if (&pending != pending_.get())
        pending_ = std::make_unique<Registros>(pending);
    pendingShown_ = shown;
    recoveryChecksum_ = dataChecksum;
    // A save that replaced the file gave it a new identity, and so a new recovery file.
    if (!recoveryPath_.isEmpty() && recoveryPath_ != written)
        recovery::remove(recoveryPath_);
    recoveryPath_ = written;
    return true;
}

void Trastornos::dropRecovery()
{
    if (!lock_)
        return;
    // The two paths can differ: the remembered copy may have been accepted from the older
    // location, or made before the file was replaced and changed identity. Clearing recoveryPath_
    // and pending_ also makes later saves skip their recovery steps.
    recovery::remove(recoveryPath_);
    recovery::remove(recovery::pathFor(file_.fileName()));
    recoveryPath_.clear();
    pending_.reset();
}
