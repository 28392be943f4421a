#include "core/trastornos.h"

#include <QFileInfo>
#include <QLockFile>

#include <algorithm>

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

} // namespace

Trastornos::Trastornos(DataFile file) : file_(std::move(file)), table_(std::make_unique<Registros>()) {}

Trastornos::~Trastornos() = default;

std::optional<Trastornos::OpenFailure> Trastornos::open()
{
    const QString dataPath = QFileInfo(file_.fileName()).absoluteFilePath();
    if (readOnly_) {
        QByteArray image;
        if (const auto error = file_.readImage(image))
            return OpenFailure{OpenFailure::Unreadable, error->message()};
        for (int n = 1; n <= Registros::kCount; ++n)
            std::copy_n(image.constData() + qint64(n - 1) * Registro::kLength, Registro::kLength, table_->at(n).data());
        return std::nullopt;
    }
    auto lock = std::make_unique<QLockFile>(dataPath + QStringLiteral(".lock"));
    // A lock is stale only when its owner is gone, however old it is.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
        const QString why = lock->error() == QLockFile::LockFailedError
                                ? QStringLiteral("Otra copia del programa ya está trabajando con el archivo de datos "
                                                 "«%1». Ciérrela antes de abrir aquí el procesamiento de datos.")
                                : QStringLiteral("No se pudo reservar el archivo de datos «%1» para esta copia del "
                                                 "programa (la carpeta no permite crear el archivo de bloqueo).");
        return OpenFailure{OpenFailure::InUse, why.arg(dataPath)};
    }
    if (const auto error = file_.loadAll(*table_))
        return OpenFailure{OpenFailure::Unreadable, error->message()};
    lock_ = std::move(lock);
    return std::nullopt;
}

void Trastornos::close()
{
    lock_.reset();
}

std::optional<FileError> Trastornos::refuseWrite() const
{
    return FileError{QFileInfo(file_.fileName()).absoluteFilePath(), QStringLiteral("escribir en"),
                     QStringLiteral("el archivo se abrió solo para consulta")};
}

std::optional<FileError> Trastornos::saveOne(int n) const
{
    if (readOnly_)
        return refuseWrite();
    return file_.writeOne(*table_, n);
}

std::optional<FileError> Trastornos::saveAll() const
{
    if (readOnly_)
        return refuseWrite();
    return file_.writeAll(*table_);
}

bool Trastornos::differsFromFile(const Registros &pending) const
{
    QByteArray onDisk;
    if (file_.readImage(onDisk))
        return true; // what cannot be read cannot be known to be saved
    for (int n = 1; n <= Registros::kCount; ++n) {
        const Registro &record = pending.at(n);
        const char *stored = onDisk.constData() + qint64(n - 1) * Registro::kLength;
        if (std::equal(record.data(), record.data() + Registro::kLength, stored))
            continue;
        if (isAllBlank(record) && isNeverFilled(stored))
            continue;
        return true;
    }
    return false;
}
