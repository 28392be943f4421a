/*
 * Builds a database with its roles for a suite and removes it again. setUp() comes first: it reads
 * the fixture's environment, writes the password file, creates the roles as superuser and then the
 * schema as admin_centro. Superuser work uses a short-lived connection named "super", while role
 * connections are kept under the role's name until forgetConnections(). The environment variables
 * it sets hold for the whole process.
 */
#include "privateserver.h"

#include "core/datafile.h"
#include "server/archivetransfer.h"
#include "server/serverconnection.h"
#include "server/serverschema.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace
{

// The attributes are put unquoted at the end of CREATE ROLE, so they must be valid SQL there;
// empty gives a plain login role.
struct Role {
    const char *name;
    const char *password;
    const char *attributes;
};
// The schema's administrator (not a superuser, and no maker of roles), two
// teachers, a director, and a director who also teaches.
constexpr Role kRoles[] = {
    {"admin_centro", "clave-admin", ""},
    {"ana", "clave-ana", "IN ROLE ludravenique_docente"},
    {"beto", "clave-beto", "IN ROLE ludravenique_docente"},
    {"directora", "clave-dir", "IN ROLE ludravenique_director"},
    {"dora", "clave-dora", "IN ROLE ludravenique_director, ludravenique_docente"},
};

} // namespace

// Callers keep the handle and its queries in an inner block and call removeDatabase() after it,
// since Qt wants no handle left in use when a connection is removed. A failed open shows in the
// caller's first statement or in isOpen().
QSqlDatabase PrivateServer::super()
{
    QSqlDatabase db = QSqlDatabase::addDatabase(u"QPSQL"_s, u"super"_s);
    db.setConnectOptions(u"host=%1 port=%2 dbname=postgres user=%3"_s.arg(qEnvironmentVariable("PGHOST"),
                                                                          qEnvironmentVariable("PGPORT"), superuser_));
    db.open();
    return db;
}

QString PrivateServer::setUp(const QString &database)
{
    database_ = database;
    if (!dir_.isValid())
        return u"no temporary folder"_s;
    // The server's address and its superuser's password, from the fixture that started it.
    QFile environment(qEnvironmentVariable("LUDRAVENIQUE_PG_ENVIRONMENT"));
    if (!environment.open(QIODevice::ReadOnly))
        return u"the private PostgreSQL server is not running"_s;
    for (const QByteArray &line : environment.readAll().split('\n')) {
        // Only the first '=' divides, so a value may contain more of them; lines without one, or
        // with no name before it, are skipped.
        const qsizetype eq = line.indexOf('=');
        if (eq > 0)
            qputenv(line.left(eq).constData(), line.mid(eq + 1));
    }
    // PGPASSFILE still names the fixture's file here; it has to be read before the variable is
    // pointed at the test's own.
    QFile given(qEnvironmentVariable("PGPASSFILE"));
    if (!given.open(QIODevice::ReadOnly))
        return u"no password file of the fixture's"_s;
    const QByteArray superPass = given.readAll().trimmed();
    superuser_ = qEnvironmentVariable("PGUSER");
    passFile_ = dir_.filePath(u"pgpass"_s);
    QFile pass(passFile_);
    // libpq ignores a password file that group or others can access, so the permissions are
    // narrowed before the passwords go in.
    if (!pass.open(QIODevice::WriteOnly) || !pass.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return u"could not write the password file"_s;
    pass.write(superPass + '\n');
    for (const Role &role : kRoles)
        pass.write(QByteArray("*:*:*:") + role.name + ':' + role.password + '\n');
    pass.close();
    // From here on libpq finds the passwords in this file, the superuser's too, so this must come
    // before the first connection.
    qputenv("PGPASSFILE", passFile_.toLocal8Bit());

    QString failure;
    {
        QSqlDatabase db = super();
        QSqlQuery q(db);
        // The order matters: the two group roles must exist before the logins that join them, and
        // the final GRANT needs both the database and admin_centro.
        QStringList statements{u"CREATE DATABASE "_s + database_, u"CREATE ROLE ludravenique_docente NOLOGIN"_s,
                               u"CREATE ROLE ludravenique_director NOLOGIN"_s};
        for (const Role &role : kRoles)
            statements << u"CREATE ROLE %1 LOGIN PASSWORD '%2' %3"_s.arg(
                QLatin1StringView(role.name), QLatin1StringView(role.password), QLatin1StringView(role.attributes));
        statements << u"GRANT CREATE ON DATABASE %1 TO admin_centro"_s.arg(database_);
        // After the first failure the rest are skipped, and the message names the statement that
        // failed.
        for (const QString &statement : statements)
            if (failure.isEmpty() && !q.exec(statement))
                failure = statement + u": "_s + q.lastError().text();
        db.close();
    }
    QSqlDatabase::removeDatabase(u"super"_s);
    if (!failure.isEmpty())
        return failure;
    // The CREATE right granted above is what lets this role, no superuser, add a schema to the
    // database.
    QSqlDatabase admin = as(u"admin_centro"_s);
    QString why;
    if (!server::upgradeSchema(admin, &why))
        return why;
    return {};
}

QString PrivateServer::asSuperuser(const QStringList &statements)
{
    QString failure;
    {
        QSqlDatabase db = super();
        QSqlQuery q(db);
        // Stops at the first failure; no transaction is opened here, so what ran before it stays
        // done.
        for (const QString &statement : statements)
            if (failure.isEmpty() && !q.exec(statement))
                failure = statement + u": "_s + q.lastError().text();
        db.close();
    }
    QSqlDatabase::removeDatabase(u"super"_s);
    return failure;
}

bool PrivateServer::checkpoint()
{
    bool done = false;
    {
        QSqlDatabase db = super();
        QSqlQuery q(db);
        done = q.exec(u"CHECKPOINT"_s);
        db.close();
    }
    QSqlDatabase::removeDatabase(u"super"_s);
    return done;
}

void PrivateServer::forgetConnections()
{
    // Not a store's: its connection belongs to the store's own thread, which lets it go.
    for (const QString &name : QSqlDatabase::connectionNames()) {
        if (name.startsWith(u"ludravenique-archivo-"_s))
            continue;
        // The false asks for the connection without reopening it, as the server may be down. The
        // temporary handle is gone before the next line removes the name.
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
}

void PrivateServer::tearDown()
{
    forgetConnections();
    {
        QSqlDatabase db = super();
        if (db.isOpen()) {
            QSqlQuery q(db);
            // A database cannot be dropped from within, so this runs from postgres. FORCE ends
            // sessions still on it, such as a store's, which forgetConnections() passes over.
            q.exec(u"DROP DATABASE IF EXISTS "_s + database_ + u" WITH (FORCE)"_s);
            // Roles go after the database, because PostgreSQL refuses to drop one that still owns
            // objects or has rights there.
            for (const Role &role : kRoles)
                q.exec(u"DROP ROLE IF EXISTS "_s + QLatin1StringView(role.name));
            q.exec(u"DROP ROLE IF EXISTS ludravenique_docente, ludravenique_director"_s);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(u"super"_s);
}

QString PrivateServer::connectionFor(const QString &role, const QString &host) const
{
    // No password is given here: libpq looks it up by user name in the file that PGPASSFILE points
    // to.
    return u"host=%1 port=%2 dbname=%3 user=%4"_s.arg(host, qEnvironmentVariable("PGPORT"), database_, role);
}

QSqlDatabase PrivateServer::as(const QString &role)
{
    // The role's name doubles as the connection's name, so a second call gets the same connection
    // back. When connecting fails, the reason is logged and the caller gets an invalid database,
    // on which queries fail.
    if (QSqlDatabase::contains(role))
        return QSqlDatabase::database(role);
    QString why;
    const std::optional<QSqlDatabase> db = server::connect(connectionFor(role), role, &why);
    if (!db)
        qWarning("%s", qPrintable(why));
    return db.value_or(QSqlDatabase());
}

QString PrivateServer::importRecords(const QString &name, const Registros &records)
{
    QSqlDatabase admin = as(u"admin_centro"_s);
    QString why;
    return server::importArchivo(admin, name, DataFile::image(records), &why) ? QString() : why;
}

bool PrivateServer::grant(const QString &archivo, const QString &role, bool write)
{
    QSqlQuery q(as(u"admin_centro"_s));
    q.prepare(u"INSERT INTO ludravenique.permisos (archivo, rol, escritura) SELECT id, ?, ? FROM "
              "ludravenique.archivos WHERE nombre = ?"_s);
    q.addBindValue(role);
    q.addBindValue(write);
    q.addBindValue(archivo);
    // An unknown archivo makes the SELECT empty and the statement still succeeds, so the row count
    // is what tells that the right was given.
    return q.exec() && q.numRowsAffected() == 1;
}
