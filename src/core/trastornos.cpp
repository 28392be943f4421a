#include "core/trastornos.h"

#include "core/backups.h"
#include "core/datalock.h"
#include "core/errnotext.h"
#include "core/fileio.h"
#include "core/recoveryfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <unistd.h>

namespace
{

bool isAllBlank(const Registro &r)
{
    return std::all_of(r.data(), r.data() + Registro::kLength, [](char c) { return c == ' '; });
}

bool isNeverFilled(const char *bytes)
{
    return std::all_of(bytes, bytes + Registro::kLength, [](char c) { return c == '\0'; });
}

// Same rule as for a save: blanks over a never-filled record are no change.
bool sameRecord(const Registro &record, const char *stored)
{
    return std::equal(record.data(), record.data() + Registro::kLength, stored) ||
           (isAllBlank(record) && isNeverFilled(stored));
}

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

} // namespace

Trastornos::Trastornos(DataFile file) : name_(file), file_(std::move(file)), table_(std::make_unique<Registros>()) {}

Trastornos::~Trastornos() = default;

bool Trastornos::isOpen() const
{
    return lock_ != nullptr;
}

std::optional<Trastornos::OpenFailure> Trastornos::open()
{
    if (readOnly_) {
        QByteArray image;
        if (const auto error = name_.readImage(image))
            return OpenFailure{OpenFailure::Unreadable, error->openingMessage()};
        DataFile::fromImage(image, *table_);
        return std::nullopt;
    }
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
        // Where the folder takes no lock file, the data file itself is what is locked.
        const QString where = QFile::exists(lock->path())
                                  ? QStringLiteral("\n\nArchivo de bloqueo: «%1»").arg(native(lock->path()))
                                  : QString();
        return OpenFailure{OpenFailure::InUse,
                           QStringLiteral("Otra copia del programa%1 ya está trabajando con el archivo de datos "
                                          "«%2». Ciérrela antes de abrir aquí el procesamiento de datos.%3")
                               .arg(who, native(canonical), where)};
    }
    case DataLock::Outcome::HeldElsewhere:
        return OpenFailure{
            OpenFailure::InUse,
            QStringLiteral("El archivo de datos «%1» está en uso por el programa en el equipo «%2» (proceso %3).\n\n"
                           "Cierre allí el programa antes de abrir aquí el procesamiento de datos. Si ese equipo "
                           "está apagado, o el programa se cerró allí sin terminar bien, borre el archivo de "
                           "bloqueo\n«%4»\ny vuelva a abrir el procesamiento de datos.")
                .arg(native(canonical), got.host)
                .arg(got.pid)
                .arg(native(lock->path()))};
    case DataLock::Outcome::Failed:
        return OpenFailure{OpenFailure::InUse,
                           QStringLiteral("No se pudo reservar el archivo de datos «%1» para esta copia del "
                                          "programa: no se pudo crear el archivo de bloqueo «%2».\n\nCausa: %3\n\n"
                                          "No se ha cargado ninguna evaluación y el archivo no se ha modificado.")
                               .arg(native(canonical), native(lock->path()), errnoText(got.error))};
    }
    file_ = DataFile(canonical);
    removeLeftovers();
    // Before the load, which creates a missing data file and so would look newer.
    const bool recoveryNewer = recovery::isNewerThanData(canonical);
    if (const auto error = file_.loadAll(*table_)) {
        file_ = name_;
        return OpenFailure{OpenFailure::Unreadable, error->openingMessage()};
    }
    lock_ = std::move(lock);
    findOffer(recoveryNewer);
    return std::nullopt;
}

void Trastornos::close()
{
    lock_.reset();
    offer_.reset();
    file_ = name_;
}

void Trastornos::removeLeftovers() const
{
    // What an interrupted save, lock or recovery left: name, a known middle part, six random characters.
    const QString base = QFileInfo(file_.fileName()).fileName();
    const QDir dir(fileio::folderOf(file_.fileName()));
    const QStringList patterns{base + QStringLiteral(".nuevo-??????"), base + QStringLiteral(".lock.??????"),
                               base + QStringLiteral(".recuperacion.??????"),
                               base + QStringLiteral(".escribiendo.??????")};
    for (const QString &name : dir.entryList(patterns, QDir::Files | QDir::Hidden | QDir::System))
        ::unlink(fileio::nativePath(dir.filePath(name)).constData());
}

void Trastornos::findOffer(bool recoveryNewer)
{
    offer_.reset();
    const QString canonical = file_.fileName();
    if (recoveryNewer) {
        recovery::State state = recovery::read(canonical);
        if (state.table) {
            auto offer = std::make_unique<Offer>();
            offer->source = Offer::Recovery;
            offer->path = recovery::pathFor(canonical);
            offer->when = QFileInfo(offer->path).lastModified();
            offer->differing = differingRecords(*state.table, *table_);
            offer->table = std::move(state.table);
            offer->shown = state.shown;
            if (!offer->differing.isEmpty()) {
                offer_ = std::move(offer);
                return;
            }
        }
        recovery::remove(canonical); // nothing in it that the file lacks
    }
    QString backup;
    if (!DataFile::tornWrite(canonical, &backup))
        return;
    QByteArray image;
    if (!backup.isEmpty() && !DataFile(backup).readImage(image)) {
        auto offer = std::make_unique<Offer>();
        offer->source = Offer::Backup;
        offer->path = backup;
        offer->when = QFileInfo(backup).lastModified();
        offer->table = std::make_unique<Registros>();
        DataFile::fromImage(image, *offer->table);
        offer->differing = differingRecords(*offer->table, *table_);
        if (!offer->differing.isEmpty()) {
            offer_ = std::move(offer);
            return;
        }
    }
    DataFile::clearTornWrite(canonical);
}

QString Trastornos::Offer::message(const Registros &current) const
{
    QStringList lines;
    for (qsizetype i = 0; i < differing.size() && i < 15; ++i) {
        const int n = differing.at(i);
        QString name = table->at(n).text(Registro::Nombre);
        name = name.left(name.indexOf(QChar(0)) < 0 ? name.size() : name.indexOf(QChar(0))).trimmed();
        if (name.isEmpty()) {
            name = current.at(n).text(Registro::Nombre);
            name = name.left(name.indexOf(QChar(0)) < 0 ? name.size() : name.indexOf(QChar(0))).trimmed();
        }
        lines.append(
            QStringLiteral("  Registro %1: %2").arg(n).arg(name.isEmpty() ? QStringLiteral("(sin nombre)") : name));
    }
    if (differing.size() > 15)
        lines.append(QStringLiteral("  … y %1 registros más").arg(differing.size() - 15));
    const QString where =
        source == Recovery
            ? QStringLiteral("La última sesión terminó sin guardar sus cambios. La copia de recuperación del %1 "
                             "guarda estas evaluaciones, que difieren del archivo de datos:")
                  .arg(QLocale().toString(when, QLocale::ShortFormat))
            : QStringLiteral("El último guardado del archivo de datos se interrumpió y el archivo puede estar "
                             "dañado. El respaldo del %1, tomado justo antes, difiere en estas evaluaciones:")
                  .arg(QLocale().toString(when, QLocale::ShortFormat));
    return QStringLiteral("%1\n\n%2\n\n«Recuperar» las pone de nuevo en el programa como cambios sin guardar; el "
                          "archivo de datos no cambia hasta que usted las guarde. «Descartar» las olvida.")
        .arg(where, lines.join(QLatin1Char('\n')));
}

int Trastornos::acceptOffer()
{
    if (!offer_)
        return 1;
    *table_ = *offer_->table;
    const int shown = offer_->shown;
    if (offer_->source == Offer::Backup)
        DataFile::clearTornWrite(file_.fileName());
    offer_.reset();
    return shown;
}

void Trastornos::discardOffer()
{
    if (!offer_)
        return;
    if (offer_->source == Offer::Recovery)
        recovery::remove(file_.fileName());
    else
        DataFile::clearTornWrite(file_.fileName());
    offer_.reset();
}

std::optional<FileError> Trastornos::refuseWrite() const
{
    return FileError{QFileInfo(file_.fileName()).absoluteFilePath(), QStringLiteral("escribir en"),
                     QStringLiteral("el archivo se abrió solo para consulta")};
}

std::optional<FileError> Trastornos::saveOne(int n)
{
    if (readOnly_)
        return refuseWrite();
    if (auto error = file_.writeOne(*table_, n))
        return error;
    refreshRecovery();
    return std::nullopt;
}

std::optional<FileError> Trastornos::saveAll()
{
    if (readOnly_)
        return refuseWrite();
    // A failed backup does not stop the save: keeping the typing matters more.
    QString backup;
    if (isOpen())
        (void)backups::keep(file_.fileName(), &backup);
    if (auto error = file_.writeAll(*table_, backup))
        return error;
    if (isOpen())
        dropRecovery();
    return std::nullopt;
}

bool Trastornos::differsFromFile(const Registros &pending) const
{
    QByteArray onDisk;
    if (file_.readImage(onDisk))
        return true; // what cannot be read cannot be known to be saved
    for (int n = 1; n <= Registros::kCount; ++n)
        if (!sameRecord(pending.at(n), onDisk.constData() + qint64(n - 1) * Registro::kLength))
            return true;
    return false;
}

bool Trastornos::refreshRecovery()
{
    if (!isOpen() || !probe_)
        return true;
    const auto pending = std::make_unique<Registros>(*table_);
    const int shown = probe_(*pending);
    if (!differsFromFile(*pending)) {
        dropRecovery();
        return true;
    }
    return recovery::write(file_.fileName(), *pending, shown);
}

void Trastornos::dropRecovery()
{
    if (isOpen() && QFile::exists(recovery::pathFor(file_.fileName())))
        recovery::remove(file_.fileName());
}
