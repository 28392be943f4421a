// Ending the program from outside never loses what was typed: SIGTERM, SIGHUP,
// SIGINT and the session manager's commit ask like the close box or leave a
// recovery file, which the next start offers back.
#include "core/datafile.h"
#include "core/fileio.h"
#include "core/recoveryfile.h"
#include "kit/shell.h"
#include "program/program.h"
#include "program/sessionwatch.h"
#include "testsupport.h"
#include "windows/frmentrada.h"
#include "windows/windowid.h"

#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <memory>

namespace
{

// Parent and child work in the same temporary folder, the child because it is handed the path and
// goes there, so these relative names mean the same files on both sides.
const QString kFile = QStringLiteral("ludravenique.dat");
const QString kCommitCue = QStringLiteral("cierre-de-sesion");
const QString kDisplayGoneCue = QStringLiteral("pantalla-perdida");

// The child's side: the program with the evaluation window open and "Ana"
// typed, the given answer ready for the question. A file named kCommitCue
// stands for the session manager's commit request without interaction.
int sessionChild(int argc, char *argv[])
{
    // Folder and answer come as arguments 2 and 3, after the program's name and the flag. The
    // order below matters: the folder is entered before the store exists, and the store is
    // declared before the shell so that the windows are destroyed first.
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    setUpProgram();
    QDir::setCurrent(args.at(2));
    FileSession store;
    Shell shell;
    registerWindows(shell, store);
    // Watching has to begin before "ready" is printed, since the parent sends its signal as soon
    // as it reads that word.
    SessionWatch watch(shell, store);
    if (!showNow(shell, WindowId::Entrada, &store))
        return 3;
    control<QLineEdit>(shell.instance(WindowId::Entrada), "txtNombre")->setText(QStringLiteral("Ana"));
    // With "-" no answerer exists, so a question stays open, as when nobody sits at the computer.
    std::unique_ptr<MessageBoxAnswerer> answerer;
    if (args.at(3) != QLatin1String("-"))
        answerer = std::make_unique<MessageBoxAnswerer>(args.at(3));
    QTimer cue;
    // Removing a cue succeeds once for each file the parent writes, so one cue gives one request.
    // The timer goes on firing inside a modal question's own event loop too.
    QObject::connect(&cue, &QTimer::timeout, [&] {
        if (QFile::remove(kCommitCue))
            watch.commitData(false);
        if (QFile::remove(kDisplayGoneCue))
            std::exit(1); // what the display connection breaking does
    });
    cue.start(20);
    std::printf("ready\n");
    // Standard output into a pipe is buffered in blocks; unflushed, the word would stay here and
    // the parent would wait in vain.
    std::fflush(stdout);
    return QApplication::exec();
}

} // namespace

// The first test starts this same executable as a child, ends it by signal, cue or kill, and then
// opens the program again in its own process on the files left behind. The others need no child:
// they call the store, the watch or the window directly and look at the outcome.
class TestSession : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { setUpProgram(); }

    void endedFromOutside_data()
    {
        // Steps separated by spaces, taken one after another; "TERM TERM" sends the second signal
        // once the first has led to a recovery file.
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("killedAfter"); // the session kills what is still running
        QTest::addColumn<bool>("saved");
        QTest::addColumn<bool>("offered");
        // Cancelling the question keeps the program alive, so the typing is still unsaved when the
        // kill comes, and the recovery file has to be there already.
        QTest::newRow("SIGTERM, question cancelled, then killed") << "TERM"
                                                                  << "Cancelar" << true << false << true;
        // An answered question settles the matter: after "No guardar" or "Guardar" no recovery
        // file may remain, or the next start would offer what was refused or is already stored.
        QTest::newRow("SIGHUP, do not save") << "HUP"
                                             << "No guardar" << false << false << false;
        QTest::newRow("SIGINT, save") << "INT"
                                      << "Guardar" << false << true << false;
        QTest::newRow("SIGTERM twice, nobody answers") << "TERM TERM"
                                                       << "-" << false << false << true;
        QTest::newRow("commit without interaction, then killed") << "commit"
                                                                 << "-" << true << false << true;
        QTest::newRow("display gone") << "display"
                                      << "-" << false << false << true;
    }

    void endedFromOutside()
    {
        QFETCH(QString, how);
        QFETCH(QString, answer);
        QFETCH(bool, killedAfter);
        QFETCH(bool, saved);
        QFETCH(bool, offered);
        TempWorkingDir cwd;
        QProcess child;
        if (how == QLatin1String("display")) {
            // exit() from inside the event loop frees nothing, by design: no leak report for it.
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("ASAN_OPTIONS"),
                       env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
            child.setProcessEnvironment(env);
        }
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--session-child"), cwd.path(), answer});
        QVERIFY(child.waitForStarted());
        while (!child.readAllStandardOutput().contains("ready"))
            QVERIFY2(child.waitForReadyRead(20000), qPrintable(QString::fromLocal8Bit(child.readAllStandardError())));
        const pid_t pid = pid_t(child.processId());

        // The recovery file is found from the data file's full path, so links in the temporary
        // folder's path are resolved first to spell it as the child does.
        const QString recoveryFile = recovery::pathFor(QDir(cwd.path()).canonicalPath() + QStringLiteral("/") + kFile);
        const QStringList steps = how.split(QLatin1Char(' '));
        for (const QString &step : steps) {
            if (step == QLatin1String("commit"))
                writeFile(kCommitCue, {});
            else if (step == QLatin1String("display"))
                writeFile(kDisplayGoneCue, {});
            else
                ::kill(pid, step == QLatin1String("TERM") ? SIGTERM : step == QLatin1String("HUP") ? SIGHUP : SIGINT);
            if (offered)
                QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(recoveryFile), 10000); // before any question is answered
        }
        if (killedAfter) {
            QVERIFY(!child.waitForFinished(300)); // still there, working
            ::kill(pid, SIGKILL);
        }
        // waitForFinished() returns false for a process that has already ended, which the waiting
        // above may have noticed, so the state is looked at first.
        QVERIFY(child.state() == QProcess::NotRunning || child.waitForFinished(20000));
        // A killed child and one that leaves through exit() do not destroy the objects in
        // sessionChild(), so the lock file is checked just where the event loop returned.
        if (!killedAfter && how != QLatin1String("display")) {
            QCOMPARE(child.exitStatus(), QProcess::NormalExit);
            QVERIFY(!QFile::exists(kFile + QStringLiteral(".lock")));
        }
        QCOMPARE(readFile(kFile).size(), saved ? 233000 : 0);
        QCOMPARE(QFile::exists(recoveryFile), offered);

        // The next start.
        FileSession store;
        Shell shell([] {});
        registerWindows(shell, store);
        // Stands ready before the window opens, where the question belongs; seen() must also stay
        // false when nothing is to be recovered.
        MessageBoxAnswerer recover(QStringLiteral("Recuperar"));
        QVERIFY(showNow(shell, WindowId::Entrada));
        QCOMPARE(recover.seen(), offered);
        auto *w = static_cast<frmentrada *>(shell.instance(WindowId::Entrada));
        if (offered) {
            QVERIFY2(recover.text().contains(QStringLiteral("Registro 1: Ana")), qPrintable(recover.text()));
            QCOMPARE(control<QLineEdit>(w, "txtNombre")->text().trimmed(), QStringLiteral("Ana"));
            QVERIFY(w->hasUnsavedChanges());
            QCOMPARE(readFile(kFile).size(), 0); // nothing written until the user saves
        } else {
            QCOMPARE(control<QLineEdit>(w, "txtNombre")->text().trimmed(), saved ? QStringLiteral("Ana") : QString());
        }
    }

    void discardedRecoveryIsGone()
    {
        TempWorkingDir cwd;
        QString recoveryFile;
        {
            // A run that ends without a question, as a crash would.
            FileSession store;
            Shell shell([] {});
            registerWindows(shell, store);
            QVERIFY(showNow(shell, WindowId::Entrada));
            control<QLineEdit>(shell.instance(WindowId::Entrada), "txtNombre")->setText(QStringLiteral("Luis"));
            // Writes the recovery file without asking anything. Leaving the block then destroys
            // window and store, so the second start has just the files to go by.
            QVERIFY(store.keepUnsaved());
            recoveryFile = recovery::pathFor(store.file().dataFile().fileName());
            QVERIFY(QFile::exists(recoveryFile));
        }
        FileSession again;
        Shell shell([] {});
        registerWindows(shell, again);
        MessageBoxAnswerer discard(QStringLiteral("Descartar"));
        QVERIFY(showNow(shell, WindowId::Entrada));
        QTRY_VERIFY(discard.seen());
        QCOMPARE(control<QLineEdit>(shell.instance(WindowId::Entrada), "txtNombre")->text(), QString());
        QVERIFY(!QFile::exists(recoveryFile));
    }

    void commitWithQuestionCanCancelTheLogout()
    {
        ProgramRun run;
        QVERIFY(showNow(run.shell(), WindowId::Entrada));
        auto *w = run.shell().instance(WindowId::Entrada);
        control<QLineEdit>(w, "txtNombre")->setText(QStringLiteral("Eva"));
        SessionWatch watch(run.shell(), run.store());
        MessageBoxAnswerer cancel(QStringLiteral("Cancelar"));
        // False asks the session manager to call off the logout. The recovery file is there all
        // the same, and window and program stay as they were.
        QVERIFY(!watch.commitData(true));
        QTRY_VERIFY(cancel.seen());
        QVERIFY(QFile::exists(recovery::pathFor(run.store().file().dataFile().fileName())));
        QCOMPARE(run.shell().instance(WindowId::Entrada), w);
        QCOMPARE(run.ended(), 0);
    }

    void savingOneRecordKeepsTheOthersRecoverable()
    {
        ProgramRun run;
        QVERIFY(showNow(run.shell(), WindowId::Entrada));
        auto *w = run.shell().instance(WindowId::Entrada);
        control<QLineEdit>(w, "txtNombre")->setText(QStringLiteral("Ana"));
        QTest::mouseClick(control<QPushButton>(w, "cmdRegSiguiente"), Qt::LeftButton);
        control<QLineEdit>(w, "txtNombre")->setText(QStringLiteral("Luis"));
        QTest::mouseClick(control<QPushButton>(w, "cmdGuardarReg"), Qt::LeftButton);
        QVERIFY(settle(run.store()));
        // Record 2 is in the file, record 1 only in memory: the recovery file holds it
        // at once, made against the file as the save left it.
        const QString data = run.store().file().dataFile().fileName();
        QByteArray image;
        // readImage() gives something true on failure. The checksum is taken from the file after
        // the save, the state that the recovery file has to belong to.
        QVERIFY(!DataFile(data).readImage(image));
        const recovery::State state = recovery::read(data, fileio::checksum(image));
        QVERIFY(state.table);
        QCOMPARE(state.table->at(1).text(Registro::Nombre).trimmed(), QStringLiteral("Ana"));
        QCOMPARE(state.table->at(2).text(Registro::Nombre).trimmed(), QStringLiteral("Luis"));
        QCOMPARE(state.shown, 2);
    }

    void unreadableFileIsNotTakenForSaved()
    {
        ProgramRun run;
        // An evaluation that is only in the file: with none, there would be nothing to lose.
        Registros stored;
        stored.at(1).setText(Registro::Nombre, QStringLiteral("Eva"));
        writeFile(kFile, DataFile::image(stored));
        QVERIFY(showNow(run.shell(), WindowId::Entrada));
        auto *w = static_cast<frmentrada *>(run.shell().instance(WindowId::Entrada));
        QVERIFY(!w->hasUnsavedChanges());
        // Nothing typed, but what the file holds can no longer be read.
        QVERIFY(QFile::remove(kFile));
        // A folder under the file's name cannot be read as a file, so the answer below has to come
        // from looking at the disk and not from a note of what was typed.
        QVERIFY(QDir().mkdir(kFile));
        QVERIFY(w->hasUnsavedChanges());
        MessageBoxAnswerer box(QStringLiteral("Cancelar"));
        w->close();
        QTRY_VERIFY(box.seen());
        QCOMPARE(run.shell().instance(WindowId::Entrada), w);
        QVERIFY(QDir().rmdir(kFile));
    }
};

int main(int argc, char *argv[])
{
    // The child's branch comes before any QApplication, since sessionChild() builds its own and a
    // process can have one. Four arguments are needed because it reads the indices 2 and 3.
    for (int i = 1; i < argc; ++i)
        if (QByteArray(argv[i]) == "--session-child" && argc == 4)
            return sessionChild(argc, argv);
    QApplication app(argc, argv);
    TestSession test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_session.moc"
