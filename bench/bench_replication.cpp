// How long a save at a centre takes to be readable at the state's server,
// with several centres saving at once. tools/bench.sh estado starts the
// private servers (one per centre and the state's) and runs this on them.
//
// Usage:
//   ludravenique_bench_replication SAVES STATE_ENV CENTRE_ENV...
// Each *_ENV is the environment file of a private server (see
// tools/private-postgres.sh). Each centre gets the schema, an archivo of
// 1000 full evaluations and a teacher; the state its copy, a director and a
// subscription to each centre over 127.0.0.1 with TLS. Then one thread per
// centre saves SAVES times, each save a record of its own (the teacher's
// UPDATE through libpq, as the program's save of one record), and waits until
// the state's director reads that version. Prints
// "saves N median_ms M p99_ms P max_ms X save_median_ms S": from the save's
// confirmation at the centre to the row read at the state, and the save itself.
//
//   ludravenique_bench_replication list:N1,N2,... STATE_ENV CENTRE_ENV
// The one centre grows to N1, N2… archivos of 1000 evaluations in bulk; at
// each size, once the state has them all, runs the command in
// LUDRAVENIQUE_BENCH_AT_SIZE (see measureList) to measure the list there.
//
//   ludravenique_bench_replication across:N1,N2,... STATE_ENV CENTRE_ENV
// The one centre grows to N1, N2… archivos of 1000 evaluations; at each size,
// once the state has them all, a supervisor of the centre opens one archivo
// through the program's session on the state and reads the other archivos'
// evaluations as the list does, against the same query through libpq. Prints
// "archivos N store_ms S floor_ms F rss_mib R" per size (R: what the process
// holds after the read, the list's rows with it), then "search_ms T
// search_floor_ms U found K": a typed name searched on the server, a page of
// at most 100 rows, by the store and through libpq.

#include "fulldata.h"
#include "sessionwait.h"

#include "core/datafile.h"
#include "core/evaluationsession.h"
#include "server/archivetransfer.h"
#include "server/serverconnection.h"
#include "server/serverevaluationstore.h"

#include "core/evaluationstorage.h"
#include "server/serverschema.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace
{

using Clock = std::chrono::steady_clock;

// One private server as its environment file describes it. The superuser's password is kept apart
// from env because main copies it into the password file that the connections of this program use.
struct Cluster {
    QHash<QString, QString> env;
    QString superPassword;
    // Builds a libpq connection string without a password, which libpq then looks up in the file
    // named by PGPASSFILE. The values go in unquoted, so they must contain no spaces.
    QString socket(const QString &database, const QString &role) const
    {
        return u"host=%1 port=%2 dbname=%3 user=%4"_s.arg(env.value(u"PGHOST"_s), env.value(u"PGPORT"_s), database,
                                                          role);
    }
};

// Reads NAME=value lines, cutting at the first equals sign: "A=b=c" gives A the value "b=c". Lines
// without a name before the sign are skipped. The file must name a readable PGPASSFILE, or the
// load fails.
bool load(const QString &path, Cluster &cluster)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq > 0)
            cluster.env.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
    }
    QFile pass(cluster.env.value(u"PGPASSFILE"_s));
    if (!pass.open(QIODevice::ReadOnly))
        return false;
    // A password file line is host:port:database:user:password. Section 4 counts from zero and
    // runs to the end, so "h:p:d:u:a:b" gives "a:b" and a password with a colon stays whole. The
    // file is expected to hold a single line.
    cluster.superPassword = QString::fromUtf8(pass.readAll().trimmed()).section(u":"_s, 4);
    return true;
}

// Accepts both commands and queries that return rows. The result is cleared on failure too, after
// the server's message has been printed.
bool exec(PGconn *conn, const QString &sql)
{
    PGresult *res = PQexec(conn, sql.toUtf8().constData());
    const bool ok = PQresultStatus(res) == PGRES_COMMAND_OK || PQresultStatus(res) == PGRES_TUPLES_OK;
    if (!ok)
        std::fprintf(stderr, "%s: %s", qPrintable(sql), PQerrorMessage(conn));
    PQclear(res);
    return ok;
}

// Opens a connection of its own and sends the statements one by one, stopping at the first that
// fails; those before it stay done. Sending them apart matters, because PostgreSQL refuses CREATE
// DATABASE inside a transaction block. Session settings made here would end with the connection.
bool asSuperuser(const Cluster &cluster, const QString &database, const QStringList &statements)
{
    PGconn *conn = PQconnectdb(cluster.socket(database, cluster.env.value(u"PGUSER"_s)).toUtf8().constData());
    bool ok = PQstatus(conn) == CONNECTION_OK;
    if (!ok)
        std::fprintf(stderr, "%s", PQerrorMessage(conn));
    for (const QString &statement : statements)
        ok = ok && exec(conn, statement);
    PQfinish(conn);
    return ok;
}

// Gives the single row's first column as text. A failed query, no row, several rows and an SQL
// NULL all give an empty string, so callers can test for emptiness but not learn the cause.
QString scalar(PGconn *conn, const char *sql)
{
    PGresult *res = PQexec(conn, sql);
    QString value = PQresultStatus(res) == PGRES_TUPLES_OK && PQntuples(res) == 1
                        ? QString::fromUtf8(PQgetvalue(res, 0, 0))
                        : QString();
    PQclear(res);
    return value;
}

// Takes the number from the kernel's "VmRSS: 204800 kB" line and turns kB into MiB, here 200.
// Gives 0 where /proc cannot be read.
double residentMiB()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(p * double(values.size() - 1) + 0.5);
    return values.at(std::min(at, values.size() - 1));
}

// Asks every 200 ms, for up to 30 minutes, until the count equals rows exactly; a higher count
// does not end the wait. A failed query gives an empty string, which matches no number, so it also
// waits until the deadline.
bool waitForRows(const QByteArray &options, qint64 rows)
{
    PGconn *reader = PQconnectdb(options.constData());
    const QDeadlineTimer deadline(1800000);
    bool done = false;
    while (!(done = scalar(reader, "SELECT count(*) FROM ludravenique.registros") == QString::number(rows)) &&
           !deadline.hasExpired())
        QThread::msleep(200);
    PQfinish(reader);
    return done;
}

// For every size, the centre grows one import at a time, the state catches up, and then the same
// two reads are timed through libpq and through the session. The sizes must ascend: a smaller one
// adds nothing, and the wait for exactly size * 1000 rows could not succeed.
int measureAcross(const QList<int> &sizes, const Cluster &state, const Cluster &centre)
{
    QString why;
    std::optional<QSqlDatabase> admin =
        server::connect(centre.socket(u"ludravenique"_s, u"admin_banco"_s), u"crecer"_s, &why);
    std::optional<QSqlDatabase> stateAdmin =
        server::connect(state.socket(u"ludravenique_estado"_s, u"admin_banco"_s), u"estado-admin"_s, &why);
    if (!admin || !stateAdmin) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    QSqlQuery grant(*stateAdmin);
    // The INSERT selects from the centres the state knows at that moment, so it comes after the
    // wait for the first archivo's rows.
    if (!waitForRows(state.socket(u"ludravenique_estado"_s, u"directora_estado"_s).toUtf8(), 1000) ||
        !grant.exec(u"INSERT INTO ludravenique.supervisiones (centro, rol) SELECT id, 'supervisora' FROM "
                    "ludravenique.centros"_s))
        return 1;
    const QByteArray image = DataFile::image(bench::fullTable());
    const QByteArray director = state.socket(u"ludravenique_estado"_s, u"directora_estado"_s).toUtf8();
    const QString supervisor = state.socket(u"ludravenique_estado"_s, u"supervisora"_s);
    // Counts the archivos at the centre, starting from the "Banco" that main imported. It carries
    // over between sizes: for 3 and then 10, two are imported ("Banco 002" and "Banco 003") and
    // then seven more.
    int have = 1;
    for (const int size : sizes) {
        for (; have < size; ++have)
            if (!server::importArchivo(*admin, u"Banco %1"_s.arg(have + 1, 3, 10, QChar(u'0')), image, &why)) {
                std::fprintf(stderr, "%s\n", qPrintable(why));
                return 1;
            }
        if (!waitForRows(director, qint64(size) * 1000))
            return 1;
        // The floor: the same rows through libpq, as the supervisor.
        PGconn *conn = PQconnectdb(supervisor.toUtf8().constData());
        // The clock starts once the connection is open, as it does for the store below, so neither
        // figure includes connecting. PQexec returns when the whole result has arrived, so the
        // transfer is included.
        const auto floorStart = Clock::now();
        // The store's own query: the archivos' names by a join.
        PGresult *res = PQexec(conn, "WITH a AS MATERIALIZED (SELECT x.centro AS a_centro, x.id AS a_id, "
                                     "ludravenique.a_la_vista(x) AS de, x.nombre AS a_nombre FROM "
                                     "ludravenique.archivos x) SELECT a.de, numero, nombre, edad, sexo, talla, peso, "
                                     "fecha, institucion, tipo, observaciones, array_to_json(puntos)::text, crudo, "
                                     "evaluado FROM ludravenique.registros r JOIN a ON a.a_centro = r.centro AND "
                                     "a.a_id = r.archivo WHERE a.a_nombre <> 'Banco' ORDER BY a.de, numero");
        const double floorMs = std::chrono::duration<double, std::milli>(Clock::now() - floorStart).count();
        const bool floorOk = PQresultStatus(res) == PGRES_TUPLES_OK;
        PQclear(res);
        PQfinish(conn);
        EvaluationSession store;
        {
            // The archivo the supervisor opens is the one the floor's query leaves out by its
            // name, "Banco"; main named the first centre "Centro 1". Both sides therefore read the
            // other archivos: 2000 rows when there are three.
            auto storage = std::make_unique<ServerStorage>(supervisor, QString());
            storage->setArchivo(u"Banco — Centro 1"_s);
            store.use(std::move(storage));
        }
        // sharing() is checked here because the search below calls it without another test.
        if (!floorOk || bench::openSession(store, EvaluationAccess::ReadOnly) || !store.sharing())
            return 1;
        // Each read ends when its answer comes.
        const auto start = Clock::now();
        std::optional<QList<OtherEvaluation>> others;
        {
            // The signal is connected before the request is made, so the answer cannot slip by.
            // The answer has to arrive through the event loop, because a quit() before exec() has
            // no effect. With the loop as context object, the connection ends with this block and
            // the lambda cannot run later on dead references.
            QEventLoop loop;
            QObject::connect(&store, &EvaluationSession::otherEvaluationsRead, &loop,
                             [&](const QList<OtherEvaluation> &read, const QString &failed) {
                                 why = failed;
                                 if (failed.isEmpty())
                                     others = read;
                                 loop.quit();
                             });
            store.requestOtherEvaluations();
            loop.exec();
        }
        const double storeMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        // others stays empty when the read failed, which sets it apart from a successful read of
        // no rows, as happens with a single archivo.
        if (!others) {
            std::fprintf(stderr, "%s\n", qPrintable(why));
            return 1;
        }
        // A keystroke searched on the server: a page of the matching rows, by
        // the store and, as its floor, the same query through libpq.
        const auto searchStart = Clock::now();
        std::optional<QList<OtherEvaluation>> page;
        {
            // Waits in the same way as the read above. The first two arguments of the signal can
            // be ignored, because this is the only search requested from this store.
            QEventLoop loop;
            QObject::connect(store.sharing(), &EvaluationSharing::othersFound, &loop,
                             [&](const QString &, int, const QList<OtherEvaluation> &rows, const QString &failed) {
                                 why = failed;
                                 if (failed.isEmpty())
                                     page = rows;
                                 loop.quit();
                             });
            store.sharing()->requestFoundOthers(u"número 747"_s, 0, 100);
            loop.exec();
        }
        const double searchMs = std::chrono::duration<double, std::milli>(Clock::now() - searchStart).count();
        PGconn *searcher = PQconnectdb(supervisor.toUtf8().constData());
        const auto searchFloorStart = Clock::now();
        // The store gets the text with its accent, while this query compares busqueda with the
        // folded form. LIKE finds the text anywhere, and the regular expression then requires it
        // to begin a word: "numero 7471" matches, "xnumero 747" does not.
        PGresult *found = PQexec(searcher, "WITH a AS MATERIALIZED (SELECT x.centro AS a_centro, x.id AS a_id, "
                                           "ludravenique.a_la_vista(x) AS de, x.nombre AS a_nombre FROM "
                                           "ludravenique.archivos x) SELECT a.de, numero, nombre, edad, sexo, talla, "
                                           "peso, fecha, institucion, tipo, observaciones, "
                                           "array_to_json(puntos)::text, crudo, evaluado FROM ludravenique.registros "
                                           "r JOIN a ON a.a_centro = r.centro AND a.a_id = r.archivo WHERE "
                                           "a.a_nombre <> 'Banco' AND r.busqueda LIKE '%numero 747%' AND r.busqueda "
                                           "~ '(^|[^[:alnum:]])numero 747' ORDER BY a.de, numero LIMIT 100");
        const double searchFloorMs = std::chrono::duration<double, std::milli>(Clock::now() - searchFloorStart).count();
        const bool searchFloorOk = PQresultStatus(found) == PGRES_TUPLES_OK;
        PQclear(found);
        PQfinish(searcher);
        if (!page || !searchFloorOk) {
            std::fprintf(stderr, "%s\n", qPrintable(why));
            return 1;
        }
        // The memory is read while others and page are still alive, so their rows are part of it.
        // The libpq results have been cleared by then.
        std::printf("archivos %d store_ms %.1f floor_ms %.1f rss_mib %.1f rows %lld search_ms %.1f search_floor_ms "
                    "%.1f found %lld\n",
                    size, storeMs, floorMs, residentMiB(), qint64(others->size()), searchMs, searchFloorMs,
                    qint64(page->size()));
        // Shows the line at once even when the output goes to a pipe or a file, as the next size
        // can take many minutes.
        std::fflush(stdout);
        store.close();
    }
    return 0;
}

// The centre grows to each size at once: the first archivo's rows copied by
// one statement into new archivos, as its superuser with the triggers off
// (no change log, which a list never reads), and published to the state as
// any other rows. Once the state has them and has gathered its statistics, the
// command LUDRAVENIQUE_BENCH_AT_SIZE runs with LUDRAVENIQUE_BENCH_ARCHIVOS and
// LUDRAVENIQUE_BENCH_SERVER (the supervisor's connection) set.
int measureList(const QList<int> &sizes, const Cluster &state, const Cluster &centre)
{
    // Without a command there is nothing to measure, so an empty one ends the run before either
    // server is changed.
    const QByteArray command = qgetenv("LUDRAVENIQUE_BENCH_AT_SIZE");
    const QString supervisor = state.socket(u"ludravenique_estado"_s, u"supervisora"_s);
    const QByteArray director = state.socket(u"ludravenique_estado"_s, u"directora_estado"_s).toUtf8();
    if (command.isEmpty() ||
        !asSuperuser(state, u"ludravenique_estado"_s,
                     {u"INSERT INTO ludravenique.supervisiones (centro, rol) SELECT id, 'supervisora' FROM "
                      "ludravenique.centros"_s}))
        return 1;
    PGconn *conn = PQconnectdb(centre.socket(u"ludravenique"_s, centre.env.value(u"PGUSER"_s)).toUtf8().constData());
    // Lists the columns of registros in table order, leaving out the two keys that change with the
    // copy and the generated columns, which PostgreSQL does not let an INSERT fill. Taking them
    // from the catalogue keeps the copy complete when the schema gains a column.
    const QString columns = scalar(conn, "SELECT string_agg(column_name, ', ' ORDER BY ordinal_position) FROM "
                                         "information_schema.columns WHERE table_schema = 'ludravenique' AND "
                                         "table_name = 'registros' AND is_generated = 'NEVER' AND column_name NOT IN "
                                         "('centro', 'archivo')");
    // The setting lasts for this session, so the bulk INSERTs below must go through this same
    // conn; asSuperuser would open another, with the triggers on. A failed connection is also
    // caught here, as it leaves columns empty.
    if (PQstatus(conn) != CONNECTION_OK || columns.isEmpty() ||
        !exec(conn, u"SET session_replication_role = replica"_s))
        return 1;
    // What the state writes to its own WAL while it applies the new rows.
    PGconn *stateConn =
        PQconnectdb(state.socket(u"ludravenique_estado"_s, state.env.value(u"PGUSER"_s)).toUtf8().constData());
    int have = 1;
    for (const int size : sizes) {
        const auto start = Clock::now();
        const QString walBefore = scalar(stateConn, "SELECT pg_current_wal_lsn()");
        // The first statement adds the archivos from have + 1 to size, both included: from 1 to 10
        // it makes "Banco 002" to "Banco 010". The second fills them from "Banco". NOT EXISTS
        // skips archivos that already have rows, so a later size does not fill them twice. The
        // column list serves as the target and, with "r." before each name, as the source, so both
        // keep the same order.
        if (size > have &&
            (!exec(conn, u"INSERT INTO ludravenique.archivos (nombre) SELECT 'Banco ' || lpad(n::text, 3, '0') FROM "
                         "generate_series(%1, %2) n"_s.arg(have + 1)
                             .arg(size)) ||
             !exec(conn, u"INSERT INTO ludravenique.registros (centro, archivo, %1) SELECT a.centro, a.id, %2 FROM "
                         "ludravenique.registros r JOIN ludravenique.archivos f ON f.centro = r.centro AND f.id = "
                         "r.archivo AND f.nombre = 'Banco' JOIN ludravenique.archivos a ON a.centro = f.centro AND "
                         "a.nombre LIKE 'Banco %' AND NOT EXISTS (SELECT 1 FROM ludravenique.registros o WHERE "
                         "o.centro = a.centro AND o.archivo = a.id)"_s.arg(
                             columns, QString(columns).prepend(u"r."_s).replace(u", "_s, u", r."_s)))))
            return 1;
        // Must be computed before have moves on, or the printed number of added rows would be 0.
        const int added = std::max(0, size - have);
        have = std::max(have, size);
        // Waits for size, not have, so here too the sizes must ascend.
        if (!waitForRows(director, qint64(size) * 1000))
            return 1;
        // The difference of two WAL positions is the number of bytes the whole state server wrote
        // between them. It is taken before ANALYZE, whose own writes would otherwise count.
        const QString wal = scalar(
            stateConn,
            QStringLiteral("SELECT pg_wal_lsn_diff(pg_current_wal_lsn(), '%1')").arg(walBefore).toUtf8().constData());
        if (!asSuperuser(state, u"ludravenique_estado"_s, {u"ANALYZE"_s}))
            return 1;
        // setup_s runs from before the growth to this point, so it includes the wait for the state
        // and the ANALYZE.
        std::printf("archivos %d setup_s %.1f added_rows %d state_wal_bytes %s state_bytes %s\n", size,
                    std::chrono::duration<double>(Clock::now() - start).count(), added * 1000, qPrintable(wal),
                    qPrintable(scalar(stateConn, "SELECT pg_total_relation_size('ludravenique.registros')")));
        std::fflush(stdout);
        // The command inherits this process's environment: these two variables, and the PGPASSFILE
        // set by main, where the supervisor's password is found.
        qputenv("LUDRAVENIQUE_BENCH_ARCHIVOS", QByteArray::number(size));
        qputenv("LUDRAVENIQUE_BENCH_SERVER", supervisor.toUtf8());
        // Blocks until the command ends, so the centre does not grow during a measurement. Any
        // result but 0 ends the run.
        if (std::system(command.constData()) != 0)
            return 1;
    }
    PQfinish(conn);
    PQfinish(stateConn);
    return 0;
}

} // namespace

// Prepares the servers in a fixed order: password file, centres with their schema and archivo, the
// state's schema, and last the subscriptions that join them. Once the state holds the centres'
// rows, the mode decides what is measured. The servers must be fresh, since the CREATE statements
// fail on a second run.
int main(int argc, char *argv[])
{
    // The event loops in measureAcross and the loading of Qt's SQL drivers need an application
    // object.
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: %s SAVES STATE_ENV CENTRE_ENV...\n", argv[0]);
        return 2;
    }
    const bool list = args.at(1).startsWith(u"list:"_s);
    // True for list: as well, so the code below tests list first wherever the two modes differ.
    const bool across = list || args.at(1).startsWith(u"across:"_s);
    const int saves = across ? 0 : args.at(1).toInt();
    QList<int> sizes;
    if (list)
        for (const QString &size : args.at(1).mid(5).split(u","_s))
            sizes << size.toInt();
    else if (across)
        for (const QString &size : args.at(1).mid(7).split(u","_s))
            sizes << size.toInt();
    Cluster state;
    // The program's name, the mode and the state's file take three arguments; the rest are
    // centres. Five arguments mean two centres, read from arguments 3 and 4.
    std::vector<Cluster> centres(std::size_t(args.size() - 3));
    if (!load(args.at(2), state))
        return 1;
    for (std::size_t i = 0; i < centres.size(); ++i)
        if (!load(args.at(int(i) + 3), centres[i]))
            return 1;

    // Must live until main returns, because later connections, and the command run by measureList,
    // read the password file inside it.
    QTemporaryDir dir;
    const QString passFile = dir.filePath(u"pgpass"_s);
    {
        // The block closes the file, and so flushes it, before the first connection reads it.
        QFile pass(passFile);
        // libpq ignores a password file that group or others can read. The permissions are set
        // before any password is written.
        if (!pass.open(QIODevice::WriteOnly) || !pass.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            return 1;
        // The port tells the servers apart, as their superusers may share a name with different
        // passwords. The list is returned by value and lives for the whole loop.
        for (const Cluster *c : [&] {
                 std::vector<const Cluster *> all{&state};
                 for (const Cluster &centre : centres)
                     all.push_back(&centre);
                 return all;
             }())
            pass.write(u"*:%1:*:%2:%3\n"_s.arg(c->env.value(u"PGPORT"_s), c->env.value(u"PGUSER"_s), c->superPassword)
                           .toUtf8());
        // These roles need no port, because a role has the same password on each server where it
        // is created below.
        pass.write("*:*:*:admin_banco:clave-admin\n*:*:*:docente_banco:clave-docente\n"
                   "*:*:*:directora_estado:clave-directora\n*:*:*:supervisora:clave-supervisora\n");
    }
    // libpq reads this variable when it connects, so it is set before the first connection and
    // before any thread starts.
    qputenv("PGPASSFILE", passFile.toLocal8Bit());

    QString why;
    const QByteArray image = DataFile::image(bench::fullTable());
    for (std::size_t i = 0; i < centres.size(); ++i) {
        const Cluster &centre = centres[i];
        // Connects to the postgres database because ludravenique does not exist yet. The group
        // roles come before the logins that join them, and the GRANT comes last because it needs
        // both the database and admin_banco.
        if (!asSuperuser(centre, u"postgres"_s,
                         {u"CREATE DATABASE ludravenique"_s, u"CREATE ROLE ludravenique_docente NOLOGIN"_s,
                          u"CREATE ROLE ludravenique_director NOLOGIN"_s,
                          u"CREATE ROLE admin_banco LOGIN PASSWORD 'clave-admin'"_s,
                          u"CREATE ROLE docente_banco LOGIN PASSWORD 'clave-docente' IN ROLE ludravenique_docente"_s,
                          u"CREATE ROLE replica_estado LOGIN REPLICATION PASSWORD 'clave-replica' IN ROLE "
                          "ludravenique_director"_s,
                          u"GRANT CREATE ON DATABASE ludravenique TO admin_banco"_s}))
            return 1;
        // The number in the connection name keeps one centre's connection from replacing another's
        // in Qt. The schema must be in place before the archivo is imported, and the chain of
        // tests stops at the first failure.
        std::optional<QSqlDatabase> admin =
            server::connect(centre.socket(u"ludravenique"_s, u"admin_banco"_s), u"centro%1"_s.arg(i), &why);
        if (!admin || !server::upgradeSchema(*admin, &why) || !server::importArchivo(*admin, u"Banco"_s, image, &why)) {
            std::fprintf(stderr, "%s\n", qPrintable(why));
            return 1;
        }
        QSqlQuery q(*admin);
        // The name given here is part of the archivo title that measureAcross opens. The teacher
        // gets permission on the archivos present now, which means the one just imported.
        if (!q.exec(u"UPDATE ludravenique.centros SET nombre = 'Centro %1'"_s.arg(i + 1)) ||
            !q.exec(u"INSERT INTO ludravenique.permisos (archivo, rol) SELECT id, 'docente_banco' FROM "
                    "ludravenique.archivos"_s))
            return 1;
    }
    if (!asSuperuser(state, u"postgres"_s,
                     {u"CREATE DATABASE ludravenique_estado"_s, u"CREATE ROLE ludravenique_docente NOLOGIN"_s,
                      u"CREATE ROLE ludravenique_director NOLOGIN"_s, u"CREATE ROLE ludravenique_supervisor NOLOGIN"_s,
                      u"CREATE ROLE admin_banco LOGIN PASSWORD 'clave-admin'"_s,
                      u"CREATE ROLE directora_estado LOGIN PASSWORD 'clave-directora' IN ROLE "
                      "ludravenique_director"_s,
                      u"CREATE ROLE supervisora LOGIN PASSWORD 'clave-supervisora' IN ROLE ludravenique_supervisor"_s,
                      u"GRANT CREATE ON DATABASE ludravenique_estado TO admin_banco"_s}))
        return 1;
    {
        std::optional<QSqlDatabase> admin =
            server::connect(state.socket(u"ludravenique_estado"_s, u"admin_banco"_s), u"estado"_s, &why);
        if (!admin || !server::upgradeStateSchema(*admin, &why)) {
            std::fprintf(stderr, "%s\n", qPrintable(why));
            return 1;
        }
    }
    {
        // The state's server itself opens the connections to the centres, not this program, so the
        // replication password goes into that server's own password file. Append keeps the lines
        // already there. The block closes the file before CREATE SUBSCRIPTION, which connects at
        // once.
        QFile serverPass(state.env.value(u"LUDRAVENIQUE_PG_SERVER_PASSFILE"_s));
        if (!serverPass.open(QIODevice::Append))
            return 1;
        for (const Cluster &centre : centres)
            serverPass.write(
                u"127.0.0.1:%1:ludravenique:replica_estado:clave-replica\n"_s.arg(centre.env.value(u"PGPORT"_s))
                    .toUtf8());
    }
    // A subscription first copies the rows the centre already has and then follows its changes, so
    // the imported archivos reach the state without any further step.
    QStringList subscriptions;
    for (std::size_t i = 0; i < centres.size(); ++i)
        subscriptions << u"CREATE SUBSCRIPTION centro_%1 CONNECTION 'host=127.0.0.1 port=%2 dbname=ludravenique "
                         "user=replica_estado sslmode=require' PUBLICATION ludravenique_estado"_s.arg(i + 1)
                             .arg(centres[i].env.value(u"PGPORT"_s));
    if (!asSuperuser(state, u"ludravenique_estado"_s, subscriptions))
        return 1;

    const QByteArray stateOptions = state.socket(u"ludravenique_estado"_s, u"directora_estado"_s).toUtf8();
    {
        PGconn *reader = PQconnectdb(stateOptions.constData());
        // For three centres this is "3000". The comparison is between texts, so the empty answer
        // of a failed query just leads to another try until the ten minutes are over.
        const QString expected = QString::number(1000 * centres.size());
        const QDeadlineTimer deadline(600000);
        while (scalar(reader, "SELECT count(*) FROM ludravenique.registros") != expected) {
            if (deadline.hasExpired()) {
                std::fprintf(stderr, "the state did not receive the centres' archivos\n");
                return 1;
            }
            QThread::msleep(100);
        }
        PQfinish(reader);
    }

    // list has to be tested first, because across is true in that mode too.
    if (list)
        return measureList(sizes, state, centres.front());
    if (across)
        return measureAcross(sizes, state, centres.front());

    // What the saves cost the state's WAL and the first centre's, per save.
    PGconn *stateSuper =
        PQconnectdb(state.socket(u"ludravenique_estado"_s, state.env.value(u"PGUSER"_s)).toUtf8().constData());
    PGconn *centreSuper = PQconnectdb(
        centres.front().socket(u"ludravenique"_s, centres.front().env.value(u"PGUSER"_s)).toUtf8().constData());
    // Both positions are read after the first copy has arrived and before any thread starts, so
    // the copy is not charged to the saves.
    const QString stateWal = scalar(stateSuper, "SELECT pg_current_wal_lsn()");
    const QString centreWal = scalar(centreSuper, "SELECT pg_current_wal_lsn()");
    // Guards lags, saveTimes and failed. The threads collect their times in vectors of their own
    // and take the lock once at the end, so it does not disturb the timing.
    std::mutex lock;
    std::vector<double> lags;
    std::vector<double> saveTimes;
    bool failed = false;
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < centres.size(); ++i) {
        const QByteArray centreOptions = centres[i].socket(u"ludravenique"_s, u"docente_banco"_s).toUtf8();
        // centreOptions is copied because it dies at the end of this loop pass, while the thread
        // goes on. What is captured by reference outlives the join below. Each thread opens its
        // own two connections, as a PGconn must not be used by two threads at once.
        threads.emplace_back([&, centreOptions] {
            PGconn *writer = PQconnectdb(centreOptions.constData());
            PGconn *reader = PQconnectdb(stateOptions.constData());
            // The state holds the same record numbers for every centre, so the reader needs the
            // centre's id to find the right row.
            const QByteArray centre = scalar(writer, "SELECT id FROM ludravenique.centros").toUtf8();
            std::vector<double> mine, mySaves;
            bool ok = PQstatus(writer) == CONNECTION_OK && PQstatus(reader) == CONNECTION_OK && !centre.isEmpty();
            for (int n = 0; ok && n < saves; ++n) {
                // Goes round the 1000 records: n = 0 saves record 1, n = 999 record 1000 and n =
                // 1000 record 1 again. The text carries n, so a repeated record still gets a new
                // value.
                const std::string slot = std::to_string(1 + n % 1000);
                const std::string text = "replica " + std::to_string(n);
                const char *values[] = {text.c_str(), slot.c_str()};
                const auto start = Clock::now();
                // The record is found by its number alone, which relies on the centre having a
                // single archivo; more than one returned row counts as a failure. RETURNING gives
                // the version to look for at the state.
                PGresult *res = PQexecParams(writer,
                                             "UPDATE ludravenique.registros SET observaciones = $1 WHERE numero = "
                                             "$2::smallint RETURNING version",
                                             2, nullptr, values, nullptr, nullptr, 0);
                // Without an open transaction the UPDATE is already committed when the call
                // returns, so this moment ends the save and starts the lag.
                const auto saved = Clock::now();
                ok = PQresultStatus(res) == PGRES_TUPLES_OK && PQntuples(res) == 1;
                // Copied before PQclear frees the result it points into. look uses the copy's
                // characters until the row is seen.
                const std::string version = ok ? PQgetvalue(res, 0, 0) : "";
                PQclear(res);
                const char *look[] = {centre.constData(), slot.c_str(), version.c_str()};
                // Asks again without pausing, so the lag is measured to within about one query,
                // and the last query's round trip is part of it. A version higher than the saved
                // one also counts. After 60 seconds the save is given up and the thread stops.
                for (bool seen = false; ok && !seen;) {
                    PGresult *found = PQexecParams(reader,
                                                   "SELECT 1 FROM ludravenique.registros WHERE centro = $1::uuid AND "
                                                   "numero = $2::smallint AND version >= $3::bigint",
                                                   3, nullptr, look, nullptr, nullptr, 0);
                    ok = PQresultStatus(found) == PGRES_TUPLES_OK;
                    seen = PQntuples(found) == 1;
                    PQclear(found);
                    if (ok && std::chrono::duration<double>(Clock::now() - saved).count() > 60)
                        ok = false;
                }
                const auto read = Clock::now();
                // A time is recorded even when the save or the wait failed, but failed then makes
                // main return before any figure is printed.
                mySaves.push_back(std::chrono::duration<double, std::milli>(saved - start).count());
                mine.push_back(std::chrono::duration<double, std::milli>(read - saved).count());
            }
            // Must come before PQfinish, which frees the messages together with the connections.
            if (!ok)
                std::fprintf(stderr, "centre: %s / state: %s", PQerrorMessage(writer), PQerrorMessage(reader));
            PQfinish(writer);
            PQfinish(reader);
            const std::lock_guard guard(lock);
            failed = failed || !ok;
            lags.insert(lags.end(), mine.begin(), mine.end());
            saveTimes.insert(saveTimes.end(), mySaves.begin(), mySaves.end());
        });
    }
    for (std::thread &t : threads)
        t.join();
    // lags is also empty when SAVES is 0 or not a number, since toInt gives 0 for both. Returning
    // here keeps percentile from getting an empty list and the averages from dividing by zero.
    if (failed || lags.empty())
        return 1;
    // Needs the connection still open, so it is called before the PQfinish lines. It covers
    // everything the server wrote to its WAL since that position, not the saves alone.
    const auto walSince = [](PGconn *conn, const QString &since) {
        return scalar(
                   conn,
                   QStringLiteral("SELECT pg_wal_lsn_diff(pg_current_wal_lsn(), '%1')").arg(since).toUtf8().constData())
            .toDouble();
    };
    // The state applies every centre's saves; the first centre wrote its own share.
    const double stateWalPerSave = walSince(stateSuper, stateWal) / double(lags.size());
    // With 3 centres and 200 saves, lags holds 600 entries, which divide the state's bytes, while
    // the first centre's are divided by its own 200.
    const double centreWalPerSave = walSince(centreSuper, centreWal) / double(saves);
    PQfinish(stateSuper);
    PQfinish(centreSuper);
    std::printf("saves %zu median_ms %.3f p99_ms %.3f max_ms %.3f save_median_ms %.3f state_wal_per_save %.0f "
                "centre_wal_per_save %.0f\n",
                lags.size(), percentile(lags, 0.5), percentile(lags, 0.99), percentile(lags, 1.0),
                percentile(saveTimes, 0.5), stateWalPerSave, centreWalPerSave);
    return 0;
}
