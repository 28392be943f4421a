#pragma once

#include "core/registros.h"

#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>

// The tests' own PostgreSQL server, as the ctest fixture started it: a
// database of the suite's, the schema set up by its administrator (no
// superuser), two teachers and a director with their passwords in a pgpass
// file of the test's (PGPASSFILE points to it). Suites that use it hold the
// fixture's lock, since the roles belong to the whole server.
class PrivateServer
{
public:
    // Empty when set up; else why not.
    QString setUp(const QString &database);
    // Drops the database and the roles.
    void tearDown();

    QString connectionFor(const QString &role, const QString &host = qEnvironmentVariable("PGHOST")) const;
    // Through the program's own connection, which refuses a superuser; one per role, kept.
    QSqlDatabase as(const QString &role);
    // Runs each statement as the server's superuser, on its database postgres; empty when all went in.
    QString asSuperuser(const QStringList &statements);
    // Everything committed so far survives a crash of the server (it runs without flushing).
    bool checkpoint();
    // Lets the kept connections go (the server was stopped under them).
    void forgetConnections();
    // The archivo `name` holding `records`, put there by the administrator; empty when done.
    QString importRecords(const QString &name, const Registros &records);
    // The role may read (and write, when `write`) the archivo.
    bool grant(const QString &archivo, const QString &role, bool write = true);
    // The pgpass file with every role's password.
    QString passFile() const { return passFile_; }
    QString superuser() const { return superuser_; }
    QString folder() const { return dir_.path(); }

private:
    QSqlDatabase super();

    QTemporaryDir dir_;
    QString database_;
    QString passFile_;
    QString superuser_;
};
