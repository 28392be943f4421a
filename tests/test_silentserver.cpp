// The windows on an archivo of the tests' server when the server stops
// answering (its process for this computer's connection stopped, as a frozen
// machine or a lost network would leave it: no answer and no refusal). The
// program's own limit on a call is a few seconds here. Each window goes on
// taking keys, a failure is said in Spanish, nothing typed is lost, and the
// recovery file holds the typing while the call waits.
#include "core/recoveryfile.h"
#include "kit/shell.h"
#include "kit/shellwindow.h"
#include "namedrecord.h"
#include "privateserver.h"
#include "program/program.h"
#include "serversession.h"
#include "testsupport.h"
#include "windows/windowid.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <memory>

using namespace Qt::StringLiterals;

namespace
{

// Closes every question the windows ask, keeping what each said; the one
// about saving before the window goes is answered «Guardar».
class Answerer
{
public:
    Answerer()
    {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            auto *box = qobject_cast<QMessageBox *>(dialog);
            if (box)
                for (QAbstractButton *button : box->buttons())
                    if (button->text() == u"Guardar"_s) {
                        button->click();
                        return;
                    }
            said << (box ? box->text() : dialog->objectName());
            dialog->reject();
        });
        timer_.start();
    }
    QStringList said;

private:
    QTimer timer_;
};

} // namespace

class TestSilentServer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void savingWhileTheServerIsSilent_data();
    void savingWhileTheServerIsSilent();
    void readingWhileTheServerIsSilent_data();
    void readingWhileTheServerIsSilent();
    void openingWhileTheServerIsSilent();

private:
    // Stops the server's process that serves this computer's connection.
    void silence();
    void resume();
    std::unique_ptr<ServerTestSession> computer() const;

    PrivateServer server_;
    QString archivo_;
    int made_ = 0;
    QList<qint64> stopped_;
    int ended_ = 0;
    std::unique_ptr<ServerTestSession> store_;
    std::unique_ptr<Shell> shell_;
};

void TestSilentServer::initTestCase()
{
    qputenv("LUDRAVENIQUE_ESPERA_SERVIDOR", "2");
    QCOMPARE(server_.setUp(u"pruebas_silencio"_s), QString());
}

void TestSilentServer::cleanupTestCase()
{
    server_.tearDown();
}

// Ana and Luis in this test's archivo, Eva in another that Ana may only read.
void TestSilentServer::init()
{
    archivo_ = u"Sin respuesta %1"_s.arg(++made_);
    auto records = std::make_unique<Registros>();
    records->at(1) = named(u"Ana"_s);
    records->at(2) = named(u"Luis"_s);
    QCOMPARE(server_.importRecords(archivo_, *records), QString());
    QVERIFY(server_.grant(archivo_, u"ana"_s));
    auto other = std::make_unique<Registros>();
    other->at(1) = named(u"Eva"_s);
    QCOMPARE(server_.importRecords(archivo_ + u" (otro)"_s, *other), QString());
    QVERIFY(server_.grant(archivo_ + u" (otro)"_s, u"ana"_s, false));
    ended_ = 0;
    store_ = computer();
    const auto failure = openNow(*store_);
    QVERIFY2(!failure, failure ? qPrintable(failure->message) : "");
    shell_ = std::make_unique<Shell>([this] { ++ended_; });
    registerWindows(*shell_, *store_);
}

void TestSilentServer::cleanup()
{
    resume();
    shell_.reset();
    const QString kept = store_ ? store_->recoveryPath() : QString();
    store_.reset();
    if (!kept.isEmpty())
        recovery::remove(kept);
}

std::unique_ptr<ServerTestSession> TestSilentServer::computer() const
{
    auto store = std::make_unique<ServerTestSession>(server_.connectionFor(u"ana"_s), QString());
    store->setArchivo(archivo_);
    return store;
}

// The server's process for the store's connection, and the server's main
// process too, so that a connection made anew gets no answer either.
void TestSilentServer::silence()
{
    QSqlQuery query(server_.as(u"admin_centro"_s));
    QVERIFY(query.exec(u"SELECT pid FROM pg_catalog.pg_stat_activity WHERE usename = 'ana'"_s));
    QVERIFY(query.next());
    const qint64 backend = query.value(0).toLongLong();
    QVERIFY(!query.next()); // the store's one connection
    QFile status(u"/proc/%1/status"_s.arg(backend));
    QVERIFY(status.open(QIODevice::ReadOnly));
    qint64 main = 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("PPid:"))
            main = line.mid(5).trimmed().toLongLong();
    QVERIFY(main > 1);
    for (const qint64 pid : {main, backend}) {
        QCOMPARE(::kill(pid_t(pid), SIGSTOP), 0);
        stopped_ << pid;
    }
}

void TestSilentServer::resume()
{
    if (stopped_.isEmpty())
        return;
    for (const qint64 pid : std::exchange(stopped_, {}))
        ::kill(pid_t(pid), SIGCONT);
    // The store's connection was given up on: its process ends, and what it held with it.
    QSqlQuery query(server_.as(u"admin_centro"_s));
    QTRY_VERIFY(query.exec(u"SELECT count(*) FROM pg_catalog.pg_stat_activity WHERE usename = 'ana'"_s) &&
                query.next() && query.value(0).toInt() <= 1);
}

void TestSilentServer::savingWhileTheServerIsSilent_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("Guardar Registro") << u"cmdGuardarReg"_s;
    QTest::newRow("Salir") << u"cmdSalir"_s;
    QTest::newRow("the close box") << QString();
}

void TestSilentServer::savingWhileTheServerIsSilent()
{
    QFETCH(QString, button);
    QVERIFY(showNow(*shell_, WindowId::Entrada));
    QWidget *entrada = shell_->instance(WindowId::Entrada);
    auto *name = control<QLineEdit>(entrada, u"txtNombre"_s);
    auto *notes = control<QPlainTextEdit>(entrada, u"txtobservaciones"_s);
    auto *save = control<QPushButton>(entrada, u"cmdGuardarReg"_s);
    // The close box, answered «Guardar», where no button is named.
    const bool closeBox = button.isEmpty();
    auto *pressed = control<QPushButton>(entrada, closeBox ? u"cmdSalir"_s : button);
    const auto press = [&] {
        if (closeBox)
            entrada->close();
        else
            pressed->click();
    };
    QVERIFY(name && notes && save && pressed);
    QVERIFY2(entrada->windowTitle().contains(u"archivo «%1»"_s.arg(archivo_)), qPrintable(entrada->windowTitle()));
    // A first save while the server answers: the record is being edited here, known to the server.
    name->selectAll();
    name->setText(u"Ana María"_s);
    QSignalSpy saved(store_.get(), &EvaluationSession::saved);
    save->click();
    QTRY_COMPARE(saved.size(), 1);

    silence();
    Answerer answers;
    QTest::keyClicks(name, u" Lopez"_s);
    press();
    QVERIFY(store_->isBusy());
    // Pressed again while the first waits: nothing stops the keys either.
    press();
    QTest::keyClicks(notes, u"sigue escribiendo"_s);
    QCOMPARE(notes->toPlainText().trimmed(), u"sigue escribiendo"_s);
    // Already on this computer while the server says nothing: what a run that ended now would be offered.
    {
        QByteArray note;
        const recovery::State kept = recovery::readForPlace(server_.connectionFor(u"ana"_s) + u'\n' + archivo_, &note);
        QVERIFY(kept.table);
        QCOMPARE(kept.table->at(1).text(Registro::Nombre).trimmed(), u"Ana María Lopez"_s);
    }

    QTRY_VERIFY_WITH_TIMEOUT(!answers.said.isEmpty(), 30000);
    // Given up on by the program's own limit, or by libpq's on a new connection.
    QVERIFY2(answers.said.first().startsWith(u"No se guardó nada en el servidor: "_s) &&
                 (answers.said.first().contains(u"el servidor dejó de responder"_s) ||
                  answers.said.first().contains(u"el servidor no respondió a tiempo"_s)),
             qPrintable(answers.said.first()));
    QTRY_VERIFY_WITH_TIMEOUT(!store_->isBusy(), 30000);
    QCOMPARE(ended_, 0);
    QVERIFY(entrada->isVisible());
    QCOMPARE(name->text().trimmed(), u"Ana María Lopez"_s);
    QCOMPARE(notes->toPlainText().trimmed(), u"sigue escribiendo"_s);

    // Once the server answers again, the same button does its work, with everything typed.
    resume();
    press();
    if (button == u"cmdSalir"_s) {
        QTRY_COMPARE_WITH_TIMEOUT(ended_, 1, 30000);
    } else if (closeBox) {
        // The window goes once its save went through; the program's only one, it ends the program.
        QTRY_VERIFY_WITH_TIMEOUT(!shell_->instance(WindowId::Entrada), 30000);
        QCOMPARE(ended_, 1);
        QVERIFY(!store_->hasUnsaved());
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(!store_->isBusy() && !store_->hasUnsaved(), 30000);
    }
    auto after = computer();
    QVERIFY(!openNow(*after));
    QCOMPARE(after->record(1).text(Registro::Nombre).trimmed(), u"Ana María Lopez"_s);
    QCOMPARE(after->record(1).text(Registro::Observaciones).trimmed(), u"sigue escribiendo"_s);
}

void TestSilentServer::readingWhileTheServerIsSilent_data()
{
    QTest::addColumn<bool>("changes"); // «Ver cambios»; else a search that reads the other archivos
    QTest::newRow("Ver cambios") << true;
    QTest::newRow("the list's search") << false;
}

void TestSilentServer::readingWhileTheServerIsSilent()
{
    QFETCH(bool, changes);
    QVERIFY(showNow(*shell_, WindowId::Evaluaciones));
    QWidget *list = shell_->instance(WindowId::Evaluaciones);
    auto *search = list->findChild<QLineEdit *>(u"txtBuscar"_s);
    auto *count = list->findChild<QLabel *>(u"lblCuenta"_s);
    auto *showChanges = list->findChild<QAction *>(u"actVerCambios"_s);
    QVERIFY(search && count && showChanges);
    QVERIFY2(list->windowTitle().contains(u"archivo «%1»"_s.arg(archivo_)), qPrintable(list->windowTitle()));
    silence();
    Answerer answers;
    if (changes)
        showChanges->trigger();
    QTest::keyClicks(search, u"Eva"_s);
    QCOMPARE(search->text(), u"Eva"_s);
    if (changes) {
        QTRY_VERIFY_WITH_TIMEOUT(!answers.said.isEmpty(), 30000);
        QVERIFY2(answers.said.first().contains(u"el servidor dejó de responder"_s), qPrintable(answers.said.first()));
        // Answering again, the server is read on a new connection.
        resume();
        search->clear();
        showChanges->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(answers.said.size(), 2, 30000);
        QCOMPARE(answers.said.last(), u"dlgCambios"_s);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(count->text().contains(u"(los otros archivos no se pudieron leer)"_s), 30000);
        QVERIFY2(count->toolTip().contains(u"el servidor dejó de responder"_s), qPrintable(count->toolTip()));
    }
    QVERIFY(list->isVisible());
}

// Another computer opens the archivo while the server says nothing: the
// window is asked for and the call comes back at once, the opening going on
// behind; the refusal is said when the limit ends it, and nothing opens.
void TestSilentServer::openingWhileTheServerIsSilent()
{
    const auto fresh = computer();
    Shell shell([] {});
    registerWindows(shell, *fresh);
    silence();
    Answerer answers;
    QVERIFY(!shell.show(WindowId::Entrada));
    QVERIFY(fresh->isOpening()); // still waiting for the server, and the call is back
    QTRY_VERIFY_WITH_TIMEOUT(!answers.said.isEmpty(), 30000);
    QVERIFY(!fresh->isOpening());
    QVERIFY(!fresh->isOpen());
    QVERIFY(!shell.instance(WindowId::Entrada));
    // Once the server answers again, the window opens on what it holds.
    resume();
    QVERIFY(showNow(shell, WindowId::Entrada, fresh.get()));
    QCOMPARE(fresh->record(1).text(Registro::Nombre).trimmed(), u"Ana"_s);
}

QTEST_MAIN(TestSilentServer)
#include "test_silentserver.moc"
