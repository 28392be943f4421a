/*
 * Keeps the tables on the server in step with the migrations built into the program. The version a
 * server is at is the highest number recorded in its version table, and the version the program
 * knows is the number of migration files. Upgrading takes a lock inside a transaction, reads the
 * version, runs the files above it and commits, while the state's copy is made in a second
 * transaction after that. Failures come back as false or nullopt with a Spanish message in `why`,
 * which is written without checking the pointer, so callers must pass a valid one.
 */
#include "server/serverschema.h"

#include "server/serverconnection.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace server
{

namespace
{

// The migrations in their order: NNNN-what.sql, numbered from 1 without gaps.
QStringList migrations()
{
    // Sorting by name gives numeric order because the numbers are padded to four digits. The rest
    // of the code relies on position: the file at index 0 is version 1.
    return QDir(u":/ludravenique/migrations"_s).entryList({u"*.sql"_s}, QDir::Files, QDir::Name);
}

bool run(QSqlQuery &query, const QString &sql, QString *why, const QString &doing)
{
    if (query.exec(sql))
        return true;
    *why = u"%1: %2"_s.arg(doing, explain(query.lastError()));
    return false;
}

} // namespace

int knownSchemaVersion()
{
    // The count serves as the version only while the numbering has no gaps: with files 0001 to
    // 0004 this gives 4.
    return static_cast<int>(migrations().size());
}

std::optional<int> schemaVersion(QSqlDatabase &db, QString *why)
{
    QSqlQuery query(db);
    // max() over a version table with no rows is NULL; coalesce turns it into 0, so a table just
    // created by upgradeSchema reads as version 0.
    if (!query.prepare(u"SELECT CASE WHEN to_regclass('ludravenique.esquema_version') IS NULL THEN 0 "
                       "ELSE (SELECT coalesce(max(version), 0) FROM ludravenique.esquema_version) END"_s) ||
        !query.exec() || !query.next()) {
        *why = u"no se pudo leer la versión del esquema: "_s + explain(query.lastError());
        return std::nullopt;
    }
    return query.value(0).toInt();
}

bool schemaMatches(QSqlDatabase &db, QString *why)
{
    // When the version cannot be read, schemaVersion has already filled `why`, so it is passed on
    // untouched.
    const std::optional<int> version = schemaVersion(db, why);
    if (!version)
        return false;
    const int known = knownSchemaVersion();
    if (*version > known) {
        *why = u"el esquema del servidor está en la versión %1, más nueva que la %2 que conoce este programa: "
               "hace falta una versión más reciente de Ludravenique"_s.arg(*version)
                   .arg(known);
        return false;
    }
    if (*version < known) {
        *why = u"el esquema del servidor está en la versión %1 y este programa necesita la %2: pida al "
               "administrador que lo ponga al día con «ludravenique --crear-esquema»"_s.arg(*version)
                   .arg(known);
        return false;
    }
    return true;
}

namespace
{

// A transaction that changes the schema, begun with its turn taken: two
// administrators upgrading at once take turns. False (and rolled back) when not.
bool beginSchemaChange(QSqlDatabase &db, QSqlQuery &query, QString *why)
{
    if (!beginTransaction(db, why))
        return false;
    // The lock belongs to the transaction: PostgreSQL releases it at commit or rollback, so
    // nothing here unlocks it. A second upgrade waits on this line until the first has ended.
    if (run(query, u"SELECT pg_advisory_xact_lock(7373220101)"_s, why, u"no se pudo reservar el esquema"_s))
        return true;
    // Rolled back here, so callers whose begin failed return directly and don't call their own
    // undo.
    db.rollback();
    return false;
}

} // namespace

std::optional<int> upgradeSchema(QSqlDatabase &db, QString *why)
{
    QSqlQuery query(db);
    if (!beginSchemaChange(db, query, why))
        return std::nullopt;
    // `why` is filled before this is called, since the rollback may replace the connection's last
    // error.
    const auto undo = [&]() -> std::optional<int> {
        db.rollback();
        return std::nullopt;
    };
    if (!run(query, u"CREATE SCHEMA IF NOT EXISTS ludravenique"_s, why, u"no se pudo crear el esquema"_s) ||
        !run(query,
             u"CREATE TABLE IF NOT EXISTS ludravenique.esquema_version (version integer PRIMARY KEY, "
             "aplicada timestamptz NOT NULL DEFAULT now(), por name NOT NULL DEFAULT session_user)"_s,
             why, u"no se pudo crear la tabla de versiones"_s))
        return undo();
    // Read only once the lock is held, so an upgrade that had to wait sees what the one before it
    // committed.
    const std::optional<int> current = schemaVersion(db, why);
    if (!current)
        return undo();
    // The schema's owner needs no right to make roles: on a new server the
    // two groups are made beforehand by the server's own administrator.
    if (*current == 0) {
        QSqlQuery groups(db);
        if (!run(groups,
                 u"SELECT (SELECT count(*) FROM pg_catalog.pg_roles WHERE rolname IN ('ludravenique_docente', "
                 "'ludravenique_director')), (SELECT rolcreaterole FROM pg_catalog.pg_roles WHERE rolname = "
                 "current_user), current_user"_s,
                 why, u"no se pudieron consultar los grupos del servidor"_s) ||
            !groups.next())
            return undo();
        // The count runs from 0 to 2. With one group missing, the upgrade goes on only if the
        // current user may create roles.
        if (groups.value(0).toInt() < 2 && !groups.value(1).toBool()) {
            *why = u"faltan en el servidor los grupos ludravenique_docente y ludravenique_director, y el usuario "
                   "«%1» no crea usuarios ni grupos: el administrador del servidor los crea antes (sudo -u postgres "
                   "psql -c \"CREATE ROLE ludravenique_docente NOLOGIN\" -c \"CREATE ROLE ludravenique_director "
                   "NOLOGIN\"; véase docs/servidor.md)"_s.arg(groups.value(2).toString());
            return undo();
        }
    }
    const QStringList files = migrations();
    // Without this check the loop below would run no migration and the function would return a
    // number lower than the server's real version.
    if (*current > files.size()) {
        *why = u"el esquema del servidor (versión %1) es más nuevo que este programa (versión %2): actualice el "
               "programa"_s.arg(*current)
                   .arg(files.size());
        return undo();
    }
    // With the server at 2 and four files, this runs files.at(2) as version 3 and then files.at(3)
    // as version 4. A server already up to date skips the loop.
    for (int version = *current + 1; version <= files.size(); ++version) {
        QFile file(u":/ludravenique/migrations/"_s + files.at(version - 1));
        if (!file.open(QIODevice::ReadOnly)) {
            *why = u"falta la migración %1 en el programa"_s.arg(files.at(version - 1));
            return undo();
        }
        // The whole file is sent as one text. It must not hold a COMMIT of its own, which would
        // release the lock and make a half-done upgrade permanent.
        if (!run(query, QString::fromUtf8(file.readAll()), why, u"falló la migración %1"_s.arg(files.at(version - 1))))
            return undo();
        QSqlQuery record(db);
        // Recorded in the same transaction as the migration, so the tables and the recorded
        // version can't disagree. The date and the user come from the column defaults.
        record.prepare(u"INSERT INTO ludravenique.esquema_version (version) VALUES (?)"_s);
        record.addBindValue(version);
        if (!record.exec()) {
            *why = u"no se pudo anotar la versión %1: "_s.arg(version) + explain(record.lastError());
            return undo();
        }
    }
    if (!db.commit()) {
        *why = u"el servidor no guardó el esquema: "_s + explain(db.lastError());
        return undo();
    }
    return static_cast<int>(files.size());
}

std::optional<bool> isStateCopy(QSqlDatabase &db, QString *why)
{
    QSqlQuery query(db);
    // to_regclass gives NULL for a missing table instead of an error, so false means the table is
    // absent and nullopt means the question itself failed.
    if (!query.exec(u"SELECT to_regclass('ludravenique.estado') IS NOT NULL"_s) || !query.next()) {
        *why = u"no se pudo saber si el servidor es la copia del estado: "_s + explain(query.lastError());
        return std::nullopt;
    }
    return query.value(0).toBool();
}

std::optional<int> upgradeStateSchema(QSqlDatabase &db, QString *why)
{
    // This commits by itself: if a later step fails, the ordinary schema stays upgraded and only
    // the making of the copy is undone.
    const std::optional<int> version = upgradeSchema(db, why);
    if (!version)
        return std::nullopt;
    QSqlQuery query(db);
    if (!beginSchemaChange(db, query, why))
        return std::nullopt;
    const auto undo = [&]() -> std::optional<int> {
        db.rollback();
        return std::nullopt;
    };
    // Asked under the newly taken lock, so that of two administrators running this at once, the
    // second finds the copy made and skips the script.
    const std::optional<bool> made = isStateCopy(db, why);
    if (!made)
        return undo();
    if (!*made) {
        QSqlQuery check(db);
        if (!run(check,
                 u"SELECT (SELECT count(*) FROM ludravenique.archivos), (SELECT count(*) FROM pg_catalog.pg_roles "
                 "WHERE rolname = 'ludravenique_supervisor')"_s,
                 why, u"no se pudo leer el servidor"_s) ||
            !check.next())
            return undo();
        // Making the copy empties the tables: never over a centre's own archivos.
        if (check.value(0).toLongLong() > 0) {
            *why = u"esta base de datos tiene archivos de un centro (%1); la copia del estado se hace en una base "
                   "de datos propia, vacía"_s.arg(check.value(0).toLongLong());
            return undo();
        }
        if (check.value(1).toInt() == 0) {
            *why = u"falta en el servidor el grupo ludravenique_supervisor: el administrador del servidor lo crea "
                   "antes (sudo -u postgres psql -c \"CREATE ROLE ludravenique_supervisor NOLOGIN\"; véase "
                   "docs/servidor.md)"_s;
            return undo();
        }
        QFile file(u":/ludravenique/estado/estado.sql"_s);
        if (!file.open(QIODevice::ReadOnly)) {
            *why = u"falta en el programa el esquema de la copia del estado"_s;
            return undo();
        }
        if (!run(query, QString::fromUtf8(file.readAll()), why, u"no se pudo hacer la copia del estado"_s))
            return undo();
    }
    // When the copy already existed, this commit changes nothing and just ends the transaction,
    // releasing the lock.
    if (!db.commit()) {
        *why = u"el servidor no guardó el esquema: "_s + explain(db.lastError());
        return undo();
    }
    return version;
}

} // namespace server
