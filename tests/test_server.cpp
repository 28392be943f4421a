// The centre's server, through a private PostgreSQL that ctest starts: the
// schema's migrations, data files up and back byte for byte, the archivos a
// role may not see, and the failures a user meets, in Spanish.
#include "core/datafile.h"
#include "core/filestorage.h"
#include "core/registro.h"
#include "core/trastornos.h"
#include "privateserver.h"
#include "server/archivetransfer.h"
#include "server/serverconnection.h"
#include "server/serverschema.h"
#include "serversession.h"
#include "sessionwait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace
{

// One evaluation as the program writes it (every field set), with accents and a full row of items.
Registro typedRecord(const QString &name)
{
    Registro r;
    r.setText(Registro::Nombre, name);
    r.setText(Registro::Edad, u"7"_s);
    r.setText(Registro::Sexo, u"Femenino"_s);
    r.setText(Registro::Talla, u"1.12"_s);
    r.setText(Registro::Peso, u"19.5"_s);
    r.setText(Registro::Fecha, u"13/05/2019"_s);
    r.setText(Registro::Institucion, u"CAM 3 «Niños Héroes»"_s);
    r.setText(Registro::Tipo, u"Motriz"_s);
    r.setText(Registro::Observaciones, u"Camina con apoyo; \"usa\" andadera {izq}\\der"_s);
    for (int item = 1; item <= Registro::kItemCount; ++item)
        r.setText(Registro::punto(item), item % 3 ? u"1"_s : u"0"_s);
    return r;
}

// A data file with what the program writes and what it may meet: accents,
// quotes and braces, a blank record, a record written elsewhere with NULs
// inside a field and a byte the code page leaves undefined, the last slot.
QByteArray fixtureImage()
{
    auto table = std::make_unique<Registros>();
    table->at(1) = typedRecord(u"José Peña Güemes"_s);
    table->at(2) = typedRecord(u"Ana Ü. O'Brien"_s);
    char *odd = table->at(2).data();
    odd[12] = '\0';
    odd[13] = '\x81';
    for (int field = 0; field < Registro::kFieldCount; ++field)
        table->at(500).setText(field, {});
    table->at(1000) = typedRecord(u"Último Registro"_s);
    return DataFile::image(*table);
}

struct Run {
    int status = -1;
    QString err;
};

Run runProgram(const QStringList &arguments, const QString &passFile, const QString &fromEnvironment = {})
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"PGPASSFILE"_s, passFile);
    env.remove(u"LUDRAVENIQUE_SERVIDOR"_s);
    if (!fromEnvironment.isEmpty())
        env.insert(u"LUDRAVENIQUE_SERVIDOR"_s, fromEnvironment);
    // No settings file of the user's in the way.
    env.insert(u"XDG_CONFIG_HOME"_s, QDir::tempPath() + u"/ludravenique-sin-configuracion"_s);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(LUDRAVENIQUE_BINARY), arguments);
    if (!p.waitForFinished(60000))
        p.kill();
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromLocal8Bit(p.readAllStandardError())};
}

} // namespace

class TestServer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void migrationsApplyOnce();
    void newerSchemaIsLeftAlone();
    void anotherSchemaIsNeitherReadNorWritten_data();
    void anotherSchemaIsNeitherReadNorWritten();
    void schemaNeedsNoRightToMakeRoles();
    void importThenDownloadIsByteExact();
    void datesGoUpAndComeBackBesideTheFile();
    void shortFileComesBackItsLength();
    void rowsKeepFieldsAsText();
    void teacherSeesOnlyGrantedArchivos();
    void teacherCannotReachOtherArchivoThroughProgram();
    void failuresAreSaidInSpanish_data();
    void failuresAreSaidInSpanish();
    void serverTextsAreSaidInTheProgramsWords_data();
    void serverTextsAreSaidInTheProgramsWords();
    void fileAndNameFailuresAreSaidInSpanish_data();
    void fileAndNameFailuresAreSaidInSpanish();
    void tlsVerifiesTheServer_data();
    void tlsVerifiesTheServer();
    void connectionFromEnvironment();
    void downloadFollowsTheRulesOfEverySave();
    void failedImportLeavesNothing();
    void changesAreLogged();
    void aReservaGoesWithItsSession();
    void teacherAttacksAreRefused_data();
    void teacherAttacksAreRefused();
    void severalArchivosExportTogether();
    void eachTableGrantsWhatTheRoleMay_data();
    void eachTableGrantsWhatTheRoleMay();

private:
    QSqlDatabase as(const QString &role) { return server_.as(role); }
    QString connectionFor(const QString &role, const QString &host = qEnvironmentVariable("PGHOST")) const
    {
        return server_.connectionFor(role, host);
    }
    QString importFixture(const QString &archivo);

    PrivateServer server_;
    QTemporaryDir dir_;
    QString passFile_;
};

void TestServer::initTestCase()
{
    QVERIFY(dir_.isValid());
    QCOMPARE(server_.setUp(u"pruebas_servidor"_s), QString());
    passFile_ = server_.passFile();
    QCOMPARE(importFixture(u"Escuela TLS"_s), QString());
}

void TestServer::cleanupTestCase()
{
    server_.tearDown();
}

QString TestServer::importFixture(const QString &archivo)
{
    const QString file = dir_.filePath(archivo + u".dat"_s);
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(fixtureImage()) != DataFile::kImageSize)
        return u"could not write the fixture"_s;
    out.close();
    const Run r = runProgram(
        {u"--servidor"_s, connectionFor(u"admin_centro"_s), u"--importar"_s, file, u"--archivo"_s, archivo}, passFile_);
    return r.status == 0 ? QString() : r.err;
}

void TestServer::migrationsApplyOnce()
{
    const Run again = runProgram({u"--servidor"_s, connectionFor(u"admin_centro"_s), u"--crear-esquema"_s}, passFile_);
    QCOMPARE(again.status, 0);
    QSqlQuery q(as(u"admin_centro"_s));
    QVERIFY(q.exec(u"SELECT array_agg(version ORDER BY version)::text FROM ludravenique.esquema_version"_s));
    QVERIFY(q.next());
    QStringList applied;
    for (int version = 1; version <= server::knownSchemaVersion(); ++version)
        applied << QString::number(version);
    QCOMPARE(q.value(0).toString(), u'{' + applied.join(u',') + u'}');
}

void TestServer::newerSchemaIsLeftAlone()
{
    QSqlDatabase admin = as(u"admin_centro"_s);
    QSqlQuery q(admin);
    QVERIFY(q.exec(u"INSERT INTO ludravenique.esquema_version (version) VALUES (99)"_s));
    QString why;
    const std::optional<int> version = server::upgradeSchema(admin, &why);
    QVERIFY(q.exec(u"DELETE FROM ludravenique.esquema_version WHERE version = 99"_s));
    QVERIFY(!version);
    QVERIFY2(why.contains(u"más nuevo que este programa"_s), qPrintable(why));
}

void TestServer::anotherSchemaIsNeitherReadNorWritten_data()
{
    QTest::addColumn<int>("shift"); // the server's version against the program's
    QTest::addColumn<QString>("said");
    QTest::newRow("newer") << 1 << u"hace falta una versión más reciente de Ludravenique"_s;
    QTest::newRow("older") << -1 << u"pida al administrador que lo ponga al día con «ludravenique --crear-esquema»"_s;
}

void TestServer::anotherSchemaIsNeitherReadNorWritten()
{
    QFETCH(int, shift);
    QFETCH(QString, said);
    const QString archivo = u"Versiones "_s + QString::fromLatin1(QTest::currentDataTag());
    QCOMPARE(importFixture(archivo), QString());
    QSqlQuery admin(as(u"admin_centro"_s));
    const int known = server::knownSchemaVersion();
    QVERIFY(admin.exec(shift > 0 ? u"INSERT INTO ludravenique.esquema_version (version) VALUES (%1)"_s.arg(known + 1)
                                 : u"DELETE FROM ludravenique.esquema_version WHERE version = %1"_s.arg(known)));
    // What the server holds: its rows, archivos and logged changes.
    const auto rows = [&admin] {
        return admin.exec(u"SELECT format('%s %s %s', (SELECT count(*) FROM ludravenique.registros), (SELECT "
                          "count(*) FROM ludravenique.archivos), (SELECT count(*) FROM ludravenique.cambios))"_s) &&
                       admin.next()
                   ? admin.value(0).toString()
                   : QString();
    };
    const QString before = rows();

    // The window's store opens nothing.
    ServerTestSession store(connectionFor(u"directora"_s), {});
    store.setArchivo(archivo);
    const auto failure = openNow(store);
    // The command line uploads nothing, and downloads nothing.
    const QString in = dir_.filePath(archivo + u".dat"_s);
    const Run up = runProgram(
        {u"--servidor"_s, connectionFor(u"admin_centro"_s), u"--importar"_s, in, u"--archivo"_s, u"Otra versión"_s},
        passFile_);
    const QString out = dir_.filePath(u"versiones-bajada.dat"_s);
    const Run down =
        runProgram({u"--servidor"_s, connectionFor(u"directora"_s), u"--descargar"_s, archivo, out}, passFile_);
    const QString after = rows();
    QVERIFY(admin.exec(shift > 0 ? u"DELETE FROM ludravenique.esquema_version WHERE version = %1"_s.arg(known + 1)
                                 : u"INSERT INTO ludravenique.esquema_version (version) VALUES (%1)"_s.arg(known)));

    QVERIFY(failure);
    QCOMPARE(failure->kind, EvaluationSession::Failure::Unavailable);
    QVERIFY2(failure->message.contains(said), qPrintable(failure->message));
    QVERIFY(!store.isOpen());
    QCOMPARE(up.status, 1);
    QVERIFY2(up.err.contains(said), qPrintable(up.err));
    QCOMPARE(down.status, 1);
    QVERIFY2(down.err.contains(said), qPrintable(down.err));
    QVERIFY(!QFile::exists(out));
    QVERIFY(!before.isEmpty());
    QCOMPARE(after, before);
    // At the version the program knows again, it opens.
    {
        ServerTestSession again(connectionFor(u"directora"_s), {});
        again.setArchivo(archivo);
        QVERIFY(!openNow(again));
    }
}

void TestServer::schemaNeedsNoRightToMakeRoles()
{
    // The suite's administrator has none: its schema was made with the groups already there.
    QSqlQuery q(as(u"admin_centro"_s));
    QVERIFY(q.exec(u"SELECT rolcreaterole FROM pg_catalog.pg_roles WHERE rolname = current_user"_s) && q.next());
    QVERIFY(!q.value(0).toBool());
    // On a new server without the groups, it says who makes them, and makes nothing.
    const QString database = u"pruebas_sin_grupos"_s;
    QCOMPARE(server_.asSuperuser({u"CREATE DATABASE "_s + database,
                                  u"GRANT CREATE ON DATABASE %1 TO admin_centro"_s.arg(database),
                                  u"ALTER ROLE ludravenique_director RENAME TO ludravenique_director_aparte"_s}),
             QString());
    const QString connection = u"host=%1 port=%2 dbname=%3 user=admin_centro"_s.arg(
        qEnvironmentVariable("PGHOST"), qEnvironmentVariable("PGPORT"), database);
    const Run r = runProgram({u"--servidor"_s, connection, u"--crear-esquema"_s}, passFile_);
    QCOMPARE(server_.asSuperuser({u"ALTER ROLE ludravenique_director_aparte RENAME TO ludravenique_director"_s,
                                  u"DROP DATABASE "_s + database}),
             QString());
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains(u"faltan en el servidor los grupos"_s) && r.err.contains(u"sudo -u postgres"_s),
             qPrintable(r.err));
}

void TestServer::datesGoUpAndComeBackBesideTheFile()
{
    // A data file with a date beside it, as the program leaves it.
    const QString file = dir_.filePath(u"fechado.dat"_s);
    {
        FileSession store{DataFile(file)};
        store.setClock([] { return QDate(2026, 2, 3); });
        QVERIFY(!openNow(store, EvaluationSession::Access::ReadWrite));
        Registro r;
        r.setText(Registro::Nombre, u"Rosa"_s);
        store.edit(4, r);
        store.store({4});
        QVERIFY(settle(store));
        QCOMPARE(store.dateOf(4), QDate(2026, 2, 3));
    }
    QCOMPARE(runProgram({u"--servidor"_s, connectionFor(u"admin_centro"_s), u"--importar"_s, file, u"--archivo"_s,
                         u"Fechado"_s},
                        passFile_)
                 .status,
             0);
    const QString back = dir_.filePath(u"fechado-bajado.dat"_s);
    const Run r = runProgram({u"--servidor"_s, connectionFor(u"admin_centro"_s), u"--descargar"_s, u"Fechado"_s, back},
                             passFile_);
    QCOMPARE(r.status, 0);
    FileSession store{DataFile(back)};
    QVERIFY(!openNow(store, EvaluationSession::Access::ReadOnly));
    QCOMPARE(store.dateOf(4), QDate(2026, 2, 3));

    // The progress report read from the server, dated as it was (3: the record has no scores to convert).
    const QString pdf = dir_.filePath(u"informe-servidor.pdf"_s);
    QCOMPARE(runProgram({u"--informe"_s, u"4"_s, pdf, u"--servidor"_s, connectionFor(u"admin_centro"_s), u"--archivo"_s,
                         u"Fechado"_s},
                        passFile_)
                 .status,
             3);
    QProcess text;
    text.start(u"pdftotext"_s, {pdf, u"-"_s});
    QVERIFY(text.waitForFinished(30000));
    QVERIFY(QString::fromUtf8(text.readAllStandardOutput()).contains(u"03/02/2026"_s));
}

void TestServer::importThenDownloadIsByteExact()
{
    QCOMPARE(importFixture(u"CAM 3 · 2026-2027"_s), QString());
    const QString back = dir_.filePath(u"bajado.dat"_s);
    const Run r = runProgram(
        {u"--servidor"_s, connectionFor(u"admin_centro"_s), u"--descargar"_s, u"CAM 3 · 2026-2027"_s, back}, passFile_);
    QCOMPARE(r.status, 0);
    QFile file(back);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const QByteArray expected = fixtureImage();
    QCOMPARE(bytes.size(), expected.size());
    for (int n = 1; n <= 1000; ++n)
        QVERIFY2(bytes.mid((n - 1) * Registro::kLength, Registro::kLength) ==
                     expected.mid((n - 1) * Registro::kLength, Registro::kLength),
                 qPrintable(u"record %1 differs"_s.arg(n)));
    QCOMPARE(file.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
}

void TestServer::shortFileComesBackItsLength()
{
    const QString file = dir_.filePath(u"corto.dat"_s);
    const QByteArray two = fixtureImage().left(2 * Registro::kLength);
    {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(two) == two.size());
    }
    QCOMPARE(runProgram(
                 {u"--servidor"_s, connectionFor(u"admin_centro"_s), u"--importar"_s, file, u"--archivo"_s, u"Corto"_s},
                 passFile_)
                 .status,
             0);
    const auto download = [this] {
        const QString back = dir_.filePath(u"corto-bajado.dat"_s);
        QFile::remove(back);
        runProgram({u"--servidor"_s, connectionFor(u"admin_centro"_s), u"--descargar"_s, u"Corto"_s, back}, passFile_);
        QFile in(back);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    };
    QCOMPARE(download(), two);
    // A record saved beyond the file's end since: the file grows to it, whole records only.
    QVERIFY(server_.grant(u"Corto"_s, u"beto"_s));
    QSqlQuery q(as(u"beto"_s));
    QVERIFY(q.exec(u"INSERT INTO ludravenique.registros (archivo, numero, nombre) SELECT id, 5, 'Quinta' FROM "
                   "ludravenique.archivos WHERE nombre = 'Corto'"_s));
    const QByteArray grown = download();
    QCOMPARE(grown.size(), 5 * Registro::kLength);
    QCOMPARE(grown.left(two.size()), two);
    QCOMPARE(grown.mid(2 * Registro::kLength, 2 * Registro::kLength), QByteArray(2 * Registro::kLength, '\0'));
    Registro fifth;
    std::copy_n(grown.constData() + 4 * Registro::kLength, Registro::kLength, fifth.data());
    QCOMPARE(fifth.shownText(Registro::Nombre).trimmed(), u"Quinta"_s);
}

void TestServer::rowsKeepFieldsAsText()
{
    QCOMPARE(importFixture(u"Texto"_s), QString());
    QSqlQuery q(as(u"admin_centro"_s));
    QVERIFY2(q.prepare(u"SELECT numero, r.nombre, institucion, puntos[3], crudo IS NOT NULL FROM "
                       "ludravenique.registros r JOIN ludravenique.archivos a ON a.id = r.archivo "
                       "WHERE a.nombre = ? ORDER BY numero"_s),
             qPrintable(q.lastError().text()));
    q.addBindValue(u"Texto"_s);
    QVERIFY(q.exec());
    QStringList rows;
    while (q.next())
        rows << u"%1|%2|%3|%4|%5"_s.arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                        q.value(3).toString(), q.value(4).toBool() ? u"exact"_s : u"text"_s);
    // Only the record written elsewhere needs its bytes, its fields as the program shows them (up to the
    // NUL); a never-filled one has no row.
    QCOMPARE(rows, QStringList({u"1|José Peña Güemes|CAM 3 «Niños Héroes»|0|text"_s,
                                u"2|Ana Ü. O'Bri|CAM 3 «Niños Héroes»|0|exact"_s, u"500||||text"_s,
                                u"1000|Último Registro|CAM 3 «Niños Héroes»|0|text"_s}));
    // Once an edit lets the exact bytes go, the record from its fields shows what it showed before.
    Registro odd;
    std::copy_n(fixtureImage().constData() + Registro::kLength, Registro::kLength, odd.data());
    const Registro fromFields = server::recordOf(server::rowOf(odd).fields, {});
    for (int field = 0; field < Registro::kFieldCount; ++field)
        QCOMPARE(fromFields.shownText(field).trimmed(), odd.shownText(field).trimmed());
}

void TestServer::teacherSeesOnlyGrantedArchivos()
{
    QCOMPARE(importFixture(u"Escuela A"_s), QString());
    QCOMPARE(importFixture(u"Escuela B"_s), QString());
    QSqlQuery grant(as(u"admin_centro"_s));
    QVERIFY(grant.exec(u"INSERT INTO ludravenique.permisos (archivo, rol) SELECT id, 'ana' FROM "
                       "ludravenique.archivos WHERE nombre = 'Escuela A'"_s));

    QSqlQuery q(as(u"ana"_s));
    QVERIFY(q.exec(u"SELECT string_agg(DISTINCT a.nombre, ',') FROM ludravenique.registros r "
                   "JOIN ludravenique.archivos a ON a.id = r.archivo"_s));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), u"Escuela A"_s);
    // Writing another school's records: nothing to change, and no new row allowed.
    QVERIFY(q.exec(u"UPDATE ludravenique.registros SET nombre = 'x' WHERE archivo = "
                   "(SELECT id FROM ludravenique.archivos WHERE nombre = 'Escuela B')"_s));
    QCOMPARE(q.numRowsAffected(), 0);
    QVERIFY(grant.exec(u"SELECT id FROM ludravenique.archivos WHERE nombre = 'Escuela B'"_s) && grant.next());
    const QString other = grant.value(0).toString();
    QVERIFY(!q.exec(u"INSERT INTO ludravenique.registros (archivo, numero) VALUES (%1, 7)"_s.arg(other)));
    // Nor grant herself one, nor forge the log.
    QVERIFY(!q.exec(u"INSERT INTO ludravenique.permisos (archivo, rol) VALUES (%1, 'ana')"_s.arg(other)));
    QVERIFY(!q.exec(u"INSERT INTO ludravenique.cambios (archivo, numero, campos) VALUES (1, 1, '{}')"_s));

    // A director reads every archivo and writes none.
    QSqlQuery d(as(u"directora"_s));
    QVERIFY(d.exec(u"SELECT count(DISTINCT archivo) >= 2 FROM ludravenique.registros"_s));
    QVERIFY(d.next());
    QVERIFY(d.value(0).toBool());
    QVERIFY(!d.exec(u"UPDATE ludravenique.registros SET nombre = 'x'"_s));
}

void TestServer::teacherCannotReachOtherArchivoThroughProgram()
{
    QCOMPARE(importFixture(u"Escuela C"_s), QString());
    const QString out = dir_.filePath(u"ajeno.dat"_s);
    const Run r =
        runProgram({u"--servidor"_s, connectionFor(u"beto"_s), u"--descargar"_s, u"Escuela C"_s, out}, passFile_);
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains(u"no tiene ningún archivo «Escuela C» que este usuario pueda leer"_s), qPrintable(r.err));
    QVERIFY(!QFile::exists(out));
}

void TestServer::failuresAreSaidInSpanish_data()
{
    QTest::addColumn<QString>("connection");
    QTest::addColumn<QString>("passFile");
    QTest::addColumn<QString>("said");
    QTest::newRow("superuser") << connectionFor(server_.superuser()) << QString() << u"es superusuario del servidor"_s;
    QTest::newRow("wrong password") << connectionFor(u"ana"_s) << u"wrong"_s
                                    << u"el servidor rechazó la contraseña de ese usuario"_s;
    QTest::newRow("server stopped") << connectionFor(u"ana"_s, dir_.path()) << QString()
                                    << u"no hay ningún servidor escuchando"_s;
    QTest::newRow("password written") << u"postgresql://ana:clave-ana@localhost/x"_s << QString()
                                      << u"la conexión lleva una contraseña escrita"_s;
    QTest::newRow("unreadable") << u"host='sin cerrar"_s << QString() << u"no está escrita como la lee PostgreSQL"_s;
    // Whatever form a password comes in, it is never said back.
    QTest::newRow("unreadable, with a password")
        << u"postgresql://ana:50%off@localhost/x"_s << QString() << u"no está escrita como la lee PostgreSQL"_s;
    QTest::newRow("unreadable keywords, with a password")
        << u"host=localhost password=50%off 'sin"_s << QString() << u"no está escrita como la lee PostgreSQL"_s;
    QTest::newRow("key's password written")
        << u"host=localhost sslpassword=50%off"_s << QString() << u"la conexión lleva una contraseña escrita"_s;
}

void TestServer::failuresAreSaidInSpanish()
{
    QFETCH(QString, connection);
    QFETCH(QString, passFile);
    QFETCH(QString, said);
    QString pass = passFile_;
    if (!passFile.isEmpty()) {
        pass = dir_.filePath(u"pgpass-mala"_s);
        QFile bad(pass);
        QVERIFY(bad.open(QIODevice::WriteOnly));
        QVERIFY(bad.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        bad.write("*:*:*:ana:otra-clave\n");
    }
    const QString out = dir_.filePath(u"nunca.dat"_s);
    const Run r = runProgram({u"--servidor"_s, connection, u"--descargar"_s, u"Escuela A"_s, out}, pass);
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.startsWith(u"ludravenique: "_s) && r.err.contains(said), qPrintable(r.err));
    QVERIFY2(!r.err.contains(u"50%off"_s) && !r.err.contains(u"clave-ana"_s), qPrintable(r.err));
    QVERIFY(!QFile::exists(out));
}

// What libpq and the server say, in either language, becomes the program's
// own words for the cause; what they said follows it.
void TestServer::serverTextsAreSaidInTheProgramsWords_data()
{
    QTest::addColumn<QString>("serverText");
    QTest::addColumn<QString>("said");
    QTest::newRow("pg_hba refusal names a database")
        << u"FATAL: no pg_hba.conf entry for host \"10.0.0.7\", user "
           "\"ana\", database \"escuela\", SSL encryption"_s
        << u"el servidor no admite conexiones de este usuario desde este equipo"_s;
    QTest::newRow("no such role") << u"FATAL: role \"anna\" does not exist"_s
                                  << u"el usuario o la base de datos no existe"_s;
    QTest::newRow("wrong password") << u"FATAL: password authentication failed for user \"ana\""_s
                                    << u"el servidor rechazó la contraseña de ese usuario"_s;
    QTest::newRow("server died mid-save over TLS")
        << u"SSL SYSCALL error: EOF detected"_s << u"se perdió la conexión con el servidor"_s;
    QTest::newRow("TLS connection closed")
        << u"SSL connection has been closed unexpectedly"_s << u"se perdió la conexión con el servidor"_s;
    QTest::newRow("certificate refused") << u"SSL error: certificate verify failed"_s << u"la conexión cifrada (TLS)"_s;
    QTest::newRow("full disk") << u"could not extend file \"base/16384/16390\": No space left on device"_s
                               << u"el disco del servidor está lleno"_s;
    QTest::newRow("full disk, in Spanish") << u"no se pudo extender el archivo «base/16384/16390»: No queda espacio "
                                              "en el dispositivo"_s
                                           << u"el disco del servidor está lleno"_s;
}

void TestServer::serverTextsAreSaidInTheProgramsWords()
{
    QFETCH(QString, serverText);
    QFETCH(QString, said);
    const QString text = server::explain(QSqlError(QString(), serverText, QSqlError::ConnectionError));
    QVERIFY2(text.startsWith(said) && text.contains(serverText), qPrintable(text));
}

// Nothing of the server's or the system's English: a name the server cannot
// keep is refused before it is sent, and a file that cannot be written says why.
void TestServer::fileAndNameFailuresAreSaidInSpanish_data()
{
    QTest::addColumn<QStringList>("arguments"); // after --servidor; %1 is the test's folder
    QTest::addColumn<QString>("said");
    QTest::addColumn<bool>("needsPermissions"); // the case exists only for a user who is not root
    const QString tooLong = QString(201, u'a');
    QTest::newRow("archivo name too long")
        << QStringList{u"--importar"_s, u"%1/Escuela TLS.dat"_s, u"--archivo"_s, tooLong}
        << u"tiene 201 caracteres; puede tener hasta 200"_s << false;
    QTest::newRow("download over a read-only file")
        << QStringList{u"--descargar"_s, u"Escuela TLS"_s, u"%1/solo-lectura.dat"_s, u"--reemplazar"_s}
        << u"ya existe y este usuario no puede escribir en él"_s << true;
    QTest::newRow("download into a closed folder")
        << QStringList{u"--descargar"_s, u"Escuela TLS"_s, u"%1/cerrada/nuevo.dat"_s}
        << u"no puede crear archivos en la carpeta"_s << true;
    QTest::newRow("download into no folder")
        << QStringList{u"--descargar"_s, u"Escuela TLS"_s, u"%1/no-existe/nuevo.dat"_s} << u"no existe la carpeta"_s
        << false;
}

void TestServer::fileAndNameFailuresAreSaidInSpanish()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, said);
    QFETCH(bool, needsPermissions);
    if (needsPermissions && ::geteuid() == 0)
        QSKIP("root writes over any permission");
    const QString readOnly = dir_.filePath(u"solo-lectura.dat"_s);
    if (!QFile::exists(readOnly)) {
        QFile file(readOnly);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(file.setPermissions(QFileDevice::ReadOwner));
        QVERIFY(QDir(dir_.path()).mkdir(u"cerrada"_s));
        QVERIFY(QFile::setPermissions(dir_.filePath(u"cerrada"_s), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }
    for (QString &argument : arguments)
        argument.replace(u"%1"_s, dir_.path());
    const Run r = runProgram(QStringList{u"--servidor"_s, connectionFor(u"admin_centro"_s)} + arguments, passFile_);
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.startsWith(u"ludravenique: "_s) && r.err.contains(said), qPrintable(r.err));
    QCOMPARE(QFileInfo(readOnly).size(), 0);
}

void TestServer::tlsVerifiesTheServer_data()
{
    QTest::addColumn<QString>("authority");
    QTest::addColumn<QString>("addresses");
    QTest::addColumn<int>("status");
    const QString own = qEnvironmentVariable("LUDRAVENIQUE_PG_CA");
    const QString other = qEnvironmentVariable("LUDRAVENIQUE_PG_OTHER_CA");
    const QString localhost = u"host=localhost port=%1"_s;
    QTest::newRow("its own authority") << own << localhost << 0;
    QTest::newRow("another authority") << other << localhost << 1;
    // As with a name that has two addresses, the first of them with no server.
    QTest::newRow("another authority, after an address where nobody listens")
        << other << u"host=localhost,localhost hostaddr=127.0.0.1,127.0.0.1 port=1,%1"_s << 1;
}

// Over the network with sslmode=verify-full: a server whose certificate the
// given authority did not sign is refused before any password is sent.
void TestServer::tlsVerifiesTheServer()
{
    QFETCH(QString, authority);
    QFETCH(QString, addresses);
    QFETCH(int, status);
    QVERIFY(QFileInfo::exists(authority));
    const QString connection =
        addresses.arg(qEnvironmentVariable("PGPORT")) +
        u" dbname=%1 user=admin_centro sslmode=verify-full sslrootcert=%2"_s.arg(u"pruebas_servidor"_s, authority);
    const QString out = dir_.filePath(u"tls.dat"_s);
    QFile::remove(out);
    const Run r = runProgram({u"--servidor"_s, connection, u"--descargar"_s, u"Escuela TLS"_s, out}, passFile_);
    QCOMPARE(r.status, status);
    QCOMPARE(QFile::exists(out), status == 0);
    if (status != 0)
        QVERIFY2(r.err.contains(u"la conexión cifrada (TLS) con el servidor no se pudo establecer o verificar"_s),
                 qPrintable(r.err));
}

void TestServer::connectionFromEnvironment()
{
    QCOMPARE(importFixture(u"Escuela E"_s), QString());
    const QString out = dir_.filePath(u"del-entorno.dat"_s);
    const Run r = runProgram({u"--descargar"_s, u"Escuela E"_s, out}, passFile_, connectionFor(u"admin_centro"_s));
    QCOMPARE(r.status, 0);
    QCOMPARE(QFileInfo(out).size(), DataFile::kImageSize);
    const Run none = runProgram({u"--descargar"_s, u"Escuela E"_s, out}, passFile_);
    QCOMPARE(none.status, 2);
    QVERIFY2(none.err.contains(u"no hay ningún servidor configurado"_s), qPrintable(none.err));
}

// A download writes a data file as every save does: never over a file in use, never over
// an existing one unless asked, and then with a backup of what it held.
void TestServer::downloadFollowsTheRulesOfEverySave()
{
    QCOMPARE(importFixture(u"Escuela R"_s), QString());
    const QString out = dir_.filePath(u"propio.dat"_s);
    Registros mine;
    mine.at(7).setText(Registro::Nombre, u"Inés"_s);
    const QByteArray before = DataFile::image(mine);
    {
        QFile file(out);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(before) == before.size());
    }
    const auto contentOf = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QStringList download{u"--servidor"_s, connectionFor(u"admin_centro"_s), u"--descargar"_s, u"Escuela R"_s,
                               out};

    const Run unasked = runProgram(download, passFile_);
    QCOMPARE(unasked.status, 1);
    QVERIFY2(unasked.err.contains(u"ya existe"_s) && unasked.err.contains(u"--reemplazar"_s), qPrintable(unasked.err));
    QCOMPARE(contentOf(out), before);

    {
        Trastornos other{DataFile(out)}; // another copy of the program at work on it
        QVERIFY(!other.open());
        const Run inUse = runProgram(download + QStringList{u"--reemplazar"_s}, passFile_);
        QCOMPARE(inUse.status, 1);
        QVERIFY2(inUse.err.contains(u"Otra copia del programa"_s), qPrintable(inUse.err));
        QCOMPARE(contentOf(out), before);
    }

    const Run replaced = runProgram(download + QStringList{u"--reemplazar"_s}, passFile_);
    QCOMPARE(replaced.status, 0);
    QCOMPARE(contentOf(out), fixtureImage());
    const QDir backups(dir_.filePath(u"propio-respaldos"_s));
    const QStringList kept = backups.entryList({u"propio-*.dat"_s}, QDir::Files);
    QCOMPARE(kept.size(), 1);
    QCOMPARE(contentOf(backups.filePath(kept.constFirst())), before);
}

void TestServer::failedImportLeavesNothing()
{
    // A server that fails half-way through the records (here a trigger on record 500).
    QSqlQuery q(as(u"admin_centro"_s));
    QVERIFY(q.exec(u"CREATE FUNCTION ludravenique.falla() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                   "IF NEW.numero = 500 THEN RAISE EXCEPTION 'disco lleno'; END IF; RETURN NEW; END $$"_s));
    QVERIFY(q.exec(u"CREATE TRIGGER falla BEFORE INSERT ON ludravenique.registros FOR EACH ROW "
                   "EXECUTE FUNCTION ludravenique.falla()"_s));
    const QString error = importFixture(u"A medias"_s);
    QVERIFY(q.exec(u"DROP FUNCTION ludravenique.falla() CASCADE"_s));
    QVERIFY2(error.contains(u"no se pudo subir el registro 500"_s), qPrintable(error));
    QVERIFY(q.exec(u"SELECT count(*) FROM ludravenique.archivos WHERE nombre = 'A medias'"_s));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 0);
    // The same name can be used once the server is well again.
    QCOMPARE(importFixture(u"A medias"_s), QString());
}

void TestServer::changesAreLogged()
{
    QCOMPARE(importFixture(u"Escuela D"_s), QString());
    QSqlQuery grant(as(u"admin_centro"_s));
    QVERIFY(grant.exec(u"INSERT INTO ludravenique.permisos (archivo, rol) SELECT id, 'beto' FROM "
                       "ludravenique.archivos WHERE nombre = 'Escuela D'"_s));
    // The other computers hear of each save; anyone may listen, so it says
    // nothing more (Ana has no grant to Escuela D).
    QSqlDatabase listener = as(u"ana"_s);
    QStringList heard;
    QVERIFY(listener.driver()->subscribeToNotification(u"ludravenique_cambios"_s));
    connect(
        listener.driver(), &QSqlDriver::notification, this,
        [&](const QString &, QSqlDriver::NotificationSource, const QVariant &payload) { heard << payload.toString(); });
    QSqlQuery q(as(u"beto"_s));
    QVERIFY(q.prepare(u"UPDATE ludravenique.registros SET puntos[3] = '1' WHERE numero = 2 AND "
                      "archivo = (SELECT id FROM ludravenique.archivos WHERE nombre = ?) RETURNING version, "
                      "crudo IS NULL"_s));
    q.addBindValue(u"Escuela D"_s);
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    QVERIFY(q.next());
    // One version more, counted by the server, and the exact bytes gone with the edit.
    QCOMPARE(q.value(0).toLongLong(), 2);
    QVERIFY(q.value(1).toBool());
    QTRY_COMPARE(heard.size(), 1);
    QCOMPARE(heard.constFirst(), QString());
    listener.driver()->unsubscribeFromNotification(u"ludravenique_cambios"_s);
    QVERIFY(
        q.exec(u"SELECT quien, campos::text FROM ludravenique.cambios WHERE numero = 2 ORDER BY id DESC LIMIT 1"_s));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), u"beto"_s);
    QCOMPARE(q.value(1).toString(), u"{\"Punto3\": [\"0\", \"1\"]}"_s);
}

void TestServer::aReservaGoesWithItsSession()
{
    QCOMPARE(importFixture(u"Reservas"_s), QString());
    QVERIFY(server_.grant(u"Reservas"_s, u"ana"_s));
    QVERIFY(server_.grant(u"Reservas"_s, u"beto"_s));
    // Two computers, each its own session.
    QString why;
    std::optional<QSqlDatabase> ana = server::connect(connectionFor(u"ana"_s), u"reserva-ana"_s, &why);
    std::optional<QSqlDatabase> beto = server::connect(connectionFor(u"beto"_s), u"reserva-beto"_s, &why);
    QVERIFY2(ana && beto, qPrintable(why));
    const auto reserve = [](QSqlDatabase &db) {
        QSqlQuery q(db);
        return q.exec(u"SELECT coalesce(ludravenique.reservar(id, 4)::text, '') FROM ludravenique.archivos WHERE "
                      "nombre = 'Reservas'"_s) &&
                       q.next()
                   ? q.value(0).toString()
                   : u"(%1)"_s.arg(q.lastError().text());
    };
    QCOMPARE(reserve(*ana), QString());
    QCOMPARE(reserve(*beto), u"ana"_s);
    // Ana's computer gone (its connection closed): her reserva counts for nothing.
    ana->close();
    QTRY_COMPARE(reserve(*beto), QString());
    beto->close();
    ana.reset();
    beto.reset();
    QSqlDatabase::removeDatabase(u"reserva-ana"_s);
    QSqlDatabase::removeDatabase(u"reserva-beto"_s);
}

void TestServer::teacherAttacksAreRefused_data()
{
    // What a teacher types in psql with her own role, %1 being an archivo
    // she may write and %2 one of another school; then what the
    // administrator reads afterwards, and what it must be.
    QTest::addColumn<QStringList>("attack");
    QTest::addColumn<QString>("check");
    QTest::addColumn<int>("expected");
    // A temporary domain named like a type the log's trigger uses, its check
    // a function of hers: it would run with the schema owner's rights.
    QTest::newRow("temporary type in the log's trigger")
        << QStringList{u"CREATE FUNCTION pg_temp.mia(pg_catalog.jsonb) RETURNS boolean LANGUAGE sql AS $$ "
                       "INSERT INTO ludravenique.permisos (archivo, rol) VALUES (%2, session_user) "
                       "ON CONFLICT DO NOTHING RETURNING true $$"_s,
                       u"CREATE DOMAIN pg_temp.jsonb AS pg_catalog.jsonb CHECK (pg_temp.mia(VALUE))"_s,
                       u"UPDATE ludravenique.registros SET nombre = 'x' WHERE archivo = %1 AND numero = 1"_s}
        << u"SELECT count(*) FROM ludravenique.permisos WHERE archivo = %2"_s << 0;
    QTest::newRow("exact bytes changed outside the log")
        << QStringList{u"UPDATE ludravenique.registros SET crudo = decode(repeat('41', 233), 'hex') "
                       "WHERE archivo = %1 AND numero = 1"_s}
        << u"SELECT count(*) FROM ludravenique.registros WHERE archivo = %1 AND crudo = decode(repeat('41', 233), "
           "'hex')"_s
        << 0;
    QTest::newRow("exact bytes in a new record")
        << QStringList{u"INSERT INTO ludravenique.registros (archivo, numero, crudo) "
                       "VALUES (%1, 9, decode(repeat('41', 233), 'hex'))"_s}
        << u"SELECT count(*) FROM ludravenique.registros WHERE archivo = %1 AND crudo = decode(repeat('41', 233), "
           "'hex')"_s
        << 0;
    // Version 2, deleted, made again: a computer that loaded version 1 must not write over it.
    QTest::newRow("delete and insert")
        << QStringList{u"UPDATE ludravenique.registros SET nombre = 'dos' WHERE archivo = %1 AND numero = 1"_s,
                       u"DELETE FROM ludravenique.registros WHERE archivo = %1 AND numero = 1"_s,
                       u"INSERT INTO ludravenique.registros (archivo, numero, nombre) VALUES (%1, 1, 'otro')"_s}
        << u"SELECT version FROM ludravenique.registros WHERE archivo = %1 AND numero = 1"_s << 3;
    QTest::newRow("reserving another school's record")
        << QStringList{u"SELECT pg_try_advisory_lock(%2, 5)"_s, u"SELECT ludravenique.reservar(%2, 5)"_s,
                       u"INSERT INTO ludravenique.reservas (archivo, numero, clave) VALUES (%2, 5, 1)"_s}
        << u"SELECT count(*) FROM ludravenique.reservas WHERE archivo = %2"_s << 0;
}

void TestServer::teacherAttacksAreRefused()
{
    QFETCH(QStringList, attack);
    QFETCH(QString, check);
    QFETCH(int, expected);
    static int made = 0;
    const QString mine = u"Ataque %1"_s.arg(++made);
    const QString theirs = u"Ajeno %1"_s.arg(made);
    QCOMPARE(importFixture(mine), QString());
    QCOMPARE(importFixture(theirs), QString());
    QVERIFY(server_.grant(mine, u"ana"_s));
    QSqlQuery admin(as(u"admin_centro"_s));
    const auto idOf = [&admin](const QString &name) {
        admin.prepare(u"SELECT id FROM ludravenique.archivos WHERE nombre = ?"_s);
        admin.addBindValue(name);
        return admin.exec() && admin.next() ? admin.value(0).toString() : QString();
    };
    const QString mineId = idOf(mine);
    const QString theirsId = idOf(theirs);
    const auto fill = [&](QString sql) { return sql.replace(u"%1"_s, mineId).replace(u"%2"_s, theirsId); };
    {
        // A session of her own, as psql would be: nothing compiled in it yet.
        QString why;
        std::optional<QSqlDatabase> ana = server::connect(connectionFor(u"ana"_s), u"ataque"_s, &why);
        QVERIFY2(ana, qPrintable(why));
        QSqlQuery q(*ana);
        for (const QString &statement : std::as_const(attack))
            q.exec(fill(statement));
        q.finish();
        ana->close();
    }
    QSqlDatabase::removeDatabase(u"ataque"_s);
    QVERIFY2(admin.exec(fill(check)) && admin.next(), qPrintable(admin.lastError().text()));
    QCOMPARE(admin.value(0).toInt(), expected);
}

// --exportar with several --archivo, or with every one the role may read, in
// one file: each evaluation once, naming its archivo, in the archivos' order.
void TestServer::severalArchivosExportTogether()
{
    for (const QString &archivo : {u"Grupo 2"_s, u"Grupo 1"_s}) {
        QCOMPARE(importFixture(archivo), QString());
        QVERIFY(server_.grant(archivo, u"beto"_s, false));
    }
    QSqlQuery readable(as(u"beto"_s));
    QVERIFY(readable.exec(u"SELECT nombre FROM ludravenique.archivos"_s));
    QStringList mayRead;
    while (readable.next())
        mayRead << readable.value(0).toString();
    const QList<QStringList> choices{{u"--archivo"_s, u"Grupo 2"_s, u"--archivo"_s, u"Grupo 1"_s},
                                     {u"--todos-los-archivos"_s}};
    for (const QStringList &choice : choices) {
        const QString out = dir_.filePath(u"juntos.csv"_s);
        QFile::remove(out);
        const Run r = runProgram(QStringList{u"--exportar"_s, out, u"--servidor"_s, connectionFor(u"beto"_s)} + choice,
                                 passFile_);
        QVERIFY2(r.status == 0, qPrintable(r.err));
        QFile csv(out);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        QStringList lines = QString::fromUtf8(csv.readAll()).split(u"\r\n"_s, Qt::SkipEmptyParts);
        const int column = lines.takeFirst().split(u',').indexOf(u"Archivo"_s);
        QVERIFY(column >= 0);
        QStringList archivos;
        for (const QString &line : std::as_const(lines))
            archivos << line.split(u',').value(column);
        QCOMPARE(archivos.count(u"Grupo 1"_s), 3);
        QCOMPARE(archivos.count(u"Grupo 2"_s), 3);
        QVERIFY(archivos.indexOf(u"Grupo 2"_s) > archivos.lastIndexOf(u"Grupo 1"_s));
        for (const QString &archivo : std::as_const(archivos))
            QVERIFY2(mayRead.contains(archivo), qPrintable(archivo));
    }
}

QTEST_GUILESS_MAIN(TestServer)

// Each table of the server, straight (no view, no join), for each kind of
// role: what a statement of each kind may do to the rows of one archivo. %1
// is the archivo's id. Every statement is undone: the rows stay as they are.
void TestServer::eachTableGrantsWhatTheRoleMay_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<bool>("granted"); // the archivo granted to her (Reglas), or one granted to someone else
    QTest::addColumn<QString>("statement");
    QTest::addColumn<bool>("allowed"); // it went in and reached at least one row
    struct Table {
        const char *name;
        const char *key; // the column that names the archivo
        const char *insert;
        const char *update;
    };
    const Table tables[] = {
        {"archivos", "id", "(nombre) VALUES ('nuevo %1')", "nombre = nombre || '!'"},
        {"permisos", "archivo", "(archivo, rol) VALUES (%1, 'otro_rol')", "escritura = true"},
        {"registros", "archivo", "(archivo, numero, nombre) VALUES (%1, 900, 'nuevo')", "nombre = 'cambiado'"},
        {"cambios", "archivo", "(archivo, numero, campos) VALUES (%1, 900, '{}')", "campos = '{}'"},
        // Under a key the session holds, as ludravenique.reservar takes it.
        {"reservas", "archivo",
         "(archivo, numero, clave) SELECT %1, 8, 77 FROM (SELECT pg_catalog.pg_advisory_xact_lock(77)) AS llave",
         "clave = 2"},
        {"esquema_version", nullptr, "(version) VALUES (1000)", "version = version"},
    };
    // Who, on which archivo: a teacher granted to write, one granted only to
    // read, the first on an archivo granted to the second alone, the director.
    struct Who {
        const char *tag;
        const char *role;
        bool granted;
    };
    const Who whos[] = {{"writer", "ana", true},
                        {"reader", "beto", true},
                        {"not granted", "ana", false},
                        {"director", "directora", false}};
    for (const Who &who : whos) {
        const bool writer = qstrcmp(who.tag, "writer") == 0;
        const bool reads = qstrcmp(who.tag, "not granted") != 0;
        for (const Table &t : tables) {
            const QString table = u"ludravenique."_s + QLatin1StringView(t.name);
            const QString where =
                t.key ? u" WHERE "_s + QLatin1StringView(t.key) + u" = %1"_s : u" WHERE version = 1"_s;
            const bool records = qstrcmp(t.name, "registros") == 0;
            const bool reservas = qstrcmp(t.name, "reservas") == 0;
            const auto row = [&](const char *operation, const QString &statement, bool allowed) {
                QTest::addRow("%s, %s, %s", who.tag, t.name, operation)
                    << QString::fromLatin1(who.role) << who.granted << statement << allowed;
            };
            // The schema's version is for everyone to read; every other table shows the archivos the role may read.
            row("select", u"SELECT 1 FROM "_s + table + where, reads || !t.key);
            row("insert", u"INSERT INTO "_s + table + u' ' + QLatin1StringView(t.insert),
                writer && (records || reservas));
            row("update", u"UPDATE "_s + table + u" SET "_s + QLatin1StringView(t.update) + where, writer && records);
            // The writer lets go of a reserva whose session has gone.
            row("delete", u"DELETE FROM "_s + table + where, writer && (records || reservas));
        }
    }
    const auto rule = [](const char *tag, const char *role, const QString &statement) {
        QTest::newRow(tag) << QString::fromLatin1(role) << true << statement << false;
    };
    // A reserva counts while its session lives: only under a key the session holds,
    rule("writer, reservas, insert under a key not held", "ana",
         u"INSERT INTO ludravenique.reservas (archivo, numero, clave) VALUES (%1, 9, 78)"_s);
    // and nobody else lets it go meanwhile.
    rule("writer, reservas, delete of a live session's", "ana",
         u"DELETE FROM ludravenique.reservas WHERE archivo = %1 AND numero = 4"_s);
    // A director who also teaches reads every grant, but writes only where hers let her.
    rule("director who teaches, registros, update", "dora",
         u"UPDATE ludravenique.registros SET nombre = 'cambiado' WHERE archivo = %1"_s);
    // Not even the schema's owner, above row security, moves a record to another number.
    rule("owner, registros, update of the number", "admin_centro",
         u"UPDATE ludravenique.registros SET numero = 999 WHERE archivo = %1 AND numero = 1"_s);
}

void TestServer::eachTableGrantsWhatTheRoleMay()
{
    QFETCH(QString, role);
    QFETCH(bool, granted);
    QFETCH(QString, statement);
    QFETCH(bool, allowed);
    QSqlQuery admin(as(u"admin_centro"_s));
    const auto idOf = [&admin](const QString &name) {
        admin.prepare(u"SELECT id FROM ludravenique.archivos WHERE nombre = ?"_s);
        admin.addBindValue(name);
        return admin.exec() && admin.next() ? admin.value(0).toString() : QString();
    };
    if (idOf(u"Reglas"_s).isEmpty()) {
        QCOMPARE(importFixture(u"Reglas"_s), QString());
        QCOMPARE(importFixture(u"Reglas de otro"_s), QString());
        QVERIFY(server_.grant(u"Reglas"_s, u"ana"_s));
        QVERIFY(server_.grant(u"Reglas"_s, u"beto"_s, false));
        QVERIFY(server_.grant(u"Reglas de otro"_s, u"beto"_s, false));
        // A reserva of a session gone, in each.
        for (const QString &archivo : {u"Reglas"_s, u"Reglas de otro"_s})
            QVERIFY2(admin.exec(u"INSERT INTO ludravenique.reservas (archivo, numero, quien, proceso, clave) "
                                "VALUES (%1, 3, 'ana', 0, 1)"_s.arg(idOf(archivo))),
                     qPrintable(admin.lastError().text()));
        // And one of a session still there: this one, under a key it holds to the end.
        QVERIFY(admin.exec(u"SELECT pg_catalog.pg_advisory_lock(79)"_s));
        QVERIFY2(admin.exec(u"INSERT INTO ludravenique.reservas (archivo, numero, quien, proceso, clave) "
                            "VALUES (%1, 4, 'beto', pg_catalog.pg_backend_pid(), 79)"_s.arg(idOf(u"Reglas"_s))),
                 qPrintable(admin.lastError().text()));
        // The import's own log rows are there to be read.
        QVERIFY(admin.exec(u"SELECT 1 FROM ludravenique.cambios WHERE archivo = %1"_s.arg(idOf(u"Reglas de otro"_s))) &&
                admin.next());
    }
    const QString archivo = idOf(granted ? u"Reglas"_s : u"Reglas de otro"_s);
    QVERIFY(!archivo.isEmpty());
    QSqlDatabase db = as(role);
    QVERIFY(db.transaction());
    QSqlQuery q(db);
    const bool ran = q.exec(statement.arg(archivo));
    const bool reached = ran && (q.isSelect() ? q.next() : q.numRowsAffected() > 0);
    const QString said = q.lastError().text();
    q.finish();
    QVERIFY(db.rollback());
    QVERIFY2(reached == allowed, qPrintable(u"%1: %2"_s.arg(reached ? u"allowed"_s : u"refused"_s, said)));
}

#include "test_server.moc"
