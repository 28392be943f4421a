#pragma once

#include "core/registros.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Why an operation on the data file failed, in words the user can act on.
struct FileError {
    QString path;        // absolute path of the file concerned
    QString action;      // what the program was doing, in Spanish
    QString description; // the system's own description of the error

    QString message() const;
};

// The data file: records of 233 bytes, record n at (n - 1) * 233, no header.
// Every operation opens the file, does its work and closes it again.
class DataFile
{
public:
    static constexpr qint64 kImageSize = qint64(Registros::kCount) * Registro::kLength;

    explicit DataFile(QString fileName = QStringLiteral("ludravenique.dat"));

    const QString &fileName() const { return fileName_; }

    // Creates an empty file when there is none. An empty file leaves the table
    // as it was; otherwise slots 1 to 1000 receive records 1 to 1000, and what
    // lies beyond the end of a short file reads as never-filled.
    [[nodiscard]] std::optional<FileError> loadAll(Registros &table) const;

    // Replaces record n in place and flushes it to disk; a gap before it reads as zeros.
    [[nodiscard]] std::optional<FileError> writeOne(const Registros &table, int n) const;

    // Replaces the whole file in one rename, so that a crash or a full disk
    // leaves either the old or the new content, never a mix. Bytes after
    // record 1000 and the file's permissions are kept.
    [[nodiscard]] std::optional<FileError> writeAll(const Registros &table) const;

    // The first 233,000 bytes as a write-all would leave them.
    static QByteArray image(const Registros &table);

    // The file's first 233,000 bytes, zeros where it is shorter; an absent file reads as all zeros.
    [[nodiscard]] std::optional<FileError> readImage(QByteArray &image) const;

private:
    QString fileName_;
};
