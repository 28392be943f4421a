// What a teacher types is what is kept: the boxes of the evaluation window,
// and the keys of the evaluation window and of the list.
#include "core/datafile.h"
#include "kit/designwidgets.h"
#include "kit/shell.h"
#include "kit/windownotice.h"
#include "program/program.h"
#include "programtest.h"
#include "windows/evaluationlistmodel.h"
#include "windows/frmentrada.h"
#include "windows/frmentrada_names.h"
#include "windows/frmevaluaciones.h"
#include "windows/windowid.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>

namespace
{

// Finds the widget name for a record field. The observations field is tested first, because the
// rules below would otherwise give it a name of their own. Fields before Punto1 index
// kGeneralBoxes directly, so that array has to keep the order of the field numbers.
QString boxName(int field)
{
    if (field == Registro::Observaciones)
        return QString::fromLatin1(entrada::kObservaciones);
    if (field < Registro::Punto1)
        return QString::fromLatin1(entrada::kGeneralBoxes[static_cast<std::size_t>(field)]);
    // Points count from 1 in the box names: the field equal to Punto1 gives Texto1, the one after
    // it Texto2.
    return QStringLiteral("Texto%1").arg(field - Registro::Punto1 + 1);
}

// A key as a keyboard sends it: its text, whatever the letter (QTest knows Latin-1 only).
void press(QWidget *box, const QString &text)
{
    // The box takes the character from the event's text, so the key code can stay unknown.
    // sendEvent delivers at once, which is why the events can live on the stack.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    QApplication::sendEvent(box, &down);
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, text);
    QApplication::sendEvent(box, &up);
}

// Every character typed, a line break with Intro; surrogate pairs as one key.
void typeInto(QWidget *box, const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('\n')) {
            QTest::keyClick(box, Qt::Key_Return);
            continue;
        }
        // A high surrogate takes the next unit with it if there is one. For "F😀", three units
        // long, F goes alone, then the pair goes as one key and the index skips its second half.
        const qsizetype n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        press(box, text.mid(i, n));
        i += n - 1;
    }
}

// Works for lower-case a to z only, as Qt numbers Key_A to Key_Z in a row: 'h' is 7 after 'a' and
// gives Key_H. An upper-case letter would land outside that range.
Qt::Key letterKey(QChar letter)
{
    return static_cast<Qt::Key>(Qt::Key_A + (letter.unicode() - 'a'));
}

// Replaces what the clipboard held, then sends the platform's paste keys. The box gets the text as
// one block, so it can refuse it whole, where typeInto() has it judge one character at a time.
void pasteInto(QWidget *box, const QString &text)
{
    QApplication::clipboard()->setText(text);
    QTest::keySequence(box, QKeySequence::Paste);
}

} // namespace

// Drives the evaluation window and the list with real key events and checks both what the screen
// shows and what the store holds. Most tests build a Registros table, write its image as the data
// file and only then open the window, since the window has to find the records already there.
// Tests with a _data() partner run once for each of its rows.
class TestTyping : public ProgramTest
{
    Q_OBJECT

private Q_SLOTS:
    // Stored field, what is typed where, what is stored: nothing cut or replaced without a word.
    void boxCases_data()
    {
        // Rows stream their values in the order of these columns and with exactly these types,
        // hence the int() around the field numbers. Plain literals are read as UTF-8 and become
        // QString.
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("stored"); // in the file before
        QTest::addColumn<QString>("how"); // «end»: typed after the text shown; «paste»; otherwise typed in an empty box
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<QString>("said"); // part of the notice; empty: none
        const QString name30 = QString(30, QLatin1Char('n'));
        QTest::newRow("name, a surname at the end") << int(Registro::Nombre) << "Ana"
                                                    << "end"
                                                    << " Ruiz"
                                                    << "Ana Ruiz"
                                                    << "";
        QTest::newRow("age, a digit at the end") << int(Registro::Edad) << "7"
                                                 << "end"
                                                 << "8"
                                                 << "78"
                                                 << "";
        QTest::newRow("observations, a note at the end") << int(Registro::Observaciones) << "camina"
                                                         << "end"
                                                         << " con apoyo"
                                                         << "camina con apoyo"
                                                         << "";
        QTest::newRow("name of 35 characters")
            << int(Registro::Nombre) << ""
            << "type" << name30 + QStringLiteral("abcde") << name30 << "30 caracteres";
        QTest::newRow("name of 35 characters pasted")
            << int(Registro::Nombre) << ""
            << "paste" << name30 + QStringLiteral("abcde") << name30 << "30 caracteres";
        QTest::newRow("institution of 26")
            << int(Registro::Institucion) << ""
            << "type" << QString(26, QLatin1Char('i')) << QString(25, QLatin1Char('i')) << "«Institución» admite 25";
        // The break takes two places: 30 a's, 2 for the break and 18 b's make 50, so the last 12
        // b's are dropped. The stored text holds the break as "\r\n".
        QTest::newRow("observations, 50 with a line break")
            << int(Registro::Observaciones) << ""
            << "type" << QString(30, QLatin1Char('a')) + QLatin1Char('\n') + QString(30, QLatin1Char('b'))
            << QString(30, QLatin1Char('a')) + QStringLiteral("\r\n") + QString(18, QLatin1Char('b'))
            << "salto de línea cuenta como dos";
        // 49 characters and a break of two would make 51, so the break is refused whole and no
        // half of it is stored.
        QTest::newRow("observations, a line break that does not fit")
            << int(Registro::Observaciones) << QString(49, QLatin1Char('o')) << "end"
            << "\n"
            << QString(49, QLatin1Char('o')) << "50 caracteres";
        QTest::newRow("score of three digits") << int(Registro::punto(1)) << ""
                                               << "type"
                                               << "100"
                                               << "10"
                                               << "«Ítem 1» admite 2";
        // Only the refused character is lost: the b typed after it is still taken, and the notice
        // has to be still showing then.
        QTest::newRow("fullwidth equals") << int(Registro::Nombre) << ""
                                          << "type"
                                          << "a＝b"
                                          << "ab"
                                          << "«＝»";
        // Both halves of the pair must go together, or a lone surrogate would stay in the box.
        QTest::newRow("emoji") << int(Registro::Sexo) << ""
                               << "type"
                               << "F😀"
                               << "F"
                               << "«😀»";
        // Unlike typing, a paste with a character that can't be kept is refused whole: "Luz" isn't
        // added either, and the stored name stays as it was. A paste that is merely too long is
        // cut to fit instead.
        QTest::newRow("right-to-left mark pasted") << int(Registro::Nombre) << "Ana"
                                                   << "paste" << QStringLiteral("Luz\u200F") << "Ana"
                                                   << "U+200F";
        // The combining accent is joined to its letter before the text is judged, so five units
        // become four and nothing is reported.
        QTest::newRow("decomposed accent pasted") << int(Registro::Nombre) << ""
                                                  << "paste" << QStringLiteral("Jose\u0301") << "José"
                                                  << "";
        QTest::newRow("decomposed accent pasted in the observations")
            << int(Registro::Observaciones) << ""
            << "paste" << QStringLiteral("nin\u0303o") << "niño"
            << "";
        QTest::newRow("emoji pasted in the observations") << int(Registro::Observaciones) << "ya"
                                                          << "paste"
                                                          << "😀 bien"
                                                          << "ya"
                                                          << "«😀»";
        // These characters lie outside Latin-1, so a filter that let through only Latin-1 would
        // fail here.
        QTest::newRow("code page's own extras") << int(Registro::Nombre) << ""
                                                << "type"
                                                << "€“Œ”"
                                                << "€“Œ”"
                                                << "";
    }

    // Puts the stored text in record 1, types or pastes at the end of the box, checks the notice,
    // then saves and compares what the store holds. The notice is checked before the save because
    // saving replaces its text.
    void boxCases()
    {
        QFETCH(int, field);
        QFETCH(QString, stored);
        QFETCH(QString, how);
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QFETCH(QString, said);
        Registros table;
        // Empties the whole record first, so that the field under test is the only one with text.
        // The stored value has to be set after this loop or it would be wiped.
        for (int f = 0; f < Registro::kFieldCount; ++f)
            table.at(1).setText(f, QString());
        table.at(1).setText(field, stored);
        writeFile(QStringLiteral("ludravenique.dat"), DataFile::image(table));
        QVERIFY(openEvaluation());
        // Qt reports a focus widget only for an active window, so the focus check further down
        // depends on this wait.
        QVERIFY(QTest::qWaitForWindowActive(w_));

        QWidget *box = control<QWidget>(w_, boxName(field));
        box->setFocus();
        // Passing false moves the cursor without selecting, so the new text is added to the stored
        // text and doesn't replace it. A box that isn't a QLineEdit has to be a QPlainTextEdit.
        if (auto *line = qobject_cast<QLineEdit *>(box))
            line->end(false);
        else
            qobject_cast<QPlainTextEdit *>(box)->moveCursor(QTextCursor::End);
        // Only "paste" is told apart here. "end" and "type" take the same path and differ just in
        // whether the row stores a text beforehand.
        if (how == QLatin1String("paste"))
            pasteInto(box, typed);
        else
            typeInto(box, typed);
        // Checked both ways: a row with nothing in said fails if a notice appears, so text can't
        // be changed with a needless warning either.
        QCOMPARE(w_->notice()->isVisible(), !said.isEmpty());
        if (!said.isEmpty())
            QVERIFY2(w_->notice()->text().contains(said), qPrintable(w_->notice()->text()));
        // Said in the window, the keyboard left where it was.
        QCOMPARE(QApplication::focusWidget(), box);

        click("cmdGuardarReg");
        // Compares the record in the store, not the box, so a text shown correctly but handed over
        // wrongly would fail.
        QCOMPARE(run_->store().records().at(1).typedText(field), kept);
        QCOMPARE(w_->notice()->text(), QStringLiteral("Guardado"));
    }

    // The keys of the evaluation window, in a box that holds «Camila».
    void entradaKeys_data()
    {
        // Steps are separated by single spaces, so the name of a step can't contain one. They run
        // from left to right in entradaKeys().
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("name");     // the box afterwards
        QTest::addColumn<QString>("observed"); // the observations box afterwards
        QTest::addColumn<bool>("notice");
        const auto row = [](const char *title, const char *keys, const char *name, const char *obs, bool notice) {
            QTest::newRow(title) << QString::fromLatin1(keys).split(u' ') << QString::fromUtf8(name)
                                 << QString::fromUtf8(obs) << notice;
        };
        row("Alt+H types nothing", "alt+h", "Camila", "juega", false);
        row("Alt+K, Alt+X, Alt+C, Alt+E type nothing", "alt+k alt+x alt+c alt+e", "Camila", "juega", false);
        row("Alt+Shift+H types nothing", "alt+shift+h", "Camila", "juega", false);
        row("Alt+H in the observations", "obs alt+h", "Camila", "juega", false);
        // The @ lands in front of the name because this test, unlike boxCases(), doesn't move the
        // cursor to the end.
        row("AltGr (Ctrl+Alt) still types", "altgr+@", "@Camila", "juega", false);
        row("Alt+B empties with a notice", "alt+b", "", "", true);
        row("Alt+D brings back what Alt+B emptied", "alt+b alt+d", "Camila", "juega", true);
        row("the notice's button too", "alt+b click-undo", "Camila", "juega", true);
        // Moving to another record and back ends the chance to undo: the boxes stay empty and the
        // notice is gone.
        row("no undo after a move", "alt+b next prev alt+d", "", "", false);
        // The notice expected here is the one the save puts up, not the one that offered the undo.
        row("no undo after a save", "alt+b save alt+d", "", "", true);
        row("Ctrl+Z undoes the box's typing", "type-x ctrl+z", "Camila", "juega", false);
        // Ctrl+Z reaches only the box's own typing history. Emptying the record isn't part of it,
        // so the boxes stay empty and the notice stays up.
        row("Ctrl+Z is no «Deshacer»", "alt+b ctrl+z", "", "", true);
    }

    // Plays the row's steps on record 1 and compares both boxes, the notice and the focus at the
    // end. The variable focused holds the widget that gets the next key and that should still have
    // the keyboard when the steps are done.
    void entradaKeys()
    {
        QFETCH(QStringList, keys);
        QFETCH(QString, name);
        QFETCH(QString, observed);
        QFETCH(bool, notice);
        Registros table;
        table.at(1).setText(Registro::Nombre, QStringLiteral("Camila"));
        table.at(1).setText(Registro::Observaciones, QStringLiteral("juega"));
        writeFile(QStringLiteral("ludravenique.dat"), DataFile::image(table));
        QVERIFY(openEvaluation());
        QVERIFY(QTest::qWaitForWindowActive(w_));
        QWidget *focused = box("txtNombre");
        focused->setFocus();
        auto *obs = control<QPlainTextEdit>(w_, QStringLiteral("txtobservaciones"));
        // A word that matches no branch does nothing, so a new kind of step needs its own branch
        // here.
        for (const QString &key : keys) {
            if (key == QLatin1String("obs")) {
                focused = obs;
                focused->setFocus();
            } else if (key == QLatin1String("alt+shift+h")) {
                // Has to come before the "alt+" branch, which would also match and would send H
                // without Shift.
                QTest::keyClick(focused, Qt::Key_H, Qt::AltModifier | Qt::ShiftModifier);
            } else if (key.startsWith(QLatin1String("alt+"))) {
                QTest::keyClick(focused, letterKey(key.back()), Qt::AltModifier);
                QTest::qWait(250); // a button's Alt key shows its press before the click
            } else if (key == QLatin1String("altgr+@")) {
                // Windows reports AltGr as Ctrl and Alt together, so a box that ignored everything
                // with Alt held would lose this character.
                QTest::keyClick(focused, '@', Qt::ControlModifier | Qt::AltModifier);
            } else if (key == QLatin1String("ctrl+z")) {
                QTest::keySequence(focused, QKeySequence::Undo);
            } else if (key == QLatin1String("type-x")) {
                QTest::keyClicks(focused, QStringLiteral("x"));
            } else if (key == QLatin1String("click-undo")) {
                QVERIFY(w_->notice()->actionButton()->isVisible());
                // Here focused isn't read again, unlike after the clicks below, so the final check
                // also proves that the notice's button leaves the keyboard in the box.
                QTest::mouseClick(w_->notice()->actionButton(), Qt::LeftButton);
            } else if (key == QLatin1String("next")) {
                click("cmdRegSiguiente");
                // A click on this button may move the focus, so the place where it ended up
                // becomes the target of the next keys.
                focused = QApplication::focusWidget();
            } else if (key == QLatin1String("prev")) {
                click("cmdRegAnterior");
                focused = QApplication::focusWidget();
            } else if (key == QLatin1String("save")) {
                click("cmdGuardarReg");
                focused = QApplication::focusWidget();
            }
        }
        QCOMPARE(box("txtNombre")->text(), name);
        QCOMPARE(obs->toPlainText(), observed);
        QCOMPARE(w_->notice()->isVisible(), notice);
        // A notice never takes the keyboard from the box.
        QCOMPARE(QApplication::focusWidget(), focused);
    }

    // A field from elsewhere with bare line feeds is shown whole, not cut as if it were being typed.
    void storedObservationsAreShownWhole()
    {
        Registros table;
        const QString stored = QStringLiteral("uno\ndos\ntres\ncuatro\ncinco\nseis\nsiete\nocho");
        // The eight words have 34 letters and 7 line feeds, 41 in all, so 9 x's fill the field to
        // 50. Counted as two each, as in typing, the breaks would bring it to 57 and the x's at
        // the end would be cut.
        table.at(1).setText(Registro::Observaciones, stored + QString(50 - stored.size(), QLatin1Char('x')));
        writeFile(QStringLiteral("ludravenique.dat"), DataFile::image(table));
        QVERIFY(openEvaluation());
        QVERIFY(control<QPlainTextEdit>(w_, QStringLiteral("txtobservaciones"))
                    ->toPlainText()
                    .endsWith(QString(50 - stored.size(), QLatin1Char('x'))));
        QVERIFY(!w_->notice()->isVisible());
    }

    // The question before the evaluations leave memory names the records changed.
    void closingNamesTheChangedRecords()
    {
        QVERIFY(openEvaluation());
        type("txtNombre", QStringLiteral("Ana Ruiz"));
        // Two steps lead from record 1 to record 3. Record 2 is passed without a change, so the
        // question must not name it.
        click("cmdRegSiguiente");
        click("cmdRegSiguiente");
        type("txtNombre", QStringLiteral("Luis")); // typed on the record shown, not yet handed over
        // Set up before close(), so that it is there to answer when the question appears.
        // Cancelling has to keep the window open, hence the false expected from close().
        MessageBoxAnswerer cancel(QStringLiteral("Cancelar"));
        QVERIFY(!w_->close());
        QTRY_VERIFY(cancel.seen());
        QVERIFY2(cancel.text().contains(QStringLiteral("registro 1 (Ana Ruiz), registro 3 (Luis)")),
                 qPrintable(cancel.text()));
    }

    // A name or an institution the list's column cuts short is whole when hovered.
    void listShowsCutTextsWhole()
    {
        // This text has 29 characters and the field keeps 25, so the tooltip is expected to end in
        // "Múltip": whole means all that is stored.
        const QString institution = QStringLiteral("Centro de Atención Múltiple 5");
        Registros table;
        table.at(1).setText(Registro::Nombre, QStringLiteral("Camila"));
        table.at(1).setText(Registro::Institucion, institution);
        writeFile(QStringLiteral("ludravenique.dat"), DataFile::image(table));
        QVERIFY(showNow(*shell_, WindowId::Evaluaciones, &run_->store()));
        auto *list = qobject_cast<frmevaluaciones *>(shell_->instance(WindowId::Evaluaciones));
        // Asks the model for the tooltip text directly, so no mouse has to hover. Row 0 shows
        // record 1.
        QAbstractItemModel *rows = control<QTableView>(list, QStringLiteral("tblEvaluaciones"))->model();
        QCOMPARE(rows->index(0, EvaluationListModel::Institucion).data(Qt::ToolTipRole).toString(),
                 institution.left(25));
    }

    // The keys of the list: its search has Alt+U, and no Alt key types into it.
    void listKeys_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("search");
        QTest::newRow("Alt+B types nothing in the search") << "alt+b"
                                                           << "";
        // Starts from the table, because from the search box itself the focus check would pass
        // even if the shortcut did nothing.
        QTest::newRow("Alt+U goes to the search") << "table alt+u"
                                                  << "";
        QTest::newRow("AltGr still types") << "altgr+@"
                                           << "@";
        QTest::newRow("Ctrl+F goes to the search") << "table ctrl+f"
                                                   << "";
    }

    // Sends the row's steps to the list window, then checks the search text and, in rows with a
    // shortcut to the search, that the keyboard arrived there.
    void listKeys()
    {
        QFETCH(QString, typed);
        QFETCH(QString, search);
        Registros table;
        table.at(1).setText(Registro::Nombre, QStringLiteral("Camila"));
        writeFile(QStringLiteral("ludravenique.dat"), DataFile::image(table));
        QVERIFY(showNow(*shell_, WindowId::Evaluaciones, &run_->store()));
        auto *list = qobject_cast<frmevaluaciones *>(shell_->instance(WindowId::Evaluaciones));
        QVERIFY(QTest::qWaitForWindowActive(list));
        auto *txtBuscar = control<QLineEdit>(list, QStringLiteral("txtBuscar"));
        // Rows that don't begin with "table" send their keys straight to the search box.
        QWidget *focused = txtBuscar;
        for (const QString &key : typed.split(u' ')) {
            if (key == QLatin1String("table")) {
                focused = control<QTableView>(list, QStringLiteral("tblEvaluaciones"));
                focused->setFocus();
                // Makes sure the keyboard really left the search, or the check at the end would
                // prove nothing.
                QCOMPARE(QApplication::focusWidget(), focused);
            } else if (key == QLatin1String("altgr+@")) {
                QTest::keyClick(focused, '@', Qt::ControlModifier | Qt::AltModifier);
            } else if (key == QLatin1String("ctrl+f")) {
                QTest::keyClick(focused, Qt::Key_F, Qt::ControlModifier);
            } else {
                // Any other word counts as Alt with its last letter, so "alt+u" sends Alt+U. A new
                // kind of step has to be caught before this branch.
                QTest::keyClick(focused, letterKey(key.back()), Qt::AltModifier);
            }
        }
        QCOMPARE(txtBuscar->text(), search);
        if (typed.contains(QLatin1String("alt+u")) || typed.contains(QLatin1String("ctrl+f")))
            QCOMPARE(QApplication::focusWidget(), txtBuscar);
    }
};

// Creates the QApplication that the widgets and the clipboard need before the tests run.
QTEST_MAIN(TestTyping)
#include "test_typing.moc"
