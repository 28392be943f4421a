#pragma once

#include "core/registros.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

// The unsaved state of a run, kept while there are unsaved changes, so that a
// run that ends without saving (a signal, a lost session, a crash) loses at
// most the last moments of typing. It lives in the user's own state folder
// ($XDG_STATE_HOME/ludravenique, by default ~/.local/state/ludravenique,
// private to the user), never beside a data file other users share, and is
// named after the data file's identity (its canonical path, device and inode).
// It records that identity and a checksum of the file's records as they were
// when it was written, and is offered only for that same file in that same
// state. A header, then 233,000 bytes laid out like the data file.
namespace recovery
{

// The user's folder of recovery files; empty when there is no home to put it in.
QString folder();

// The recovery file of the data file as it is now; empty when the file cannot be looked at.
QString pathFor(const QString &canonicalData);

struct State {
    std::unique_ptr<Registros> table;
    int shown = 1;
    QString path;
    QDateTime when;
};

// What a recovery file holds besides what it was made against: every record,
// laid out as in the data file, and the one on screen.
struct Kept {
    QByteArray image;
    int shown = 1;
};

// Written whole in one rename, flushed, private to its owner. `dataChecksum`
// is the checksum of the data file's records now (or, around a save of one
// record, the checksums after and before it, a blank between: either state
// of the file finds it); `written` receives the file's path. False with errno set.
bool write(const QString &canonicalData, const Registros &table, int shown, const QByteArray &dataChecksum,
           QString *written = nullptr);
// The same for the file open as `fd`: the one opened under that name, or one
// about to take it (a save that replaces it), found once it has.
bool writeForReplacement(const QString &canonicalData, int fd, const Registros &table, int shown,
                         const QByteArray &dataChecksum, QString *written = nullptr);
// The same for what is already laid out (what a recovery file was read to hold).
bool write(const QString &canonicalData, const Kept &kept, const QByteArray &dataChecksum, QString *written = nullptr);
bool writeForReplacement(const QString &canonicalData, int fd, const Kept &kept, const QByteArray &dataChecksum,
                         QString *written = nullptr);
// What the recovery file at `path`, written above, holds, whatever it was made
// against: to write it again against other records; nothing when it is not one.
std::optional<Kept> readKept(const QString &path);
// The recovery file made against this file with these records, or nothing.
State read(const QString &canonicalData, const QByteArray &dataChecksum);

// Where earlier versions kept it: beside the data file. Read only when it
// belongs to this user and is newer than the data file.
QString oldPathFor(const QString &canonicalData);
State readOld(const QString &canonicalData);

// The same for evaluations kept elsewhere than in a file (an archivo of a
// server): `place` names them for this user, and `note` is kept with the
// table for whoever wrote it (what the table was made against).
QString pathForPlace(const QString &place);
bool writeForPlace(const QString &place, const Registros &table, int shown, const QByteArray &note,
                   QString *written = nullptr);
State readForPlace(const QString &place, QByteArray *note);

// Removes one of this user's recovery files (by its path).
void remove(const QString &path);
// Removes what an interrupted write of this file's recovery left.
void tidy(const QString &canonicalData);

} // namespace recovery
