// Two computers on one archivo of the tests' server, each with its store:
// saves of different records and of the same one, the choice over a
// conflict, «Salir» writing only what changed, the other's saves heard live,
// a record being edited on both, the archivos a role may not open, and the
// server stopped in the middle of a save.
#include "core/evaluationsearch.h"
#include "core/recoveryfile.h"
#include "core/registro.h"
#include "namedrecord.h"
#include "privateserver.h"
#include "server/serverconnection.h"
#include "serversession.h"
#include "sessionwait.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace
{

QString nameIn(const Registro &record)
{
    return record.text(Registro::Nombre).trimmed();
}

// Waits for the outcome of a save, however long the server takes.
std::optional<EvaluationSession::Failure> outcome(EvaluationSession &store, const std::function<void()> &save)
{
    QSignalSpy failed(&store, &EvaluationSession::failed);
    save();
    (void)settle(store);
    if (failed.isEmpty())
        return std::nullopt;
    return failed.first().first().value<EvaluationSession::Failure>();
}

} // namespace

class TestServerStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void differentRecordsAreBothKept();
    void sameRecordIsAConflict_data();
    void sameRecordIsAConflict();
    void severalMovedRecordsAreOneConflict_data();
    void severalMovedRecordsAreOneConflict();
    void storeChangedWritesOnlyTheChangedOnes();
    void savesAreHeardByTheOther();
    void recordEditedOnBothIsHeldElsewhere();
    void changesAreReadFromTheLog();
    void datesAreAColumnOfTheRecord();
    void opening_data();
    void opening();
    void reachingListsWhatTheRoleMayRead();
    void otherArchivosAreWhatTheRoleMayRead();
    void manyRowsFoundComeInPagesInOrder();
    void unsavedWorkIsOfferedToTheNextRun();
    void serverStoppedDuringASave();
    void aSaveAfterTheServerRestartedGoesIn();

private:
    // A store of the archivo of this test, as `role` on its own computer.
    std::unique_ptr<ServerTestSession> computer(const QString &role, const QString &password = {},
                                                const QString &archivo = {});
    QString lastWho(int slot);

    PrivateServer server_;
    QString archivo_;
    // The two computers, with the archivo open.
    std::unique_ptr<ServerTestSession> ana_;
    std::unique_ptr<ServerTestSession> beto_;
    int made_ = 0;
};

void TestServerStore::initTestCase()
{
    QCOMPARE(server_.setUp(u"pruebas_almacen"_s), QString());
}

void TestServerStore::cleanupTestCase()
{
    server_.tearDown();
}

// Each test its own archivo, with Ana, Luis and Eva in 1, 2 and 5, granted to both teachers and open on both computers.
void TestServerStore::init()
{
    archivo_ = u"Dos equipos %1"_s.arg(++made_);
    auto records = std::make_unique<Registros>();
    records->at(1) = named(u"Ana"_s);
    records->at(2) = named(u"Luis"_s);
    records->at(5) = named(u"Eva"_s);
    QCOMPARE(server_.importRecords(archivo_, *records), QString());
    QVERIFY(server_.grant(archivo_, u"ana"_s));
    QVERIFY(server_.grant(archivo_, u"beto"_s));
    ana_ = computer(u"ana"_s);
    beto_ = computer(u"beto"_s);
    QVERIFY(!openNow(*ana_));
    QVERIFY(!openNow(*beto_));
}

void TestServerStore::cleanup()
{
    ana_.reset();
    beto_.reset();
    // Nothing this test kept on the computer stays behind.
    for (const QString &role : {u"ana"_s, u"beto"_s})
        recovery::remove(computer(role)->recoveryPath());
}

std::unique_ptr<ServerTestSession> TestServerStore::computer(const QString &role, const QString &password,
                                                             const QString &archivo)
{
    auto store = std::make_unique<ServerTestSession>(server_.connectionFor(role), password);
    store->setArchivo(archivo.isEmpty() ? archivo_ : archivo);
    return store;
}

// Who the server says stored the record last.
QString TestServerStore::lastWho(int slot)
{
    QSqlQuery q(server_.as(u"admin_centro"_s));
    q.prepare(u"SELECT modificado_por FROM ludravenique.registros r JOIN ludravenique.archivos a ON a.id = "
              "r.archivo WHERE a.nombre = ? AND numero = ?"_s);
    q.addBindValue(archivo_);
    q.addBindValue(slot);
    return q.exec() && q.next() ? q.value(0).toString() : QString();
}

void TestServerStore::differentRecordsAreBothKept()
{
    ana_->edit(1, named(u"Ana María"_s));
    beto_->edit(2, named(u"Luis Ángel"_s));
    QVERIFY(!outcome(*ana_, [&] { ana_->store({1}); }));
    QVERIFY(!outcome(*beto_, [&] { beto_->store({2}); }));
    auto fresh = computer(u"ana"_s);
    QVERIFY(!openNow(*fresh));
    QCOMPARE(nameIn(fresh->record(1)), u"Ana María"_s);
    QCOMPARE(nameIn(fresh->record(2)), u"Luis Ángel"_s);
    QCOMPARE(lastWho(2), u"beto"_s);
}

void TestServerStore::sameRecordIsAConflict_data()
{
    QTest::addColumn<bool>("keepMine");
    QTest::newRow("keep mine") << true;
    QTest::newRow("take theirs") << false;
}

void TestServerStore::sameRecordIsAConflict()
{
    QFETCH(bool, keepMine);
    ana_->edit(2, named(u"Luis de Ana"_s));
    beto_->edit(2, named(u"Luis de Beto"_s));
    beto_->edit(5, named(u"Eva de Beto"_s));
    QVERIFY(!outcome(*ana_, [&] { ana_->store({2}); }));
    const QDateTime before = QDateTime::currentDateTime().addSecs(-60);

    const auto failure = outcome(*beto_, [&] { beto_->storeChanged(); });
    QVERIFY(failure);
    QCOMPARE(failure->kind, EvaluationSession::Failure::Conflict);
    QVERIFY2(failure->message.contains(u"el registro 2"_s) && failure->message.contains(u"ana"_s),
             qPrintable(failure->message));
    QCOMPARE(failure->conflicts.size(), 1);
    const EvaluationSession::Conflict conflict = failure->conflicts.constFirst();
    QCOMPARE(conflict.slot, 2);
    QCOMPARE(conflict.who, u"ana"_s);
    QVERIFY(conflict.when > before && conflict.when <= QDateTime::currentDateTime().addSecs(60));
    QCOMPARE(nameIn(conflict.theirs), u"Luis de Ana"_s);
    // Nothing of the save went in, not even the record nobody else touched; nothing typed is lost.
    QCOMPARE(lastWho(2), u"ana"_s);
    QCOMPARE(lastWho(5), u"admin_centro"_s);
    QCOMPARE(beto_->changed(), (QList<int>{2, 5}));

    if (keepMine) {
        beto_->keepMine(conflict);
        QCOMPARE(nameIn(beto_->record(2)), u"Luis de Beto"_s);
        QVERIFY(!outcome(*beto_, [&] { beto_->storeChanged(); }));
        QCOMPARE(lastWho(2), u"beto"_s);
    } else {
        beto_->takeTheirs(conflict);
        QCOMPARE(nameIn(beto_->record(2)), u"Luis de Ana"_s);
        QCOMPARE(beto_->changed(), QList<int>{5});
        QVERIFY(!outcome(*beto_, [&] { beto_->storeChanged(); }));
        QCOMPARE(lastWho(2), u"ana"_s);
    }
    QCOMPARE(lastWho(5), u"beto"_s);
    QVERIFY(!beto_->hasUnsaved());
}

// Beto changes records that Ana stores meanwhile, and one she does not touch:
// his save writes nothing, not even the untouched one before them, and tells
// of every record she moved, an emptied one as any other.
void TestServerStore::severalMovedRecordsAreOneConflict_data()
{
    QTest::addColumn<bool>("emptied"); // Beto empties record 5 instead of changing it
    QTest::newRow("changed") << false;
    QTest::newRow("emptied") << true;
}

void TestServerStore::severalMovedRecordsAreOneConflict()
{
    QFETCH(bool, emptied);
    beto_->edit(1, named(u"Ana de Beto"_s));
    beto_->edit(2, named(u"Luis de Beto"_s));
    beto_->edit(5, emptied ? Registro() : named(u"Eva de Beto"_s));
    ana_->edit(2, named(u"Luis de Ana"_s));
    ana_->edit(5, named(u"Eva de Ana"_s));
    QVERIFY(!outcome(*ana_, [&] { ana_->store({2, 5}); }));

    const auto failure = outcome(*beto_, [&] { beto_->storeChanged(); });
    QVERIFY(failure);
    QCOMPARE(failure->kind, EvaluationSession::Failure::Conflict);
    QList<int> moved;
    for (const EvaluationSession::Conflict &conflict : failure->conflicts)
        moved << conflict.slot;
    QCOMPARE(moved, (QList<int>{2, 5}));
    QCOMPARE(lastWho(1), u"admin_centro"_s);
    QCOMPARE(lastWho(2), u"ana"_s);
    QCOMPARE(lastWho(5), u"ana"_s);
    QCOMPARE(beto_->changed(), (QList<int>{1, 2, 5}));
}

void TestServerStore::storeChangedWritesOnlyTheChangedOnes()
{
    const quint64 first = ana_->evaluation(1).version;
    ana_->edit(2, named(u"Luis Ángel"_s));
    ana_->edit(7, named(u"Rosa"_s));
    ana_->edit(1, ana_->record(1)); // the same again: no change
    QVERIFY(!outcome(*ana_, [&] { ana_->storeChanged(); }));
    QSqlQuery q(server_.as(u"admin_centro"_s));
    q.prepare(u"SELECT string_agg(c.numero || ':' || coalesce(c.version, 0) || ':' || c.quien, ',' ORDER BY c.id) "
              "FROM ludravenique.cambios c JOIN ludravenique.archivos a ON a.id = c.archivo WHERE a.nombre = ? "
              "AND c.quien = 'ana'"_s);
    q.addBindValue(archivo_);
    QVERIFY2(q.exec() && q.next(), qPrintable(q.lastError().text()));
    QCOMPARE(q.value(0).toString(), u"2:2:ana,7:1:ana"_s);
    QCOMPARE(ana_->evaluation(1).version, first);
    QCOMPARE(ana_->evaluation(2).version, quint64(2));
    QCOMPARE(ana_->evaluation(7).version, quint64(1));
}

void TestServerStore::savesAreHeardByTheOther()
{
    QSignalSpy heard(beto_.get(), &EvaluationSession::changedElsewhere);
    beto_->edit(1, named(u"Ana de Beto"_s));
    ana_->edit(1, named(u"Ana de Ana"_s));
    ana_->edit(2, named(u"Luis de Ana"_s));
    QVERIFY(!outcome(*ana_, [&] { ana_->store({1, 2}); }));
    QTRY_VERIFY(!heard.isEmpty());
    // Told of the one not changed there; the one edited there may be told too, and stays as typed.
    QVERIFY(heard.first().first().value<QList<int>>().contains(2));
    // Not edited there: the new one is shown. Edited there: the typing stays, and its save is told of Ana's.
    QCOMPARE(nameIn(beto_->record(2)), u"Luis de Ana"_s);
    QCOMPARE(beto_->evaluation(2).version, quint64(2));
    QCOMPARE(nameIn(beto_->record(1)), u"Ana de Beto"_s);
    const auto failure = outcome(*beto_, [&] { beto_->store({1}); });
    QVERIFY(failure);
    QCOMPARE(failure->kind, EvaluationSession::Failure::Conflict);
    QCOMPARE(failure->conflicts.constFirst().who, u"ana"_s);
    // A save of one's own is not heard as someone else's.
    QSignalSpy own(ana_.get(), &EvaluationSession::changedElsewhere);
    QTest::qWait(300);
    QVERIFY(own.isEmpty());
    // The notification says nothing of which record: a record emptied there is found all the same.
    heard.clear();
    ana_->edit(2, Registro());
    QVERIFY(!outcome(*ana_, [&] { ana_->store({2}); }));
    QTRY_VERIFY(!heard.isEmpty());
    QCOMPARE(heard.first().first().value<QList<int>>(), QList<int>{2});
    QVERIFY(beto_->record(2) == Registro());
    QCOMPARE(beto_->evaluation(2).version, quint64(0));
}

void TestServerStore::recordEditedOnBothIsHeldElsewhere()
{
    QSignalSpy held(beto_.get(), &EvaluationSession::heldElsewhere);
    const auto locks = [this] {
        QSqlQuery q(server_.as(u"admin_centro"_s));
        return q.exec(u"SELECT count(*) FROM ludravenique.reservas WHERE numero = 5 AND "
                      "ludravenique.presente(proceso, clave)"_s) &&
                       q.next()
                   ? q.value(0).toInt()
                   : -1;
    };
    ana_->setDraft(5, named(u"Eva de Ana"_s)); // typing, not yet handed over
    QTRY_COMPARE(locks(), 1);
    beto_->edit(5, named(u"Eva de Beto"_s));
    QTRY_VERIFY(!held.isEmpty());
    QCOMPARE(held.first().at(0).toInt(), 5);
    QCOMPARE(held.first().at(1).toString(), u"ana"_s);
    QCOMPARE(beto_->heldBy(5), u"ana"_s);
    // Once Ana lets it go, Beto starting on it again is told nothing.
    ana_->clearDraft();
    beto_->edit(5, named(u"Eva"_s)); // back as stored
    QTRY_COMPARE(locks(), 0);
    QCOMPARE(beto_->heldBy(5), QString());
    held.clear();
    beto_->edit(5, named(u"Eva otra vez"_s));
    QTRY_COMPARE(locks(), 1);
    QTest::qWait(100);
    QVERIFY(held.isEmpty());
}

void TestServerStore::changesAreReadFromTheLog()
{
    QVERIFY(ana_->keepsChanges());
    Registro edited = named(u"Luis Ángel"_s);
    edited.setText(Registro::punto(3), u"1"_s);
    ana_->edit(2, edited);
    QVERIFY(!outcome(*ana_, [&] { ana_->store({2}); }));
    QString why;
    const auto changes = ana_->changesOf(2, &why);
    QVERIFY2(changes, qPrintable(why));
    QCOMPARE(changes->size(), 2); // newest first: Ana's save, then the import
    QCOMPARE(changes->at(0).who, u"ana"_s);
    QCOMPARE(changes->at(0).version, quint64(2));
    QCOMPARE(changes->at(0).fields.size(), 2);
    QCOMPARE(changes->at(0).fields.at(0).name, u"Nombre"_s);
    QCOMPARE(changes->at(0).fields.at(0).before, u"Luis"_s);
    QCOMPARE(changes->at(0).fields.at(0).after, u"Luis Ángel"_s);
    QCOMPARE(changes->at(0).fields.at(1).name, u"Punto3"_s);
    QCOMPARE(changes->at(0).fields.at(1).after, u"1"_s);
    QCOMPARE(changes->at(1).who, u"admin_centro"_s);
    QVERIFY(changes->at(0).when >= changes->at(1).when);
}

// A new evaluation is dated when stored, the date reaches the other computer
// and a fresh opening, a date set alone is one more version in the log.
void TestServerStore::datesAreAColumnOfTheRecord()
{
    ana_->setClock([] { return QDate(2026, 3, 10); });
    ana_->edit(7, named(u"Rosa"_s));
    QVERIFY(!outcome(*ana_, [&] { ana_->store({7}); }));
    QCOMPARE(ana_->dateOf(7), QDate(2026, 3, 10));
    QCOMPARE(ana_->dateOf(1), QDate()); // imported without a date
    QVERIFY(!ana_->setDate(1, QDate(2025, 11, 3)));
    auto fresh = computer(u"beto"_s);
    QVERIFY(!openNow(*fresh));
    QCOMPARE(fresh->dateOf(7), QDate(2026, 3, 10));
    QCOMPARE(fresh->dateOf(1), QDate(2025, 11, 3));
    QString why;
    const auto changes = ana_->changesOf(1, &why);
    QVERIFY2(changes, qPrintable(why));
    QCOMPARE(changes->at(0).fields.size(), 1);
    QCOMPARE(changes->at(0).fields.at(0).name, u"FechaEvaluacion"_s);
    QCOMPARE(changes->at(0).fields.at(0).after, u"03/11/2025"_s);
    // Its version moved: a save of the record after it is no conflict.
    ana_->edit(1, named(u"Ana María"_s));
    QVERIFY(!outcome(*ana_, [&] { ana_->store({1}); }));
    QCOMPARE(ana_->dateOf(1), QDate(2025, 11, 3));
}

void TestServerStore::opening_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("archivo");  // empty: the test's
    QTest::addColumn<QString>("passLine"); // the pgpass line for the role; empty: the right one
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("said"); // empty: opened
    QTest::addColumn<bool>("readOnly");
    const QString refused = u"no tiene ningún archivo «%1» que este usuario pueda leer"_s;
    QTest::newRow("teacher granted") << u"ana"_s << QString() << QString() << QString() << QString() << false;
    QTest::newRow("another school's") << u"ana"_s << u"Otra escuela"_s << QString() << QString()
                                      << refused.arg(u"Otra escuela"_s) << false;
    QTest::newRow("no such archivo") << u"ana"_s << u"No existe"_s << QString() << QString()
                                     << refused.arg(u"No existe"_s) << false;
    QTest::newRow("wrong password") << u"ana"_s << QString() << u"*:*:*:ana:otra-clave"_s << QString()
                                    << u"el servidor rechazó la contraseña de ese usuario"_s << false;
    QTest::newRow("password typed") << u"ana"_s << QString() << u"#"_s << u"clave-ana"_s << QString() << false;
    QTest::newRow("director") << u"directora"_s << QString() << QString() << QString() << QString() << true;
    QTest::newRow("granted to read") << u"beto"_s << u"Solo lectura"_s << QString() << QString() << QString() << true;
}

void TestServerStore::opening()
{
    QFETCH(QString, role);
    QFETCH(QString, archivo);
    QFETCH(QString, passLine);
    QFETCH(QString, typed);
    QFETCH(QString, said);
    QFETCH(bool, readOnly);
    if (archivo == u"Otra escuela"_s || archivo == u"Solo lectura"_s) {
        QCOMPARE(server_.importRecords(archivo, Registros()), QString());
        QVERIFY(server_.grant(archivo, archivo == u"Otra escuela"_s ? u"beto"_s : role, false));
    }
    const QByteArray given = qgetenv("PGPASSFILE");
    const QString pass = server_.folder() + u"/pgpass-de-prueba"_s;
    if (!passLine.isEmpty()) {
        QFile file(pass);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        file.write(passLine.toUtf8() + '\n');
        file.close();
        qputenv("PGPASSFILE", pass.toLocal8Bit());
    }
    auto store = computer(role, typed, archivo);
    const auto failure = openNow(*store);
    qputenv("PGPASSFILE", given);
    QFile::remove(pass);
    QSqlQuery drop(server_.as(u"admin_centro"_s));
    if (!archivo.isEmpty())
        drop.exec(u"DELETE FROM ludravenique.archivos WHERE nombre IN ('Otra escuela', 'Solo lectura')"_s);
    if (said.isEmpty()) {
        QVERIFY2(!failure, failure ? qPrintable(failure->message) : "");
        QCOMPARE(store->isReadOnly(), readOnly);
        return;
    }
    QVERIFY(failure);
    QCOMPARE(failure->kind, EvaluationSession::Failure::Unavailable);
    QVERIFY2(failure->message.contains(said), qPrintable(failure->message));
    QVERIFY(!store->isOpen());
}

// A run that ends without saving leaves its edits on this computer; the next
// run is offered them as unsaved changes, and one that someone else stored in
// the meantime is a conflict at its save, not a silent overwrite.
void TestServerStore::unsavedWorkIsOfferedToTheNextRun()
{
    ana_->edit(2, named(u"Luis Ángel"_s));
    ana_->edit(7, named(u"Rosa"_s));
    ana_->setShown(7);
    QVERIFY(ana_->keepUnsaved());
    ana_.reset(); // the run ends without saving
    beto_->edit(2, named(u"Luis de Beto"_s));
    QVERIFY(!outcome(*beto_, [&] { beto_->store({2}); }));

    ana_ = computer(u"ana"_s);
    QVERIFY(!openNow(*ana_));
    const auto offer = ana_->offer();
    QVERIFY(offer);
    QCOMPARE(offer->kind, EvaluationSession::Offer::Recoverable);
    QVERIFY2(offer->message.contains(u"Registro 2: Luis Ángel"_s) && offer->message.contains(u"Registro 7: Rosa"_s),
             qPrintable(offer->message));
    QCOMPARE(ana_->acceptOffer(), 7);
    QCOMPARE(ana_->changed(), (QList<int>{2, 7}));
    QCOMPARE(nameIn(ana_->record(2)), u"Luis Ángel"_s);
    const auto failure = outcome(*ana_, [&] { ana_->storeChanged(); });
    QVERIFY(failure);
    QCOMPARE(failure->kind, EvaluationSession::Failure::Conflict);
    QCOMPARE(failure->conflicts.size(), 1);
    QCOMPARE(failure->conflicts.constFirst().who, u"beto"_s);
    ana_->keepMine(failure->conflicts.constFirst());
    QVERIFY(!outcome(*ana_, [&] { ana_->storeChanged(); }));
    QCOMPARE(lastWho(2), u"ana"_s);
    QVERIFY(!QFile::exists(ana_->recoveryPath()));
}

namespace
{

// pg_ctl on the tests' server, as the user the server runs as.
bool pgCtl(const QStringList &arguments)
{
    QStringList command{qEnvironmentVariable("LUDRAVENIQUE_PG_BINDIR") + u"/pg_ctl"_s};
    command << u"-D"_s << qEnvironmentVariable("LUDRAVENIQUE_PG_ROOT") + u"/data"_s << arguments;
    if (::geteuid() == 0)
        command = QStringList{u"--reuid=nobody"_s, u"--regid=nogroup"_s, u"--clear-groups"_s, u"--"_s} + command;
    QProcess p;
    p.start(::geteuid() == 0 ? u"setpriv"_s : command.takeFirst(), command);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        qWarning("%s", p.readAllStandardError().constData());
        return false;
    }
    return true;
}

// The server started again on its folder and port, as the fixture started it;
// the fixture's file learns its new pid, so that the fixture stops it.
bool restartServer()
{
    const QString root = qEnvironmentVariable("LUDRAVENIQUE_PG_ROOT");
    if (!pgCtl({u"start"_s, u"-w"_s, u"-l"_s, root + u"/restarted.log"_s}))
        return false;
    QFile pidFile(root + u"/data/postmaster.pid"_s);
    QFile environment(qEnvironmentVariable("LUDRAVENIQUE_PG_ENVIRONMENT"));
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

} // namespace

// The server goes away while a save waits for a record another session has
// locked: the save fails in Spanish, the server has nothing of it after it
// is back, the edit is still unsaved here and in this computer's recovery
// file (offered to a run that opens the archivo), and it goes in once the
// server is back.
// The evaluations of the other archivos, as the server lets each role read
// them: a teacher's of the archivos granted to her, a director's of all.
// A text found in thousands of records (the first letters typed), which the
// server walks the archivos for, and one found in a few, which it sorts: the
// pages add up to the rows the program's own search keeps of every other
// archivo the role may read, in the same order, and none of another's.
void TestServerStore::manyRowsFoundComeInPagesInOrder()
{
    const QStringList groups{u"Grupo C"_s, u"Grupo A"_s, u"Grupo B"_s};
    for (const QString &group : groups) {
        auto records = std::make_unique<Registros>();
        for (int n = 1; n <= Registros::kCount; ++n)
            records->at(n) = named(u"Niño %1 %2"_s.arg(group.right(1)).arg(n));
        QCOMPARE(server_.importRecords(group, *records), QString());
    }
    QVERIFY(server_.grant(u"Grupo C"_s, u"ana"_s, false));
    QVERIFY(server_.grant(u"Grupo A"_s, u"ana"_s, false));
    const auto keys = [](const QList<OtherEvaluation> &rows) {
        QStringList out;
        for (const OtherEvaluation &row : rows)
            out << u"%1/%2"_s.arg(row.archivo).arg(row.slot);
        return out;
    };
    QString why;
    const auto all = ana_->otherEvaluations(&why);
    QVERIFY2(all, qPrintable(why));
    for (const QString &typed : {u"nino"_s, u"NIÑO C 99"_s}) {
        QList<OtherEvaluation> expected;
        for (const OtherEvaluation &other : *all)
            if (search::contains(search::textOf(other.record), search::fold(typed)))
                expected << other;
        QStringList paged;
        for (int from = 0;; from += 300) {
            const auto page = ana_->findOthers(typed, from, 300, &why);
            QVERIFY2(page, qPrintable(why));
            paged << keys(*page);
            if (page->size() < 300)
                break;
        }
        QCOMPARE(paged.size(), expected.size());
        QCOMPARE(paged, keys(expected));
        QVERIFY(paged.filter(u"Grupo B/"_s).isEmpty());
    }
    QCOMPARE(keys(*all).filter(u"Grupo A/"_s).size(), Registros::kCount);
    // The grants go (an archivo itself is not removed: its records' log would point at nothing).
    QSqlQuery revoke(server_.as(u"admin_centro"_s));
    QVERIFY2(revoke.exec(u"DELETE FROM ludravenique.permisos WHERE archivo IN (SELECT id FROM ludravenique.archivos "
                         "WHERE nombre LIKE 'Grupo _')"_s),
             qPrintable(revoke.lastError().text()));
}

void TestServerStore::otherArchivosAreWhatTheRoleMayRead()
{
    auto granted = std::make_unique<Registros>();
    granted->at(3) = named(u"Marta"_s);
    auto foreign = std::make_unique<Registros>();
    foreign->at(4) = named(u"Pedro"_s);
    QCOMPARE(server_.importRecords(u"Concedido"_s, *granted), QString());
    QCOMPARE(server_.importRecords(u"Ajeno"_s, *foreign), QString());
    QVERIFY(server_.grant(u"Concedido"_s, u"ana"_s, false));
    QVERIFY(server_.grant(u"Ajeno"_s, u"beto"_s));
    const auto namesOf = [](const QList<OtherEvaluation> &others, const QString &why) {
        QStringList names = {why};
        for (const OtherEvaluation &other : others)
            names << u"%1 %2 %3"_s.arg(other.archivo).arg(other.slot).arg(nameIn(other.record));
        return names;
    };
    QString why;
    const QStringList ana = namesOf(ana_->otherEvaluations(&why).value_or(QList<OtherEvaluation>()), why);
    // Asked for without waiting (as the list's search does), the answer comes later.
    auto director = computer(u"directora"_s);
    QVERIFY(!openNow(*director));
    QSignalSpy answered(director.get(), &EvaluationSession::otherEvaluationsRead);
    director->requestOtherEvaluations();
    QCOMPARE(answered.size(), 0);
    QTRY_COMPARE(answered.size(), 1);
    const QStringList all =
        namesOf(answered.first().at(0).value<QList<OtherEvaluation>>(), answered.first().at(1).toString());
    QSqlQuery drop(server_.as(u"admin_centro"_s));
    // An archivo goes with its records and their log, as its owner deletes it.
    QVERIFY2(drop.exec(u"DELETE FROM ludravenique.archivos WHERE nombre IN ('Concedido', 'Ajeno')"_s) &&
                 drop.numRowsAffected() == 2,
             qPrintable(drop.lastError().text()));
    QVERIFY(drop.exec(u"SELECT count(*) FROM ludravenique.cambios c WHERE NOT EXISTS (SELECT FROM "
                      "ludravenique.archivos a WHERE a.centro = c.centro AND a.id = c.archivo)"_s) &&
            drop.next());
    QCOMPARE(drop.value(0).toInt(), 0);

    QCOMPARE(ana.first(), QString());
    QVERIFY(ana.contains(u"Concedido 3 Marta"_s));
    QVERIFY(!ana.contains(u"Ajeno 4 Pedro"_s));
    QVERIFY(ana.filter(archivo_ + u' ').isEmpty()); // not the archivo open
    QCOMPARE(all.first(), QString());
    QVERIFY(all.contains(u"Concedido 3 Marta"_s));
    QVERIFY(all.contains(u"Ajeno 4 Pedro"_s));
}

// What the program asks before making a store: the archivos a role may read,
// or that it must ask for the password libpq did not find.
void TestServerStore::reachingListsWhatTheRoleMayRead()
{
    const ServerStoreModule::Reach ana = reachServer(server_.connectionFor(u"ana"_s), {});
    QCOMPARE(ana.outcome, ServerStoreModule::Reach::Reached);
    QVERIFY(ana.archivos.contains(archivo_));
    QVERIFY(ana.mayWrite);
    QCOMPARE(reachServer(server_.connectionFor(u"directora"_s), {}).mayWrite, false);

    const QByteArray given = qgetenv("PGPASSFILE");
    qputenv("PGPASSFILE", QByteArray("/nonexistent/pgpass"));
    const ServerStoreModule::Reach asked = reachServer(server_.connectionFor(u"ana"_s), {});
    const ServerStoreModule::Reach typed = reachServer(server_.connectionFor(u"ana"_s), u"clave-ana"_s);
    const ServerStoreModule::Reach wrong = reachServer(server_.connectionFor(u"ana"_s), u"otra"_s);
    qputenv("PGPASSFILE", given);
    QCOMPARE(asked.outcome, ServerStoreModule::Reach::NeedsPassword);
    QCOMPARE(typed.outcome, ServerStoreModule::Reach::Reached);
    QCOMPARE(wrong.outcome, ServerStoreModule::Reach::Failed);
    QVERIFY2(wrong.why.contains(u"el servidor rechazó la contraseña de ese usuario"_s), qPrintable(wrong.why));
}

void TestServerStore::serverStoppedDuringASave()
{
    ana_->edit(2, named(u"Luis Ángel"_s));
    ana_->edit(5, named(u"Eva Luna"_s));
    QVERIFY(server_.checkpoint());
    QString why;
    {
        std::optional<QSqlDatabase> blocker = server::connect(server_.connectionFor(u"beto"_s), u"bloqueo"_s, &why);
        QVERIFY2(blocker, qPrintable(why));
        QVERIFY(blocker->transaction());
        QSqlQuery lock(*blocker);
        QVERIFY(lock.prepare(u"SELECT 1 FROM ludravenique.registros r JOIN ludravenique.archivos a ON a.id = "
                             "r.archivo WHERE a.nombre = ? AND numero = 5 FOR UPDATE OF r"_s));
        lock.addBindValue(archivo_);
        QVERIFY2(lock.exec(), qPrintable(lock.lastError().text()));

        QSignalSpy failed(ana_.get(), &EvaluationSession::failed);
        ana_->storeChanged();
        QSqlQuery waiting(*blocker);
        QTRY_VERIFY(waiting.exec(u"SELECT count(*) FROM pg_catalog.pg_locks WHERE NOT granted"_s) && waiting.next() &&
                    waiting.value(0).toInt() > 0);
        QVERIFY(ana_->isBusy());
        QVERIFY(pgCtl({u"stop"_s, u"-m"_s, u"immediate"_s, u"-w"_s}));
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 20000);
        const auto failure = failed.first().first().value<EvaluationSession::Failure>();
        QCOMPARE(failure.kind, EvaluationSession::Failure::WriteFailed);
        QVERIFY2(failure.message.startsWith(u"No se guardó nada en el servidor: "_s) &&
                     failure.message.contains(u"conexión"_s),
                 qPrintable(failure.message));
    }
    server_.forgetConnections();
    QSqlDatabase::removeDatabase(u"bloqueo"_s);
    QCOMPARE(ana_->changed(), (QList<int>{2, 5}));
    QVERIFY(QFile::exists(ana_->recoveryPath()));
    QCOMPARE(QFile::permissions(ana_->recoveryPath()) &
                 ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser),
             QFileDevice::Permissions());

    QVERIFY(restartServer());
    {
        // Nothing half written: a run opening the archivo now finds both as they were, and is offered the edits.
        auto later = computer(u"ana"_s);
        const auto failure = openNow(*later);
        QVERIFY2(!failure, failure ? qPrintable(failure->message) : "");
        QCOMPARE(nameIn(later->record(2)), u"Luis"_s);
        QCOMPARE(nameIn(later->record(5)), u"Eva"_s);
        const auto offer = later->offer();
        QVERIFY(offer);
        QVERIFY2(offer->message.contains(u"Registro 2: Luis Ángel"_s) &&
                     offer->message.contains(u"Registro 5: Eva Luna"_s),
                 qPrintable(offer->message));
    }
    QVERIFY(!outcome(*ana_, [&] { ana_->storeChanged(); }));
    QVERIFY(!ana_->hasUnsaved());
    QVERIFY(!QFile::exists(ana_->recoveryPath()));
    auto after = computer(u"beto"_s);
    QVERIFY(!openNow(*after));
    QCOMPARE(nameIn(after->record(2)), u"Luis Ángel"_s);
    QCOMPARE(nameIn(after->record(5)), u"Eva Luna"_s);
}

// The server restarted while the archivo sat open: the next save connects
// again and goes in, once, with nothing to choose.
void TestServerStore::aSaveAfterTheServerRestartedGoesIn()
{
    QVERIFY(pgCtl({u"stop"_s, u"-m"_s, u"fast"_s, u"-w"_s}));
    QVERIFY(restartServer());
    ana_->edit(2, named(u"Luis Ángel"_s));
    QVERIFY(!outcome(*ana_, [&] { ana_->store({2}); }));
    QCOMPARE(ana_->evaluation(2).version, quint64(2));
    {
        auto after = computer(u"beto"_s);
        QVERIFY(!openNow(*after));
        QCOMPARE(nameIn(after->record(2)), u"Luis Ángel"_s);
    }
    // The fixture's own connections went with the server.
    ana_.reset();
    beto_.reset();
    server_.forgetConnections();
}

QTEST_GUILESS_MAIN(TestServerStore)
#include "test_serverstore.moc"
