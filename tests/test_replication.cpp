// Two centres' servers publishing to a state's server, each a private
// PostgreSQL that ctest starts: what a centre saves reaches the state, an
// offline side catches up, supervisors read only their centres, the copy is
// written by nobody and a centre's teacher has no login there.
#include "core/datafile.h"
#include "core/evaluationsearch.h"
#include "core/registro.h"
#include "core/registros.h"
#include "kit/shell.h"
#include "kit/shellwindow.h"
#include "program/program.h"
#include "server/archivetransfer.h"
#include "server/serverconnection.h"
#include "server/serverschema.h"
#include "serversession.h"
#include "sessionwait.h"
#include "windows/windowid.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace
{

constexpr int kWaitMs = 60000;

// One private server, as its fixture left it in its environment file.
struct Cluster {
    QString name; // centro_a, centro_b, estado
    QString environmentFile;
    QHash<QString, QString> env;

    bool load()
    {
        QFile file(environmentFile);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        env.clear();
        for (const QByteArray &line : file.readAll().split('\n')) {
            const qsizetype eq = line.indexOf('=');
            if (eq > 0)
                env.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
        }
        return env.contains(u"PGPORT"_s);
    }
    QString superPassword() const
    {
        QFile file(env.value(u"PGPASSFILE"_s));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll().trimmed()).section(u":"_s, 4);
    }
    QString options(const QString &database, const QString &role) const
    {
        return u"host=%1 port=%2 dbname=%3 user=%4"_s.arg(env.value(u"PGHOST"_s), env.value(u"PGPORT"_s), database,
                                                          role);
    }

    // pg_ctl on the cluster's folder, as the server's own user.
    bool pgCtl(const QStringList &arguments, const QString &serverPassFile = {}) const
    {
        QStringList command{env.value(u"LUDRAVENIQUE_PG_BINDIR"_s) + u"/pg_ctl"_s};
        command << u"-D"_s << env.value(u"LUDRAVENIQUE_PG_ROOT"_s) + u"/data"_s << arguments;
        if (::geteuid() == 0)
            command = QStringList{u"--reuid=nobody"_s, u"--regid=nogroup"_s, u"--clear-groups"_s, u"--"_s} + command;
        QProcess p;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (!serverPassFile.isEmpty()) {
            environment.insert(u"PGPASSFILE"_s, serverPassFile);
            environment.insert(u"HOME"_s, env.value(u"LUDRAVENIQUE_PG_ROOT"_s));
        }
        p.setProcessEnvironment(environment);
        p.start(::geteuid() == 0 ? u"setpriv"_s : command.takeFirst(), command);
        if (!p.waitForFinished(60000) || p.exitCode() != 0) {
            qWarning("%s", p.readAllStandardError().constData());
            return false;
        }
        return true;
    }
    bool stop() const { return pgCtl({u"stop"_s, u"-w"_s, u"-m"_s, u"fast"_s}); }
    // Started again on its folder and port, as its fixture started it; the
    // fixture's file learns the new pid, so that the fixture stops it.
    bool start() const
    {
        const QString root = env.value(u"LUDRAVENIQUE_PG_ROOT"_s);
        if (!pgCtl({u"start"_s, u"-w"_s, u"-l"_s, root + u"/restarted.log"_s},
                   env.value(u"LUDRAVENIQUE_PG_SERVER_PASSFILE"_s)))
            return false;
        QFile pidFile(root + u"/data/postmaster.pid"_s);
        QFile environment(environmentFile);
        if (!pidFile.open(QIODevice::ReadOnly) || !environment.open(QIODevice::ReadOnly))
            return false;
        const QByteArray pid = pidFile.readLine().trimmed();
        QByteArrayList lines = environment.readAll().split('\n');
        environment.close();
        for (QByteArray &line : lines)
            if (line.startsWith("LUDRAVENIQUE_PG_PID="))
                line = "LUDRAVENIQUE_PG_PID=" + pid;
        return environment.open(QIODevice::WriteOnly | QIODevice::Truncate) && environment.write(lines.join('\n')) > 0;
    }
};

struct Role {
    const char *name;
    const char *password;
    const char *attributes;
};
// At each centre: its administrator, a teacher, and the role the state's
// server subscribes with (a reader of every archivo, with replication).
constexpr Role kCentreRoles[] = {
    {"admin_centro", "clave-admin", ""},
    {"ana", "clave-ana", "IN ROLE ludravenique_docente"},
    {"replica_estado", "clave-replica", "REPLICATION IN ROLE ludravenique_director"},
};
// At the state: its administrator, its director and two supervisors.
constexpr Role kStateRoles[] = {
    {"admin_estado", "clave-admin-estado", ""},
    {"directora_estado", "clave-dir-estado", "IN ROLE ludravenique_director"},
    {"sofia", "clave-sofia", "IN ROLE ludravenique_supervisor"},
    {"ramon", "clave-ramon", "IN ROLE ludravenique_supervisor"},
};

Registro named(const QString &name, const QString &institution)
{
    Registro r;
    for (int field = 0; field < Registro::kFieldCount; ++field)
        r.setText(field, {});
    r.setText(Registro::Nombre, name);
    r.setText(Registro::Institucion, institution);
    r.setText(Registro::Edad, u"8"_s);
    for (int item = 1; item <= Registro::kItemCount; ++item)
        r.setText(Registro::punto(item), u"1"_s);
    return r;
}

} // namespace

class TestReplication : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void saveAtCentreReachesState();
    void supervisorReadsOnlyHerCentres();
    void centreTeacherHasNoLoginAtState();
    void copyIsWrittenByNobody_data();
    void copyIsWrittenByNobody();
    void offlineSideCatchesUp();
    void programReadsTheCopyOnly();
    void searchAtStateFindsGrantedCentresOnly();
    void workbookAtStateNamesEachCentre();
    void centreResynchronisedFromNothing();
    void olderCentreKeepsItsRows();
    void centreIsNeverMadeACopy();
    void listAtStateSearchesEveryCentre();
    void reportAtStateGathersTheChildsCentres();
    void searchKeepsTheRowRules();

private:
    // Statements as the cluster's superuser; empty when all went in.
    QString asSuperuser(const Cluster &cluster, const QString &database, const QStringList &statements);
    // Through the program's own connection, which refuses a superuser; one per name, kept.
    QSqlDatabase as(const Cluster &cluster, const QString &database, const QString &role);
    void forget(const QString &prefix);
    // The first column of the first row of `sql` as `role` on the state, once it equals `expected` (within the wait).
    bool stateReaches(const QString &role, const QString &sql, const QVariant &expected);
    // The program run at the state as `role`, with `arguments` before the
    // connection and `after` it; its exit code, or -1 (and its errors told) when it did not end.
    int runAtState(const QString &role, const QStringList &arguments, const QStringList &after = {});
    // A teacher's save at a centre, as the program's store makes it.
    bool save(const Cluster &centre, const QString &archivo, int number, const QString &name);

    QTemporaryDir dir_;
    Cluster centreA_{u"centro_a"_s, qEnvironmentVariable("LUDRAVENIQUE_PG_CENTRO_A"), {}};
    Cluster centreB_{u"centro_b"_s, qEnvironmentVariable("LUDRAVENIQUE_PG_CENTRO_B"), {}};
    // A third centre nobody supervises: only the state's director reads it.
    Cluster centreC_{u"centro_c"_s, qEnvironmentVariable("LUDRAVENIQUE_PG_CENTRO_C"), {}};
    Cluster state_{u"estado"_s, qEnvironmentVariable("LUDRAVENIQUE_PG_ESTADO"), {}};
};

QString TestReplication::asSuperuser(const Cluster &cluster, const QString &database, const QStringList &statements)
{
    QString failure;
    const QString name = u"super-"_s + cluster.name;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QPSQL"_s, name);
        db.setConnectOptions(cluster.options(database, cluster.env.value(u"PGUSER"_s)));
        if (!db.open())
            failure = db.lastError().text();
        QSqlQuery q(db);
        for (const QString &statement : statements)
            if (failure.isEmpty() && !q.exec(statement))
                failure = statement + u": "_s + q.lastError().text();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return failure;
}

QSqlDatabase TestReplication::as(const Cluster &cluster, const QString &database, const QString &role)
{
    const QString name = cluster.name + u'-' + database + u'-' + role;
    if (QSqlDatabase::contains(name))
        return QSqlDatabase::database(name);
    QString why;
    const std::optional<QSqlDatabase> db = server::connect(cluster.options(database, role), name, &why);
    if (!db)
        qWarning("%s", qPrintable(why));
    return db.value_or(QSqlDatabase());
}

int TestReplication::runAtState(const QString &role, const QStringList &arguments, const QStringList &after)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(u"LUDRAVENIQUE_SERVIDOR"_s);
    env.insert(u"XDG_CONFIG_HOME"_s, dir_.filePath(u"sin-configuracion"_s));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(LUDRAVENIQUE_BINARY),
            arguments + QStringList{u"--servidor"_s, state_.options(u"estado"_s, role)} + after);
    const bool ended = p.waitForFinished(60000);
    if (!ended)
        p.kill();
    if (!ended || p.exitCode() != 0)
        qWarning("%s", qPrintable(QString::fromLocal8Bit(p.readAllStandardError())));
    return ended ? p.exitCode() : -1;
}

void TestReplication::forget(const QString &prefix)
{
    for (const QString &name : QSqlDatabase::connectionNames()) {
        if (!name.startsWith(prefix))
            continue;
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
}

bool TestReplication::stateReaches(const QString &role, const QString &sql, const QVariant &expected)
{
    const QDeadlineTimer deadline(kWaitMs);
    QVariant last;
    while (!deadline.hasExpired()) {
        QSqlQuery q(as(state_, u"estado"_s, role));
        if (q.exec(sql) && q.next()) {
            last = q.value(0);
            if (last.toString() == expected.toString())
                return true;
        }
        QTest::qWait(100);
    }
    qWarning("%s gave %s, not %s", qPrintable(sql), qPrintable(last.toString()), qPrintable(expected.toString()));
    return false;
}

bool TestReplication::save(const Cluster &centre, const QString &archivo, int number, const QString &name)
{
    QSqlQuery q(as(centre, u"centro"_s, u"ana"_s));
    q.prepare(u"UPDATE ludravenique.registros SET nombre = ? WHERE numero = ? AND archivo = "
              "(SELECT id FROM ludravenique.archivos WHERE nombre = ?)"_s);
    q.addBindValue(name);
    q.addBindValue(number);
    q.addBindValue(archivo);
    if (!q.exec() || q.numRowsAffected() != 1) {
        qWarning("%s", qPrintable(q.lastError().text()));
        return false;
    }
    return true;
}

void TestReplication::initTestCase()
{
    QVERIFY(dir_.isValid());
    for (Cluster *cluster : {&centreA_, &centreB_, &centreC_, &state_})
        QVERIFY2(cluster->load(), qPrintable(u"the private server %1 is not running"_s.arg(cluster->name)));
    // One password file for the three: each superuser's by its port, the roles' everywhere.
    const QString passFile = dir_.filePath(u"pgpass"_s);
    QFile pass(passFile);
    QVERIFY(pass.open(QIODevice::WriteOnly));
    QVERIFY(pass.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    for (const Cluster *cluster : {&centreA_, &centreB_, &centreC_, &state_})
        pass.write(u"*:%1:*:%2:%3\n"_s
                       .arg(cluster->env.value(u"PGPORT"_s), cluster->env.value(u"PGUSER"_s), cluster->superPassword())
                       .toUtf8());
    for (const Role &role : kCentreRoles)
        pass.write(QByteArray("*:*:*:") + role.name + ':' + role.password + '\n');
    for (const Role &role : kStateRoles)
        pass.write(QByteArray("*:*:*:") + role.name + ':' + role.password + '\n');
    pass.close();
    qputenv("PGPASSFILE", passFile.toLocal8Bit());

    QString why;
    int count = 0;
    for (Cluster *centre : {&centreA_, &centreB_, &centreC_}) {
        QStringList statements{u"CREATE DATABASE centro"_s, u"CREATE ROLE ludravenique_docente NOLOGIN"_s,
                               u"CREATE ROLE ludravenique_director NOLOGIN"_s};
        for (const Role &role : kCentreRoles)
            statements << u"CREATE ROLE %1 LOGIN PASSWORD '%2' %3"_s.arg(
                QLatin1StringView(role.name), QLatin1StringView(role.password), QLatin1StringView(role.attributes));
        statements << u"GRANT CREATE ON DATABASE centro TO admin_centro"_s;
        QCOMPARE(asSuperuser(*centre, u"postgres"_s, statements), QString());
        QSqlDatabase admin = as(*centre, u"centro"_s, u"admin_centro"_s);
        QVERIFY2(server::upgradeSchema(admin, &why), qPrintable(why));
        // The centre's own name, which the state shows on its rows.
        const QString centreName = centre == &centreA_   ? u"CAM 1 «Niños Héroes»"_s
                                   : centre == &centreB_ ? u"USAER 7"_s
                                                         : u"UDEEI 3"_s;
        QSqlQuery q(admin);
        q.prepare(u"UPDATE ludravenique.centros SET nombre = ?"_s);
        q.addBindValue(centreName);
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        // An archivo named alike at both centres: names are unique per centre only.
        auto records = std::make_unique<Registros>();
        for (int i = 0; i < 5; ++i)
            records->at(i + 1) = named(u"Niño %1 %2"_s.arg(centre->name).arg(i + 1), u"Escuela %1"_s.arg(i % 2));
        QVERIFY2(server::importArchivo(admin, u"Grupo 1"_s, DataFile::image(*records), &why), qPrintable(why));
        QVERIFY(q.exec(u"INSERT INTO ludravenique.permisos (archivo, rol) SELECT id, 'ana' FROM "
                       "ludravenique.archivos"_s));
        count += 5;
    }

    QStringList statements{u"CREATE DATABASE estado"_s, u"CREATE ROLE ludravenique_docente NOLOGIN"_s,
                           u"CREATE ROLE ludravenique_director NOLOGIN"_s,
                           u"CREATE ROLE ludravenique_supervisor NOLOGIN"_s};
    for (const Role &role : kStateRoles)
        statements << u"CREATE ROLE %1 LOGIN PASSWORD '%2' %3"_s.arg(
            QLatin1StringView(role.name), QLatin1StringView(role.password), QLatin1StringView(role.attributes));
    statements << u"GRANT CREATE ON DATABASE estado TO admin_estado"_s;
    QCOMPARE(asSuperuser(state_, u"postgres"_s, statements), QString());
    {
        QSqlDatabase admin = as(state_, u"estado"_s, u"admin_estado"_s);
        QVERIFY2(server::upgradeStateSchema(admin, &why), qPrintable(why));
        const std::optional<bool> copy = server::isStateCopy(admin, &why);
        QVERIFY(copy && *copy);
    }
    // The replication role's password in the state server's own password
    // file, never in its catalog; then a subscription to each centre.
    QFile serverPass(state_.env.value(u"LUDRAVENIQUE_PG_SERVER_PASSFILE"_s));
    QVERIFY(serverPass.open(QIODevice::Append));
    for (const Cluster *centre : {&centreA_, &centreB_, &centreC_})
        serverPass.write(
            u"127.0.0.1:%1:centro:replica_estado:clave-replica\n"_s.arg(centre->env.value(u"PGPORT"_s)).toUtf8());
    serverPass.close();
    QStringList subscriptions;
    for (const Cluster *centre : {&centreA_, &centreB_, &centreC_})
        subscriptions << u"CREATE SUBSCRIPTION %1 CONNECTION 'host=127.0.0.1 port=%2 dbname=centro "
                         "user=replica_estado sslmode=require' PUBLICATION ludravenique_estado"_s.arg(
                             centre->name, centre->env.value(u"PGPORT"_s));
    const QString subscribed = asSuperuser(state_, u"estado"_s, subscriptions);
    QVERIFY2(subscribed.isEmpty(), qPrintable(subscribed));
    // Every table of every centre copied, not only the records.
    QVERIFY(stateReaches(u"directora_estado"_s,
                         u"SELECT (SELECT count(*) FROM ludravenique.registros) || ' ' || "
                         "(SELECT count(*) FROM ludravenique.archivos) || ' ' || "
                         "(SELECT count(DISTINCT centro) FROM ludravenique.cambios)"_s,
                         u"%1 3 3"_s.arg(count)));
}

void TestReplication::cleanupTestCase()
{
    forget(QString());
}

// A teacher's save at a centre is read at the state, under its centre's
// name, without anyone copying a file; the date of the evaluation with it.
void TestReplication::saveAtCentreReachesState()
{
    QVERIFY(save(centreA_, u"Grupo 1"_s, 2, u"Lucía Ávila"_s));
    {
        QSqlQuery q(as(centreA_, u"centro"_s, u"ana"_s));
        QVERIFY(q.exec(u"UPDATE ludravenique.registros SET evaluado = DATE '2026-11-05' WHERE numero = 2"_s));
    }
    QVERIFY(stateReaches(u"directora_estado"_s,
                         u"SELECT c.nombre || '/' || a.nombre || '/' || coalesce(r.evaluado::text, '') "
                         "FROM ludravenique.registros r JOIN ludravenique.archivos a ON a.centro = r.centro AND a.id = "
                         "r.archivo JOIN ludravenique.centros c ON c.id = r.centro WHERE r.nombre = 'Lucía Ávila'"_s,
                         u"CAM 1 «Niños Héroes»/Grupo 1/2026-11-05"_s));
    // The change log comes too.
    QVERIFY(stateReaches(u"directora_estado"_s,
                         u"SELECT count(*) FROM ludravenique.cambios WHERE campos ? 'Nombre' AND "
                         "campos->'Nombre'->>1 = 'Lucía Ávila'"_s,
                         1));
}

// Sofía supervises centre A only; Ramón A and B; the state's director reads
// every centre, the third included. Grants are the state's own.
void TestReplication::supervisorReadsOnlyHerCentres()
{
    {
        QSqlQuery q(as(state_, u"estado"_s, u"admin_estado"_s));
        QVERIFY2(q.exec(u"INSERT INTO ludravenique.supervisiones (centro, rol) SELECT id, 'sofia' FROM "
                        "ludravenique.centros WHERE nombre LIKE 'CAM 1%'"_s) &&
                     q.numRowsAffected() == 1,
                 qPrintable(q.lastError().text()));
        QVERIFY(q.exec(u"INSERT INTO ludravenique.supervisiones (centro, rol) SELECT id, 'ramon' FROM "
                       "ludravenique.centros WHERE nombre <> 'UDEEI 3'"_s) &&
                q.numRowsAffected() == 2);
    }
    const QString query = u"SELECT (SELECT string_agg(nombre, ',' ORDER BY nombre) FROM ludravenique.centros) || ' ' "
                          "|| (SELECT count(*) FROM ludravenique.archivos) || ' ' || "
                          "(SELECT count(*) FROM ludravenique.registros) || ' ' || "
                          "(SELECT count(DISTINCT centro) FROM ludravenique.cambios)"_s;
    const QList<std::pair<QString, QString>> expected{
        {u"sofia"_s, u"CAM 1 «Niños Héroes» 1 5 1"_s},
        {u"ramon"_s, u"CAM 1 «Niños Héroes»,USAER 7 2 10 2"_s},
        {u"directora_estado"_s, u"CAM 1 «Niños Héroes»,UDEEI 3,USAER 7 3 15 3"_s},
    };
    for (const auto &[role, sees] : expected) {
        QSqlQuery q(as(state_, u"estado"_s, role));
        QVERIFY2(q.exec(query) && q.next(), qPrintable(q.lastError().text()));
        QCOMPARE(q.value(0).toString(), sees);
    }
    // A supervisor does not see whom else the state granted what.
    QSqlQuery q(as(state_, u"estado"_s, u"sofia"_s));
    QVERIFY(q.exec(u"SELECT count(*) FROM ludravenique.supervisiones"_s) && q.next());
    QCOMPARE(q.value(0).toInt(), 1);
}

// Ana teaches at centre A; at the state she is nobody, with her password or any.
void TestReplication::centreTeacherHasNoLoginAtState()
{
    QString why;
    QVERIFY(server::connect(centreA_.options(u"centro"_s, u"ana"_s), u"probe-centre"_s, &why));
    forget(u"probe-"_s);
    QVERIFY(!server::connect(state_.options(u"estado"_s, u"ana"_s), u"probe-state"_s, &why));
    QVERIFY2(!why.isEmpty(), "the refusal says why");
    forget(u"probe-"_s);
}

void TestReplication::copyIsWrittenByNobody_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("statement");
    const QString change = u"UPDATE ludravenique.registros SET nombre = 'Otro' WHERE numero = 1"_s;
    QTest::newRow("the tables' owner changes a record") << u"admin_estado"_s << change;
    QTest::newRow("the director changes a record") << u"directora_estado"_s << change;
    QTest::newRow("a supervisor changes a record") << u"ramon"_s << change;
    QTest::newRow("the owner deletes an archivo") << u"admin_estado"_s << u"DELETE FROM ludravenique.archivos"_s;
    QTest::newRow("the owner empties the log") << u"admin_estado"_s << u"TRUNCATE ludravenique.cambios"_s;
    // No row is logged: the records' own trigger is all that stands in the way.
    QTest::newRow("the owner empties the records") << u"admin_estado"_s << u"TRUNCATE ludravenique.registros"_s;
    QTest::newRow("the owner renames a centre")
        << u"admin_estado"_s << u"UPDATE ludravenique.centros SET nombre = 'x'"_s;
    QTest::newRow("the owner adds a record")
        << u"admin_estado"_s
        << u"INSERT INTO ludravenique.registros (centro, archivo, numero) SELECT centro, id, 900 FROM "
           "ludravenique.archivos LIMIT 1"_s;
}

void TestReplication::copyIsWrittenByNobody()
{
    QFETCH(QString, role);
    QFETCH(QString, statement);
    QSqlQuery q(as(state_, u"estado"_s, role));
    QVERIFY(!q.exec(statement));
    QSqlQuery check(as(state_, u"estado"_s, u"directora_estado"_s));
    QVERIFY(check.exec(u"SELECT count(*), count(*) FILTER (WHERE nombre = 'Otro') FROM ludravenique.registros"_s) &&
            check.next());
    QCOMPARE(check.value(0).toInt(), 15);
    QCOMPARE(check.value(1).toInt(), 0);
}

// The state away while centre A saves, then centre B away and back: each
// side finds on its return what it missed, from the centre's slot.
void TestReplication::offlineSideCatchesUp()
{
    forget(state_.name);
    QVERIFY(state_.stop());
    QVERIFY(save(centreA_, u"Grupo 1"_s, 3, u"Guardado sin el estado"_s));
    QVERIFY(state_.start());
    QVERIFY(stateReaches(u"directora_estado"_s,
                         u"SELECT count(*) FROM ludravenique.registros WHERE nombre = 'Guardado sin el estado'"_s, 1));

    forget(centreB_.name);
    QVERIFY(centreB_.stop());
    // The state goes on reading what it has of the centre while it is away.
    QVERIFY(stateReaches(u"ramon"_s, u"SELECT count(*) FROM ludravenique.registros"_s, 10));
    QVERIFY(centreB_.start());
    QVERIFY(save(centreB_, u"Grupo 1"_s, 1, u"De vuelta"_s));
    QVERIFY(stateReaches(u"ramon"_s,
                         u"SELECT c.nombre FROM ludravenique.registros r JOIN ludravenique.centros c ON c.id = "
                         "r.centro WHERE r.nombre = 'De vuelta'"_s,
                         u"USAER 7"_s));
}

// The program on the state's copy, as a supervisor: the archivos of her
// centres with their centres' names, one opened for reading only, the other
// centres' evaluations beside it (for the list and the child's history), and
// a save refused in Spanish with nothing changed.
void TestReplication::programReadsTheCopyOnly()
{
    const QString connection = state_.options(u"estado"_s, u"ramon"_s);
    const ServerStoreModule::Reach reach = reachServer(connection, {});
    QVERIFY2(reach.outcome == ServerStoreModule::Reach::Reached, qPrintable(reach.why));
    QCOMPARE(reach.archivos, (QStringList{u"Grupo 1 — CAM 1 «Niños Héroes»"_s, u"Grupo 1 — USAER 7"_s}));
    QVERIFY(!reach.mayWrite);
    QVERIFY(reach.stateCopy);
    QVERIFY(!reachServer(centreA_.options(u"centro"_s, u"ana"_s), {}).stateCopy);
    QCOMPARE(reachServer(state_.options(u"estado"_s, u"sofia"_s), {}).archivos,
             QStringList{u"Grupo 1 — CAM 1 «Niños Héroes»"_s});

    ServerTestSession store(connection, {});
    store.setArchivo(u"Grupo 1 — USAER 7"_s);
    const auto failure = openNow(store, EvaluationSession::Access::ReadWrite);
    QVERIFY2(!failure, failure ? qPrintable(failure->message) : "");
    QVERIFY(store.isReadOnly());
    QCOMPARE(store.record(1).text(Registro::Nombre).trimmed(), u"De vuelta"_s);
    QString why;
    const auto others = store.otherEvaluations(&why);
    QVERIFY2(others, qPrintable(why));
    QCOMPARE(others->size(), 5);
    for (const OtherEvaluation &other : *others)
        QCOMPARE(other.archivo, u"Grupo 1 — CAM 1 «Niños Héroes»"_s);
    const auto lucia =
        std::find_if(others->begin(), others->end(), [](const OtherEvaluation &o) { return o.slot == 2; });
    QVERIFY(lucia != others->end());
    QCOMPARE(lucia->record.text(Registro::Nombre).trimmed(), u"Lucía Ávila"_s);
    QCOMPARE(lucia->evaluated, QDate(2026, 11, 5));

    QSignalSpy failed(&store, &EvaluationSession::failed);
    store.storeChanged();
    QTRY_COMPARE(failed.size(), 1);
    QCOMPARE(failed.first().first().value<EvaluationSession::Failure>().kind, EvaluationSession::Failure::ReadOnly);
    store.close();
}

// A search typed at the state is answered by the state's server: a page of
// the rows of her centres whose texts hold it where a word starts, whatever
// its case and accents, and nothing of a centre not granted to her.
void TestReplication::searchAtStateFindsGrantedCentresOnly()
{
    const auto opened = [this](const QString &role, const QString &archivo) {
        auto store = std::make_unique<ServerTestSession>(state_.options(u"estado"_s, role), QString());
        store->setArchivo(archivo);
        const auto failure = openNow(*store, EvaluationSession::Access::ReadOnly);
        return failure ? nullptr : std::move(store);
    };
    // The server these tests run has the trigram extension; its index was made.
    QSqlQuery q(as(state_, u"estado"_s, u"admin_estado"_s));
    QVERIFY(q.exec(u"SELECT count(*) FROM pg_catalog.pg_indexes WHERE schemaname = 'ludravenique' AND "
                   "indexname = 'registros_busqueda'"_s) &&
            q.next());
    QCOMPARE(q.value(0).toInt(), 1);

    const QString camA = u"Grupo 1 — CAM 1 «Niños Héroes»"_s;
    const auto ramon = opened(u"ramon"_s, u"Grupo 1 — USAER 7"_s);
    QVERIFY(ramon);
    QString why;
    const auto names = [&why](const std::optional<QList<OtherEvaluation>> &rows) {
        QStringList out;
        for (const OtherEvaluation &row : rows.value_or(QList<OtherEvaluation>()))
            out << row.archivo + u'/' + row.record.text(Registro::Nombre).trimmed();
        return out;
    };
    const QStringList lucia{camA + u"/Lucía Ávila"_s};
    const QStringList avila = names(ramon->findOthers(u"ÁVILA"_s, 0, 50, &why));
    QVERIFY2(why.isEmpty(), qPrintable(why));
    QCOMPARE(avila, lucia);
    QCOMPARE(names(ramon->findOthers(u"  lucia   av"_s, 0, 50, &why)), lucia);
    QCOMPARE(names(ramon->findOthers(u"vila"_s, 0, 50, &why)), QStringList());     // inside a word
    QCOMPARE(names(ramon->findOthers(u"centro%a"_s, 0, 50, &why)), QStringList()); // a literal %
    QVERIFY2(why.isEmpty(), qPrintable(why));

    // The server's rows are the ones the program's own search keeps of all
    // the others, in the same order; pages of two add up to them.
    const auto all = ramon->otherEvaluations(&why);
    QVERIFY2(all, qPrintable(why));
    const QString needle = search::fold(u"NIÑO centro_a"_s);
    QStringList expected;
    for (const OtherEvaluation &other : *all)
        if (search::contains(search::fold(other.record.text(Registro::Nombre)), needle))
            expected << other.archivo + u'/' + other.record.text(Registro::Nombre).trimmed();
    QVERIFY(expected.size() >= 3);
    QStringList paged;
    for (int from = 0; from < expected.size() + 2; from += 2) {
        const auto page = ramon->findOthers(u"niño centro_a"_s, from, 2, &why);
        QVERIFY2(page, qPrintable(why));
        QVERIFY(page->size() <= 2);
        paged << names(page);
    }
    QCOMPARE(paged, expected);

    // Without waiting, answered on the store's thread.
    QSignalSpy found(ramon->sharing(), &EvaluationSharing::othersFound);
    ramon->sharing()->requestFoundOthers(u"lucía"_s, 0, 50);
    QTRY_COMPARE(found.size(), 1);
    QCOMPARE(found.first().at(0).toString(), u"lucía"_s);
    QCOMPARE(found.first().at(3).toString(), QString());
    QCOMPARE(found.first().at(2).value<QList<OtherEvaluation>>().size(), 1);
    ramon->close();

    // The centre with «De vuelta» is Ramón's, not Sofía's.
    const auto ramonAtA = opened(u"ramon"_s, camA);
    QVERIFY(ramonAtA);
    QCOMPARE(names(ramonAtA->findOthers(u"de vuel"_s, 0, 50, &why)), QStringList{u"Grupo 1 — USAER 7/De vuelta"_s});
    ramonAtA->close();
    const auto sofia = opened(u"sofia"_s, camA);
    QVERIFY(sofia);
    const auto none = sofia->findOthers(u"de vuel"_s, 0, 50, &why);
    QVERIFY2(none, qPrintable(why));
    QVERIFY(none->isEmpty());
    sofia->close();
}

// The workbook of every archivo a supervisor may read at the state: each
// evaluation once, its archivo named with its centre, and no other centre's.
void TestReplication::workbookAtStateNamesEachCentre()
{
    const QString camA = u"Grupo 1 — CAM 1 «Niños Héroes»"_s;
    const QString usaer = u"Grupo 1 — USAER 7"_s;
    const auto exported = [this](const QString &role) {
        const QString out = dir_.filePath(u"estado-%1.csv"_s.arg(role));
        QStringList archivos;
        if (runAtState(role, {u"--exportar"_s, out}, {u"--todos-los-archivos"_s}) != 0)
            return QStringList{u"(falló)"_s};
        QFile csv(out);
        if (!csv.open(QIODevice::ReadOnly))
            return QStringList{u"(sin archivo)"_s};
        QStringList lines = QString::fromUtf8(csv.readAll()).split(u"\r\n"_s, Qt::SkipEmptyParts);
        const int column = lines.takeFirst().split(u',').indexOf(u"Archivo"_s);
        for (const QString &line : std::as_const(lines))
            archivos << line.split(u',').value(column);
        return archivos;
    };
    QSqlQuery q(as(state_, u"estado"_s, u"admin_estado"_s));
    QVERIFY(q.exec(u"SELECT count(*) FILTER (WHERE c.nombre LIKE 'CAM%'), count(*) FILTER (WHERE c.nombre LIKE "
                   "'USAER%') FROM ludravenique.registros r JOIN ludravenique.centros c ON c.id = r.centro"_s) &&
            q.next());
    QVERIFY(q.value(0).toInt() > 0 && q.value(1).toInt() > 0);
    const QStringList ramon = exported(u"ramon"_s);
    QCOMPARE(ramon.count(camA), q.value(0).toInt());
    QCOMPARE(ramon.count(usaer), q.value(1).toInt());
    QCOMPARE(ramon.size(), q.value(0).toInt() + q.value(1).toInt());
    const QStringList sofia = exported(u"sofia"_s);
    QCOMPARE(sofia.count(camA), q.value(0).toInt());
    QCOMPARE(sofia.size(), sofia.count(camA));

    // The workbook's summary counts by centre: each centre's own name in a
    // cell of its own, and each centre's total; none of a centre not hers.
    const auto summaryTexts = [this](const QString &role) {
        const QString book = dir_.filePath(u"estado-%1.xlsx"_s.arg(role));
        if (runAtState(role, {u"--exportar"_s, book}, {u"--todos-los-archivos"_s}) != 0)
            return u"(falló)"_s;
        QProcess unzip;
        unzip.start(u"unzip"_s, {u"-p"_s, book, u"xl/sharedStrings.xml"_s, u"xl/worksheets/sheet2.xml"_s});
        unzip.waitForFinished(30000);
        return QString::fromUtf8(unzip.readAllStandardOutput());
    };
    const QString both = summaryTexts(u"ramon"_s);
    QVERIFY2(both.contains(u">CAM 1 «Niños Héroes»<"_s) && both.contains(u">USAER 7<"_s) &&
                 both.contains(u">Total del centro<"_s),
             qPrintable(both.left(2000)));
    const QString one = summaryTexts(u"sofia"_s);
    QVERIFY2(one.contains(u">CAM 1 «Niños Héroes»<"_s) && !one.contains(u"USAER"_s), qPrintable(one.left(2000)));
}

// A centre whose slot was lost is taken again from nothing, as the guide
// tells: its subscription and slot dropped, its rows out of the copy, a new
// subscription that copies it whole.
void TestReplication::centreResynchronisedFromNothing()
{
    QCOMPARE(asSuperuser(state_, u"estado"_s,
                         {u"ALTER SUBSCRIPTION centro_b DISABLE"_s,
                          u"ALTER SUBSCRIPTION centro_b SET (slot_name = NONE)"_s, u"DROP SUBSCRIPTION centro_b"_s}),
             QString());
    // The centre's sender lets the slot go once the state has let go of it.
    const QDeadlineTimer deadline(kWaitMs);
    QString dropped = asSuperuser(centreB_, u"centro"_s, {u"SELECT pg_drop_replication_slot('centro_b')"_s});
    while (!dropped.isEmpty() && !deadline.hasExpired()) {
        QTest::qWait(100);
        dropped = asSuperuser(centreB_, u"centro"_s, {u"SELECT pg_drop_replication_slot('centro_b')"_s});
    }
    QVERIFY2(dropped.isEmpty(), qPrintable(dropped));
    const QString centre = u"(SELECT id FROM ludravenique.centros WHERE nombre = 'USAER 7')"_s;
    QCOMPARE(asSuperuser(state_, u"estado"_s,
                         {u"BEGIN"_s, u"SET LOCAL session_replication_role = replica"_s,
                          u"DELETE FROM ludravenique.cambios WHERE centro = "_s + centre,
                          u"DELETE FROM ludravenique.registros WHERE centro = "_s + centre,
                          u"DELETE FROM ludravenique.archivos WHERE centro = "_s + centre,
                          u"DELETE FROM ludravenique.centros WHERE id = "_s + centre, u"COMMIT"_s}),
             QString());
    QVERIFY(stateReaches(u"ramon"_s, u"SELECT count(*) FROM ludravenique.registros"_s, 5));
    QCOMPARE(asSuperuser(state_, u"estado"_s,
                         {u"CREATE SUBSCRIPTION centro_b CONNECTION 'host=127.0.0.1 port=%1 dbname=centro "
                          "user=replica_estado sslmode=require' PUBLICATION ludravenique_estado"_s.arg(
                              centreB_.env.value(u"PGPORT"_s))}),
             QString());
    QVERIFY(stateReaches(u"ramon"_s,
                         u"SELECT count(*) || ' ' || count(*) FILTER (WHERE nombre = 'De vuelta') FROM "
                         "ludravenique.registros"_s,
                         u"10 1"_s));
    // Its archivos and its log come back too, not only its records.
    QVERIFY(stateReaches(u"ramon"_s,
                         u"SELECT (SELECT count(*) FROM ludravenique.archivos) || ' ' || "
                         "(SELECT count(DISTINCT centro) FROM ludravenique.cambios)"_s,
                         u"2 2"_s));
}

// A centre's server made before its rows carried the centre: brought up
// to date, every archivo, record, change and reserva is still there, now the
// centre's; names stay unique within it and saves go on as before.
void TestReplication::olderCentreKeepsItsRows()
{
    QCOMPARE(asSuperuser(centreA_, u"postgres"_s,
                         {u"CREATE DATABASE antiguo"_s, u"GRANT CREATE ON DATABASE antiguo TO admin_centro"_s}),
             QString());
    QSqlDatabase admin = as(centreA_, u"antiguo"_s, u"admin_centro"_s);
    QSqlQuery q(admin);
    QVERIFY(q.exec(u"CREATE SCHEMA ludravenique"_s));
    QVERIFY(q.exec(u"CREATE TABLE ludravenique.esquema_version (version integer PRIMARY KEY, aplicada timestamptz NOT "
                   "NULL DEFAULT now(), por name NOT NULL DEFAULT session_user)"_s));
    const QStringList before{u"0001-archivos.sql"_s, u"0002-politicas-una-vez.sql"_s,
                             u"0003-reservas-y-avisos-sin-datos.sql"_s, u"0004-fecha-de-evaluacion.sql"_s};
    for (int i = 0; i < before.size(); ++i) {
        QFile migration(u":/ludravenique/migrations/"_s + before.at(i));
        QVERIFY(migration.open(QIODevice::ReadOnly));
        QVERIFY2(q.exec(QString::fromUtf8(migration.readAll())), qPrintable(q.lastError().text()));
        QVERIFY(q.exec(u"INSERT INTO ludravenique.esquema_version (version) VALUES (%1)"_s.arg(i + 1)));
    }
    QVERIFY(q.exec(u"INSERT INTO ludravenique.archivos (nombre) VALUES ('Viejo'), ('Otro')"_s));
    QVERIFY(q.exec(u"INSERT INTO ludravenique.registros (archivo, numero, nombre) SELECT id, n, 'Niño ' || n FROM "
                   "ludravenique.archivos, generate_series(1, 3) AS n"_s));
    QVERIFY(q.exec(u"UPDATE ludravenique.registros SET nombre = nombre || ' bis' WHERE numero = 1"_s));
    QVERIFY(q.exec(u"INSERT INTO ludravenique.permisos (archivo, rol) SELECT id, 'ana' FROM ludravenique.archivos"_s));

    QString why;
    QCOMPARE(server::upgradeSchema(admin, &why), std::optional<int>(server::knownSchemaVersion()));
    QVERIFY(q.exec(u"SELECT (SELECT count(*) FROM ludravenique.archivos WHERE centro = ludravenique.este_centro()) "
                   "|| ' ' || (SELECT count(*) FROM ludravenique.registros WHERE centro = ludravenique.este_centro()) "
                   "|| ' ' || (SELECT count(*) FROM ludravenique.cambios WHERE centro = ludravenique.este_centro()) "
                   "|| ' ' || (SELECT count(*) FROM ludravenique.permisos WHERE centro = ludravenique.este_centro()) "
                   "|| ' ' || (SELECT count(*) FROM ludravenique.centros)"_s) &&
            q.next());
    QCOMPARE(q.value(0).toString(), u"2 6 8 2 1"_s);
    // A second archivo of the same name, and a second centre row, are refused.
    QVERIFY(!q.exec(u"INSERT INTO ludravenique.archivos (nombre) VALUES ('Viejo')"_s));
    QVERIFY(!q.exec(u"INSERT INTO ludravenique.centros (nombre) VALUES ('Otro centro')"_s));
    // The teacher's grants hold as before: she saves, and the log follows.
    QSqlQuery teacher(as(centreA_, u"antiguo"_s, u"ana"_s));
    QVERIFY2(teacher.exec(u"UPDATE ludravenique.registros SET nombre = 'Otra vez' WHERE numero = 2 AND archivo = "
                          "(SELECT id FROM ludravenique.archivos WHERE nombre = 'Viejo') RETURNING version"_s) &&
                 teacher.next(),
             qPrintable(teacher.lastError().text()));
    QCOMPARE(teacher.value(0).toInt(), 2);
    forget(centreA_.name + u"-antiguo-"_s);
    QCOMPARE(asSuperuser(centreA_, u"postgres"_s, {u"DROP DATABASE antiguo WITH (FORCE)"_s}), QString());
}

// Making the state's copy empties its tables: a centre's database with
// archivos is refused as it is, and keeps every row and its publication.
void TestReplication::centreIsNeverMadeACopy()
{
    QSqlDatabase admin = as(centreA_, u"centro"_s, u"admin_centro"_s);
    QString why;
    QVERIFY(!server::upgradeStateSchema(admin, &why));
    QVERIFY2(why.contains(u"tiene archivos de un centro"_s), qPrintable(why));
    const std::optional<bool> copy = server::isStateCopy(admin, &why);
    QVERIFY(copy && !*copy);
    QSqlQuery q(admin);
    QVERIFY(q.exec(u"SELECT (SELECT count(*) FROM ludravenique.registros) || ' ' || (SELECT count(*) FROM "
                   "ludravenique.centros) || ' ' || (SELECT count(*) FROM pg_catalog.pg_publication WHERE pubname = "
                   "'ludravenique_estado')"_s) &&
            q.next());
    QCOMPARE(q.value(0).toString(), u"5 1 1"_s);
}

// The program's list at the state, as a supervisor: a child of another
// centre is found by the state's server as she types, on a row that names
// its centre, and the child's history gathers her evaluations of both
// centres by the day each was made.
void TestReplication::listAtStateSearchesEveryCentre()
{
    // A namesake at the centre she does not supervise, at the state too, is never found.
    QVERIFY(save(centreC_, u"Grupo 1"_s, 4, u"Lucía Ávila Ruiz"_s));
    QVERIFY(stateReaches(u"directora_estado"_s,
                         u"SELECT count(*) FROM ludravenique.registros WHERE nombre = 'Lucía Ávila Ruiz'"_s, 1));
    QVERIFY(save(centreB_, u"Grupo 1"_s, 4, u"Lucía Ávila"_s));
    {
        QSqlQuery q(as(centreB_, u"centro"_s, u"ana"_s));
        QVERIFY(q.exec(u"UPDATE ludravenique.registros SET evaluado = DATE '2027-01-02' WHERE numero = 4"_s));
    }
    QVERIFY(stateReaches(u"ramon"_s,
                         u"SELECT count(*) FROM ludravenique.registros WHERE nombre = 'Lucía Ávila' AND evaluado IS "
                         "NOT NULL"_s,
                         2));
    ServerTestSession store(state_.options(u"estado"_s, u"ramon"_s), {});
    store.setArchivo(u"Grupo 1 — USAER 7"_s);
    QVERIFY(!openNow(store, EvaluationSession::Access::ReadOnly));
    Shell shell{[] {}};
    registerWindows(shell, store);
    QVERIFY(shell.show(WindowId::Evaluaciones));
    QTRY_VERIFY_WITH_TIMEOUT(shell.instance(WindowId::Evaluaciones), kWaitMs);
    QWidget *list = shell.instance(WindowId::Evaluaciones);
    auto *box = list->findChild<QLineEdit *>(u"txtBuscar"_s);
    auto *table = list->findChild<QTableView *>(u"tblEvaluaciones"_s);
    auto *count = list->findChild<QLabel *>(u"lblCuenta"_s);
    QVERIFY(box && table && count);
    QTest::keyClicks(box, u"lucia av"_s);
    QTRY_VERIFY_WITH_TIMEOUT(count->text().endsWith(u" y 1 de otros archivos"_s), kWaitMs);
    QCOMPARE(table->model()->rowCount(), 2);
    QCOMPARE(table->model()->index(0, 0).data().toString(), u"4"_s);
    QCOMPARE(table->model()->index(1, 0).data().toString(), u"Grupo 1 — CAM 1 «Niños Héroes» · 2"_s);

    table->setCurrentIndex(table->model()->index(1, 0));
    QTest::mouseClick(list->findChild<QWidget *>(u"cmdHistorial"_s), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(shell.instance(WindowId::Historial), kWaitMs);
    auto *rows = shell.instance(WindowId::Historial)->findChild<QTableWidget *>(u"tblHistorial"_s);
    QVERIFY(rows);
    QCOMPARE(rows->rowCount(), 2);
    QCOMPARE(rows->item(0, 0)->text(), u"Grupo 1 — CAM 1 «Niños Héroes» · 2"_s); // made on 5/11/2026
    QCOMPARE(rows->item(1, 0)->text(), u"4"_s);                                  // on 2/1/2027
    shell.close(WindowId::Historial);

    // Saves at either centre reach the list while it is shown, though the
    // copy hears of none: the open archivo's rows and the rows found follow.
    QVERIFY(save(centreA_, u"Grupo 1"_s, 5, u"Lucía Avila Soto"_s));
    QVERIFY(save(centreB_, u"Grupo 1"_s, 5, u"Lucía Avilés"_s));
    QTRY_VERIFY_WITH_TIMEOUT(
        count->text().startsWith(u"2 de "_s) && count->text().endsWith(u" y 2 de otros archivos"_s), kWaitMs);
    shell.close(WindowId::Evaluaciones);
}

// The command line's progress report at the state asks the server for the
// child's evaluations only, and gathers both centres' by date (the child of
// the list's case, dated there).
void TestReplication::reportAtStateGathersTheChildsCentres()
{
    const QString pdf = dir_.filePath(u"informe-estado.pdf"_s);
    // 3: a record whose scores cannot be converted is told, the report is made all the same.
    const int status = runAtState(u"ramon"_s, {u"--informe"_s, u"4"_s, pdf}, {u"--archivo"_s, u"Grupo 1 — USAER 7"_s});
    QVERIFY2(status == 0 || status == 3, qPrintable(QString::number(status)));
    QProcess text;
    text.start(u"pdftotext"_s, {u"-layout"_s, pdf, u"-"_s});
    QVERIFY(text.waitForFinished(30000));
    const QString said = QString::fromUtf8(text.readAllStandardOutput());
    const qsizetype first = said.indexOf(u"05/11/2026"_s);
    const qsizetype second = said.indexOf(u"02/01/2027"_s);
    QVERIFY2(first >= 0 && second > first, qPrintable(said.left(3000)));
}

// The server's search runs with its owner's rights and applies the row
// rules itself: each role finds exactly as many rows as the policies let it
// read straight from the table, the role taken with SET ROLE included.
void TestReplication::searchKeepsTheRowRules()
{
    const auto check = [](const QString &role, bool any) {
        return u"DO $$ DECLARE n bigint; m bigint; BEGIN SET LOCAL ROLE %1; "
               "n := (SELECT count(*) FROM ludravenique.buscar(pg_catalog.gen_random_uuid(), 0, 'niño', 0, 100)) + "
               "(SELECT count(*) FROM ludravenique.del_nino(pg_catalog.gen_random_uuid(), 0, 'Lucía Ávila')); "
               "m := (SELECT count(*) FROM ludravenique.registros r WHERE r.busqueda ~ '(^|[^[:alnum:]])nino') + "
               "(SELECT count(*) FROM ludravenique.registros r WHERE r.nombre = 'Lucía Ávila'); "
               "IF n <> m OR (n > 0) <> %2 THEN RAISE EXCEPTION '%1 found % rows, the policies let % through', n, m; "
               "END IF; RESET ROLE; END $$"_s.arg(role, any ? u"true"_s : u"false"_s);
    };
    // At a centre: the teacher granted its archivo, and one granted none.
    const QString atCentre =
        asSuperuser(centreA_, u"centro"_s,
                    {u"CREATE ROLE sin_permiso NOLOGIN IN ROLE ludravenique_docente"_s, check(u"ana"_s, true),
                     check(u"sin_permiso"_s, false), u"DROP ROLE sin_permiso"_s});
    QVERIFY2(atCentre.isEmpty(), qPrintable(atCentre.section(u"$$"_s, -1)));
    // At the state: a supervisor of both centres, one of centre A only (no
    // Lucía of centre B), and a teacher's group there, which reads nothing.
    const QString atState =
        asSuperuser(state_, u"estado"_s,
                    {u"CREATE ROLE maestra NOLOGIN IN ROLE ludravenique_docente"_s, check(u"ramon"_s, true),
                     check(u"sofia"_s, true), check(u"maestra"_s, false), u"DROP ROLE maestra"_s});
    QVERIFY2(atState.isEmpty(), qPrintable(atState.section(u"$$"_s, -1)));
}

QTEST_MAIN(TestReplication)
#include "test_replication.moc"
