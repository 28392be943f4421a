// The evaluation window as drawn, its opening sequence and the copying between boxes and record.
#include "core/cp1252.h"
#include "kit/designwidgets.h"
#include "kit/shell.h"
#include "program/program.h"
#include "programtest.h"
#include "windows/frmentrada.h"
#include "windows/frmentrada_names.h"
#include "windows/windowid.h"

#include <QApplication>
#include <QDate>
#include <QFontInfo>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>

#include <memory>

namespace
{

// The entrada:: qualifier is needed inside the lambda, because the plain name there means the list
// being built. The observations box comes last, and the order has to stay that of the record's
// fields below Registro::Punto1, since boxName() indexes this list with the field number.
const QStringList kGeneralBoxes = [] {
    QStringList names;
    for (const char *name : entrada::kGeneralBoxes)
        names << QString::fromLatin1(name);
    return names << QString::fromLatin1(entrada::kObservaciones);
}();

// Turns a record field number into the object name of its box. Fields below Registro::Punto1 are
// looked up in kGeneralBoxes; from there on the name is calculated, so Punto1 itself gives Texto1
// and the field 33 places further gives Texto34.
QString boxName(int field)
{
    return field < Registro::Punto1 ? kGeneralBoxes.at(field)
                                    : QStringLiteral("Texto%1").arg(field - Registro::Punto1 + 1);
}

// Reads a box as text whichever of the two editors it is. The second cast is not checked, so w has
// to be a QLineEdit or a QPlainTextEdit.
QString textOf(QWidget *w)
{
    if (auto *line = qobject_cast<QLineEdit *>(w))
        return line->text();
    return qobject_cast<QPlainTextEdit *>(w)->toPlainText();
}

} // namespace

// Each private slot is one test, and a slot ending in _data fills the table for the slot of the
// same name. The tests work in two ways. Some call openEvaluation() and then use the shown window
// through w_; a data file they need is written before that call, because opening reads it. The
// others build a frmentrada on the stack to look at its design without showing it. run_, shell_
// and w_ come from ProgramTest.
class TestEntrada : public ProgramTest
{
    Q_OBJECT

private Q_SLOTS:
    void openingState()
    {
        // QVERIFY leaves the test when the window does not open, so w_ is not used after a failed
        // opening.
        QVERIFY(openEvaluation());
        auto *w = w_;
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QCOMPARE(w->windowTitle(), QStringLiteral("TRUVO LUDRAVENIQUE"));
        QVERIFY(w->windowState() & Qt::WindowMaximized);
        QCOMPARE(w->backColor(), QColor(192, 192, 192));
        QCOMPARE(w->IndiceReg, 1);
        // Opening alone has to leave a data file of zero bytes: showing record 1 must not write
        // it.
        QVERIFY(QFile::exists(QStringLiteral("ludravenique.dat")));
        QCOMPARE(QFileInfo(QStringLiteral("ludravenique.dat")).size(), 0);
        for (int f = 0; f < Registro::kFieldCount; ++f)
            QCOMPARE(textOf(control<QWidget>(w, boxName(f))), QString());
        // The record number label stays empty at the start, although IndiceReg is already 1.
        QCOMPARE(control<QLabel>(w, QStringLiteral("Label9"))->text(), QString());
        QCOMPARE(control<QLabel>(w, QStringLiteral("Label26"))->text(),
                 QLocale().toString(QDate::currentDate(), QLocale::ShortFormat));
        QCOMPARE(QApplication::focusWidget(), control<QWidget>(w, QStringLiteral("txtNombre")));
        QVERIFY(control<QWidget>(w, QStringLiteral("Frame3"))->isHidden());
        QVERIFY(control<QWidget>(w, QStringLiteral("Frame4"))->isHidden());
        // The result labels are out of sight and hold their design captions.
        for (const char *name : {"Label14", "Label33", "Label50", "Label53"})
            QVERIFY(control<QWidget>(w, QString::fromLatin1(name))->isHidden());
        QCOMPARE(control<QLabel>(w, QStringLiteral("Label14"))->text(), QStringLiteral("Label14"));
        QCOMPARE(control<QLabel>(w, QStringLiteral("Label42"))->text(), QStringLiteral("BRAZOS"));
        QCOMPARE(control<QLabel>(w, QStringLiteral("Label51"))->text(), QStringLiteral("pie izquierdo"));
    }

    // Index -1 stands for a control that is alone under its name; other values pick an element of
    // a control array. A null QRect leaves the geometry out of the comparison. Geometry is
    // relative to the control named in the parent column.
    void layout_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("index");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("parent");
        QTest::newRow("heading") << "Label45" << -1 << QRect(400, 48, 241, 25) << "EVALUACION"
                                 << "frmentrada";
        QTest::newRow("record number box") << "Label9" << -1 << QRect(32, 32, 97, 33) << ""
                                           << "frmentrada";
        QTest::newRow("name box") << "txtNombre" << -1 << QRect(184, 80, 225, 33) << ""
                                  << "Frame2";
        QTest::newRow("observations") << "txtobservaciones" << -1 << QRect(8, 464, 401, 65) << ""
                                      << "Frame2";
        QTest::newRow("two-line caption") << "Label27" << -1 << QRect(8, 376, 136, 48) << "Tipo de Ludravenique"
                                          << "Frame2";
        QTest::newRow("item 1 box") << "Texto1" << -1 << QRect(600, 144, 49, 25) << ""
                                    << "frmentrada";
        QTest::newRow("item 34 box") << "Texto34" << -1 << QRect(808, 600, 49, 25) << ""
                                     << "frmentrada";
        // The digit 0 in this caption, the two blanks in the next row and the trailing blank in
        // "AL FRENTE " are part of the expected text and must not be tidied.
        QTest::newRow("caption with digit zero") << "Label23" << 12 << QRect(800, 296, 65, 25) << "S0BRE PIE DERECHO"
                                                 << "frmentrada";
        QTest::newRow("caption double blank") << "Label23" << 16 << QRect(800, 352, 65, 25) << "LATERAL  DERECHO"
                                              << "frmentrada";
        QTest::newRow("caption of the second group") << "Label24" << 2 << QRect() << "SIN AYUDA"
                                                     << "frmentrada";
        QTest::newRow("caption with trailing blank") << "Label23" << 7 << QRect() << "AL FRENTE "
                                                     << "frmentrada";
        QTest::newRow("options bar") << "Frame1" << -1 << QRect(8, 632, 1001, 73) << ""
                                     << "frmentrada";
        QTest::newRow("save button") << "cmdGuardarReg" << -1 << QRect(16, 24, 81, 33) << "Guardar Registro"
                                     << "Frame1";
        QTest::newRow("process button") << "Command3" << -1 << QRect(456, 24, 105, 33) << "Procesar datos"
                                        << "Frame1";
        // The button lies inside the area of the options bar (8 to 1009 across, 632 to 705 down)
        // but is a child of the window, so its coordinates are the window's and not those of
        // Frame1.
        QTest::newRow("chart button over the bar") << "cmdgrafica" << -1 << QRect(664, 656, 81, 33) << "Ver Grafica"
                                                   << "frmentrada";
        QTest::newRow("chart frame") << "Frame3" << -1 << QRect(432, 96, 569, 537) << ""
                                     << "frmentrada";
        QTest::newRow("anatomical frame") << "Frame4" << -1 << QRect(0, 0, 569, 537) << ""
                                          << "Frame3";
        // The negative top is measured from Frame3. With the frame at 96, the label sits at 96 -
        // 72 = 24 from the top of the window and yet belongs to the frame.
        QTest::newRow("region total above the frame") << "Label42" << -1 << QRect(24, -72, 57, 25) << "BRAZOS"
                                                      << "Frame3";
        QTest::newRow("bar level I") << "Shape1" << -1 << QRect(160, 152, 73, 257) << ""
                                     << "Frame3";
        QTest::newRow("right arm") << "Shape16" << -1 << QRect(176, 248, 89, 25) << ""
                                   << "Frame4";
    }

    void layout()
    {
        QFETCH(QString, name);
        QFETCH(int, index);
        QFETCH(QRect, geometry);
        QFETCH(QString, caption);
        QFETCH(QString, parent);
        // A new window for each row, built and not shown, so the positions are compared as the
        // constructor leaves them.
        frmentrada w(*shell_, run_->store());
        QWidget *c = control<QWidget>(&w, name, index);
        // QRect() has no width or height and is null, which is how rows such as the "SIN AYUDA"
        // one skip this comparison.
        if (!geometry.isNull())
            QCOMPARE(c->geometry(), geometry);
        QCOMPARE(c->parentWidget()->objectName(), parent);
        // The caption is compared for labels and push buttons; for boxes, frames and shapes the
        // empty caption of the row is not looked at.
        if (auto *label = qobject_cast<QLabel *>(c))
            QCOMPARE(label->text(), caption);
        if (auto *button = qobject_cast<QPushButton *>(c))
            QCOMPARE(button->text(), caption);
    }

    void fontsAndColours()
    {
        frmentrada w(*shell_, run_->store());
        auto *heading = control<QLabel>(&w, QStringLiteral("label8"), 0);
        QCOMPARE(heading->text(), QStringLiteral("CAPACIDADES RESIDUALES"));
        QCOMPARE(heading->palette().color(QPalette::WindowText), QColor(0, 0, 128));
        // QFontInfo reports the font that was really found, not the one asked for, so this fails
        // on a machine where Liberation Sans is missing and another family takes its place.
        QCOMPARE(QFontInfo(heading->font()).family(), QStringLiteral("Liberation Sans"));
        QCOMPARE(heading->font().pointSizeF(), 24.0);
        auto *title = control<QLabel>(&w, QStringLiteral("Label45"));
        QCOMPARE(QFontInfo(title->font()).family(), QStringLiteral("Liberation Serif"));
        QCOMPARE(title->font().pointSizeF(), 15.75);
        QVERIFY(control<QLabel>(&w, QStringLiteral("label8"), 1)->font().italic());
        QCOMPARE(control<QWidget>(&w, QStringLiteral("Texto5"))->font().pointSizeF(), 12.0);
        QCOMPARE(control<QLabel>(&w, QStringLiteral("Label10"))->text(), QStringLiteral("REGISTRO Nº"));

        const struct {
            const char *name;
            QColor color;
        } buttons[] = {
            {"cmdGuardarReg", QColor(255, 128, 0)}, {"Command3", QColor(255, 0, 0)},
            {"cmdimprimir", QColor(0, 192, 0)},     {"cmdgrafica", QColor(255, 255, 0)},
            {"Command1", QColor(255, 0, 255)},      {"cmdSalir", QColor(255, 0, 0)},
        };
        for (const auto &b : buttons)
            QCOMPARE(control<ColorButton>(&w, QString::fromLatin1(b.name))->backColor(), b.color);
        QCOMPARE(control<DesignSurface>(&w, QStringLiteral("Frame1"))->backColor(), QColor(0, 0, 255));
        QCOMPARE(control<DesignSurface>(&w, QStringLiteral("Frame1"))->caption(), QStringLiteral("Opciones"));
        QCOMPARE(control<DesignSurface>(&w, QStringLiteral("Frame3"))->caption(), QStringLiteral("Grafica"));
        QCOMPARE(control<ShapeWidget>(&w, QStringLiteral("Shape2"))->form(), ShapeWidget::Form::Circle);
        QCOMPARE(control<ShapeWidget>(&w, QStringLiteral("Shape9"))->backColor(), QColor(255, 0, 0));
    }

    // Qt keeps the child widgets of a window in stacking order, so a later place in children()
    // means nearer the top. Comparing positions in that list checks what covers what without
    // drawing anything.
    void stackingOrder()
    {
        frmentrada w(*shell_, run_->store());
        control<QWidget>(&w, QStringLiteral("Frame3")); // built on first use, where it was drawn
        const auto order = w.children();
        // Gives the place of a control in the copied list. The copy does not follow later changes,
        // so a control built after it was taken would be reported as -1; this is why Frame3 is
        // asked for beforehand.
        const auto at = [&](const char *name) {
            return order.indexOf(control<QWidget>(&w, QString::fromLatin1(name)));
        };
        // Topmost last: chart buttons, chart frame, general panel, item boxes, options bar, labels.
        QVERIFY(at("Label45") < at("Frame1"));
        QVERIFY(at("Frame1") < at("Texto1"));
        QVERIFY(at("Texto34") < at("Frame2"));
        QVERIFY(at("Frame2") < at("Frame3"));
        QVERIFY(at("Frame3") < at("cmdgrafica"));
        QVERIFY(at("cmdgrafica") < at("Command1"));
    }

    void tabOrder()
    {
        QVERIFY(openEvaluation());
        auto *w = w_;
        // Without an active window QApplication::focusWidget() is null and the Tab keys below
        // would have no receiver.
        QVERIFY(QTest::qWaitForWindowActive(w));
        QStringList expected;
        // The boxes are expected in the order of the record's fields, then the ten buttons.
        for (int f = 0; f < Registro::kFieldCount; ++f)
            expected << boxName(f);
        expected << QStringLiteral("cmdGuardarReg") << QStringLiteral("cmdRegSiguiente")
                 << QStringLiteral("cmdRegAnterior") << QStringLiteral("cmdRegresar") << QStringLiteral("cmdborrar")
                 << QStringLiteral("Command3") << QStringLiteral("cmdimprimir") << QStringLiteral("cmdSalir")
                 << QStringLiteral("cmdgrafica") << QStringLiteral("Command1");
        QWidget *current = control<QWidget>(w, QStringLiteral("txtNombre"));
        current->setFocus();
        QStringList seen{current->objectName()};
        // The starting box is already in the list, so one Tab fewer than the number of names is
        // sent. A QPlainTextEdit takes Tab as text by default, so the walk gets past the
        // observations only if that box gives the key up.
        for (int i = 1; i < expected.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            seen << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(seen, expected);
    }

    void showsFieldsWithoutTheirPadding()
    {
        // The file is prepared in memory and written before the window opens. Its fields carry
        // blanks after the text, as setText() pads them, except the one overwritten below with
        // zeros.
        Registros table;
        Registro &r = table.at(1);
        r.setText(Registro::Nombre, QStringLiteral("Ana"));
        r.setText(Registro::Observaciones, QStringLiteral("línea uno\r\nlínea dos"));
        r.setText(Registro::punto(1), QStringLiteral("1"));
        // A field of a record from elsewhere may end early in zeros.
        std::memcpy(r.data() + Registro::layout(Registro::Sexo).offset, "F\0\0\0\0\0\0\0\0\0", 10);
        writeFile(QStringLiteral("ludravenique.dat"), DataFile::image(table));

        QVERIFY(openEvaluation());
        auto *w = w_;
        // The blanks that pad a field stay in the file, not in the box: what is typed at the end joins the text.
        QCOMPARE(textOf(control<QWidget>(w, QStringLiteral("txtNombre"))), QStringLiteral("Ana"));
        // Position 0 shows the start of a text longer than its box.
        QCOMPARE(control<QLineEdit>(w, QStringLiteral("txtNombre"))->cursorPosition(), 0);
        QCOMPARE(textOf(control<QWidget>(w, QStringLiteral("txtsexo"))), QStringLiteral("F"));
        QCOMPARE(textOf(control<QWidget>(w, QStringLiteral("Texto1"))), QStringLiteral("1"));
        // The record separates lines with CR LF, while the box gives them back as a single line
        // feed.
        QCOMPARE(textOf(control<QWidget>(w, QStringLiteral("txtobservaciones"))),
                 QStringLiteral("línea uno\nlínea dos"));
    }

    void unchangedRecordStaysByteForByte()
    {
        // Every byte value that a save can produce, including accents and the code page's extras.
        Registros table;
        Registro &r = table.at(1);
        QString all;
        // Bytes 32 to 255 without 127 are 223 values; the control codes below 32 are left out, and
        // line breaks are covered by the observations further down.
        for (int b = 32; b < 256; ++b)
            if (b != 127)
                all += cp1252::decode(QByteArray(1, char(b)));
        // Each field starts seven characters further on than the one before, so the fields hold
        // different parts of the set: field 0 starts at byte 32, field 1 at byte 39. The remainder
        // keeps the start inside the text.
        for (int f = 0; f < Registro::kFieldCount; ++f)
            r.setText(f, all.mid((f * 7) % all.size()));
        r.setText(Registro::Observaciones, QStringLiteral("uno\r\ndos\r\n\r\ntres ñ"));
        writeFile(QStringLiteral("ludravenique.dat"), DataFile::image(table));

        QVERIFY(openEvaluation());
        auto *w = w_;
        // A copy, not a reference: Obtener_Datos() writes the boxes back into this same record,
        // and a reference would compare it with itself.
        const Registro before = run_->store().records().at(1);
        w->Obtener_Datos();
        // Raw bytes are compared because a change in padding or line ends could go unnoticed in
        // texts.
        QCOMPARE(QByteArray(run_->store().records().at(1).data(), 233), QByteArray(before.data(), 233));
    }

    void aMoveShowsTheNextObservations_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("typed"); // then undone by as many backspaces
        // Equal texts are the hard case. The box would look right even if nothing were set again,
        // so the cursor and the undo history have to show that the move did reset it.
        QTest::newRow("same text, cursor at the end") << "uno\r\ndos"
                                                      << "uno\r\ndos"
                                                      << "";
        QTest::newRow("same text, typed and erased") << "igual"
                                                     << "igual"
                                                     << "xy";
        QTest::newRow("other text") << "uno"
                                    << "otro\r\nmas"
                                    << "";
        QTest::newRow("both empty") << ""
                                    << ""
                                    << "";
    }

    void aMoveShowsTheNextObservations()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, typed);
        Registros table;
        table.at(1).setText(Registro::Observaciones, first);
        table.at(2).setText(Registro::Observaciones, second);
        writeFile(QStringLiteral("ludravenique.dat"), DataFile::image(table));
        QVERIFY(openEvaluation());
        auto *obs = control<QPlainTextEdit>(w_, QStringLiteral("txtobservaciones"));
        // The cursor is taken away from 0 first; otherwise the check of its position after the
        // move would prove nothing for a text that is not empty.
        obs->moveCursor(QTextCursor::End);
        QTest::keyClicks(obs, typed);
        // As many backspaces as typed characters bring back the first text, but the edits remain
        // in the undo history.
        for (qsizetype i = 0; i < typed.size(); ++i)
            QTest::keyClick(obs, Qt::Key_Backspace);

        QTest::mouseClick(control<QPushButton>(w_, QStringLiteral("cmdRegSiguiente")), Qt::LeftButton);

        // trimmed() takes off blanks at the ends, and the copy of second is needed because
        // replace() changes the string it is called on.
        QCOMPARE(obs->toPlainText().trimmed(), QString(second).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        QCOMPARE(obs->textCursor().position(), 0);
        // What was typed in the first record cannot be undone into the second.
        QVERIFY(!obs->document()->isUndoAvailable());
        QCOMPARE(run_->store().records().at(1).text(Registro::Observaciones).trimmed(), first.trimmed());
    }

    void storingFromTheBoxes()
    {
        QVERIFY(openEvaluation());
        auto *w = w_;
        // Thirty-one characters for a field of thirty: the final X has to be lost and the thirty
        // letters kept.
        control<QLineEdit>(w, QStringLiteral("txtNombre"))
            ->setText(QString(30, QLatin1Char('n')) + QStringLiteral("X"));
        control<QLineEdit>(w, QStringLiteral("Texto2"))->setText(QStringLiteral("100"));
        control<QLineEdit>(w, QStringLiteral("Texto3"))->setText(QStringLiteral("1"));
        auto *obs = control<QPlainTextEdit>(w, QStringLiteral("txtobservaciones"));
        QTest::keyClicks(obs, QStringLiteral("ab"));
        // Return makes a new line in the box, which has to reach the record as CR LF and so takes
        // two places of the field.
        QTest::keyClick(obs, Qt::Key_Return);
        QTest::keyClicks(obs, QString(60, QLatin1Char('c')));
        w->Obtener_Datos();

        const Registro &r = run_->store().records().at(1);
        QCOMPARE(r.text(Registro::Nombre), QString(30, QLatin1Char('n')));
        QCOMPARE(r.text(Registro::punto(2)), QStringLiteral("10"));
        QCOMPARE(r.text(Registro::punto(3)), QStringLiteral("1 "));
        QCOMPARE(r.text(Registro::punto(4)), QStringLiteral("  "));
        // The field ends at 50 characters: two letters, two for the line break and 46 of the 60
        // typed c's.
        QCOMPARE(r.text(Registro::Observaciones), QStringLiteral("ab\r\n") + QString(46, QLatin1Char('c')));
        // A box left empty is stored as blanks over the whole width of its field, here five.
        QCOMPARE(r.text(Registro::Edad), QStringLiteral("     "));
    }

    void loadFailureKeepsTheProgramRunning()
    {
        // A directory with the name of the data file makes opening it as a file fail.
        QVERIFY(QDir().mkdir(QStringLiteral("ludravenique.dat")));
        // Created before the window is asked for, so that it is there to answer when the error
        // message comes up.
        MessageBoxAnswerer answer;
        QVERIFY(!showNow(*shell_, WindowId::Entrada, &run_->store()));
        QTRY_VERIFY(answer.seen());
        QVERIFY(answer.text().contains(QStringLiteral("ludravenique.dat")));
        QVERIFY(answer.text().contains(QStringLiteral("Causa:")));
        // The failed window must not stay registered in the shell, and the program must go on
        // although it has no evaluation window.
        QVERIFY(!shell_->instance(WindowId::Entrada));
        QVERIFY(!shell_->hasEnded());
    }

    void reopeningAfterCloseReadsTheFileAgain()
    {
        Registros table;
        table.at(1).setText(Registro::Nombre, QStringLiteral("Archivo"));
        writeFile(QStringLiteral("ludravenique.dat"), DataFile::image(table));
        // Another window stays open while the evaluation window is closed and opened again.
        shell_->show(WindowId::Splash);
        QVERIFY(openEvaluation());
        auto *w = w_;
        // This changes the record in memory alone; the file still says "Archivo".
        editField(run_->store(), 1, Registro::Nombre, QStringLiteral("Solo en memoria"));
        // Has to exist before close(), which asks about the unsaved change and waits for the
        // answer.
        MessageBoxAnswerer discard(QStringLiteral("No guardar"));
        QVERIFY(w->close());
        QVERIFY(showNow(*shell_, WindowId::Entrada, &run_->store()));
        // The name in the file wins: the refused edit does not survive in the store after the
        // window is opened again.
        QCOMPARE(run_->store().records().at(1).text(Registro::Nombre).trimmed(), QStringLiteral("Archivo"));
    }
};

// Supplies main() with a QApplication. The .moc file is included after it because a class with
// Q_OBJECT is declared in this .cpp.
QTEST_MAIN(TestEntrada)
#include "test_entrada.moc"
