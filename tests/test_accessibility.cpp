// What a screen reader reads of the windows, through Qt's own accessibility
// interfaces, and the keys that press the buttons.
#include "kit/designwidgets.h"
#include "kit/shell.h"
#include "kit/shellwindow.h"
#include "program/program.h"
#include "testsupport.h"
#include "windows/documentcontrol.h"
#include "windows/documentopener.h"
#include "windows/infowindows.h"
#include "windows/windowid.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <memory>

// Lets a WindowId travel through a test's data column and be fetched back; it has to stand outside
// any namespace.
Q_DECLARE_METATYPE(WindowId)

namespace
{

// Every interface reachable from the window's own, as a screen reader walks it.
void walk(QAccessibleInterface *iface, QList<QAccessibleInterface *> &out)
{
    // The parent goes in before its children, so the first entry of the list is the interface the
    // walk began with.
    out.append(iface);
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface *child = iface->child(i);
        QVERIFY2(child, qPrintable(iface->object()->objectName()));
        // Parent and child must agree on the position, as a reader moving to the next sibling asks
        // for the index and adds one.
        QCOMPARE(iface->indexOfChild(child), i);
        walk(child, out);
    }
}

// Takes the place of the opener that would start another application: it notes the path and
// reports success, so a test can count the openings.
class RecordingOpener : public DocumentOpener
{
public:
    Result open(const QString &path, const QString &) override
    {
        paths << path;
        return Result::Opened;
    }
    QStringList paths;
};

// Asks by the same route as the walk, through the widget's interface. The widget must exist and
// have one, as the result is used unchecked.
QString accessibleText(QWidget *widget, QAccessible::Text text)
{
    return QAccessible::queryAccessibleInterface(widget)->text(text);
}

} // namespace

// Each test row gets a program run of its own, made in init and ended in cleanup, so boxes filled
// or windows opened by one row are not there for the next. Tests show a window through the shell,
// look it up by its id and then read its accessibility interfaces or press its controls.
class TestAccessibility : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { setUpProgram(); }
    void init() { run_ = std::make_unique<ProgramRun>(); }
    // The old run must end before the next is made. If init replaced it instead, the new run would
    // start while the old stood, and the old one's end would then move the working folder away
    // from under it.
    void cleanup() { run_.reset(); }
    // Once for all tests, as the copies lie outside the runs' temporary folders.
    void cleanupTestCase() { removeDocumentCopies(); }

    void everyControlIsNamedAndNoResultIsExposed_data()
    {
        // One row for each window tested. The last two columns hold design names: buttons to check
        // for a key, and controls that must stay out of the tree. An empty list just skips its
        // check, as for the list of evaluations, where only the general checks run.
        QTest::addColumn<WindowId>("id");
        QTest::addColumn<QStringList>("keyed"); // buttons that must have a key of their own
        QTest::addColumn<QStringList>("unexposed");
        const auto names = [](std::initializer_list<const char *> list) {
            QStringList out;
            for (const char *name : list)
                out << QString::fromLatin1(name);
            return out;
        };
        QTest::newRow("menú") << WindowId::Splash << names({"Command1", "Command2", "Command3", "Command4", "Command5"})
                              << names({"Frame2"});
        QTest::newRow("metodología") << WindowId::Metodologia << names({"Command1", "Command2"}) << QStringList{};
        QTest::newRow("formatos") << WindowId::Formato << names({"Command1", "Command2"}) << QStringList{};
        QTest::newRow("lista") << WindowId::Evaluaciones << QStringList{} << QStringList{};
        QTest::newRow("evaluación") << WindowId::Entrada
                                    << names({"cmdGuardarReg", "cmdRegSiguiente", "cmdRegAnterior", "cmdRegresar",
                                              "cmdborrar", "Command3", "cmdimprimir", "cmdgrafica", "Command1",
                                              "cmdSalir"})
                                    << names({"Label14", "Label17", "Label18", "Label28", "Label29",
                                              "Label30", "Label31", "Label32", "Label33", "Label42",
                                              "Label43", "Label44", "Label50", "Label51", "Label52",
                                              "Label53", "Shape1",  "Shape13", "Shape16", "Shape21"});
    }

    void everyControlIsNamedAndNoResultIsExposed()
    {
        QFETCH(WindowId, id);
        QFETCH(QStringList, keyed);
        QFETCH(QStringList, unexposed);
        // The session is passed so that a refused opening ends the wait early rather than after
        // the full 5 seconds.
        QVERIFY(showNow(run_->shell(), id, &run_->store()));
        QWidget *window = run_->shell().instance(id);

        QList<QAccessibleInterface *> tree;
        walk(QAccessible::queryAccessibleInterface(window), tree);
        // A failed check inside walk() returns only from walk(), so the test has to stop here
        // itself; the tree may be incomplete.
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(tree.first()->role(), QAccessible::Window);
        QVERIFY(!tree.first()->text(QAccessible::Name).trimmed().isEmpty());
        // Kept by object, so a widget can be looked up whatever its depth in the tree.
        QSet<QObject *> reached;
        for (QAccessibleInterface *iface : tree)
            reached.insert(iface->object());

        // Every box, button and document can be reached and has a name.
        for (QWidget *w : window->findChildren<QWidget *>()) {
            // Only what the user types in, presses or opens is held to this; plain labels and
            // frames pass by.
            if (!qobject_cast<QLineEdit *>(w) && !qobject_cast<QPlainTextEdit *>(w) &&
                !qobject_cast<QAbstractButton *>(w) && !qobject_cast<DocumentControl *>(w))
                continue;
            // Asked relative to the window, so a control inside a hidden panel is skipped too.
            if (!w->isVisibleTo(window))
                continue; // such as the search box's clear button while there is nothing to clear
            QVERIFY2(reached.contains(w), qPrintable(QStringLiteral("%1 (%2)").arg(
                                              w->objectName(), QString::fromLatin1(w->metaObject()->className()))));
            // Trimmed first, so a name made of blanks counts as missing.
            QVERIFY2(!accessibleText(w, QAccessible::Name).trimmed().isEmpty(),
                     qPrintable(QStringLiteral("%1 (%2)").arg(w->objectName(),
                                                              QString::fromLatin1(w->metaObject()->className()))));
        }
        // Alt and a letter: text editing takes neither, and the caption stays as drawn.
        QSet<QKeySequence> keys;
        // Each listed button must have one key combination, with Alt and no other modifier, and no
        // two may share it: a shared one would be ambiguous and press neither. The set collects
        // those seen so far.
        for (const QString &name : keyed) {
            auto *button = control<QAbstractButton>(window, name);
            QCOMPARE(button->shortcut().count(), 1);
            QCOMPARE(button->shortcut()[0].keyboardModifiers(), Qt::AltModifier);
            QVERIFY2(!keys.contains(button->shortcut()), qPrintable(name));
            keys.insert(button->shortcut());
            // The key must not come from a mnemonic mark in the caption, which would be drawn as
            // an underline or a stray sign.
            QVERIFY(!button->text().contains(QLatin1Char('&')));
        }
        // control() fails the test when the name does not exist, so a misspelt entry cannot pass
        // as unexposed.
        for (const QString &name : unexposed)
            QVERIFY2(!reached.contains(control<QWidget>(window, name)), qPrintable(name));
        // A name beginning this way would be a design name read aloud in place of a caption.
        for (QAccessibleInterface *iface : tree)
            QVERIFY2(!iface->text(QAccessible::Name).startsWith(QLatin1String("Label")),
                     qPrintable(iface->text(QAccessible::Name)));
    }

    void itemBoxesSayTestAndColumn_data()
    {
        // The box's design name and the exact name a reader must say. The first rows are the
        // personal data; the Texto rows are test items, whose name joins the test and its column
        // with a comma, as in "LANZAR, extremidad derecha" for Texto25.
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("name");
        QTest::newRow("name") << "txtNombre"
                              << "Nombre";
        QTest::newRow("age") << "txtedad"
                             << "Edad";
        QTest::newRow("sex") << "txtsexo"
                             << "Sexo";
        QTest::newRow("height") << "txttalla"
                                << "Talla";
        QTest::newRow("weight") << "txtpeso"
                                << "Peso";
        QTest::newRow("date of birth") << "txtfecha"
                                       << "Fecha de nacimiento";
        QTest::newRow("institution") << "txtinstitucion"
                                     << "Institución";
        QTest::newRow("disability type") << "txtludravenique"
                                         << "Tipo de Ludravenique";
        QTest::newRow("remarks") << "txtobservaciones"
                                 << "Observaciones";
        QTest::newRow("throw, right limb") << "Texto25"
                                           << "LANZAR, extremidad derecha";
        QTest::newRow("digit zero, blank after") << "Texto17"
                                                 << "PARADO, sobre pie izquierdo";
        QTest::newRow("double blank") << "Texto20"
                                      << "MARCHA, lateral derecho";
    }

    void itemBoxesSayTestAndColumn()
    {
        QFETCH(QString, box);
        QFETCH(QString, name);
        QVERIFY(showNow(run_->shell(), WindowId::Entrada, &run_->store()));
        // Compared whole, so a doubled or trailing blank fails; the expected names have single
        // blanks only.
        QCOMPARE(accessibleText(control(run_->shell().instance(WindowId::Entrada), box), QAccessible::Name), name);
    }

    void chartsAreDescribed_data()
    {
        // Each row gives the scores and the two descriptions they must lead to, one for the bars
        // and one for the limbs.
        QTest::addColumn<QList<int>>("zeros"); // items scored 0, the others 1; empty: no processing
        QTest::addColumn<QString>("bars");
        QTest::addColumn<QString>("limbs");
        // Ends where the reason begins. Rows without results are compared by this beginning only,
        // and the reason may be any text.
        const QString nothing = QStringLiteral("Sin resultados: los puntajes no se pueden convertir: ");
        // The empty list leaves the boxes as they open, which differs from the last row, where
        // every item is given a 0.
        QTest::newRow("before processing") << QList<int>{} << nothing << nothing;
        // Nine items get 0 and the other 25 get 1. The three parts then come out at different
        // levels, 50, 75 and 100 %, so a mix-up between bars would show. One leg is functional and
        // the other is not, which tells the sides apart too.
        QTest::newRow("only the right leg functional")
            << QList<int>{17, 21, 26, 27, 28, 29, 30, 31, 32}
            << "Brazos: nivel III, 50 %; Tronco: nivel II, 75 %; Piernas: nivel I, 100 %."
            << "Brazo derecho: con discapacidad; brazo izquierdo: con discapacidad; pierna derecha: funcional; "
               "pierna izquierda: con discapacidad.";
        // Items 1 to 34, the same range the test fills in. With no point at all the bars still
        // read level IV, 25 %, rather than 0 %.
        QList<int> all;
        for (int item = 1; item <= 34; ++item)
            all << item;
        QTest::newRow("all zero") << all << "Brazos: nivel IV, 25 %; Tronco: nivel IV, 25 %; Piernas: nivel IV, 25 %."
                                  << "Brazo derecho: con discapacidad; brazo izquierdo: con discapacidad; pierna "
                                     "derecha: con discapacidad; pierna izquierda: con discapacidad.";
    }

    // Fills the boxes, has them processed, opens the chart and reads it as a screen reader would:
    // first the bars in Frame3, then, after Command1, the limbs in Frame4. Without scores it goes
    // straight to the chart.
    void chartsAreDescribed()
    {
        QFETCH(QList<int>, zeros);
        QFETCH(QString, bars);
        QFETCH(QString, limbs);
        QVERIFY(showNow(run_->shell(), WindowId::Entrada, &run_->store()));
        QWidget *w = run_->shell().instance(WindowId::Entrada);
        if (zeros.isEmpty()) {
            // Empty boxes give no results: the chart says why, without a box that takes the focus.
            MessageBoxAnswerer ok;
            // The answerer is set up before the click because a modal box would hold the click
            // until answered. Its poll would then press the button and turn seen() true, so the
            // test fails instead of hanging.
            QTest::mouseClick(control(w, "cmdgrafica"), Qt::LeftButton);
            QVERIFY(!ok.seen());
        } else {
            // All 34 boxes are written, so no item is left blank.
            for (int item = 1; item <= 34; ++item)
                control<QLineEdit>(w, QStringLiteral("Texto%1").arg(item))
                    ->setText(zeros.contains(item) ? QStringLiteral("0") : QStringLiteral("1"));
            // The scores are processed before the chart is asked for; the other order would chart
            // boxes without results.
            QTest::mouseClick(control(w, "Command3"), Qt::LeftButton);
            QTest::mouseClick(control(w, "cmdgrafica"), Qt::LeftButton);
        }
        QAccessibleInterface *frame3 = QAccessible::queryAccessibleInterface(control(w, "Frame3"));
        QCOMPARE(frame3->role(), QAccessible::Chart);
        // Exact text when there are results, only the beginning when there are none.
        const auto said = [&](const QString &text, const QString &expected) {
            if (zeros.isEmpty())
                QVERIFY2(text.startsWith(expected), qPrintable(text));
            else
                QCOMPARE(text, expected);
        };
        said(frame3->text(QAccessible::Description), bars);
        QTest::mouseClick(control(w, "Command1"), Qt::LeftButton);
        said(accessibleText(control(w, "Frame4"), QAccessible::Description), limbs);
    }

    // What a screen reader offers as the document's action opens it, like a double click.
    void documentOpensByItsAction()
    {
        // Must come before the window is shown: the factory makes the window, and one already made
        // would keep the opener it was given.
        run_->shell().setFactory(WindowId::Formato, [this](Shell &s) { return makeFrmformato(s, opener_); });
        QVERIFY(showNow(run_->shell(), WindowId::Formato, &run_->store()));
        QAccessibleInterface *document =
            QAccessible::queryAccessibleInterface(control(run_->shell().instance(WindowId::Formato), "OLE1"));
        QCOMPARE(document->role(), QAccessible::Button);
        QCOMPARE(document->text(QAccessible::Name), QStringLiteral("FORMATO DE CAPTURA"));
        QVERIFY(document->text(QAccessible::Description).contains(QStringLiteral("Doble clic o Intro")));
        // Goes through the action interface with no mouse or key event, so it proves the action
        // itself opens the document.
        document->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // Exactly one: a press that opened it twice would fail as well. No other test here uses
        // this opener, so the count starts at zero.
        QCOMPARE(opener_.paths.size(), 1);
    }

    void altLetterPressesTheButtonFromABox()
    {
        QVERIFY(showNow(run_->shell(), WindowId::Entrada, &run_->store()));
        QWidget *w = run_->shell().instance(WindowId::Entrada);
        // Shortcuts and key focus need the active window, and activation comes from the window
        // system some time after it is asked for.
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        auto *name = control<QLineEdit>(w, "txtNombre");
        name->setFocus();
        // Puts text in the box first, since the check at the end would hold for a box that was
        // empty all along.
        QTest::keyClicks(name, QStringLiteral("Ana"));
        // Sent to the box that has the focus, not to the button: the shortcut has to work while
        // the user is typing.
        QTest::keyClick(name, Qt::Key_B, Qt::AltModifier); // «Borrar»
        // Retried for a while, so clearing need not be finished when the key press returns.
        QTRY_VERIFY(name->text().isEmpty());
    }

private:
    RecordingOpener opener_; // outlives the windows, which keep it
    // Declared after the opener and so destroyed before it, should a run still be standing at the
    // end.
    std::unique_ptr<ProgramRun> run_;
};

// Makes the main function with the QApplication that widgets need.
QTEST_MAIN(TestAccessibility)
#include "test_accessibility.moc"
