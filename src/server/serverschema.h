#pragma once

#include <QSqlDatabase>
#include <QString>

#include <optional>

// The tables on the server, made and brought up to date by numbered
// migrations that ship inside the program. Each is applied once, in order,
// and recorded in ludravenique.esquema_version.
namespace server
{

// The newest schema this program knows.
int knownSchemaVersion();

// Applies, in one transaction, every migration the server has not had yet,
// and gives the version it is at; a server with a newer schema than this
// program is left alone. On failure nothing is changed and `why` says why.
std::optional<int> upgradeSchema(QSqlDatabase &db, QString *why);

// Brings the schema up to date, then, once, makes of the database the
// state's copy of its centres (filled only by subscriptions to them,
// written by nobody, read by the state's director and its supervisors).
// A database that holds archivos of its own is left as it is.
std::optional<int> upgradeStateSchema(QSqlDatabase &db, QString *why);

// Whether the schema is the state's copy; nullopt when that cannot be read.
std::optional<bool> isStateCopy(QSqlDatabase &db, QString *why);

// The version the server's schema is at: 0 when it has none.
std::optional<int> schemaVersion(QSqlDatabase &db, QString *why);

// Whether the server's schema is the one this program knows, before anything
// is read or written through it: false, with `why` saying what to do, for a
// newer schema (a newer program is needed) or an older one (the administrator
// brings it up to date with --crear-esquema).
bool schemaMatches(QSqlDatabase &db, QString *why);

} // namespace server
