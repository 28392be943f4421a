// Saving, walking through and clearing records, and every way of leaving them.
#include "core/backups.h"
#include "kit/designwidgets.h"
#include "kit/shell.h"
#include "program/program.h"
#include "programtest.h"
#include "windows/frmentrada.h"
#include "windows/windowid.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QTimer>

#include <functional>
#include <memory>

#include <sys/mount.h>
#include <unistd.h>

namespace
{

// A relative name, so it is looked up in the current working folder at the moment of each call.
// Tests that change that folder, as the full-disk one does, change which file this means.
const QString kFile = QStringLiteral("ludravenique.dat");

// Cuts record n out of a data file's bytes, counting from 1 with 233 bytes each: n = 3 starts at 2
// * 233 = 466. Past the end mid() gives a shorter or empty array, so a comparison with a whole
// record fails instead of reading out of bounds.
QByteArray record(const QByteArray &file, int n)
{
    return file.mid(qint64(n - 1) * 233, 233);
}

// Builds the 233 bytes expected of a record saved with just its name typed.
QByteArray withName(const QString &name)
{
    // Each field goes through setText with an empty text first, as emptied boxes do when they are
    // stored. Without this the untouched fields would keep what a new Registro starts with, and an
    // untouched record is NUL bytes in the file while a stored empty one is blanks.
    Registro r;
    for (int f = 0; f < Registro::kFieldCount; ++f)
        r.setText(f, QString());
    r.setText(Registro::Nombre, name);
    return QByteArray(r.data(), 233);
}

} // namespace

// Drives the real evaluation window through its buttons and boxes, then compares three places that
// may differ: the boxes on screen, the table in run_->store() and the bytes in the data file. A
// test prepares the files it needs first, then opens the window, because the opening is what reads
// them. QTest calls the private slots one by one, and a slot ending in _data supplies the rows for
// the slot of the same name.
class TestEditing : public ProgramTest
{
    Q_OBJECT

private Q_SLOTS:
    // Checks that moving to another record stores the boxes of the one being left in the table,
    // then loads the next one. Label9 stays empty after the opening, although record 1 is shown,
    // and takes a number from the first move on.
    void walkingThroughRecords()
    {
        open();
        QCOMPARE(caption("Label9"), QString());
        type("txtNombre", QStringLiteral("Ana"));
        click("cmdRegSiguiente");
        QCOMPARE(w_->IndiceReg, 2);
        QCOMPARE(caption("Label9"), QStringLiteral("2"));
        QCOMPARE(box("txtNombre")->text(), QString());
        QCOMPARE(QByteArray(run_->store().records().at(1).data(), 233), withName(QStringLiteral("Ana")));
        // Going back also leaves a record: the empty boxes of record 2 are stored on the way,
        // which is what turns it into blanks in the table.
        click("cmdRegAnterior");
        QCOMPARE(caption("Label9"), QStringLiteral("1"));
        QCOMPARE(box("txtNombre")->text(), QStringLiteral("Ana"));
        // Moves reach the table only; the file is as the opening left it.
        QCOMPARE(QFileInfo(kFile).size(), 0);
        // The record passed through never-filled becomes blanks in the table.
        QCOMPARE(QByteArray(run_->store().records().at(2).data(), 233), QByteArray(233, ' '));
    }

    // Records run from 1 to 1000, so each row puts the window at one end and names the button that
    // would step over it.
    void boundsOnlyHideTheChart_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("button");
        QTest::newRow("previous on record 1") << 1 << "cmdRegAnterior";
        QTest::newRow("next on record 1000") << 1000 << "cmdRegSiguiente";
    }

    // At either end the button must not move, store or reload anything. What it still does is hide
    // the chart and put the focus in txtNombre.
    void boundsOnlyHideTheChart()
    {
        QFETCH(int, start);
        QFETCH(QString, button);
        open();
        // The window opens on record 1, so reaching record 1000 takes 999 clicks, and the row for
        // record 1 takes none.
        for (int n = 1; n < start; ++n)
            click("cmdRegSiguiente");
        QCOMPARE(w_->IndiceReg, start);
        const QString label = caption("Label9");
        type("txtedad", QStringLiteral("7"));
        {
            // The answerer has to exist before the click, since the message opens while the click
            // is being handled. The block ends its life before the button under test is pressed.
            MessageBoxAnswerer ok; // the chart asks for processing first
            click("cmdgrafica");
        }
        // Moves the focus away from txtNombre, so that finding it there afterwards proves that the
        // button put it there.
        box("Texto5")->setFocus();
        // Copied after the typing and the chart, so any difference found later can come from the
        // press at the bound alone.
        const Registro before = run_->store().records().at(start);

        QTest::mouseClick(control<QWidget>(w_, button), Qt::LeftButton);
        QCOMPARE(w_->IndiceReg, start);
        QCOMPARE(caption("Label9"), label);
        QVERIFY(control<QWidget>(w_, QStringLiteral("Frame3"))->isHidden());
        QCOMPARE(w_->focusWidget(), box("txtNombre"));
        QCOMPARE(box("txtedad")->text(), QStringLiteral("7"));
        QVERIFY(run_->store().records().at(start) == before);
    }

    // Checks that saving writes the shown record and no other. Saving record 3 into an empty file
    // makes it 3 * 233 = 699 bytes long. Record 1 stays NUL bytes in the file although walking
    // past it made it blanks in the table, which shows that the table as a whole is not written.
    void saveWritesTheRecordShown()
    {
        open();
        click("cmdRegSiguiente");
        click("cmdRegSiguiente");
        type("txtNombre", QStringLiteral("Luis"));
        box("Texto4")->setFocus();
        click("cmdGuardarReg");
        const QByteArray file = readFile(kFile);
        QCOMPARE(file.size(), 3 * 233);
        QCOMPARE(record(file, 3), withName(QStringLiteral("Luis")));
        QCOMPARE(record(file, 1), QByteArray(233, '\0'));
        QCOMPARE(caption("Label9"), QStringLiteral("3"));
    }

    // Clearing empties the boxes and leaves the table and the file alone. The loss reaches the
    // file with the save that follows, which stores the empty boxes as 233 blanks.
    void clearTouchesOnlyTheBoxes()
    {
        Registros table;
        table.at(1).setText(Registro::Nombre, QStringLiteral("Eva"));
        table.at(1).setText(Registro::punto(1), QStringLiteral("0"));
        // Written before open(), so that the window starts with Eva in its boxes and there is
        // something to clear.
        writeFile(kFile, DataFile::image(table));
        open();
        auto *obs = control<QPlainTextEdit>(w_, QStringLiteral("txtobservaciones"));
        obs->setPlainText(QStringLiteral("algo"));
        box("Texto9")->setFocus();
        click("cmdborrar");
        for (const char *name : {"txtNombre", "Texto1", "Texto34"})
            QCOMPARE(box(name)->text(), QString());
        QCOMPARE(obs->toPlainText(), QString());
        QCOMPARE(run_->store().records().at(1).text(Registro::Nombre).trimmed(), QStringLiteral("Eva"));
        QCOMPARE(readFile(kFile), DataFile::image(table));
        QCOMPARE(caption("Label9"), QString());

        click("cmdGuardarReg");
        QCOMPARE(record(readFile(kFile), 1), QByteArray(233, ' '));
    }

    // Going back to the menu hides the window instead of destroying it, so opening it again must
    // give the same object, with its record number and its unsaved text.
    void backToTheMenuKeepsEverything()
    {
        shell_->show(WindowId::Splash);
        open();
        click("cmdRegSiguiente");
        type("txtNombre", QStringLiteral("sin guardar"));
        click("cmdRegresar");
        QVERIFY(w_->isHidden());
        QVERIFY(shell_->instance(WindowId::Splash)->isVisible());
        // An empty table is put under the open window. If coming back read the file again, the
        // typed name would be gone from the box.
        writeFile(kFile, DataFile::image(Registros())); // not read again
        QTest::mouseClick(control<QWidget>(shell_->instance(WindowId::Splash), QStringLiteral("Command3")),
                          Qt::LeftButton);
        QCOMPARE(shell_->instance(WindowId::Entrada), w_);
        QVERIFY(w_->isVisible());
        QCOMPARE(w_->IndiceReg, 2);
        QCOMPARE(caption("Label9"), QStringLiteral("2"));
        QCOMPARE(box("txtNombre")->text(), QStringLiteral("sin guardar"));
    }

    // Leaving with cmdSalir writes the whole table, 1000 * 233 = 233000 bytes, after taking in the
    // boxes on screen. The name in record 3 was never stored by a move, so it reaches the file
    // through that last step. Record 2 was passed through and comes out as blanks; record 4 was
    // never shown and stays NUL bytes.
    void exitSavesEverythingIncludingTheBoxes()
    {
        open();
        type("txtNombre", QStringLiteral("Uno"));
        click("cmdRegSiguiente");
        click("cmdRegSiguiente");
        type("txtNombre", QStringLiteral("Tres"));
        click("cmdSalir");
        QCOMPARE(run_->ended(), 1);
        const QByteArray file = readFile(kFile);
        QCOMPARE(file.size(), 233000);
        QCOMPARE(record(file, 1), withName(QStringLiteral("Uno")));
        QCOMPARE(record(file, 2), QByteArray(233, ' '));
        QCOMPARE(record(file, 3), withName(QStringLiteral("Tres")));
        QCOMPARE(record(file, 4), QByteArray(233, '\0'));
    }

    // Three ways of leaving with four situations each make 12 rows. The close box has ends = false
    // throughout: it closes the evaluation window while the menu is still there, so the program
    // goes on.
    void leavingAsksOnlyWhenSomethingIsUnsaved_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("edit");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("ends");
        QTest::addColumn<bool>("saved");
        for (const char *way : {"menu Salir", "menu panel", "close box"}) {
            const bool closes = QByteArray(way) == "close box";
            QTest::addRow("%s, nothing unsaved", way) << way << false << "" << !closes << false;
            QTest::addRow("%s, save", way) << way << true << "Guardar" << !closes << true;
            QTest::addRow("%s, do not save", way) << way << true << "No guardar" << !closes << false;
            QTest::addRow("%s, cancel", way) << way << true << "Cancelar" << false << false;
        }
    }

    // One path for all the rows: open, optionally edit, go to where the way of leaving is found,
    // leave, then compare the question, the end of the program and the file with what the row
    // expects.
    void leavingAsksOnlyWhenSomethingIsUnsaved()
    {
        QFETCH(QString, way);
        QFETCH(bool, edit);
        QFETCH(QString, answer);
        QFETCH(bool, ends);
        QFETCH(bool, saved);
        shell_->show(WindowId::Splash);
        open();
        // A never-filled record that only passed through the window is no change.
        click("cmdRegSiguiente");
        click("cmdRegAnterior");
        if (edit)
            type("Texto1", QStringLiteral("1"));
        // Both menu ways use controls of the Splash window, so the evaluation window is left
        // first. The close box needs it still on screen.
        if (way != QLatin1String("close box"))
            click("cmdRegresar");

        // This local name hides the fixture's box() helper for the rest of the test, which is why
        // Texto1 is looked up through control() further down.
        MessageBoxAnswerer box(answer);
        if (way == QLatin1String("menu Salir")) {
            QTest::mouseClick(control<QWidget>(shell_->instance(WindowId::Splash), QStringLiteral("Command4")),
                              Qt::LeftButton);
        } else if (way == QLatin1String("menu panel")) {
            // The point is in Frame1's own coordinates.
            QTest::mouseClick(control<QWidget>(shell_->instance(WindowId::Splash), QStringLiteral("Frame1")),
                              Qt::LeftButton, {}, QPoint(600, 450));
        } else {
            w_->close();
        }
        // The question must appear exactly when something was edited, so its absence in the first
        // row of each way is checked as well.
        QCOMPARE(box.seen(), edit);
        QCOMPARE(run_->ended(), ends ? 1 : 0);
        const QByteArray file = readFile(kFile);
        QCOMPARE(file.size(), saved ? 233000 : 0);
        // Texto1 is stored at byte 165 of record 1, counting from 0, in two bytes: the typed "1"
        // is followed by a blank.
        if (saved)
            QCOMPARE(QByteArray(file.constData() + 165, 2), QByteArray("1 "));
        if (answer == QLatin1String("Cancelar")) {
            // Nothing happened: the window and what is typed are as they were, and a window stays on screen.
            QCOMPARE(shell_->instance(WindowId::Entrada), w_);
            QCOMPARE(control<QLineEdit>(w_, QStringLiteral("Texto1"))->text(), QStringLiteral("1"));
            QVERIFY(shell_->instance(WindowId::Splash) && shell_->instance(WindowId::Splash)->isVisible());
        }
        // The window may go away a little after close() returns, so the check is repeated while
        // events are processed.
        if (way == QLatin1String("close box") && answer != QLatin1String("Cancelar"))
            QTRY_VERIFY(!shell_->instance(WindowId::Entrada));
    }

    // A write that fails must tell the user and lose nothing: the typed name stays in the table,
    // the window stays open and the program does not end. Both the save of one record and the save
    // of all on leaving are tried.
    void failedWritesKeepTheProgramAndTheData()
    {
        open();
        type("txtNombre", QStringLiteral("Sofía"));
        // A folder where the file should be: every write fails, also for root.
        QVERIFY(QFile::remove(kFile));
        QVERIFY(QDir().mkdir(kFile));
        {
            MessageBoxAnswerer ok;
            click("cmdGuardarReg");
            // The message may come up after the click has returned, so the test waits for it while
            // events run.
            QTRY_VERIFY(ok.seen());
            QVERIFY(ok.text().contains(kFile));
        }
        QCOMPARE(run_->store().records().at(1).text(Registro::Nombre).trimmed(), QStringLiteral("Sofía"));
        {
            MessageBoxAnswerer ok;
            click("cmdSalir");
            QTRY_VERIFY(ok.seen());
        }
        QCOMPARE(run_->ended(), 0);
        QVERIFY(w_->isVisible());
        // Once the cause is gone, the same command works.
        QVERIFY(QDir().rmdir(kFile));
        click("cmdSalir");
        QCOMPARE(run_->ended(), 1);
        QCOMPARE(record(readFile(kFile), 1), withName(QStringLiteral("Sofía")));
    }

    // Fills a real 1 MB filesystem so that the save of all runs out of room. The file must keep
    // its earlier contents byte for byte, and the table must keep the newer name.
    void fullDiskKeepsTheProgramAndTheData()
    {
        const QString mountPoint = QDir::currentPath();
        const QByteArray point = QFile::encodeName(mountPoint);
        if (::mount("tmpfs", point.constData(), "tmpfs", 0, "size=1m") != 0)
            QSKIP("this machine does not allow mounting a small tmpfs; a folder in the file's place stands in");
        // Runs on every way out of the test, failed checks included. The order matters: a
        // filesystem cannot be unmounted while open files or the working folder still use it, and
        // the folder cannot be removed while something is mounted on it.
        const auto unmount = qScopeGuard([&] {
            run_.reset(); // the windows, the lock and the working folder go first
            ::umount(point.constData());
            QDir().rmdir(mountPoint);
        });
        // Mounting over the working folder does not move the process: it stays in the folder
        // underneath until the path is entered again.
        QDir::setCurrent(mountPoint); // step onto the new filesystem
        open();
        type("txtNombre", QStringLiteral("Pedro"));
        click("cmdGuardarReg");
        // The reference for later: one saved record, taken while there was still room.
        const QByteArray saved = readFile(kFile);
        {
            QFile filler(QStringLiteral("relleno"));
            QVERIFY(filler.open(QIODevice::WriteOnly));
            const QByteArray block(4096, 'f');
            // QFile buffers what it is given, so a full disk may show only on flush(). Checking
            // both the write and the flush makes the loop stop when no more blocks fit.
            while (filler.write(block) == block.size() && filler.flush()) {
            }
        }
        type("txtNombre", QStringLiteral("Pedro Ruiz"));
        {
            MessageBoxAnswerer ok;
            click("cmdSalir");
            QTRY_VERIFY(ok.seen());
            QVERIFY(ok.text().contains(QStringLiteral("Causa:")));
        }
        QVERIFY(!run_->ended());
        QCOMPARE(readFile(kFile), saved);
        QCOMPARE(run_->store().records().at(1).text(Registro::Nombre).trimmed(), QStringLiteral("Pedro Ruiz"));
        // Room made again, the same command saves and ends.
        QVERIFY(QFile::remove(QStringLiteral("relleno")));
        click("cmdSalir");
        QCOMPARE(run_->ended(), 1);
        QCOMPARE(record(readFile(kFile), 1), withName(QStringLiteral("Pedro Ruiz")));
    }

    // A data file may be held by one session at a time, and the check has to recognise the file
    // itself and not its path. When the other session goes, the same shell must be able to open
    // it.
    void secondCopyIsRefused()
    {
        // Another copy holds the file, through a name of its own.
        QVERIFY(QDir().mkdir(QStringLiteral("otra")));
        writeFile(kFile, {});
        // A hard link gives the same file a second name in another folder. It needs an existing
        // file, so the empty one is written first.
        QCOMPARE(::link(QFile::encodeName(kFile).constData(), "otra/ludravenique.dat"), 0);
        auto other = std::make_unique<FileSession>(DataFile(QStringLiteral("otra/ludravenique.dat")));
        QVERIFY(!openNow(*other));
        {
            MessageBoxAnswerer ok;
            QVERIFY(!shell_->show(WindowId::Entrada));
            QTRY_VERIFY(ok.seen());
            QVERIFY(ok.text().contains(QStringLiteral("Otra copia")));
        }
        QVERIFY(!run_->ended());

        // Destroying the session releases the file, with nothing else to clean up.
        other.reset();
        QVERIFY(showNow(*shell_, WindowId::Entrada, &run_->store()));
    }

    // Saving over an evaluation with empty boxes first copies the file as it was. The backup must
    // equal the whole earlier image, not just the record that was overwritten.
    void clearAndSaveKeepsTheEvaluationInABackup()
    {
        Registros table;
        table.at(1).setText(Registro::Nombre, QStringLiteral("Eva"));
        writeFile(kFile, DataFile::image(table));
        open();
        click("cmdborrar");
        click("cmdGuardarReg");
        QCOMPARE(record(readFile(kFile), 1), QByteArray(233, ' '));
        const QDir folder(QStringLiteral("ludravenique-respaldos"));
        const QStringList kept = folder.entryList(QDir::Files);
        QCOMPARE(kept.size(), 1);
        QCOMPARE(readFile(folder.filePath(kept.first())), DataFile::image(table));
    }

    // A backup that fails does not stop the save: the record is written, and the user is told why
    // there is no copy.
    void backupThatCannotBeMadeIsToldOnce()
    {
        writeFile(kFile, DataFile::image(Registros()));
        // A plain file takes the name of the backup folder, so the folder cannot be created.
        writeFile(QStringLiteral("ludravenique-respaldos"), "no es una carpeta");
        open();
        type("txtNombre", QStringLiteral("Iris"));
        {
            MessageBoxAnswerer ok;
            click("cmdGuardarReg");
            QTRY_VERIFY(ok.seen());
            QVERIFY2(ok.text().contains(QStringLiteral("respaldo")) && ok.text().contains(QStringLiteral("Causa:")),
                     qPrintable(ok.text()));
        }
        QCOMPARE(record(readFile(kFile), 1), withName(QStringLiteral("Iris")));
        // A second answerer starts with nothing seen, so it shows that the save on leaving does
        // not repeat the warning.
        MessageBoxAnswerer none;
        click("cmdSalir");
        QVERIFY(!none.seen());
        QCOMPARE(run_->ended(), 1);
    }

    // A note left by an interrupted save must be reported at the next opening, naming the records
    // involved, and is gone afterwards. The data file itself stays as it was found.
    void tornSaveIsToldBeforeAnythingIsCleared()
    {
        // A save in place that a crash cut short, with no backup to go back to.
        Registros table;
        table.at(2).setText(Registro::Nombre, QStringLiteral("Rosa"));
        writeFile(kFile, DataFile::image(table));
        // The note names no backup, because backups::keep is not called here. The message can
        // therefore warn but has no earlier copy to offer.
        TornNote note;
        note.records = {2};
        {
            QFile file(kFile);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(DataFile::markTorn(file.handle(), QFileInfo(kFile).canonicalFilePath(), note));
        }
        // Created before open(), since the message may appear while the window is still opening.
        MessageBoxAnswerer ok;
        open();
        QTRY_VERIFY(ok.seen());
        QVERIFY2(ok.text().contains(QStringLiteral("puede mezclar")) &&
                     ok.text().contains(QStringLiteral("Registro 2: Rosa")),
                 qPrintable(ok.text()));
        QVERIFY(!DataFile::tornWrite(QFileInfo(kFile).canonicalFilePath()));
        QCOMPARE(readFile(kFile), DataFile::image(table));
    }

    // A torn save offers the backup taken before it; neither the default nor Escape takes it:
    // what the save wrote stays the evaluations worked on.
    void tornSaveQuestionNeverUndoesTheSave_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("default button") << false;
        QTest::newRow("escape") << true;
    }

    // Rebuilds the interrupted save in the order it would happen: the old file, its backup, the
    // new contents, then the note. The backup has Rosa in record 2 and the file has Luis, so the
    // name found afterwards tells which of the two was kept.
    void tornSaveQuestionNeverUndoesTheSave()
    {
        QFETCH(bool, escape);
        Registros before;
        before.at(2).setText(Registro::Nombre, QStringLiteral("Rosa"));
        writeFile(kFile, DataFile::image(before));
        TornNote note;
        // keep() receives the note along with the path, which ties this backup to the interrupted
        // save marked below. Its result tests false when the copy was made.
        QVERIFY(!backups::keep(QFileInfo(kFile).canonicalFilePath(), &note));
        Registros after = before;
        after.at(2).setText(Registro::Nombre, QStringLiteral("Luis"));
        writeFile(kFile, DataFile::image(after));
        note.records = {2};
        {
            QFile file(kFile);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(DataFile::markTorn(file.handle(), QFileInfo(kFile).canonicalFilePath(), note));
        }
        QString asked;
        // Owns the pending timers: when it is destroyed at the end of the test they are cancelled,
        // so the callback cannot run on locals that are gone.
        QObject context;
        // Looks for the question every 10 ms until it is on screen. It must be started before
        // open(), which does not return while a modal question waits. If no question comes, asked
        // stays empty and the check on its text fails.
        std::function<void()> answer = [&] {
            auto *question = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!question) {
                QTimer::singleShot(10, &context, answer);
                return;
            }
            asked = question->text();
            if (escape)
                QTest::keyClick(question, Qt::Key_Escape);
            else
                question->defaultButton()->click();
        };
        QTimer::singleShot(0, &context, answer);
        open();
        // Rosa is no longer in the data file, so this name can come from the backup alone: the
        // question shows what would be brought back.
        QVERIFY2(asked.contains(QStringLiteral("Registro 2: Rosa")), qPrintable(asked));
        QCOMPARE(run_->store().records().at(2).shownText(Registro::Nombre).trimmed(), QStringLiteral("Luis"));
        QVERIFY(!w_->hasUnsavedChanges());
        QCOMPARE(readFile(kFile), DataFile::image(after));
        QCOMPARE(backups::list(QFileInfo(kFile).canonicalFilePath()).size(), 1); // the backup stays
    }

    // A data file moved away while open: «Guardar Registro» writes no file of one record
    // under its name; the question that follows saves all of it there, or waits.
    void fileMovedWhileOpenIsNeverWrittenAsOneRecord_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("save all of it under the name") << "Guardar todas";
        QTest::newRow("not now") << "Ahora no";
    }

    // Both answers end with the same complete file. With "Guardar todas" it is written at once;
    // with "Ahora no" nothing appears under the name and the changes stay unsaved until cmdSalir
    // writes them.
    void fileMovedWhileOpenIsNeverWrittenAsOneRecord()
    {
        QFETCH(QString, answer);
        Registros table;
        table.at(1).setText(Registro::Nombre, QStringLiteral("Eva"));
        table.at(2).setText(Registro::Nombre, QStringLiteral("Luis"));
        writeFile(kFile, DataFile::image(table));
        open();
        QVERIFY(QFile::rename(kFile, QStringLiteral("movido.dat")));
        type("txtNombre", QStringLiteral("Sofía"));
        {
            MessageBoxAnswerer failure;
            click("cmdGuardarReg");
            QTRY_VERIFY(failure.seen());
            QVERIFY2(failure.text().contains(QStringLiteral("ya no está con ese nombre")), qPrintable(failure.text()));
            // A second answerer, for the question that follows the failure message. It is made
            // once the first box has been seen, so each one meets its own box.
            MessageBoxAnswerer question(answer);
            QTRY_VERIFY(question.seen());
            QVERIFY2(question.text().contains(QStringLiteral("Guardar todas")), qPrintable(question.text()));
        }
        // The moved file must not receive the save either, although the window had it open when it
        // was renamed.
        QCOMPARE(readFile(QStringLiteral("movido.dat")), DataFile::image(table));
        if (answer == QLatin1String("Ahora no")) {
            QVERIFY(!QFile::exists(kFile));
            QVERIFY(w_->hasUnsavedChanges());
            click("cmdSalir"); // the save of all: every evaluation under the name again
            QCOMPARE(run_->ended(), 1);
        }
        const QByteArray file = readFile(kFile);
        QCOMPARE(file.size(), 233000);
        QCOMPARE(record(file, 1), withName(QStringLiteral("Sofía")));
        // Record 2 was never shown, so its bytes must match the original image exactly, bytes 233
        // to 465.
        QCOMPARE(record(file, 2), QByteArray(DataFile::image(table).mid(233, 233)));
    }

    // Nothing typed and nothing stored: a data file that went away leaves nothing to ask about.
    void emptyFileDeletedWhileOpenAsksNothing()
    {
        open();
        QVERIFY(QFile::remove(kFile));
        click("cmdRegresar");
        MessageBoxAnswerer none;
        QTest::mouseClick(control<QWidget>(shell_->instance(WindowId::Splash), QStringLiteral("Command4")),
                          Qt::LeftButton);
        QVERIFY2(!none.seen(), qPrintable(none.text()));
        QCOMPARE(run_->ended(), 1);
    }

    // A CSV copied over the data file is refused, touching nothing; a last record cut short opens with a word.
    void textOverTheDataFileIsRefused()
    {
        QByteArray csv = "Archivo;Registro;Nombre;Edad\r\n";
        // Whole rows are added until the length reaches 4714, then the text is cut to it. That is
        // 20 * 233 + 54, a length a data file with a short last record could also have, so the
        // refusal has to come from the contents.
        for (int n = 1; csv.size() < 4714; ++n)
            csv += "ludravenique.dat;" + QByteArray::number(n) + ";Ana;7\r\n";
        csv.truncate(4714);
        writeFile(kFile, csv);
        // The listing includes hidden entries, so a lock, backup or other file left behind by the
        // refused opening would show up in the second listing.
        const QStringList before = QDir().entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        MessageBoxAnswerer refusal;
        QVERIFY(!openEvaluation());
        QTRY_VERIFY(refusal.seen());
        QVERIFY2(refusal.text().contains(QStringLiteral("parece un texto con líneas")), qPrintable(refusal.text()));
        QCOMPARE(readFile(kFile), csv);
        QCOMPARE(QDir().entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
    }

    // The file has 3 * 233 + 100 = 799 bytes: three whole records and the first 100 bytes of the
    // fourth. The name lies within those bytes, so it is still read. Opening must not fill the
    // file up to a whole record.
    void lastRecordCutShortOpensWithAWord()
    {
        Registros table;
        table.at(4).setText(Registro::Nombre, QStringLiteral("Noé"));
        const QByteArray cut = DataFile::image(table).left(3 * 233 + 100);
        writeFile(kFile, cut);
        MessageBoxAnswerer word;
        open();
        QTRY_VERIFY(word.seen());
        QVERIFY2(word.text().contains(QStringLiteral("El último registro")) &&
                     word.text().contains(QStringLiteral("registro 4")),
                 qPrintable(word.text()));
        QCOMPARE(run_->store().records().at(4).shownText(Registro::Nombre).trimmed(), QStringLiteral("Noé"));
        QCOMPARE(readFile(kFile), cut);
    }

    // A recovery file that cannot be written is told once, with its cause, and the typing goes on.
    void recoveryThatCannotBeKeptIsToldOnce()
    {
        writeFile(QStringLiteral("llano"), "x");
        const QByteArray state = qgetenv("XDG_STATE_HOME");
        // Puts the variable back even when a check fails, so later tests do not inherit the
        // unusable folder.
        const auto restore = qScopeGuard([&] { qputenv("XDG_STATE_HOME", state); });
        // A path that goes through a plain file can never be created. It is set before open(), so
        // the window has no usable state folder from the start.
        qputenv("XDG_STATE_HOME", QFile::encodeName(QDir().absoluteFilePath(QStringLiteral("llano/estado"))));
        open();
        type("txtNombre", QStringLiteral("Ana"));
        QTimer *keeping = nullptr;
        // The timer is found by its interval of 30000 ms. If that interval changes, this search
        // finds nothing and the check below fails.
        for (QTimer *timer : w_->findChildren<QTimer *>())
            if (timer->interval() == 30000)
                keeping = timer;
        QVERIFY(keeping);
        keeping->setInterval(5); // the half minute, shortened
        const auto notices = [this] {
            QList<QMessageBox *> shown;
            for (QMessageBox *box : w_->findChildren<QMessageBox *>(QStringLiteral("dlgSinRecuperacion")))
                if (box->isVisible())
                    shown << box;
            return shown;
        };
        QTRY_COMPARE(notices().size(), 1);
        QMessageBox *notice = notices().constFirst();
        QVERIFY(!notice->isModal());
        QCOMPARE(QApplication::focusWidget(), box("txtNombre")); // the typing goes on
        QVERIFY2(notice->text().contains(QStringLiteral("copia de recuperación")) &&
                     notice->text().contains(QStringLiteral("Causa:")) &&
                     notice->text().contains(QStringLiteral("se perderá")),
                 qPrintable(notice->text()));
        // At 5 ms a round, 50 ms gives time for about ten more failures. The count that follows
        // includes hidden boxes too, not just those on screen.
        QTest::qWait(50); // more rounds of the timer: told once
        QCOMPARE(w_->findChildren<QMessageBox *>(QStringLiteral("dlgSinRecuperacion")).size(), 1);
        keeping->setInterval(30000);
    }

    // A lock file with no session behind it must not keep the user out. It is written by hand
    // beside the data file with this machine's own name in it, and the window must then open.
    void lockLeftByACrashIsCleared()
    {
        writeFile(kFile + QStringLiteral(".lock"),
                  QByteArray("999999\nludravenique\n") + QSysInfo::machineHostName().toUtf8() + "\n");
        QVERIFY(showNow(*shell_, WindowId::Entrada, &run_->store()));
    }

private:
    // Opens the evaluation window and waits until it is active, because the checks on keyboard
    // focus depend on an active window. Tests that expect a refusal call openEvaluation() or
    // show() themselves.
    void open()
    {
        QVERIFY(openEvaluation());
        QVERIFY(QTest::qWaitForWindowActive(w_));
    }
};

// Supplies main() with the application object that widgets need. The moc file is included after it
// because a class with Q_OBJECT declared in a .cpp file needs its generated code in the same unit.
QTEST_MAIN(TestEditing)
#include "test_editing.moc"
