// The windows on evaluations that two computers work on at once (two memory
// stores sharing one storage), and the program's start on a server.
#include "kit/shell.h"
#include "namedrecord.h"
#include "program/commandline.h"
#include "program/program.h"
#include "program/serverstart.h"
#include "sharedmemorystorage.h"
#include "testsupport.h"
#include "windows/evaluationlistmodel.h"
#include "windows/frmentrada.h"
#include "windows/frmevaluaciones.h"
#include "windows/windowid.h"

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

namespace
{

// Trimmed, so that blanks a record keeps around the name do not count in the comparisons.
QString nameIn(const Registro &record)
{
    return record.text(Registro::Nombre).trimmed();
}

// Two computers on one storage: this one with the program's windows, the
// other only saving, as a teacher elsewhere would.
class Computers
{
public:
    // The records and the clock are put into the storage before either session opens it: the other
    // one here, this one later with a window or by the test. The fixed time is the one that the
    // conflict message and the list of changes are checked against, 25/12/2026 10:32.
    Computers()
    {
        storage_->records->at(1) = named(QStringLiteral("Ana"));
        storage_->records->at(2) = named(QStringLiteral("Luis"));
        storage_->now = QDateTime(QDate(2026, 12, 25), QTime(10, 32));
        registerWindows(shell_, here_);
        // openNow() gives something true on failure. Without the other computer the tests that
        // save there would mean nothing, so qFatal() ends the whole run.
        if (openNow(there_))
            qFatal("the other computer's store did not open");
    }
    Shell &shell() { return shell_; }
    MemorySession &here() { return here_; }
    MemorySession &there() { return there_; }
    MemorySession::Storage &storage() { return *storage_; }
    // How often the shell has asked for the program to end; its callback just counts, so the test
    // lives on.
    int ended() const { return ended_; }
    // What the other computer saves, as the storage keeps it.
    void saveThere(int slot, const Registro &record)
    {
        // edit() changes the other session's copy and store() sends just that slot. Nothing waits
        // for the outcome here, so callers wait for what they expect to see of it.
        there_.edit(slot, record);
        there_.store({slot});
    }

private:
    // First, so that the temporary folder is entered before the sessions exist and is left after
    // they are gone.
    TempWorkingDir cwd_;
    // Shared by both sessions: what one stores, the other finds there as from another computer.
    std::shared_ptr<MemorySession::Storage> storage_ = std::make_shared<MemorySession::Storage>();
    // The second argument is the user's name, which turns up in the other side's messages as the
    // one who saved or is editing.
    MemorySession here_{storage_, QStringLiteral("agarcia")};
    MemorySession there_{storage_, QStringLiteral("mlopez")};
    // Declared before the shell, whose callback counts it up, so it still exists while the shell
    // is being destroyed.
    int ended_ = 0;
    Shell shell_{[this] { ++ended_; }}; // after the stores: its windows go first
};

// Answers the modal dialogs as they come, one step each: what the dialog
// said is kept, and `answer` runs on it.
class DialogScript
{
public:
    using Answer = std::function<void(QWidget *)>;
    // One step for one dialog, in the order they are expected. Add them before start(), since
    // polling stops once it finds no step left.
    void then(Answer answer) { steps_.append(std::move(answer)); }
    // Returns at once; the first look comes when an event loop runs. So start() goes before the
    // click that opens a modal dialog: that click does not return until the dialog closes, and the
    // dialog's own loop runs the timer meanwhile.
    void start()
    {
        QTimer::singleShot(0, &context_, [this] { poll(); });
    }
    // A dialog counts from the moment its texts are kept, which is just before its step runs.
    int answered() const { return static_cast<int>(seen_.size()); }
    // The dialog's name and texts, for each answered.
    QStringList seen() const { return seen_; }

private:
    // Looks for a modal dialog, handles it once and comes back in 10 ms. It goes on while steps
    // remain or the last answered dialog is still up; a dialog beyond the last step is left
    // unanswered.
    void poll()
    {
        QWidget *modal = QApplication::activeModalWidget();
        // The same dialog may still be the active one for a few rounds while it closes; comparing
        // with last_ keeps the next step from being spent on it.
        if (modal && modal != last_ && steps_.size() > answered()) {
            last_ = modal;
            // Name, text and informative text are joined by bars, as in "dlgConflicto|…|…"; an
            // input dialog adds its label. They are read now because the step may close the
            // dialog.
            QString said = modal->objectName();
            if (auto *box = qobject_cast<QMessageBox *>(modal))
                said += QLatin1Char('|') + box->text() + QLatin1Char('|') + box->informativeText();
            if (auto *input = qobject_cast<QInputDialog *>(modal))
                said += QLatin1Char('|') + input->labelText();
            seen_.append(said);
            // seen_ has just grown by one, so the first dialog gives answered() = 1 and takes step
            // 0.
            steps_.at(answered() - 1)(modal);
        }
        if (steps_.size() > answered() || (modal && modal == last_))
            QTimer::singleShot(10, &context_, [this] { poll(); });
    }

    // Receiver of the timers: when the script is destroyed, a pending look is dropped with it
    // instead of touching a dead object.
    QObject context_;
    QList<Answer> steps_;
    QStringList seen_;
    // Becomes null when the dialog is deleted, so a later dialog created at the same address still
    // counts as new.
    QPointer<QWidget> last_;
};

// Finds the button by its caption without the '&' of its shortcut key. If none matches, the dialog
// is closed instead, so that the modal loop ends and the checks after it can tell.
DialogScript::Answer pressing(const QString &caption)
{
    return [caption](QWidget *dialog) {
        for (QPushButton *button : dialog->findChildren<QPushButton *>())
            if (button->text().remove(QLatin1Char('&')) == caption) {
                // Leaves right after the click, which may take the dialog and its buttons with it.
                button->click();
                return;
            }
        dialog->close();
    };
}

// Serves the password question and the choice of archivo alike; the cast is unchecked, so the step
// must meet a QInputDialog.
DialogScript::Answer typing(const QString &text)
{
    return [text](QWidget *dialog) {
        auto *input = static_cast<QInputDialog *>(dialog);
        input->setTextValue(text);
        input->accept();
    };
}

// The message's default button, whatever Qt's translation calls it.
DialogScript::Answer accepting()
{
    return [](QWidget *dialog) {
        auto *box = static_cast<QMessageBox *>(dialog);
        box->defaultButton() ? box->defaultButton()->click() : box->buttons().constFirst()->click();
    };
}

// Gives the dialog up as Escape would; reject() works the same for input dialogs and others.
DialogScript::Answer leaving()
{
    return [](QWidget *dialog) { static_cast<QDialog *>(dialog)->reject(); };
}

// A server module of scripted answers: each reach gives the next outcome.
class FakeModule : public ServerStoreModule
{
public:
    // Taken from the front, one for each call of reach(), and mutable because the interface's
    // methods are const. When none is left a default Reach is returned.
    mutable QList<Reach> outcomes;
    // An empty entry is a try without a password, as the first one is in the rows below.
    mutable QStringList passwordsTried;
    // The password of the last makeStore(), to compare with the one that got through.
    mutable QString storePassword;

    Reach reach(const QString &, const QString &password) const override
    {
        passwordsTried << password;
        return outcomes.isEmpty() ? Reach{} : outcomes.takeFirst();
    }
    std::unique_ptr<ArchivoStorage> makeStore(const QString &, const QString &password) const override
    {
        storePassword = password;
        return std::make_unique<SharedMemoryStorage>();
    }
};

using Reach = ServerStoreModule::Reach;
using Steps = QList<DialogScript::Answer>;

} // namespace

// QTest's data tables carry these through QVariant, so the types must be known to the meta-object
// system. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Steps)
Q_DECLARE_METATYPE(QList<Reach>)

class TestShared : public QObject
{
    Q_OBJECT

    std::unique_ptr<Computers> computers_;
    // Belongs to the shell inside computers_; cleanup() clears it after that has gone, so no test
    // starts with the window of the one before.
    frmentrada *entrada_ = nullptr;

    void openEntrada()
    {
        QVERIFY(showNow(computers_->shell(), WindowId::Entrada));
        entrada_ = static_cast<frmentrada *>(computers_->shell().instance(WindowId::Entrada));
    }
    QLineEdit *box(const char *name) const { return control<QLineEdit>(entrada_, name); }
    // Selecting first makes the keys replace the old name. Key events go through the box as a
    // user's would, unlike setText().
    void typeName(const QString &text) const
    {
        box("txtNombre")->selectAll();
        QTest::keyClicks(box("txtNombre"), text);
    }
    // Hidden notices may remain children of the window, so just the visible ones count here.
    QList<QMessageBox *> heldNotices() const
    {
        QList<QMessageBox *> shown;
        for (QMessageBox *box : entrada_->findChildren<QMessageBox *>(QStringLiteral("dlgEditadoEnOtra")))
            if (box->isVisible())
                shown << box;
        return shown;
    }

private Q_SLOTS:
    void initTestCase() { setUpProgram(); }
    // Runs before each data row too, so each row gets fresh storage, sessions and windows.
    void init() { computers_ = std::make_unique<Computers>(); }
    void cleanup()
    {
        computers_.reset();
        entrada_ = nullptr;
    }

    void conflictIsAskedRecordByRecord_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("keepMine");
        // With 1, just the record shown in the window; with 2, a second one edited behind it as
        // well.
        QTest::addColumn<int>("records");
        QTest::newRow("Guardar Registro, keeping mine") << QStringLiteral("cmdGuardarReg") << true << 1;
        QTest::newRow("Guardar Registro, taking theirs") << QStringLiteral("cmdGuardarReg") << false << 1;
        QTest::newRow("Salir, two records, keeping mine") << QStringLiteral("cmdSalir") << true << 2;
        QTest::newRow("Salir, two records, taking theirs") << QStringLiteral("cmdSalir") << false << 2;
    }
    void conflictIsAskedRecordByRecord()
    {
        QFETCH(QString, command);
        QFETCH(bool, keepMine);
        QFETCH(int, records);
        openEntrada();
        auto &here = computers_->here();
        // Listening starts before the other computer saves, so that no signal is missed.
        QSignalSpy told(&here, &EvaluationSession::changedElsewhere);
        typeName(QStringLiteral("Ana Carolina"));
        // The window shows record 1, so record 2 is edited directly in the session behind it.
        if (records == 2)
            here.edit(2, named(QStringLiteral("Luis Carlos")));
        computers_->saveThere(1, named(QStringLiteral("Ana Beatriz")));
        if (records == 2)
            computers_->saveThere(2, named(QStringLiteral("Luis Beatriz")));
        // Saving waits until the news of the other computer's saves has arrived, one signal for
        // each record, so the conflict is known on this side before the command is given.
        QTRY_VERIFY(told.size() == records);
        QCOMPARE(box("txtNombre")->text().trimmed(), QStringLiteral("Ana Carolina")); // the typing stays

        DialogScript script;
        // One question comes for each record in conflict, so there are as many answers as records.
        for (int n = 0; n < records; ++n)
            script.then(pressing(keepMine ? QStringLiteral("Guardar el mío") : QStringLiteral("Tomar el suyo")));
        script.start();
        QTest::mouseClick(control<QPushButton>(entrada_, command), Qt::LeftButton);
        QTRY_COMPARE(script.answered(), records);
        // The question names the record with the typing of this side, then who saved it and when
        // by the storage's clock.
        QVERIFY2(script.seen().first().startsWith(
                     QStringLiteral("dlgConflicto|El registro 1 (Ana Carolina) lo guardó mlopez el 25/12/2026 a "
                                    "las 10:32 mientras usted lo editaba.|")),
                 qPrintable(script.seen().first()));
        if (records == 2)
            QVERIFY(script.seen().last().contains(QStringLiteral("El registro 2 (Luis Carlos) lo guardó mlopez")));

        const Registros &stored = *computers_->storage().records;
        // The answers decide what the storage ends up with: keeping mine overwrites the other
        // computer's save, taking theirs leaves it as it is.
        QTRY_COMPARE(nameIn(stored.at(1)), keepMine ? QStringLiteral("Ana Carolina") : QStringLiteral("Ana Beatriz"));
        if (records == 2)
            QCOMPARE(nameIn(stored.at(2)), keepMine ? QStringLiteral("Luis Carlos") : QStringLiteral("Luis Beatriz"));
        QTRY_VERIFY(!here.hasUnsaved());
        // Salir ends the program once the questions are settled, while saving leaves the window
        // open, where the box can still be read.
        if (command == QStringLiteral("cmdSalir")) {
            QCOMPARE(computers_->ended(), 1);
        } else {
            QCOMPARE(box("txtNombre")->text().trimmed(), nameIn(stored.at(1))); // the window shows what is kept
            QCOMPARE(computers_->ended(), 0);
        }
    }

    void shownRecordFollowsOtherSaves_data()
    {
        QTest::addColumn<bool>("typedHere");
        QTest::addColumn<bool>("savedHere");
        QTest::newRow("nothing typed here: the new one shown") << false << false;
        QTest::newRow("typed here: the typing kept") << true << false;
        QTest::newRow("typed and saved here: the new one shown") << true << true;
    }
    void shownRecordFollowsOtherSaves()
    {
        QFETCH(bool, typedHere);
        QFETCH(bool, savedHere);
        openEntrada();
        if (typedHere)
            typeName(QStringLiteral("Ana Carolina"));
        // The other session must reach the version of this save first; with an older one, its own
        // save would be a conflict and not a change to follow.
        if (savedHere) {
            QTest::mouseClick(control<QPushButton>(entrada_, "cmdGuardarReg"), Qt::LeftButton);
            QTRY_VERIFY(!computers_->here().hasUnsaved());
            // The other computer hears of it before it saves again.
            QTRY_COMPARE(computers_->there().evaluation(1).version, computers_->here().evaluation(1).version);
            // After the save nothing here is unsaved, so this row expects the same as the first:
            // the other computer's name shown.
            typedHere = false;
        }
        // Made after this side's own save, so that the one signal expected is the other
        // computer's.
        QSignalSpy told(&computers_->here(), &EvaluationSession::changedElsewhere);
        computers_->saveThere(1, named(QStringLiteral("Ana Beatriz")));
        QTRY_COMPARE(told.size(), 1);
        QCOMPARE(box("txtNombre")->text().trimmed(),
                 typedHere ? QStringLiteral("Ana Carolina") : QStringLiteral("Ana Beatriz"));
        // Unsaved work remains in just one row, the one where the typing was neither saved nor
        // replaced.
        QCOMPARE(computers_->here().hasUnsaved(), typedHere);
    }

    void editingElsewhereIsToldOnce_data()
    {
        QTest::addColumn<bool>("otherFirst");
        QTest::newRow("the other computer started first") << true;
        QTest::newRow("this one started first") << false;
    }
    void editingElsewhereIsToldOnce()
    {
        QFETCH(bool, otherFirst);
        openEntrada();
        // The other computer is seen to edit through its draft: setDraft() announces an unfinished
        // record without storing it.
        const auto otherStarts = [this] {
            computers_->there().setDraft(1, named(QStringLiteral("Ana a medias")));
            QCoreApplication::processEvents();
        };
        if (otherFirst)
            otherStarts();
        // focusWidget() below is null while no window of the program is active.
        entrada_->activateWindow();
        box("txtedad")->setFocus();
        QTest::keyClicks(box("txtedad"), QStringLiteral("7"));
        if (!otherFirst) {
            // Typing here alone brings no notice; it takes both sides on the same record.
            QVERIFY(heldNotices().isEmpty());
            otherStarts();
        }
        QTRY_COMPARE(heldNotices().size(), 1);
        QMessageBox *notice = heldNotices().first();
        QVERIFY(!notice->isModal()); // the typing goes on
        QVERIFY(notice->text().contains(QStringLiteral("mlopez está cambiando el registro 1")));
        // Beside the typing, never in its way: the keys, a space among them, go on into the box.
        QCOMPARE(QApplication::focusWidget(), box("txtedad"));
        // The keys go to whatever has the focus, so a notice that had taken it would swallow them,
        // and the space would press its button. The box must begin with "78": the 7 from before
        // and the 8 now.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("8 "));
        QVERIFY(box("txtedad")->text().startsWith(QStringLiteral("78")));
        QVERIFY(notice->isVisible());
        // The other side stops and starts again. Hidden notices are counted as well this time, so
        // a second one would show up even if it had been closed.
        computers_->there().clearDraft();
        otherStarts();
        QCoreApplication::processEvents();
        QCOMPARE(entrada_->findChildren<QMessageBox *>(QStringLiteral("dlgEditadoEnOtra")).size(), 1);
    }

    // Opened only to look: the title and a line say so from the start, and «Salir» leaves, typed or not.
    void readOnlyIsSaidAndSalirLeaves()
    {
        // Opened before the window, which then works on the session as it finds it.
        QVERIFY(!openNow(computers_->here(), EvaluationSession::Access::ReadOnly));
        openEntrada();
        QVERIFY2(entrada_->windowTitle().endsWith(QStringLiteral("(solo consulta)")),
                 qPrintable(entrada_->windowTitle()));
        auto *line = entrada_->findChild<QLabel *>(QStringLiteral("lblArchivo"));
        QVERIFY(line && line->isVisible());
        QVERIFY2(line->text().contains(QStringLiteral("solo consulta, no se guarda nada")), qPrintable(line->text()));
        // Whole in its room: nothing of it under the headings beside it.
        QVERIFY(line->fontMetrics().horizontalAdvance(line->text()) <= line->contentsRect().width());
        typeName(QStringLiteral("Ana Sofia"));
        control<QPushButton>(entrada_, QStringLiteral("cmdSalir"))->click();
        // Checked without waiting and with no answer prepared: read-only typing must not bring up
        // a question on the way out.
        QCOMPARE(computers_->ended(), 1);
    }

    // A date the storage could not keep is said in its question, which stays
    // while the date is being stored and goes only when asked.
    void dateThatCannotBeStoredIsSaidInItsQuestion()
    {
        QVERIFY(showNow(computers_->shell(), WindowId::Evaluaciones, &computers_->here()));
        auto *list = static_cast<frmevaluaciones *>(computers_->shell().instance(WindowId::Evaluaciones));
        computers_->storage().failWrites = true;
        QString said;
        bool stayed = false;
        // The click on cmdFecha does not return while the dialog is open, so the steps inside it
        // are queued first and run in the dialog's own loop. The locals they fill are read after
        // the click has returned.
        QTimer::singleShot(0, list, [&] {
            auto *dialog = QApplication::activeModalWidget();
            QVERIFY(dialog && dialog->objectName() == QStringLiteral("dlgFechaEvaluacion"));
            control<QDateEdit>(dialog, "dteFecha")->setDate(QDate(2024, 1, 10));
            QTest::mouseClick(control<QPushButton>(dialog, "cmdAceptar"), Qt::LeftButton);
            auto *why = control<QLabel>(dialog, "lblAviso");
            QTRY_VERIFY(why->isVisible());
            said = why->text();
            // Read before Escape closes the dialog; it shows whether the failed store left it
            // open.
            stayed = dialog->isVisible();
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        QTest::mouseClick(control<QPushButton>(list, "cmdFecha"), Qt::LeftButton);
        QVERIFY2(said.contains(QStringLiteral("No se pudo guardar la fecha")), qPrintable(said));
        QVERIFY(stayed);
        QVERIFY(!QApplication::activeModalWidget());
        // Without a current row there is no summary; 0 stands for that and fails the next check.
        const int shown = list->currentSummary() ? list->currentSummary()->number : 0;
        QVERIFY(shown > 0);
        // The date must not linger in memory either: the evaluation has none after the failed
        // store.
        QCOMPARE(computers_->here().dateOf(shown), QDate());
    }

    void failedSaveKeepsTheTyping()
    {
        openEntrada();
        computers_->storage().failWrites = true;
        typeName(QStringLiteral("Ana Carolina"));
        MessageBoxAnswerer answer;
        QTest::mouseClick(control<QPushButton>(entrada_, "cmdGuardarReg"), Qt::LeftButton);
        QTRY_VERIFY(answer.seen());
        QVERIFY(answer.text().contains(QStringLiteral("No se pudo guardar")));
        QCOMPARE(box("txtNombre")->text().trimmed(), QStringLiteral("Ana Carolina"));
        // The storage still holds the name from the start, while the box above holds the new one.
        QCOMPARE(nameIn(computers_->storage().records->at(1)), QStringLiteral("Ana"));
        computers_->storage().failWrites = false; // the server is back
        // The same typing is saved by a second click, with nothing typed again: the failure must
        // have left the record marked as unsaved.
        QTest::mouseClick(control<QPushButton>(entrada_, "cmdGuardarReg"), Qt::LeftButton);
        QTRY_COMPARE(nameIn(computers_->storage().records->at(1)), QStringLiteral("Ana Carolina"));
        QTRY_VERIFY(!computers_->here().hasUnsaved());
    }

    void closingWaitsForAPendingSave()
    {
        openEntrada();
        typeName(QStringLiteral("Ana Carolina"));
        QTest::mouseClick(control<QPushButton>(entrada_, "cmdGuardarReg"), Qt::LeftButton);
        // The outcome comes later through the event loop, so right after the click the save is
        // still under way. No waiting may come between, or the close below would not meet a
        // pending save.
        QVERIFY(computers_->here().isBusy());
        QCOMPARE(entrada_->cursor().shape(), Qt::BusyCursor);
        // Would refuse the close if a question came; that it was not seen proves the window went
        // by itself.
        MessageBoxAnswerer question(QStringLiteral("Cancelar"));
        computers_->shell().close(WindowId::Entrada);
        // The window goes once the save ended, with nothing left unsaved to ask about.
        QTRY_VERIFY(!computers_->shell().instance(WindowId::Entrada));
        QVERIFY(!question.seen());
        QCOMPARE(nameIn(computers_->storage().records->at(1)), QStringLiteral("Ana Carolina"));
    }

    void listFollowsAndShowsChanges()
    {
        QVERIFY(showNow(computers_->shell(), WindowId::Evaluaciones));
        auto *list = static_cast<frmevaluaciones *>(computers_->shell().instance(WindowId::Evaluaciones));
        auto *table = control<QTableView>(list, "tblEvaluaciones");
        // Two fields differ from the stored record, the name and point 3, so the list of changes
        // has two rows to show.
        Registro luis = named(QStringLiteral("Luis Ángel"));
        luis.setText(Registro::punto(3), QStringLiteral("1"));
        computers_->saveThere(2, luis);
        // Reads the model behind the filter, looking the row up by record number at each call
        // since rows can move.
        const auto nameShown = [list] {
            const int row = list->model()->rowOf(2);
            return list->model()->index(row, EvaluationListModel::Nombre).data().toString().trimmed();
        };
        QTRY_COMPARE(nameShown(), QStringLiteral("Luis Ángel"));

        const QList<QAction *> actions = table->actions();
        QCOMPARE(actions.size(), 1);
        QCOMPARE(actions.first()->text(), QStringLiteral("Ver cambios"));
        QCOMPARE(table->contextMenuPolicy(), Qt::ActionsContextMenu);
        // The table shows the filter's rows, so the model's index is translated before it is
        // selected.
        table->setCurrentIndex(list->filter()->mapFromSource(list->model()->index(list->model()->rowOf(2), 0)));
        QStringList cells;
        DialogScript script;
        script.then([&cells](QWidget *dialog) {
            auto *changes = control<QTableWidget>(dialog, "tblCambios");
            // Columns from 1 on go first and the date of the first row is added at the end, so
            // that the checks can compare the fixed part and the date apart.
            for (int row = 0; row < changes->rowCount(); ++row)
                for (int column = 1; column < changes->columnCount(); ++column)
                    cells << changes->item(row, column)->text();
            cells << changes->item(0, 0)->text();
            static_cast<QDialog *>(dialog)->reject();
        });
        script.start();
        table->setFocus();
        QTest::keyClick(table, Qt::Key_K, Qt::ControlModifier);
        QTRY_COMPARE(script.answered(), 1);
        QVERIFY(script.seen().first().startsWith(QStringLiteral("dlgCambios")));
        // Four cells a row: who, which field, before, after. The first eight are the two changed
        // fields; point 3 was empty before, hence the empty text.
        QCOMPARE(
            cells.mid(0, 8),
            (QStringList{QStringLiteral("mlopez"), QStringLiteral("Nombre"), QStringLiteral("Luis"),
                         QStringLiteral("Luis Ángel"), QStringLiteral("mlopez"),
                         QStringLiteral("Punto 3 (ARRASTRE: CON AYUDA DE BRAZOS)"), QString(), QStringLiteral("1")}));
        QCOMPARE(cells.last(), QStringLiteral("25/12/2026 10:32"));
    }

    // Another archivo the user may read: a search finds its evaluations after
    // this one's, marked with their archivo and only looked at, and the
    // child's history gathers the child's evaluations of both.
    void searchAndHistoryReachOtherArchivos()
    {
        const QString before = QStringLiteral("CAM 5 · 2025-2026");
        // Gives the same Fecha to the two records that are to be taken as one child's, although
        // their names differ in case; the score tells them apart.
        const auto of = [](const QString &name, const QString &score) {
            Registro record = named(name);
            record.setText(Registro::Fecha, QStringLiteral("01/02/2019"));
            record.setText(Registro::punto(3), score);
            return record;
        };
        computers_->storage().records->at(1) = of(QStringLiteral("Ana"), QStringLiteral("1"));
        // Archivo, number and record of each evaluation elsewhere. A search for "ana" finds the
        // first two; the third is there to be left out.
        computers_->storage().others = {{before, 12, of(QStringLiteral("ANA"), QStringLiteral("0"))},
                                        {before, 40, named(QStringLiteral("Anabel"))},
                                        {QStringLiteral("CAM 7"), 3, named(QStringLiteral("Luis"))}};
        computers_->here().memoryStorage().setArchivo(QStringLiteral("CAM 5 · 2026-2027"));
        QVERIFY(showNow(computers_->shell(), WindowId::Evaluaciones));
        auto *list = static_cast<frmevaluaciones *>(computers_->shell().instance(WindowId::Evaluaciones));
        auto *table = control<QTableView>(list, "tblEvaluaciones");
        auto *count = control<QLabel>(list, "lblCuenta");
        QCOMPARE(count->text(), QStringLiteral("2 de 2 evaluaciones"));

        // Three keystrokes, one reading of the other archivos. Of the two records here one
        // matches, which gives "1 de 2", and two match elsewhere.
        QTest::keyClicks(control<QLineEdit>(list, "txtBuscar"), QStringLiteral("ana"));
        QCOMPARE(computers_->storage().othersRead, 1); // once, not per keystroke
        QTRY_COMPARE(count->text(), QStringLiteral("1 de 2 evaluaciones y 2 de otros archivos"));
        // This archivo's row first, whichever way the numbers sort.
        table->sortByColumn(EvaluationListModel::Numero, Qt::DescendingOrder);
        // Sorted downwards by number alone, this archivo's 1 would come last; it stays first, and
        // the others follow as 40 and 12.
        QStringList numbers;
        for (int row = 0; row < list->filter()->rowCount(); ++row)
            numbers << list->filter()->index(row, EvaluationListModel::Numero).data().toString();
        QCOMPARE(numbers, (QStringList{QStringLiteral("1"), before + QStringLiteral(" · 40"),
                                       before + QStringLiteral(" · 12")}));
        QVERIFY(
            list->filter()->index(2, EvaluationListModel::Nombre).data(Qt::ToolTipRole).toString().contains(before));

        // Not opened for editing: the user is told whose it is.
        table->setCurrentIndex(list->filter()->index(2, 0));
        DialogScript script;
        script.then(accepting());
        script.start();
        table->setFocus();
        // Return on a row of another archivo brings a message, and the evaluation window stays
        // away.
        QTest::keyClick(table, Qt::Key_Return);
        QTRY_COMPARE(script.answered(), 1);
        QVERIFY(script.seen().first().contains(QStringLiteral("es del archivo «%1»").arg(before)));
        QVERIFY(!computers_->shell().instance(WindowId::Entrada));

        // Row 2 is still the current one, so the history starts from the evaluation elsewhere and
        // must find the one here by itself. Two rows are expected: the similar longer name does
        // not belong to the child.
        QTest::mouseClick(control<QWidget>(list, "cmdHistorial"), Qt::LeftButton);
        QWidget *history = computers_->shell().instance(WindowId::Historial);
        QVERIFY(history);
        auto *rows = control<QTableWidget>(history, "tblHistorial");
        QCOMPARE(rows->rowCount(), 2);
        QCOMPARE(rows->item(0, 0)->text(), before + QStringLiteral(" · 12"));
        QCOMPARE(rows->item(1, 0)->text(), QStringLiteral("1"));
        QVERIFY(control<QPlainTextEdit>(history, "txtCambios")
                    ->toPlainText()
                    .startsWith(QStringLiteral("Del registro 12 de «%1» al registro 1:\n").arg(before)));
        // The history uses what the search has already read: the storage is not asked a second
        // time.
        QCOMPARE(computers_->storage().othersRead, 1);

        // Its sheet, though it is not this archivo's.
        const QString pdf = QDir::current().filePath(QStringLiteral("hoja.pdf"));
        QString offered;
        // Stands in for the file dialog: it keeps the suggested name and gives back a fixed path.
        // The suggestion fills the number to four digits, 12 to 0012.
        list->setSaveNameQuestion([&](QWidget *, const QString &suggested) {
            offered = QFileInfo(suggested).fileName();
            return pdf;
        });
        QTest::mouseClick(control<QPushButton>(list, "cmdGuardarPdf"), Qt::LeftButton);
        QCOMPARE(offered, QStringLiteral("registro-0012-ANA.pdf"));
        QTRY_VERIFY(QFileInfo::exists(pdf));
        QProcess text;
        // Needs the pdftotext tool on the machine; the text it draws out of the PDF shows whose
        // sheet was written.
        text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        QVERIFY(text.waitForFinished(30000));
        QVERIFY(QString::fromUtf8(text.readAllStandardOutput()).contains(QStringLiteral("ANA")));
        QVERIFY(!computers_->shell().instance(WindowId::Entrada));

        // «Nueva evaluación» writes into this archivo, from what it holds of the child.
        table->setCurrentIndex(list->filter()->index(1, 0)); // Anabel, only in the other archivo
        // Records 1 and 2 are taken, so the new evaluation is record 3. Its name comes from the
        // other archivo, as this one holds nothing of the child.
        QTest::mouseClick(control<QPushButton>(list, "cmdNueva"), Qt::LeftButton);
        QCOMPARE(nameIn(computers_->here().record(3)), QStringLiteral("Anabel"));
        QVERIFY(computers_->here().record(3).shownText(Registro::Edad).trimmed().isEmpty()); // measured again
        // Ana's in the other archivo: her own evaluation here gives her data.
        for (int row = 0; row < list->filter()->rowCount(); ++row)
            if (list->filter()->index(row, EvaluationListModel::Numero).data().toString() ==
                before + QStringLiteral(" · 12"))
                table->setCurrentIndex(list->filter()->index(row, 0));
        // The selected row says "ANA" but the new record 4 says "Ana": where both archivos know
        // the child, the data come from this one. The row was looked up by number because adding
        // record 3 may have moved it.
        QTest::mouseClick(control<QPushButton>(list, "cmdNueva"), Qt::LeftButton);
        QCOMPARE(nameIn(computers_->here().record(4)), QStringLiteral("Ana"));
        QCOMPARE(computers_->here().record(4).shownText(Registro::Fecha), QStringLiteral("01/02/2019"));
    }

    // The other archivos out of reach: the search still finds this one's, and the count says why not the others'.
    void otherArchivosOutOfReachAreTold()
    {
        const QString why =
            QStringLiteral("No se pudieron leer los otros archivos del servidor: se perdió la conexión.");
        // Makes the reading of the other archivos fail with this reason, which must come back word
        // for word as the count's tooltip.
        computers_->storage().othersFail = why;
        QVERIFY(showNow(computers_->shell(), WindowId::Evaluaciones));
        auto *list = static_cast<frmevaluaciones *>(computers_->shell().instance(WindowId::Evaluaciones));
        QTest::keyClicks(control<QLineEdit>(list, "txtBuscar"), QStringLiteral("lu"));
        auto *count = control<QLabel>(list, "lblCuenta");
        QTRY_COMPARE(count->text(), QStringLiteral("1 de 2 evaluaciones (los otros archivos no se pudieron leer)"));
        QCOMPARE(count->toolTip(), why);
        // Two keystrokes and a failed reading still make one attempt: the search does not try
        // again with each letter.
        QCOMPARE(computers_->storage().othersRead, 1);
    }

    // Read without waiting, the other archivos join the rows found when they come.
    void otherArchivosFoundLaterJoinTheSearch()
    {
        computers_->storage().others = {{QStringLiteral("CAM 7"), 3, named(QStringLiteral("Lucía"))}};
        QVERIFY(showNow(computers_->shell(), WindowId::Evaluaciones));
        auto *list = static_cast<frmevaluaciones *>(computers_->shell().instance(WindowId::Evaluaciones));
        auto *count = control<QLabel>(list, "lblCuenta");
        QTest::keyClicks(control<QLineEdit>(list, "txtBuscar"), QStringLiteral("lu"));
        // Compared without waiting: this is the text between the typing and the arrival of the
        // other archivos, and it is gone once the event loop brings them.
        QCOMPARE(count->text(), QStringLiteral("1 de 2 evaluaciones (buscando en los otros archivos…)"));
        QTRY_COMPARE(count->text(), QStringLiteral("1 de 2 evaluaciones y 1 de otros archivos"));
        QCOMPARE(list->filter()->rowCount(), 2);
        QCOMPARE(computers_->storage().othersRead, 1);
    }

    void archivoIsChosenBeforeOpening_data()
    {
        QTest::addColumn<QStringList>("archivos");
        QTest::addColumn<QString>("wanted");
        QTest::addColumn<Steps>("answers");
        QTest::addColumn<QString>("chosen"); // empty: the window stays closed
        const QStringList two = {QStringLiteral("CAM 1"), QStringLiteral("CAM 3 · 2026-2027")};
        QTest::newRow("several: asked") << two << QString() << Steps{typing(two.at(1))} << two.at(1);
        QTest::newRow("several: the user gave up") << two << QString() << Steps{leaving()} << QString();
        QTest::newRow("one: that one") << two.mid(0, 1) << QString() << Steps{} << two.at(0);
        QTest::newRow("--archivo") << two << two.at(0) << Steps{} << two.at(0);
        // The wish that cannot be met is said first and the choice is offered next, so two steps
        // are needed in this order.
        QTest::newRow("--archivo not readable: said, then asked")
            << two << QStringLiteral("CAM 9") << Steps{accepting(), typing(two.at(1))} << two.at(1);
        QTest::newRow("none readable: said") << QStringList{} << QString() << Steps{accepting()} << QString();
    }
    void archivoIsChosenBeforeOpening()
    {
        QFETCH(QStringList, archivos);
        QFETCH(QString, wanted);
        QFETCH(Steps, answers);
        QFETCH(QString, chosen);
        TempWorkingDir cwd;
        auto storage = std::make_unique<SharedMemoryStorage>();
        // The session takes the storage over in use(); this reference keeps it in reach afterwards
        // and holds as long as the session keeps that storage.
        SharedMemoryStorage &archivo = *storage;
        EvaluationSession evaluations;
        evaluations.use(std::move(storage));
        Shell shell{[] {}};
        // Called before the opening and given the window to ask over. An empty choice leaves
        // session and window closed.
        registerWindows(shell, evaluations, [&archivo, archivos, wanted](QWidget *parent) {
            return chooseArchivo(archivo, archivos, wanted, parent);
        });
        QVERIFY(showNow(shell, WindowId::Splash));
        DialogScript script;
        for (const auto &answer : answers)
            script.then(answer);
        script.start();
        // The script has been started already, since this click may stay inside the questions
        // until they are answered.
        QTest::mouseClick(control<QPushButton>(shell.instance(WindowId::Splash), "Command3"), Qt::LeftButton);
        QTRY_COMPARE(script.answered(), answers.size());
        // Checked where a question let the user pick from several archivos; with one or none there
        // is nothing to pick from.
        if (answers.size() && archivos.size() > 1 && !chosen.isEmpty())
            QVERIFY(script.seen().last().startsWith(QStringLiteral("dlgArchivo|")));
        QCOMPARE(archivo.archivo(), chosen);
        QTRY_COMPARE(evaluations.isOpen(), !chosen.isEmpty());
        QTRY_COMPARE(shell.instance(WindowId::Entrada) != nullptr, !chosen.isEmpty());
        if (chosen.isEmpty())
            return;
        // Kept for the run: the list, after the evaluation window closed, asks nothing.
        shell.close(WindowId::Entrada);
        // Closing the evaluation window closes the session here, so the list has to open it again,
        // and must do so without a new question.
        QVERIFY(!evaluations.isOpen());
        QVERIFY(showNow(shell, WindowId::Evaluaciones, &evaluations));
        QCOMPARE(script.answered(), answers.size());
        QCOMPARE(archivo.archivo(), chosen);
    }

    void serverChoiceOpensTheWindows_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("job");
        QTest::addColumn<QString>("servidor");
        QTest::addColumn<QString>("archivo");
        const QString x = QStringLiteral("service=centro");
        const QString a = QStringLiteral("CAM 3");
        QTest::newRow("server") << QStringList{QStringLiteral("--servidor"), x} << false << x << QString();
        QTest::newRow("server and archivo, with =")
            << QStringList{QStringLiteral("--servidor=") + x, QStringLiteral("--archivo=") + a} << false << x << a;
        QTest::newRow("one dash") << QStringList{QStringLiteral("-archivo"), a, QStringLiteral("-servidor"), x} << false
                                  << x << a;
        // Work on the server that needs no windows counts as a job, although it names a server
        // just as the rows above do.
        QTest::newRow("a server's own job")
            << QStringList{QStringLiteral("--servidor"), x, QStringLiteral("--crear-esquema")} << true << x
            << QString();
        QTest::newRow("export from the server") << QStringList{QStringLiteral("--exportar"), QStringLiteral("a.xlsx"),
                                                               QStringLiteral("--servidor"), x,
                                                               QStringLiteral("--archivo"),  a}
                                                << true << x << a;
        // A flag missing its value counts as a job too, and both names stay empty.
        QTest::newRow("archivo without its value")
            << QStringList{QStringLiteral("--archivo")} << true << QString() << QString();
    }
    void serverChoiceOpensTheWindows()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, job);
        QFETCH(QString, servidor);
        QFETCH(QString, archivo);
        arguments.prepend(QStringLiteral("ludravenique"));
        std::vector<QByteArray> bytes;
        // bytes owns the text that argv points into. It is filled completely before the first
        // pointer is taken, and it must outlive the calls.
        for (const QString &argument : std::as_const(arguments))
            bytes.push_back(argument.toLocal8Bit());
        std::vector<char *> argv;
        for (QByteArray &b : bytes)
            argv.push_back(b.data());
        const int argc = static_cast<int>(argv.size());
        QCOMPARE(hasCommandLineJob(argc, argv.data()), job);
        const ServerArguments given = serverArguments(argc, argv.data());
        QCOMPARE(given.servidor, servidor);
        QCOMPARE(given.archivo, archivo);
    }

    void serverIsReachedOrLeft_data()
    {
        QTest::addColumn<QList<Reach>>("outcomes");
        QTest::addColumn<Steps>("answers");
        QTest::addColumn<QStringList>("tried"); // the passwords tried, in order
        QTest::addColumn<bool>("reached");
        const Reach reached{Reach::Reached, {}, {QStringLiteral("CAM 1")}, true};
        const Reach needs{Reach::NeedsPassword, QStringLiteral("La contraseña no es correcta."), {}, false};
        const Reach down{Reach::Failed, QStringLiteral("El servidor no responde."), {}, false};
        // The first try goes without a password, hence the empty entry; the question comes after
        // the server has asked for one.
        QTest::newRow("password asked") << QList<Reach>{needs, reached} << Steps{typing(QStringLiteral("secreta"))}
                                        << QStringList{QString(), QStringLiteral("secreta")} << true;
        QTest::newRow("password refused, asked again")
            << QList<Reach>{needs, needs, reached}
            << Steps{typing(QStringLiteral("mala")), typing(QStringLiteral("secreta"))}
            << QStringList{QString(), QStringLiteral("mala"), QStringLiteral("secreta")} << true;
        QTest::newRow("password not given")
            << QList<Reach>{needs} << Steps{leaving()} << QStringList{QString()} << false;
        // Reintentar repeats the same try, still without a password, so there are two empty
        // entries.
        QTest::newRow("unreachable, tried again")
            << QList<Reach>{down, reached} << Steps{pressing(QStringLiteral("Reintentar"))}
            << QStringList{QString(), QString()} << true;
        QTest::newRow("the state's copy, said so")
            << QList<Reach>{Reach{Reach::Reached, {}, {QStringLiteral("CAM 1")}, false, true}}
            << Steps{pressing(QStringLiteral("Consultar"))} << QStringList{QString()} << true;
        QTest::newRow("unreachable, left")
            << QList<Reach>{down} << Steps{pressing(QStringLiteral("Salir"))} << QStringList{QString()} << false;
    }
    void serverIsReachedOrLeft()
    {
        QFETCH(QList<Reach>, outcomes);
        QFETCH(Steps, answers);
        QFETCH(QStringList, tried);
        QFETCH(bool, reached);
        FakeModule module;
        module.outcomes = outcomes;
        DialogScript script;
        QList<QLineEdit::EchoMode> echoes;
        // Each answer is wrapped to note first how an input dialog shows its text; after the
        // answer the dialog may be gone.
        for (const auto &answer : answers)
            script.then([&echoes, answer](QWidget *dialog) {
                if (auto *input = qobject_cast<QInputDialog *>(dialog))
                    echoes << input->textEchoMode();
                answer(dialog);
            });
        script.start();
        // Returns when the server is reached or the user has left, with the questions answered
        // inside it, so nothing needs waiting for afterwards.
        const auto session = connectToServer(module, QStringLiteral("service=centro"));
        QCOMPARE(script.answered(), answers.size());
        QCOMPARE(module.passwordsTried, tried);
        QCOMPARE(session.has_value(), reached);
        for (const auto echo : std::as_const(echoes))
            QCOMPARE(echo, QLineEdit::Password);
        const QStringList seen = script.seen();
        // The dialog's name decides which words it must hold; whatever is neither of the first two
        // has to be the password question.
        for (const QString &said : seen) {
            if (said.startsWith(QStringLiteral("dlgSinServidor")))
                QVERIFY2(said.contains(QStringLiteral("El servidor no responde.")), qPrintable(said));
            else if (said.startsWith(QStringLiteral("dlgCopiaEstado")))
                QVERIFY2(said.contains(QStringLiteral("solo lectura")), qPrintable(said));
            else
                QVERIFY2(said.startsWith(QStringLiteral("dlgContrasena|")), qPrintable(said));
        }
        // One row makes three tries: no password, the wrong one, the right one. There the second
        // question has to tell why it is asked again.
        if (tried.size() > 2) // a refused password is said on the next question
            QVERIFY(seen.last().contains(QStringLiteral("La contraseña no es correcta.")));
        if (reached) {
            QVERIFY(session->storage);
            QCOMPARE(session->archivos, QStringList{QStringLiteral("CAM 1")});
            // The store is made with the password that got through, the last one tried, which is
            // empty where none was asked for.
            QCOMPARE(module.storePassword, tried.last());
        }
    }
};

QTEST_MAIN(TestShared)
#include "test_shared.moc"
