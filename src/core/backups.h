#pragma once

#include "core/datafile.h"
#include "core/fileio.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// Dated copies of the data file's records in a folder beside it, taken before
// the first save of a run and before each save of all records. Names sort by
// time (UTC). Kept: the last 20, the first of each of the last 30 days (the
// state before that day's work), and the newest that still holds a record the
// data file no longer has, within a bound of 100 backups (about 23 MB). The
// folder and its backups are only ever used through the folder itself, never
// through a link, and take the data file's group and group permissions.
namespace backups
{

inline constexpr int kKeepLast = 20;
inline constexpr int kKeepDays = 30;
inline constexpr int kMaxKept = 100;

QString folderFor(const QString &canonicalData);

// The backups of that data file, oldest first: names of the program's own
// pattern, regular files no larger than the records.
QStringList list(const QString &canonicalData);

// Copies the records of the data file as they are now into a new backup,
// unless there is nothing to keep (no file, an empty one, or one equal to the
// newest backup), then thins out the old ones. `made` receives the backup
// holding the current content, if any, as a save's mark names it.
[[nodiscard]] std::optional<FileError> keep(const QString &canonicalData, TornNote *made = nullptr,
                                            const QDateTime &now = QDateTime::currentDateTimeUtc());

// The same with the records as read already (at most 233,000 bytes), from
// the data file open under that name.
[[nodiscard]] std::optional<FileError> keepContent(const QString &canonicalData, const QByteArray &content,
                                                   TornNote *made = nullptr,
                                                   const QDateTime &now = QDateTime::currentDateTimeUtc());

// Removes what the rule above does not keep.
void rotate(const QString &canonicalData, const QDateTime &now = QDateTime::currentDateTimeUtc());

// Room for a save on a full disk: removes the oldest backup but `spare`
// (a name); false when there is none left to remove.
bool dropOldest(const QString &canonicalData, const QString &spare);
void remove(const QString &canonicalData, const QString &name);

// Whether one of the backups holds these bytes as record n: an evaluation
// about to be overwritten that none holds is kept in a new one first.
bool holdsRecord(const QString &canonicalData, int n, const char *record);

// A file in the backups folder that only those who may write the data file
// can open (created with `create`): its lock keeps a second copy of the
// program away where a mere reader holds a lock on the data file itself.
fileio::Fd openWritersLock(const QString &canonicalData, bool create);

// Removes what interrupted backups left (partial copies under temporary names).
void tidy(const QString &canonicalData);

// The content of a backup named in a save's mark, when it is one of this
// file's own backups and still holds what the mark's checksum says.
std::optional<QByteArray> readVerified(const QString &canonicalData, const QString &name, const QByteArray &checksum);

// The time a backup's name gives, invalid for other names.
QDateTime timeOf(const QString &backupName);

} // namespace backups
