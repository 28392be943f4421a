#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

#include <optional>

// Reaching the centre's PostgreSQL server through Qt's driver. What names the
// server is libpq's own: a service name (service=escuela) or a postgresql://
// URI, possibly with other keywords. Passwords never pass through the program:
// libpq finds them in the user's ~/.pgpass.
namespace server
{

// The libpq keywords for Qt's driver: the user's, with time limits and
// keepalives added unless the user set them. Refuses, with the reason in
// Spanish, a text libpq cannot read (without saying it back) and one that
// carries a password, the TLS key's included.
std::optional<QString> driverOptions(const QString &connection, QString *why);

// Opens a connection under the name `name` and checks that its role is not a
// superuser. On failure the connection is closed and removed and `why` says
// the cause in Spanish; `noPassword` tells that the server asked for a
// password that was neither given nor found by libpq. A password given here
// was typed by the user: it goes to libpq apart from the connection's text
// and is kept nowhere else.
std::optional<QSqlDatabase> connect(const QString &connection, const QString &name, QString *why,
                                    const QString &password = {}, bool *noPassword = nullptr);

// The connection broke (the server went away or restarted): it must be made anew.
bool connectionLost(const QSqlDatabase &db);

// The same, after reading what the server sent while the connection was idle
// (without waiting): a server that restarted since is found here, before a
// statement is sent that might or might not reach it.
bool closedByServer(const QSqlDatabase &db);

// A failure of the server or of the connection in the program's own words,
// with the server's text after them.
QString explain(const QSqlError &error);

// A clause of the layer's (lower case, no stop) as a sentence for a window.
QString sentence(const QString &clause);

// Starts a transaction on `db`; when the server refuses, `why` says so.
bool beginTransaction(QSqlDatabase &db, QString *why);

} // namespace server
