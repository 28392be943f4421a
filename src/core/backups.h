#pragma once

#include "core/datafile.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// Dated copies of the data file's records in a folder beside it, taken before
// each save of all records. Names sort by time (UTC); the last 20 are kept,
// and one a day for the last 30 days, so the folder never holds more than 50.
namespace backups
{

inline constexpr int kKeepLast = 20;
inline constexpr int kKeepDays = 30;

QString folderFor(const QString &canonicalData);

// The backups of that data file, oldest first.
QStringList list(const QString &canonicalData);

// Copies the records of the data file as they are now into a new backup,
// unless there is nothing to keep (no file, an empty one, or one equal to the
// newest backup), then thins out the old ones. `made` receives the backup
// holding the current content, if any.
[[nodiscard]] std::optional<FileError> keep(const QString &canonicalData, QString *made = nullptr,
                                            const QDateTime &now = QDateTime::currentDateTimeUtc());

// Removes what the rule above does not keep.
void rotate(const QString &canonicalData, const QDateTime &now = QDateTime::currentDateTimeUtc());

// The time a backup's name gives, invalid for other names.
QDateTime timeOf(const QString &backupName);

} // namespace backups
