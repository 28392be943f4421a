#pragma once

#include "core/datafile.h"
#include "core/evaluationdates.h"

#include <QString>

#include <optional>

// The dates of a data file's evaluations, in a small file beside it (its name
// and ".fechas"), whose own first lines name the data file it belongs to. It
// is only changed by whoever holds the data file's lock, replaced whole in
// one rename, and read as any side file of the data file: a regular file of
// bounded size, never through a link, never waiting on a FIFO.
namespace datesfile
{

QString pathFor(const QString &canonicalData);

struct Read {
    EvaluationDates dates;
    // Something is under the name that could not be taken as this data file's
    // dates: it is kept in a backup before the first write over it.
    bool foreign = false;
    QString notice; // why, in Spanish; empty when it read well or is absent
};
Read read(const QString &canonicalData);

// Replaces the file with these dates; the content it had is first copied into
// the data file's backups folder when `keepBefore` says so (the first write of
// a run, or a file that was not ours). Nothing is written when it already
// holds them.
[[nodiscard]] std::optional<FileError> write(const QString &canonicalData, const EvaluationDates &dates,
                                             bool keepBefore);

// The backups of the dates file kept in the backups folder, oldest first.
QStringList backupNames(const QString &canonicalData);

} // namespace datesfile
