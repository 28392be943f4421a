// The centre's server measured: many computers saving at once, opening an
// archivo, and reading across many archivos. tools/bench.sh servidor starts a
// private server, sets it up with "setup" and runs the other modes in turn.
//
// Usage (CONNECTION in libpq's form; in "saves", %1 stands for the client's
// number, 01 to CLIENTS, so that each client is its own role):
//   setup CONNECTION FIRST LAST GROUP the schema, the full archivos «Banco FIRST» to «Banco LAST»
//                                     granted to the role GROUP, and with FIRST 1 the floor's table
//   saves KIND CLIENTS SAVES CONNECTION ADMIN ARCHIVO
//                                     CLIENTS processes save SAVES times each, all at once;
//                                     prints "saves N seconds S per_s T median_ms M p99_ms P
//                                     versions V logged L wal_bytes W" (V and L: what the server
//                                     counted; W: the write-ahead log the saves made)
//   open CONNECTION ARCHIVO           prints "open_ms O": the server's archivo opened, all 1000 records
//                                     in memory (with the connection, its TLS and login)
//   qtconnect CONNECTION              prints "connect_ms C": the program's connection alone
//   connect CONNECTION                prints "connect_ms C": a bare libpq connection, made and closed
//   sizes CONNECTION                  prints "evaluations N evaluation_bytes B changes C change_bytes D":
//                                     the rows and what they take on disk with their indexes
//   across CONNECTION NEEDLE          prints "all_ms A all_rows N search_ms S search_rows M": every
//                                     evaluation the role may read, then those whose name holds NEEDLE
// KIND: floor (a bare prepared UPDATE through libpq on a table of the same
// rows without triggers), floor-log (the same UPDATE on the archivos' table,
// with its version, change log and notification), qtsql (the same through
// Qt's driver in a transaction of its own, as a save of one record), store
// («Guardar Registro» through the server's storage: one record changed, stored,
// the save waited for, with the record's lock, the other computers' saves
// heard and read, and the unsaved work kept on this computer, as the window
// does). Each client keeps its unsaved work under XDG_STATE_HOME/clienteNN.

#include "fulldata.h"
#include "sessionwait.h"

#include "core/datafile.h"
#include "core/evaluationsession.h"
#include "core/registro.h"
#include "server/archivetransfer.h"
#include "server/serverconnection.h"
#include "server/serverevaluationstore.h"
#include "server/serverschema.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace
{

// Each client changes records of its own, 50 of them in turn: different
// records, so that every save must go through and none may be lost.
constexpr int kRecordsPerClient = 50;

qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int fail(const QString &why)
{
    std::fprintf(stderr, "bench_server: %s\n", qPrintable(why));
    return 1;
}

// The save number `k` of a client: a different remark each time and one item turned over.
Registro changed(Registro record, int client, int k)
{
    record.setText(Registro::Observaciones, u"Guardado %1 del cliente %2"_s.arg(k).arg(client));
    const int item = Registro::punto(k % Registro::kItemCount + 1);
    record.setText(item, record.text(item) == u"1"_s ? u"0"_s : u"1"_s);
    return record;
}

int slotOf(int client, int k)
{
    return (client - 1) * kRecordsPerClient + k % kRecordsPerClient + 1;
}

// libpq, bare.
using Conn = std::unique_ptr<PGconn, decltype(&PQfinish)>;
using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

Conn pqConnect(const QString &connection)
{
    Conn conn(PQconnectdb(connection.toUtf8().constData()), &PQfinish);
    if (PQstatus(conn.get()) != CONNECTION_OK)
        std::fprintf(stderr, "bench_server: %s", PQerrorMessage(conn.get()));
    return conn;
}

Result pqExec(PGconn *conn, const std::string &sql, const std::vector<std::string> &params = {})
{
    std::vector<const char *> values;
    values.reserve(params.size());
    for (const std::string &p : params)
        values.push_back(p.c_str());
    return {PQexecParams(conn, sql.c_str(), int(values.size()), nullptr, values.data(), nullptr, nullptr, 0), &PQclear};
}

bool pqOk(const Result &r)
{
    const ExecStatusType s = PQresultStatus(r.get());
    if (s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK)
        return true;
    std::fprintf(stderr, "bench_server: %s", PQresultErrorMessage(r.get()));
    return false;
}

// The fields of a record as the server keeps them: the nine named ones and the items as a text[] literal.
std::vector<std::string> rowParams(const Registro &record)
{
    const server::RecordRow row = server::rowOf(record);
    std::vector<std::string> params;
    QString items = u"{"_s;
    for (int field = 0; field < Registro::kFieldCount; ++field) {
        const QString &text = row.fields.at(field);
        if (field < Registro::punto(1)) {
            params.push_back(text.toStdString());
            continue;
        }
        QString quoted = text;
        quoted.replace(u"\\"_s, u"\\\\"_s).replace(u"\""_s, u"\\\""_s);
        items += (field > Registro::punto(1) ? u",\""_s : u"\""_s) + quoted + u'"';
    }
    items += u'}';
    params.push_back(items.toStdString());
    return params;
}

const char *const kFieldsSet = "nombre = $3, edad = $4, sexo = $5, talla = $6, peso = $7, fecha = $8, "
                               "institucion = $9, tipo = $10, observaciones = $11, puntos = $12::text[]";

// Says "ready", waits for "go" on the standard input, then makes the client's
// saves one after another, each timed, and prints the start, the end and every
// latency (ns). `save` stores the given record in the slot, or says why not.
int timedSaves(int client, int saves, const std::function<Registro(int slot)> &current,
               const std::function<QString(int slot, const Registro &next)> &save)
{
    std::printf("ready\n");
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
    std::vector<qint64> latencies;
    latencies.reserve(size_t(saves));
    const qint64 start = nowNs();
    for (int k = 0; k < saves; ++k) {
        const int slot = slotOf(client, k);
        const Registro next = changed(current(slot), client, k);
        const qint64 t0 = nowNs();
        if (const QString why = save(slot, next); !why.isEmpty())
            return fail(u"save %1 of client %2: %3"_s.arg(k).arg(client).arg(why));
        latencies.push_back(nowNs() - t0);
    }
    const qint64 end = nowNs();
    std::printf("%lld %lld", static_cast<long long>(start), static_cast<long long>(end));
    for (const qint64 l : latencies)
        std::printf(" %lld", static_cast<long long>(l));
    std::printf("\n");
    return 0;
}

// The bare UPDATE through libpq, on the floor's table or on the archivos' own.
int libpqClient(bool bare, int client, int saves, const QString &connection, const QString &archivo)
{
    Conn conn = pqConnect(connection);
    if (PQstatus(conn.get()) != CONNECTION_OK)
        return 1;
    const std::string table = bare ? "bench_piso.registros" : "ludravenique.registros";
    Result id = pqExec(conn.get(), "SELECT id FROM ludravenique.archivos WHERE nombre = $1", {archivo.toStdString()});
    if (!pqOk(id) || PQntuples(id.get()) != 1)
        return fail(u"no archivo %1"_s.arg(archivo));
    const std::string archivoId = PQgetvalue(id.get(), 0, 0);
    auto records = std::make_unique<Registros>();
    std::vector<quint64> versions(size_t(Registros::kCount) + 1);
    Result rows = pqExec(conn.get(),
                         "SELECT numero, version, nombre, edad, sexo, talla, peso, fecha, institucion, tipo, "
                         "observaciones, array_to_string(puntos, ',') FROM " +
                             table + " WHERE archivo = $1",
                         {archivoId});
    if (!pqOk(rows))
        return 1;
    for (int i = 0; i < PQntuples(rows.get()); ++i) {
        const int n = std::atoi(PQgetvalue(rows.get(), i, 0));
        versions[size_t(n)] = std::stoull(PQgetvalue(rows.get(), i, 1));
        QStringList fields;
        for (int c = 2; c <= 10; ++c)
            fields << QString::fromUtf8(PQgetvalue(rows.get(), i, c));
        fields << QString::fromUtf8(PQgetvalue(rows.get(), i, 11)).split(u',');
        records->at(n) = server::recordOf(fields, {});
    }
    // The trigger counts the archivos' versions; the bare table counts its own.
    const std::string sql = "UPDATE " + table + " SET " + kFieldsSet + (bare ? ", version = version + 1" : "") +
                            " WHERE archivo = $1 AND numero = $2 AND version = $13 RETURNING version";
    Result prepared(PQprepare(conn.get(), "guardar", sql.c_str(), 13, nullptr), &PQclear);
    if (!pqOk(prepared))
        return 1;
    return timedSaves(
        client, saves, [&](int slot) { return records->at(slot); },
        [&](int slot, const Registro &next) {
            std::vector<std::string> params = rowParams(next);
            params.insert(params.begin(), {archivoId, std::to_string(slot)});
            params.push_back(std::to_string(versions[size_t(slot)]));
            std::vector<const char *> values;
            values.reserve(params.size());
            for (const std::string &p : params)
                values.push_back(p.c_str());
            Result r(PQexecPrepared(conn.get(), "guardar", int(values.size()), values.data(), nullptr, nullptr, 0),
                     &PQclear);
            if (!pqOk(r) || PQntuples(r.get()) != 1)
                return u"no row of that version"_s;
            versions[size_t(slot)] = std::stoull(PQgetvalue(r.get(), 0, 0));
            records->at(slot) = next;
            return QString();
        });
}

// The same UPDATE through Qt's driver, in a transaction of its own.
int qtSqlClient(int client, int saves, const QString &connection, const QString &archivo)
{
    QString why;
    std::optional<QSqlDatabase> db = server::connect(connection, u"bench"_s, &why);
    if (!db)
        return fail(why);
    QSqlQuery query(*db);
    query.prepare(u"SELECT id FROM ludravenique.archivos WHERE nombre = ?"_s);
    query.addBindValue(archivo);
    if (!query.exec() || !query.next())
        return fail(u"no archivo %1"_s.arg(archivo));
    const qint64 archivoId = query.value(0).toLongLong();
    const QByteArray image = server::downloadArchivo(*db, archivo, &why).value_or(QByteArray());
    if (image.isEmpty())
        return fail(why);
    auto records = std::make_unique<Registros>();
    DataFile::fromImage(image, *records);
    std::vector<quint64> versions(size_t(Registros::kCount) + 1);
    query.prepare(u"SELECT numero, version FROM ludravenique.registros WHERE archivo = ?"_s);
    query.addBindValue(archivoId);
    if (!query.exec())
        return fail(server::explain(query.lastError()));
    while (query.next())
        versions[size_t(query.value(0).toInt())] = query.value(1).toULongLong();
    QSqlQuery save(*db);
    if (!save.prepare(u"UPDATE ludravenique.registros SET nombre = ?, edad = ?, sexo = ?, talla = ?, peso = ?, "
                      "fecha = ?, institucion = ?, tipo = ?, observaciones = ?, puntos = ?::text[] "
                      "WHERE archivo = ? AND numero = ? AND version = ? RETURNING version"_s))
        return fail(server::explain(save.lastError()));
    return timedSaves(
        client, saves, [&](int slot) { return records->at(slot); },
        [&](int slot, const Registro &next) {
            QString failure;
            if (!server::beginTransaction(*db, &failure))
                return failure;
            for (const std::string &p : rowParams(next))
                save.addBindValue(QString::fromStdString(p));
            save.addBindValue(archivoId);
            save.addBindValue(slot);
            save.addBindValue(versions[size_t(slot)]);
            if (!save.exec() || !save.next())
                return server::explain(save.lastError());
            versions[size_t(slot)] = save.value(0).toULongLong();
            save.finish();
            if (!db->commit())
                return server::explain(db->lastError());
            records->at(slot) = next;
            return QString();
        });
}

// An archivo of the server in the program's session.
void useArchivo(EvaluationSession &session, const QString &connection, const QString &archivo)
{
    auto storage = std::make_unique<ServerStorage>(connection, QString());
    storage->setArchivo(archivo);
    session.use(std::move(storage));
}

// «Guardar Registro» through the server's storage, as the window does it: the save ends when the session says saved.
int storeClient(int client, int saves, const QString &connection, const QString &archivo)
{
    EvaluationSession store;
    useArchivo(store, connection, archivo);
    if (const auto failure = bench::openSession(store, EvaluationAccess::ReadWrite))
        return fail(failure->message);
    const int status = timedSaves(
        client, saves, [&](int slot) { return store.record(slot); },
        [&](int slot, const Registro &next) {
            store.edit(slot, next);
            const auto failed = bench::storeNow(store, {slot});
            return failed ? failed->message : QString();
        });
    store.close();
    return status;
}

int worker(const QString &kind, int client, int saves, const QString &connection, const QString &archivo)
{
    if (kind == u"floor"_s || kind == u"floor-log"_s)
        return libpqClient(kind == u"floor"_s, client, saves, connection, archivo);
    if (kind == u"qtsql"_s)
        return qtSqlClient(client, saves, connection, archivo);
    if (kind == u"store"_s)
        return storeClient(client, saves, connection, archivo);
    return fail(u"unknown kind %1"_s.arg(kind));
}

// What the server counted for an archivo: the sum of its versions and its change log's rows.
std::pair<qint64, qint64> counted(PGconn *admin, const QString &table, const QString &archivo)
{
    const std::string id = "(SELECT id FROM ludravenique.archivos WHERE nombre = $1)";
    Result v = pqExec(admin, "SELECT sum(version) FROM " + table.toStdString() + " WHERE archivo = " + id,
                      {archivo.toStdString()});
    Result l =
        pqExec(admin, "SELECT count(*) FROM ludravenique.cambios WHERE archivo = " + id, {archivo.toStdString()});
    if (!pqOk(v) || !pqOk(l))
        return {-1, -1};
    return {std::atoll(PQgetvalue(v.get(), 0, 0)), std::atoll(PQgetvalue(l.get(), 0, 0))};
}

int saves(const QString &kind, int clients, int savesEach, const QString &connection, const QString &adminConnection,
          const QString &archivo)
{
    Conn admin = pqConnect(adminConnection);
    if (PQstatus(admin.get()) != CONNECTION_OK)
        return 1;
    const QString table = kind == u"floor"_s ? u"bench_piso.registros"_s : u"ludravenique.registros"_s;
    const auto before = counted(admin.get(), table, archivo);
    Result lsn = pqExec(admin.get(), "SELECT pg_current_wal_lsn()");
    if (!pqOk(lsn))
        return 1;
    const std::string walBefore = PQgetvalue(lsn.get(), 0, 0);

    std::vector<std::unique_ptr<QProcess>> workers;
    for (int c = 1; c <= clients; ++c) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Each computer its own place for the unsaved work.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"XDG_STATE_HOME"_s,
                   env.value(u"XDG_STATE_HOME"_s) + u"/cliente%1"_s.arg(c, 2, 10, QLatin1Char('0')));
        p->setProcessEnvironment(env);
        p->start(QCoreApplication::applicationFilePath(),
                 {u"worker"_s, kind, QString::number(c), QString::number(savesEach),
                  connection.arg(c, 2, 10, QLatin1Char('0')), archivo});
        workers.push_back(std::move(p));
    }
    for (auto &p : workers) {
        while (!p->canReadLine())
            if (!p->waitForReadyRead(60000))
                return fail(u"a client did not get ready"_s);
        if (p->readLine().trimmed() != "ready")
            return fail(u"a client did not get ready"_s);
    }
    // QProcess sends what is written only when it is waited for: every "go" leaves now, together.
    for (auto &p : workers)
        p->write("go\n");
    for (auto &p : workers)
        p->waitForBytesWritten(10000);
    std::vector<qint64> latencies;
    qint64 first = 0;
    qint64 last = 0;
    for (auto &p : workers) {
        if (!p->waitForFinished(600000) || p->exitCode() != 0)
            return fail(u"a client failed"_s);
        const QList<QByteArray> numbers = p->readAllStandardOutput().simplified().split(' ');
        if (numbers.size() != savesEach + 2)
            return fail(u"a client told %1 saves"_s.arg(numbers.size() - 2));
        const qint64 start = numbers.at(0).toLongLong();
        const qint64 end = numbers.at(1).toLongLong();
        first = first == 0 ? start : std::min(first, start);
        last = std::max(last, end);
        for (qsizetype i = 2; i < numbers.size(); ++i)
            latencies.push_back(numbers.at(i).toLongLong());
    }
    const auto after = counted(admin.get(), table, archivo);
    Result wal = pqExec(admin.get(), "SELECT pg_wal_lsn_diff(pg_current_wal_lsn(), $1::pg_lsn)::bigint", {walBefore});
    if (!pqOk(wal))
        return 1;
    std::sort(latencies.begin(), latencies.end());
    const auto at = [&](double q) { return double(latencies[size_t(q * double(latencies.size() - 1))]) / 1e6; };
    const double seconds = double(last - first) / 1e9;
    std::printf("saves %zu seconds %.4f per_s %.1f median_ms %.4f p99_ms %.4f versions %lld logged %lld wal_bytes %s\n",
                latencies.size(), seconds, double(latencies.size()) / seconds, at(0.5), at(0.99),
                static_cast<long long>(after.first - before.first),
                static_cast<long long>(after.second - before.second), PQgetvalue(wal.get(), 0, 0));
    return 0;
}

int setup(const QString &connection, int first, int last, const QString &group)
{
    QString why;
    std::optional<QSqlDatabase> db = server::connect(connection, u"setup"_s, &why);
    if (!db || !server::upgradeSchema(*db, &why))
        return fail(why);
    const QByteArray image = DataFile::image(bench::fullTable());
    QSqlQuery q(*db);
    for (int n = first; n <= last; ++n) {
        const QString name = u"Banco %1"_s.arg(n, 2, 10, QLatin1Char('0'));
        if (!server::importArchivo(*db, name, image, &why))
            return fail(why);
        q.prepare(u"INSERT INTO ludravenique.permisos (archivo, rol) "
                  "SELECT id, ? FROM ludravenique.archivos WHERE nombre = ?"_s);
        q.addBindValue(group);
        q.addBindValue(name);
        if (!q.exec())
            return fail(server::explain(q.lastError()));
    }
    // Statistics of what was just put there, as autovacuum would gather them in a while.
    if (!q.exec(
            u"ANALYZE ludravenique.archivos, ludravenique.permisos, ludravenique.registros, ludravenique.cambios"_s))
        return fail(server::explain(q.lastError()));
    if (first != 1)
        return 0;
    // The bare floor's table: the same rows and keys, no triggers, no row security.
    const QString quotedGroup = u"\""_s + QString(group).replace(u"\""_s, u"\"\""_s) + u'"';
    for (const QString &sql : QStringList{
             u"CREATE SCHEMA bench_piso"_s,
             u"CREATE TABLE bench_piso.registros (LIKE ludravenique.registros INCLUDING ALL)"_s,
             // Every column but those the table computes itself (the folded search text).
             u"DO $$ BEGIN EXECUTE pg_catalog.format('INSERT INTO bench_piso.registros (%1$s) SELECT %1$s FROM "
             "ludravenique.registros', (SELECT pg_catalog.string_agg(pg_catalog.quote_ident(attname), ', ' ORDER BY "
             "attnum) FROM pg_catalog.pg_attribute WHERE attrelid = 'ludravenique.registros'::regclass AND attnum > 0 "
             "AND NOT attisdropped AND attgenerated = '')); END $$"_s,
             u"GRANT USAGE ON SCHEMA bench_piso TO "_s + quotedGroup,
             u"GRANT SELECT, UPDATE ON bench_piso.registros TO "_s + quotedGroup, u"ANALYZE bench_piso.registros"_s})
        if (!q.exec(sql))
            return fail(server::explain(q.lastError()));
    return 0;
}

// One archivo opened by the program's session, as the program opens it: the
// connection, the grant, and every record into memory, until the session is open.
int open(const QString &connection, const QString &archivo)
{
    const qint64 start = nowNs();
    EvaluationSession store;
    useArchivo(store, connection, archivo);
    if (const auto failure = bench::openSession(store, EvaluationAccess::ReadWrite))
        return fail(failure->message);
    const qint64 opened = nowNs() - start;
    if (store.record(Registros::kCount).text(Registro::Nombre).isEmpty())
        return fail(u"the archivo came back empty"_s);
    std::printf("open_ms %.4f\n", double(opened) / 1e6);
    store.close();
    return 0;
}

// The program's connection alone: Qt's driver with the time limits, and the
// check that the role is no superuser.
int qtConnect(const QString &connection)
{
    const qint64 start = nowNs();
    QString why;
    std::optional<QSqlDatabase> db = server::connect(connection, u"connect"_s, &why);
    if (!db)
        return fail(why);
    std::printf("connect_ms %.4f\n", double(nowNs() - start) / 1e6);
    return 0;
}

// The least a connection costs: libpq alone, with the same TLS and login.
int connectOnly(const QString &connection)
{
    const qint64 start = nowNs();
    Conn conn = pqConnect(connection);
    if (PQstatus(conn.get()) != CONNECTION_OK)
        return 1;
    conn.reset();
    std::printf("connect_ms %.4f\n", double(nowNs() - start) / 1e6);
    return 0;
}

int sizes(const QString &connection)
{
    Conn conn = pqConnect(connection);
    if (PQstatus(conn.get()) != CONNECTION_OK)
        return 1;
    Result r = pqExec(conn.get(), "SELECT (SELECT count(*) FROM ludravenique.registros), "
                                  "pg_total_relation_size('ludravenique.registros'), "
                                  "(SELECT count(*) FROM ludravenique.cambios), "
                                  "pg_total_relation_size('ludravenique.cambios')");
    if (!pqOk(r))
        return 1;
    std::printf("evaluations %s evaluation_bytes %s changes %s change_bytes %s\n", PQgetvalue(r.get(), 0, 0),
                PQgetvalue(r.get(), 0, 1), PQgetvalue(r.get(), 0, 2), PQgetvalue(r.get(), 0, 3));
    return 0;
}

// What a list reaching across archivos would ask the server: every evaluation
// the role may read, and a search of them by name.
int across(const QString &connection, const QString &needle)
{
    QString why;
    std::optional<QSqlDatabase> db = server::connect(connection, u"across"_s, &why);
    if (!db)
        return fail(why);
    const QString columns = u"SELECT a.nombre, r.numero, r.version, r.nombre, r.edad, r.sexo, r.talla, r.peso, "
                            "r.fecha, r.institucion, r.tipo, r.observaciones, array_to_json(r.puntos)::text "
                            "FROM ludravenique.registros r JOIN ludravenique.archivos a ON a.id = r.archivo"_s;
    const auto timed = [&](const QString &sql, const QVariantList &values, int *rows) -> qint64 {
        QElapsedTimer clock;
        clock.start();
        QSqlQuery q(*db);
        q.setForwardOnly(true);
        q.prepare(sql);
        for (const QVariant &v : values)
            q.addBindValue(v);
        if (!q.exec()) {
            why = server::explain(q.lastError());
            return -1;
        }
        *rows = 0;
        while (q.next()) {
            for (int c = 0; c < 13; ++c)
                (void)q.value(c).toString();
            ++*rows;
        }
        return clock.nsecsElapsed();
    };
    int allRows = 0;
    int found = 0;
    const qint64 all = timed(columns + u" ORDER BY a.nombre, r.numero"_s, {}, &allRows);
    const qint64 search =
        timed(columns + u" WHERE r.nombre ILIKE '%' || ? || '%' ORDER BY a.nombre, r.numero"_s, {needle}, &found);
    if (all < 0 || search < 0)
        return fail(why);
    std::printf("all_ms %.4f all_rows %d search_ms %.4f search_rows %d\n", double(all) / 1e6, allRows,
                double(search) / 1e6, found);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments().mid(1);
    const QString mode = a.value(0);
    if (mode == u"setup"_s && a.size() == 5)
        return setup(a[1], a[2].toInt(), a[3].toInt(), a[4]);
    if (mode == u"saves"_s && a.size() == 7)
        return saves(a[1], a[2].toInt(), a[3].toInt(), a[4], a[5], a[6]);
    if (mode == u"worker"_s && a.size() == 6)
        return worker(a[1], a[2].toInt(), a[3].toInt(), a[4], a[5]);
    if (mode == u"open"_s && a.size() == 3)
        return open(a[1], a[2]);
    if (mode == u"qtconnect"_s && a.size() == 2)
        return qtConnect(a[1]);
    if (mode == u"connect"_s && a.size() == 2)
        return connectOnly(a[1]);
    if (mode == u"sizes"_s && a.size() == 2)
        return sizes(a[1]);
    if (mode == u"across"_s && a.size() == 3)
        return across(a[1], a[2]);
    return fail(
        u"usage: setup | saves | worker | open | qtconnect | connect | sizes | across (see the source's first lines)"_s);
}
