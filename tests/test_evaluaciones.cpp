// The list of evaluations, its search, going to a record, and a child's history,
// through the real windows on a small file of a dozen records.
#include "core/evaluationsummary.h"
#include "kit/designwidgets.h"
#include "kit/shell.h"
#include "program/program.h"
#include "reports/evaluationtable.h"
#include "testsupport.h"
#include "windows/evaluationlistmodel.h"
#include "windows/frmentrada.h"
#include "windows/frmevaluaciones.h"
#include "windows/frmhistorial.h"
#include "windows/windowid.h"

#include <QApplication>
#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QLineSeries>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QValueAxis>

#include <memory>

namespace
{

// A relative name, so it means the file in the current directory. The evaluation dates go into a
// second file with this name plus ".fechas".
const QString kFile = QStringLiteral("ludravenique.dat");

// One evaluation of the fixture. number is the record number, counted from 1. toRecord() reads
// name and institution as UTF-8 but birth as Latin-1, so birth should keep to plain ASCII.
struct Child {
    int number;
    const char *name;
    const char *birth;
    const char *institution;
    QString scores; // 34 item scores, one character each
};

// Builds the 34 scores from one fill character and a list of exceptions. Items count from 1 and
// the string from 0, so {{13, '0'}} changes s[12]; an item outside 1 to 34 would fall outside the
// string. The name is also that of a namespace: before :: the compiler considers namespaces and
// types but no functions, so scores::Brazos and scores('1') can stand side by side.
QString scores(char fill, std::initializer_list<std::pair<int, char>> items = {})
{
    QString s(34, QLatin1Char(fill));
    for (const auto &[item, score] : items)
        s[item - 1] = QLatin1Char(score);
    return s;
}

// Fifteen records: José Pérez evaluated three times (written three ways), a
// namesake born another day, an unconvertible score, a blank record 4, birth
// dates in other forms and none, and Inés Muñoz evaluated four times, her PIES
// totals at 8, 9 and 6 (levels I, I and II, where the arms' limits would say
// II, II and III) and at 13.
std::vector<Child> fixture()
{
    // Kept in ascending record order, because tests compare row n of the list with element n here.
    // Record 4 is missing on purpose and is written blank by writeFixture(). Adding or removing an
    // entry shifts the counts in the tests, such as 15 evaluations and 985 free records.
    return {
        {1, "José Pérez", "10/05/2015", "Escuela Sol", scores('1', {{13, '0'}})},
        {2, "Ana Ávila", "02/03/2016", "CASA DEL NIÑO", scores('0')},
        {3, "María López", "07/07/2014", "Escuela Sol", scores('1', {{1, '0'}, {2, '0'}, {5, '0'}})},
        {5, "JOSE  PEREZ", "10/05/2015", "Escuela Sol", scores('1')},
        {6, "Lucía Núñez", "01/12/2015", "Centro Azul", scores('1', {{3, 'x'}})},
        {7, "José Pérez", "11/05/2015", "Centro Azul", scores('0', {{1, '1'}})},
        {8, "Luis Gómez", "5-5-2013", "Centro Azul", scores('1', {{9, '0'}, {10, '0'}, {11, '0'}, {12, '0'}})},
        {9, "josé pérez", "10/05/2015", "Escuela Sol", scores('1', {{1, '0'}, {2, '0'}})},
        {10, "Sofía Ruiz", "03/03/2014", "Escuela Sol", scores('0', {{22, '1'}, {23, '1'}})},
        {11, "Martín Díaz", "sin dato", "Centro Azul", scores('1', {{30, '0'}, {33, '0'}})},
        {12, "Elena Suárez", "04/04/2015", "Centro Azul", scores('0', {{14, '1'}, {15, '1'}, {18, '1'}})},
        {13, "Inés Muñoz", "15/08/2014", "Escuela Sol",
         scores('0', {{1, '1'}, {2, '1'}, {3, '1'}, {4, '1'}, {5, '1'}, {6, '1'}, {7, '1'}, {8, '1'}})},
        {14, "Inés Muñoz", "15/08/2014", "Escuela Sol", scores('1', {{10, '0'}, {11, '0'}, {12, '0'}, {13, '0'}})},
        {15, "Inés Muñoz", "15/08/2014", "Escuela Sol", scores('1')},
        {16, "Inés Muñoz", "15/08/2014", "Escuela Sol",
         scores('1', {{5, '0'}, {6, '0'}, {7, '0'}, {8, '0'}, {11, '0'}, {12, '0'}, {13, '0'}})},
    };
}

// Makes the record that both the file and the expected values are taken from, so a test can call
// it again for a child and compare the summary of an identical record.
Registro toRecord(const Child &c)
{
    Registro r;
    // Writes blanks into each field first. The fields not set below, such as the observations,
    // then hold blanks and not the zeros of a new record.
    for (int f = 0; f < Registro::kFieldCount; ++f)
        r.setText(f, QString());
    r.setText(Registro::Nombre, QString::fromUtf8(c.name));
    // Gives ages from 2 to 13: record 1 gets 7 % 12 + 2 = 9, record 2 gets 14 % 12 + 2 = 4, record
    // 5 gets 35 % 12 + 2 = 13. The sort test needs this mix of one and two digits, and the search
    // for "12" counts on record 10 being twelve.
    r.setText(Registro::Edad, QString::number(c.number * 7 % 12 + 2)); // one and two digits
    r.setText(Registro::Sexo, c.number % 2 ? QStringLiteral("M") : QStringLiteral("F"));
    r.setText(Registro::Peso, QString::number(15 + c.number));
    r.setText(Registro::Talla, QString::number(90 + c.number));
    r.setText(Registro::Fecha, QString::fromLatin1(c.birth));
    r.setText(Registro::Institucion, QString::fromUtf8(c.institution));
    r.setText(Registro::Tipo, QStringLiteral("Parálisis cerebral"));
    // Items count from 1, the characters of scores from 0.
    for (int item = 1; item <= Registro::kItemCount; ++item)
        r.setText(Registro::punto(item), c.scores.mid(item - 1, 1));
    return r;
}

// Writes the fixture as the data file in the current directory. A file already open in the store
// is not affected, which fromTheMenuTheListOpensTheFileOnce() relies on.
void writeFixture()
{
    Registros table;
    for (int f = 0; f < Registro::kFieldCount; ++f)
        table.at(4).setText(f, QString()); // all blanks: not listed
    for (const Child &c : fixture())
        table.at(c.number) = toRecord(c);
    QByteArray bytes;
    // The file ends after record 16, the highest of the fixture, so it is shorter than the full
    // table of 1000. A child with a higher number would be left out unless this limit grows too.
    for (int n = 1; n <= 16; ++n)
        bytes.append(table.at(n).data(), Registro::kLength);
    writeFile(kFile, bytes);
}

// Answers the next record-number question with the given text.
void answerRecordQuestion(QObject *context, const QString &text)
{
    // Has to be called before the key that opens the dialog, since that key press does not return
    // until the dialog is closed. The timer then fires inside the dialog's own event loop. The
    // timer belongs to context, so destroying context ends the waiting.
    QTimer::singleShot(10, context, [context, text] {
        auto *dialog = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
        // No input dialog yet, so another timer of 10 ms is started. The call returns at once, so
        // repeated attempts do not pile up on the stack.
        if (!dialog) {
            answerRecordQuestion(context, text);
            return;
        }
        dialog->setTextValue(text);
        dialog->accept();
    });
}

} // namespace

// Drives the list, the evaluation window and the history as a user would, with clicks and keys,
// and compares what they show with the fixture, the store or the files. init() gives each test,
// and each row of a data table, a new program run with the file written and the menu open;
// cleanup() takes it down. Most tests start with openListFromMenu() and reach the other windows
// through the shell by their WindowId, so the pointers from instance() are cast to the class that
// the id stands for.
class TestEvaluaciones : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this once, before the first test.
    void initTestCase() { setUpProgram(); }

    void init()
    {
        // The order matters: the new run first, then the file, then the menu. The store opens the
        // file later, when a window that needs it is shown, and finds the fixture there.
        run_ = std::make_unique<ProgramRun>();
        writeFixture();
        QVERIFY(showNow(run_->shell(), WindowId::Splash, &run_->store()));
    }

    // Qt Test also calls this after a test that failed, so a run left with open windows does not
    // reach the next one.
    void cleanup() { run_.reset(); }

    void rowsAreTheCoresSummaries()
    {
        frmevaluaciones *list = openListFromMenu();
        // The list opens the data file itself, without an evaluation window behind it.
        QVERIFY(run_->store().isOpen());
        QVERIFY(!run_->shell().instance(WindowId::Entrada));
        QTableView *view = table(list);
        const auto children = fixture();
        // Two kinds of record must not be listed: record 4, whose fields are blanks, and those
        // never written, which hold zeros.
        QCOMPARE(view->model()->rowCount(), int(children.size())); // the blank record 4 and the NUL ones left out
        QCOMPARE(control<QLabel>(list, "lblCuenta")->text(), QStringLiteral("15 de 15 evaluaciones"));

        const QLocale locale;
        for (int row = 0; row < view->model()->rowCount(); ++row) {
            const Child &c = children[std::size_t(row)];
            // The expected values come from the same summarize() that the rest of the program
            // uses, applied to a record built again from the fixture. The test therefore checks
            // what the list does with a summary, not the scoring.
            const EvaluationSummary s = summarize(toRecord(c), c.number, locale);
            QCOMPARE(cell(view, row, EvaluationListModel::Numero), QString::number(c.number));
            QCOMPARE(cell(view, row, EvaluationListModel::Nombre), QString::fromUtf8(c.name));
            QCOMPARE(cell(view, row, EvaluationListModel::Institucion), QString::fromUtf8(c.institution));
            // Record 6 has an 'x' in item 3, so it has no totals. Its row gives the reason in the
            // first result column, leaves the TRONCO total empty and explains more in the tool
            // tip.
            if (!s.complete()) {
                QCOMPARE(c.number, 6);
                QCOMPARE(cell(view, row, EvaluationListModel::Brazos), QStringLiteral("ítem 3: no es un número"));
                QVERIFY(view->model()
                            ->index(row, EvaluationListModel::Brazos)
                            .data(Qt::ToolTipRole)
                            .toString()
                            .contains(QStringLiteral("ventana de evaluación")));
                QCOMPARE(cell(view, row, EvaluationListModel::Tronco), QString());
                continue;
            }
            // Pairs each total column with its region. The level is read from column + 1, so the
            // enumeration has to keep each level right behind its total.
            const auto regions = {std::pair{EvaluationListModel::Brazos, scores::Brazos},
                                  std::pair{EvaluationListModel::Tronco, scores::Tronco},
                                  std::pair{EvaluationListModel::Pies, scores::Pies}};
            for (const auto &[column, region] : regions) {
                QCOMPARE(cell(view, row, column), locale.toString(*s.results.regions[region]));
                const auto level = s.levels[region];
                // A total can exist without a level, and then the cell says "sin nivel".
                QCOMPARE(cell(view, row, column + 1), level ? levelName(*level) : QStringLiteral("sin nivel"));
            }
            // The four limb columns follow one another from PieDerecho in the order of s.limbs,
            // which lets one index serve both.
            for (int l = 0; l < scores::kLimbCount; ++l)
                QCOMPARE(cell(view, row, EvaluationListModel::PieDerecho + l),
                         listedLimbState(*s.limbs[std::size_t(l)]));
        }
    }

    void sortsByValue_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("unreadable"); // the rows whose cell holds no value
        // The one unreadable total is that of record 6, whose item 3 is a letter.
        QTest::newRow("total") << int(EvaluationListModel::Brazos) << 1;
        QTest::newRow("age") << int(EvaluationListModel::Edad) << 0;
        // Only "sin dato" of record 11 is no date; "5-5-2013" of record 8 has to be read as one in
        // spite of its dashes and single digits.
        QTest::newRow("birth date") << int(EvaluationListModel::Fecha) << 1;
    }
    void sortsByValue()
    {
        QFETCH(int, column);
        QFETCH(int, unreadable);
        QTableView *view = table(openListFromMenu());
        QHeaderView *header = view->horizontalHeader();
        // A position in the header's viewport, with scrolling already taken into account, a little
        // inside the left edge of the section.
        const int x = header->sectionViewportPosition(column) + 5;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
        QCOMPARE(header->sortIndicatorSection(), column);
        // Values of one and two digits, dates of other years and months: as texts
        // "10" would come before "4" and 01/12/2015 before 02/03/2014.
        QList<double> values;
        // Counts the cells without a value. Once it is above zero, a readable cell further down
        // makes the test fail.
        int seen = 0;
        for (int row = 0; row < view->model()->rowCount(); ++row) {
            const QString text = cell(view, row, column);
            // Both kinds of column are brought to an optional number, dates as their Julian day,
            // so one comparison serves them all.
            const auto value =
                column == EvaluationListModel::Fecha
                    ? (typedDate(text) ? std::optional(double(typedDate(text)->toJulianDay())) : std::nullopt)
                    : typedNumber(text);
            if (value) {
                QVERIFY2(!seen, qPrintable(text)); // what does not read as a value comes after them all
                values << *value;
            } else {
                ++seen;
            }
        }
        // Equal neighbours are allowed, and they do occur: records 1 and 13 both have the age 9.
        QVERIFY(std::is_sorted(values.begin(), values.end()));
        QCOMPARE(seen, unreadable);
    }

    void searchIgnoresCaseAccentsAndBlanks_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QList<int>>("records");
        // Two blanks in the search and two in "JOSE  PEREZ" make no difference, nor do accents and
        // capitals. Record 7 belongs here too, since its different birth date does not matter to a
        // search by name.
        QTest::newRow("jose  perez") << "jose  perez" << QList<int>{1, 5, 7, 9};
        // Found in the institution "CASA DEL NIÑO", so the search looks beyond the name and takes
        // ñ as n.
        QTest::newRow("nino") << "nino" << QList<int>{2};
        QTest::newRow("three letters") << "luc" << QList<int>{6};
        // Matches 10/05/2015 but not the 11/05/2015 of record 7.
        QTest::newRow("birth date") << "10/05" << QList<int>{1, 5, 9};
        QTest::newRow("nothing") << "zzz" << QList<int>{};
        // "ose" is inside "José" but does not start a word, so nothing is found.
        QTest::newRow("inside a word") << "ose" << QList<int>{};
        // The birth years 2014 end in 14 but do not start with it, so no other record comes up.
        QTest::newRow("record number") << "14" << QList<int>{14};
        // The record of that number first, Intro's choice; the texts that hold it after.
        QTest::newRow("record number or a word's start") << "12" << QList<int>{12, 6, 10};
        // toRecord() gives each child the same type, so the fifteen records all match, here
        // without the accent.
        QTest::newRow("disability type") << "paralisis"
                                         << QList<int>{1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    }
    void searchIgnoresCaseAccentsAndBlanks()
    {
        QFETCH(QString, typed);
        QFETCH(QList<int>, records);
        frmevaluaciones *list = openListFromMenu();
        auto *search = control<QLineEdit>(list, "txtBuscar");
        // The search box has the focus from the start, so a user can type at once.
        QCOMPARE(list->focusWidget(), search);
        QTest::keyClicks(search, typed);
        QTableView *view = table(list);
        QList<int> shown;
        for (int row = 0; row < view->model()->rowCount(); ++row)
            shown << cell(view, row, EvaluationListModel::Numero).toInt();
        QCOMPARE(shown, records);
        // The first match becomes the current row, which is the one Enter will open. With no match
        // there is no row to check.
        if (!records.isEmpty())
            QCOMPARE(view->currentIndex().row(), 0);
        // The first number follows the search, the second stays at the number of listed
        // evaluations.
        QCOMPARE(control<QLabel>(list, "lblCuenta")->text(),
                 QStringLiteral("%1 de 15 evaluaciones").arg(records.size()));
    }

    void enterShowsTheRecordAfterStoringTheShownOne()
    {
        // The evaluation window first, with an edit that no move has stored yet.
        QVERIFY(showNow(run_->shell(), WindowId::Entrada, &run_->store()));
        auto *entrada = static_cast<frmentrada *>(run_->shell().instance(WindowId::Entrada));
        QVERIFY(QTest::qWaitForWindowActive(entrada));
        // Changes the box and not yet the record; the move to another record further down has to
        // store it.
        control<QLineEdit>(entrada, "txtNombre")->setText(QStringLiteral("Editado"));
        // The chart frame is opened so that the check after the move can show that it gets hidden.
        control<QWidget>(entrada, "Frame3")->show();
        QTest::keyClick(entrada, Qt::Key_F, Qt::ControlModifier);
        auto *list = static_cast<frmevaluaciones *>(run_->shell().instance(WindowId::Evaluaciones));
        QVERIFY(list && QTest::qWaitForWindowActive(list));

        auto *search = control<QLineEdit>(list, "txtBuscar");
        // Matches María of record 3 and Martín of record 11; Enter takes the first row, record 3.
        QTest::keyClicks(search, QStringLiteral("mar"));
        QTest::keyClick(search, Qt::Key_Return);
        QCOMPARE(entrada->IndiceReg, 3);
        QCOMPARE(control<QLabel>(entrada, "Label9")->text(), QStringLiteral("3"));
        QCOMPARE(control<QLineEdit>(entrada, "txtNombre")->text().trimmed(), QStringLiteral("María López"));
        QVERIFY(control<QWidget>(entrada, "Frame3")->isHidden());
        QCOMPARE(entrada->focusWidget(), control<QLineEdit>(entrada, "txtNombre"));
        // Going to record 3 from the list stored the boxes of record 1 first.
        QCOMPARE(run_->store().records().at(1).text(Registro::Nombre).trimmed(), QStringLiteral("Editado"));

        // Back in the list, the table's stored edit shows; Enter on a row of the table goes there too.
        list->refresh();
        // Without the search the rows are complete again, so row 0 is record 1.
        search->clear();
        QCOMPARE(cell(table(list), 0, EvaluationListModel::Nombre), QStringLiteral("Editado"));
        table(list)->setFocus();
        // Record 4 is not listed, so the rows hold 1, 2, 3, 5, 6, 7, 8, 9 and row 7 is record 9.
        table(list)->setCurrentIndex(table(list)->model()->index(7, 0)); // record 9
        // Key_Enter is the key on the number pad; the search box above was tried with Key_Return.
        QTest::keyClick(table(list), Qt::Key_Enter);
        QCOMPARE(entrada->IndiceReg, 9);
        QCOMPARE(control<QLabel>(entrada, "Label9")->text(), QStringLiteral("9"));
    }

    // A new search makes its first row current, whatever row the cursor was on before.
    void enterAfterANewSearchOpensItsFirstMatch()
    {
        frmevaluaciones *list = openListFromMenu();
        auto *search = control<QLineEdit>(list, "txtBuscar");
        QTest::keyClicks(search, QStringLiteral("escuela"));
        // "escuela" leaves records 1, 3, 5, 9 and further ones. Starting on 1, three steps down
        // reach 9. The keys go to the search box, which has to pass them on to the table.
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(search, Qt::Key_Down);
        QCOMPARE(list->currentRecord(), 9);
        // Record 9 matches the new search too, but is not its first row.
        QTest::keyClick(search, Qt::Key_A, Qt::ControlModifier);
        // Typing replaces the selected text letter by letter, and records 1, 5, 7 and 9 match in
        // the end. The cursor must not stay on 9 only because that row is still shown.
        QTest::keyClicks(search, QStringLiteral("jose perez"));
        QCOMPARE(list->currentRecord(), 1);
        QTest::keyClick(search, Qt::Key_Return);
        auto *entrada = static_cast<frmentrada *>(run_->shell().instance(WindowId::Entrada));
        QVERIFY(entrada);
        QCOMPARE(entrada->IndiceReg, 1);
    }

    // What is typed in the evaluation window and not yet stored by a move shows
    // in the list and goes into the export.
    void listAndExportTakeTheBoxesOnScreen()
    {
        QVERIFY(showNow(run_->shell(), WindowId::Entrada, &run_->store()));
        auto *entrada = static_cast<frmentrada *>(run_->shell().instance(WindowId::Entrada));
        QVERIFY(QTest::qWaitForWindowActive(entrada));
        control<QLineEdit>(entrada, "Texto22")->setText(QStringLiteral("0")); // record 1's BRAZOS: 11 → 10
        QTest::keyClick(entrada, Qt::Key_F, Qt::ControlModifier);
        auto *list = static_cast<frmevaluaciones *>(run_->shell().instance(WindowId::Evaluaciones));
        QVERIFY(list && QTest::qWaitForWindowActive(list));
        // The cell shows the total of the box on screen, although no move or save has put it into
        // the record.
        QCOMPARE(cell(table(list), 0, EvaluationListModel::Brazos), QStringLiteral("10"));

        // Typed while the list stays open behind, exported without going back to it.
        control<QLineEdit>(entrada, "txtNombre")->setText(QStringLiteral("Escrito en pantalla"));
        // The name ends in .csv, so the export can be read back as plain text.
        const QString csv = QDir::current().filePath(QStringLiteral("pantalla.csv"));
        // Takes the place of the file dialog, which would wait for a user. It has to be set before
        // the click.
        list->setSaveNameQuestion([&](QWidget *, const QString &) { return csv; });
        QTest::mouseClick(control<QPushButton>(list, "cmdExportar"), Qt::LeftButton);
        // The name was typed after the list had been opened, so the export must collect the boxes
        // again and not rely on the rows already shown.
        QVERIFY(QString::fromUtf8(readFile(csv)).contains(QStringLiteral("Escrito en pantalla")));
    }

    // Closed with Esc, the list hands the keyboard back to the menu, whose Alt keys work again.
    void escapeGivesTheKeyboardBackToTheMenu()
    {
        QWidget *menu = run_->shell().instance(WindowId::Splash);
        QVERIFY(QTest::qWaitForWindowActive(menu));
        // The second round shows that the menu gets its keys back after a close and that the list
        // can be opened anew.
        for (int round = 0; round < 2; ++round) {
            QTest::keyClick(menu, Qt::Key_E, Qt::AltModifier); // the button's click follows its press shown
            QTRY_VERIFY(run_->shell().instance(WindowId::Evaluaciones));
            QVERIFY(QTest::qWaitForWindowActive(run_->shell().instance(WindowId::Evaluaciones)));
            // Sent to the widget with the focus, as a real key would be, so Esc has to work from
            // there.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            // Closing must remove the window from the shell, not just hide it, or the next round
            // would find the old instance.
            QTRY_VERIFY(!run_->shell().instance(WindowId::Evaluaciones));
            QTRY_COMPARE(QApplication::activeWindow(), menu);
        }
        QTest::keyClick(menu, Qt::Key_P, Qt::AltModifier);
        QTRY_VERIFY(run_->shell().instance(WindowId::Entrada));
    }

    void fromTheMenuTheListOpensTheFileOnce()
    {
        frmevaluaciones *list = openListFromMenu();
        // A file changed after the list read it is not read again by the evaluation window.
        writeFile(kFile, QByteArray());
        // Row 1 is record 2. visualRect() gives viewport coordinates, so the clicks go to the
        // viewport and not to the table itself.
        const QPoint second = table(list)->visualRect(table(list)->model()->index(1, 1)).center();
        // An item view takes a double click only on the item its press chose.
        QTest::mouseClick(table(list)->viewport(), Qt::LeftButton, {}, second);
        QTest::mouseDClick(table(list)->viewport(), Qt::LeftButton, {}, second);
        auto *entrada = static_cast<frmentrada *>(run_->shell().instance(WindowId::Entrada));
        QVERIFY(entrada && entrada->isVisible());
        QCOMPARE(entrada->IndiceReg, 2);
        // The file on disk is empty by now, so the name can come only from the records that the
        // store already holds.
        QCOMPARE(control<QLineEdit>(entrada, "txtNombre")->text().trimmed(), QStringLiteral("Ana Ávila"));
        // Puts the file's contents back before the windows are closed and opened again.
        writeFixture();

        // The file stays reserved until neither window is left.
        run_->shell().close(WindowId::Evaluaciones);
        // The evaluation window is still open and keeps the store open after the list is gone.
        QVERIFY(run_->store().isOpen());
        QVERIFY(showNow(run_->shell(), WindowId::Evaluaciones, &run_->store()));
        // Ready before the close, in case the window asks about unsaved changes.
        MessageBoxAnswerer discard(QStringLiteral("No guardar"));
        run_->shell().close(WindowId::Entrada);
        // Now it is the other way round: the list alone keeps the store open. It is released with
        // the last of the two windows.
        QVERIFY(run_->store().isOpen());
        run_->shell().close(WindowId::Evaluaciones);
        QVERIFY(!run_->store().isOpen());
        QCOMPARE(run_->ended(), 0); // the menu is still there
    }

    void ctrlGAsksForARecordNumber_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("record"); // 0: refused with a message
        // Record 1 is already the current one, yet going to it has to fill in the number label,
        // which is empty at the start.
        QTest::newRow("first") << "1" << 1;
        // 1000 is the highest number accepted; 1001 below is the first one refused.
        QTest::newRow("last") << "1000" << 1000;
        QTest::newRow("blanks around") << " 12 " << 12;
        QTest::newRow("zero") << "0" << 0;
        QTest::newRow("past the end") << "1001" << 0;
        QTest::newRow("letters") << "doce" << 0;
        QTest::newRow("empty") << "" << 0;
    }
    void ctrlGAsksForARecordNumber()
    {
        QFETCH(QString, typed);
        QFETCH(int, record);
        QVERIFY(showNow(run_->shell(), WindowId::Entrada, &run_->store()));
        auto *entrada = static_cast<frmentrada *>(run_->shell().instance(WindowId::Entrada));
        QVERIFY(QTest::qWaitForWindowActive(entrada));
        // Owner of the timer that waits for the question. It goes away at the end of the test, and
        // with it any attempt still waiting.
        QObject context;
        // Arranged before Ctrl+G, because the key press returns only when the question has been
        // answered.
        answerRecordQuestion(&context, typed);
        MessageBoxAnswerer answerer;
        QTest::keyClick(entrada, Qt::Key_G, Qt::ControlModifier);
        // For a refused entry the message names the valid range, and the window has to be as it
        // was: still record 1, the number label still empty because no move took place.
        if (record == 0) {
            QTRY_VERIFY(answerer.seen());
            QVERIFY2(answerer.text().contains(QStringLiteral("del 1 al 1000")), qPrintable(answerer.text()));
            QCOMPARE(entrada->IndiceReg, 1);
            QCOMPARE(control<QLabel>(entrada, "Label9")->text(), QString());
        } else {
            QVERIFY(!answerer.seen());
            QCOMPARE(entrada->IndiceReg, record);
            QCOMPARE(control<QLabel>(entrada, "Label9")->text(), QString::number(record));
        }
    }

    // A date given from the list is checked in its dialog, shown and sorted in
    // the list, orders the history, and keeps the data file's bytes.
    void datedFromTheListOrdersTheHistory()
    {
        using namespace Qt::StringLiterals;
        // Read before anything is dated, to show at the end that dates never reach the data file.
        const QByteArray before = readFile(kFile);
        frmevaluaciones *list = openListFromMenu();
        QTableView *view = table(list);
        // Gives one record its date in two attempts: first is entered and the dialog's complaint
        // kept, then the dialog gets then, which has to be accepted. The complaint is returned,
        // empty if the first date was not refused. The row is searched by record number.
        const auto dateRecord = [&](int record, QDate first, QDate then) {
            for (int row = 0; row < view->model()->rowCount(); ++row)
                if (cell(view, row, EvaluationListModel::Numero) == QString::number(record))
                    view->setCurrentIndex(view->model()->index(row, 0));
            QString refusal;
            // Queued before the click on cmdFecha, because the dialog keeps that click from
            // returning until it is closed; the lambda runs inside the dialog's event loop. Its
            // references stay valid for the same reason: the variables outlive the dialog.
            QTimer::singleShot(0, list, [&] {
                auto *dialog = QApplication::activeModalWidget();
                // A failure here leaves the inner lambda and not the whole test.
                QVERIFY(dialog && dialog->objectName() == QStringLiteral("dlgFechaEvaluacion"));
                auto *editor = control<QDateEdit>(dialog, "dteFecha");
                editor->setDate(first);
                QTest::mouseClick(control<QPushButton>(dialog, "cmdAceptar"), Qt::LeftButton);
                auto *why = control<QLabel>(dialog, "lblAviso");
                // Read before the second attempt, which closes the dialog and takes the label with
                // it.
                refusal = why->isVisible() ? why->text() : QString();
                editor->setDate(then);
                QTest::mouseClick(control<QPushButton>(dialog, "cmdAceptar"), Qt::LeftButton);
            });
            QTest::mouseClick(control<QPushButton>(list, "cmdFecha"), Qt::LeftButton);
            return refusal;
        };
        const QDate today = QDate::currentDate();
        // Two days ahead is still in the future if midnight passes while the test runs.
        QVERIFY(dateRecord(16, today.addDays(2), QDate(2024, 1, 10)).contains(QStringLiteral("posterior a hoy")));
        // Inés was born on 15/08/2014, so a day in 2010 is refused for lying before her birth.
        QVERIFY(dateRecord(13, QDate(2010, 1, 1), QDate(2024, 6, 1)).contains(QStringLiteral("nacimiento")));
        // Goes through the whole list, so a date written to the wrong record would be noticed as
        // well.
        for (int row = 0; row < view->model()->rowCount(); ++row) {
            const QString number = cell(view, row, EvaluationListModel::Numero);
            const QString shown = cell(view, row, EvaluationListModel::FechaEvaluacion);
            QCOMPARE(shown, number == u"16"   ? QStringLiteral("10/01/24")
                            : number == u"13" ? QStringLiteral("01/06/24")
                                              : QStringLiteral("sin fecha"));
        }
        // Sorted by the day, not by the text.
        view->sortByColumn(EvaluationListModel::FechaEvaluacion, Qt::AscendingOrder);
        // As texts "01/06/24" would come before "10/01/24"; as days 10 January 2024 precedes 1
        // June 2024, so record 16 is first.
        QCOMPARE(cell(view, 0, EvaluationListModel::Numero), QStringLiteral("16"));
        QCOMPARE(cell(view, 1, EvaluationListModel::Numero), QStringLiteral("13"));

        // After the sort row 0 is record 16, so the history opened here is that of Inés.
        view->setCurrentIndex(view->model()->index(0, 0));
        QTest::mouseClick(control<QPushButton>(list, "cmdHistorial"), Qt::LeftButton);
        auto *history = static_cast<frmhistorial *>(run_->shell().instance(WindowId::Historial));
        QVERIFY(history);
        auto *rows = control<QTableWidget>(history, "tblHistorial");
        // Column 0 is the record and column 2 the age at the evaluation. From 15/08/2014 to
        // 10/01/2024 there are 9 years and 4 full months, the fifth ending on 15 January; to
        // 01/06/2024 there are 9 years and 9 months.
        QStringList order;
        for (int row = 0; row < rows->rowCount(); ++row)
            order << rows->item(row, 0)->text() + QLatin1Char(' ') + rows->item(row, 2)->text();
        // Undated first, by record; then by date, each with the age then (born 15/08/2014).
        QCOMPARE(order, (QStringList{u"14 "_s, u"15 "_s, u"16 9 años y 4 meses"_s, u"13 9 años y 9 meses"_s}));

        const QString pdf = QDir::current().filePath(QStringLiteral("informe.pdf"));
        history->setSaveNameQuestion([&pdf](QWidget *, const QString &) { return pdf; });
        QTest::mouseClick(control<QPushButton>(history, "cmdInforme"), Qt::LeftButton);
        // The report may be finished after the click has returned, so its file is waited for.
        QTRY_VERIFY(QFileInfo::exists(pdf));
        // Dating and reporting left the records untouched; the dates are in the companion file
        // checked next.
        QCOMPARE(readFile(kFile), before);
        QVERIFY(QFileInfo::exists(kFile + QStringLiteral(".fechas")));
    }

    // A teacher on two days, the clock moved between them: each new evaluation
    // of Inés goes into the first free record, the later one into a lower
    // record; the history, the level summary and the report follow the days,
    // and the data file holds the records alone.
    void twoDaysInReverseRecordOrder()
    {
        using namespace Qt::StringLiterals;
        // Plays one visit: sets the day, finds Inés in the list, starts a new evaluation with
        // Alt+N, fills in the age and the same score for each item, and saves. It checks that the
        // evaluation landed in expectedRecord and that saving dated it with the given day.
        const auto evaluateInes = [&](QDate day, int expectedRecord, char score) {
            // Has to come before the save, which takes the date from this clock. The day is
            // captured by value because the store keeps the function after this call has ended.
            run_->store().setClock([day] { return day; });
            frmevaluaciones *list = openListFromMenu();
            QTest::keyClicks(control<QLineEdit>(list, "txtBuscar"), QStringLiteral("ines"));
            QTest::keyClick(list, Qt::Key_N, Qt::AltModifier);
            QTRY_VERIFY(run_->shell().instance(WindowId::Entrada));
            auto *entrada = static_cast<frmentrada *>(run_->shell().instance(WindowId::Entrada));
            // Waits until the window shows the free record; typing earlier would go into another
            // one.
            QTRY_COMPARE(int(entrada->IndiceReg), expectedRecord);
            QTest::keyClicks(control<QLineEdit>(entrada, "txtedad"), QStringLiteral("11"));
            for (int item = 1; item <= Registro::kItemCount; ++item)
                QTest::keyClicks(control<QLineEdit>(entrada, qPrintable(u"Texto%1"_s.arg(item))),
                                 QString(QLatin1Char(score)));
            QTest::mouseClick(control<QPushButton>(entrada, "cmdGuardarReg"), Qt::LeftButton);
            QTRY_COMPARE(run_->store().dateOf(expectedRecord), day);
        };
        // Day one: record 4, the blank one, is the first free. Ana's record 2 is emptied afterwards.
        evaluateInes(QDate(2025, 9, 1), 4, '1');
        // An empty record counts as free, so record 2 becomes the lowest free one for day two.
        run_->store().edit(2, Registro());
        run_->store().store({2});
        // Waits for the write to finish, since the files are copied next and have to contain the
        // emptied record.
        QVERIFY(settle(run_->store()));
        // Keeps both files across the end of the first run. It lives to the end of the test, so
        // day two can copy from it.
        QTemporaryDir kept;
        for (const QString &name : QStringList{kFile, kFile + u".fechas"_s})
            QVERIFY(QFile::copy(name, kept.filePath(name)));
        // Ends the first program completely; what day two knows of day one has to come from the
        // files.
        run_.reset();

        // Day two, the program started again on the same files: record 2 is the first free now.
        run_ = std::make_unique<ProgramRun>();
        // QFile::copy() does not overwrite, so a file of that name is removed first. Both files
        // are needed: the records are in one and their dates in the other.
        for (const QString &name : QStringList{kFile, kFile + u".fechas"_s}) {
            QFile::remove(name);
            QVERIFY(QFile::copy(kept.filePath(name), name));
        }
        // init() showed the menu of the first run only, and openListFromMenu() needs one.
        QVERIFY(showNow(run_->shell(), WindowId::Splash, &run_->store()));
        evaluateInes(QDate(2026, 3, 1), 2, '0');
        // The date of day one was read back from the companion file.
        QCOMPARE(run_->store().dateOf(4), QDate(2025, 9, 1));

        // The list was opened during the second visit; showNow() brings it back to the front
        // before it is refreshed.
        auto *list = static_cast<frmevaluaciones *>(run_->shell().instance(WindowId::Evaluaciones));
        QVERIFY(showNow(run_->shell(), WindowId::Evaluaciones, &run_->store()));
        list->refresh();
        QTest::mouseClick(control<QPushButton>(list, "cmdHistorial"), Qt::LeftButton);
        auto *history = static_cast<frmhistorial *>(run_->shell().instance(WindowId::Historial));
        QVERIFY(history);
        auto *rows = control<QTableWidget>(history, "tblHistorial");
        // Column 0 is the record and column 1 the evaluation date.
        QStringList order;
        for (int row = 0; row < rows->rowCount(); ++row)
            order << rows->item(row, 0)->text() + QLatin1Char(' ') + rows->item(row, 1)->text();
        // Undated evaluations come first in record order, then the dated ones by day, so record 2
        // ends up behind record 4.
        QCOMPARE(order, (QStringList{u"13 sin fecha"_s, u"14 sin fecha"_s, u"15 sin fecha"_s, u"16 sin fecha"_s,
                                     u"4 01/09/2025"_s, u"2 01/03/2026"_s}));

        // The summary counts her by the newest day, not by the highest record (16).
        EvaluationTable table = evaluationTable();
        // appendDataFile() gives a value that tests true when something went wrong, hence the
        // negation. The local table hides the helper function of the same name in this test.
        QVERIFY(!appendDataFile(table, kFile));
        // identity begins with the name in small letters without accents or blanks; a prefix is
        // enough, as no other child has that name.
        const auto ines = std::ranges::find_if(table.children, [](const EvaluationTable::Child &c) {
            return c.identity.startsWith(QStringLiteral("inesmunoz"));
        });
        QVERIFY(ines != table.children.end());
        QCOMPARE(ines->evaluated, QDate(2026, 3, 1));
        // Record 2 has zero in each item and record 16 mostly ones. The next line makes sure that
        // their levels differ, since otherwise counting the wrong record would go unnoticed.
        QCOMPARE(ines->levels, summarize(run_->store().record(2), 2).levels);
        QVERIFY(ines->levels != summarize(run_->store().record(16), 16).levels);

        const QString pdf = QDir::current().filePath(QStringLiteral("informe-ines.pdf"));
        history->setSaveNameQuestion([&pdf](QWidget *, const QString &) { return pdf; });
        QTest::mouseClick(control<QPushButton>(history, "cmdInforme"), Qt::LeftButton);
        QTRY_VERIFY(QFileInfo::exists(pdf));
        QProcess text;
        // Needs the pdftotext program on the machine. The "-" sends the text to standard output,
        // where it can be read without another file.
        text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        QVERIFY(text.waitForFinished(30000));
        const QString words = QString::fromUtf8(text.readAllStandardOutput());
        // The dates are looked for from the first "BRAZOS" on, so a date printed above it does not
        // disturb the order.
        const qsizetype rowsStart = words.indexOf(QStringLiteral("BRAZOS"));
        // A text that is not found gives -1, but the next comparison shows that 01/09/2025 is
        // there.
        QVERIFY(words.indexOf(QStringLiteral("sin fecha (reg. 16)"), rowsStart) <
                words.indexOf(QStringLiteral("01/09/2025"), rowsStart));
        QVERIFY(words.indexOf(QStringLiteral("01/09/2025"), rowsStart) <
                words.indexOf(QStringLiteral("01/03/2026"), rowsStart));

        // The data file: its 16 records as the program holds them, nothing else.
        QByteArray expected;
        // The file still ends with record 16: both new evaluations went into free records below
        // it, and their dates add no bytes.
        for (int n = 1; n <= 16; ++n)
            expected.append(run_->store().record(n).data(), Registro::kLength);
        QCOMPARE(readFile(kFile), expected);
    }

    void historyOfAChildEvaluatedThreeTimes()
    {
        frmevaluaciones *list = openListFromMenu();
        // The search leaves all the Josés, and the current row is the first of them, record 1.
        QTest::keyClicks(control<QLineEdit>(list, "txtBuscar"), QStringLiteral("jose"));
        QTest::keyClick(list, Qt::Key_H, Qt::ControlModifier);
        auto *history = static_cast<frmhistorial *>(run_->shell().instance(WindowId::Historial));
        QVERIFY(history && history->isVisible());
        // The title takes the name as record 1 writes it, not "JOSE  PEREZ" or "josé pérez".
        QCOMPARE(history->windowTitle(), QStringLiteral("HISTORIAL José Pérez"));

        // Records 1, 5 and 9; 7 has the same name but another birth date.
        auto *rows = control<QTableWidget>(history, "tblHistorial");
        QCOMPARE(rows->rowCount(), 3);
        const QList<int> numbers{1, 5, 9};
        const auto children = fixture();
        for (int row = 0; row < 3; ++row)
            QCOMPARE(rows->item(row, 0)->text(), QString::number(numbers[row]));

        const QList<QLineSeries *> lines = regionLines(history);
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0]->name(), QStringLiteral("BRAZOS"));
        // The same order in which regionLines() has to return the lines.
        const std::array regions{scores::Brazos, scores::Tronco, scores::Pies};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(lines[i]->count(), 3);
            for (int row = 0; row < 3; ++row) {
                // Looked up by record number, because with record 4 missing an index into the
                // fixture would be off by one from there on.
                const Child &c = *std::find_if(children.begin(), children.end(),
                                               [&](const Child &ch) { return ch.number == numbers[row]; });
                const auto s = summarize(toRecord(c), c.number);
                // Point number row of each line stands for table row number row. The totals can be
                // dereferenced because records 1, 5 and 9 have readable scores in all items.
                QCOMPARE(lines[i]->at(row).y(), double(*s.results.regions[regions[std::size_t(i)]]));
            }
        }

        const QString changes = control<QPlainTextEdit>(history, "txtCambios")->toPlainText();
        // Record 1 has a 0 in item 13 and record 5 has none, so this is the one change between
        // them.
        QVERIFY2(changes.contains(QStringLiteral("Del registro 1 al registro 5:\n    GATEO · SENTADO: 0 → 1\n")),
                 qPrintable(changes));
        // Record 9 loses items 1 and 2 compared with record 5, so the changes also report what got
        // worse.
        QVERIFY(changes.contains(QStringLiteral("ARRASTRE · CON AYUDA DE PIERNAS: 1 → 0")));
        // "segunda" belongs to the hint for a child with a single evaluation and must not appear
        // here.
        QVERIFY(!changes.contains(QStringLiteral("segunda")));
    }

    void historyOfAChildEvaluatedOnce()
    {
        frmevaluaciones *list = openListFromMenu();
        // María López has one record, number 3. The history is opened with the button here, with
        // Ctrl+H in the test before.
        QTest::keyClicks(control<QLineEdit>(list, "txtBuscar"), QStringLiteral("maria"));
        QTest::mouseClick(control<QWidget>(list, "cmdHistorial"), Qt::LeftButton);
        auto *history = static_cast<frmhistorial *>(run_->shell().instance(WindowId::Historial));
        QCOMPARE(history->windowTitle(), QStringLiteral("HISTORIAL María López"));
        QCOMPARE(control<QTableWidget>(history, "tblHistorial")->rowCount(), 1);
        // With nothing to compare, the changes box says that a second evaluation is needed.
        QVERIFY(control<QPlainTextEdit>(history, "txtCambios")
                    ->toPlainText()
                    .contains(QStringLiteral("se necesita una segunda evaluación")));
    }

    // Inés Muñoz: four evaluations, totals up to 13, PIES levels the arms' limits would misplace.
    void historyLevelsAndScaleAsTheTableStatesThem()
    {
        frmevaluaciones *list = openListFromMenu();
        QTest::keyClicks(control<QLineEdit>(list, "txtBuscar"), QStringLiteral("ines"));
        QTest::keyClick(list, Qt::Key_H, Qt::ControlModifier);
        auto *history = static_cast<frmhistorial *>(run_->shell().instance(WindowId::Historial));
        // Sizes and scroll bars are measured further down, so the window has to be really on
        // screen.
        QVERIFY(history && QTest::qWaitForWindowExposed(history));
        auto *rows = control<QTableWidget>(history, "tblHistorial");
        QCOMPARE(rows->rowCount(), 4);
        const std::array levelColumns{7, 9, 11}; // the table's "Nivel" beside each region's total

        const QList<QLineSeries *> lines = regionLines(history);
        QCOMPARE(lines.size(), 3);
        for (int i = 0; i < 3; ++i) {
            QChart *chart = lines[i]->chart();
            // A grid line at each whole total (labelled every two), up to above the highest.
            auto *y = qobject_cast<QValueAxis *>(chart->axes(Qt::Vertical, lines[i]).value(0));
            QVERIFY(y);
            QCOMPARE(y->min(), 0.0);
            // From 0 to 14 with 8 ticks gives steps of 14 / 7 = 2, and one minor tick between them
            // puts a line at each whole number. The highest total, 13, stays below the top.
            QCOMPARE(y->max(), 14.0);
            QCOMPARE(y->tickCount(), 8);
            QCOMPARE(y->minorTickCount(), 1);
            // Each point lies in the band of the level the table gives it.
            for (int row = 0; row < 4; ++row) {
                const double total = lines[i]->at(row).y();
                // A total is a whole number, so each point lies on one of those grid lines.
                QCOMPARE(total, std::round(total));
                QString band;
                // The bands are the area series of the chart. Each takes its lower limit in and
                // leaves its upper limit out, so a total exactly on a limit belongs to the band
                // above and the bands do not compete for it.
                for (QAbstractSeries *s : chart->series())
                    if (auto *area = qobject_cast<QAreaSeries *>(s);
                        area && area->lowerSeries()->at(0).y() <= total && total < area->upperSeries()->at(0).y())
                        band = area->name();
                // The band's name has to agree with the level in the table, which ties the limits
                // drawn in the chart to those used for the levels.
                QCOMPARE(band, QStringLiteral("Nivel ") + rows->item(row, levelColumns[std::size_t(i)])->text());
            }
        }
        QCOMPARE(lines[2]->at(0).y(), 8.0); // PIES 8: level I, where the arms would be at II
        QCOMPARE(rows->item(0, 11)->text(), QStringLiteral("I"));

        // Every row shows whole, with or without a horizontal scroll bar.
        for (const int width : {1000, 420}) {
            // At 1000 the table has room across; 420 is narrow enough to call for a horizontal
            // scroll bar, which takes height away from the rows.
            history->resize(width, history->height());
            // Lets the new size reach the table before it is measured.
            QCoreApplication::processEvents();
            const QRect viewport = rows->viewport()->rect();
            for (int row = 0; row < rows->rowCount(); ++row) {
                // The first column stands for its row: its cell has to lie inside the viewport
                // from top to bottom.
                const QRect cell = rows->visualRect(rows->model()->index(row, 0));
                QVERIFY2(viewport.contains(cell), qPrintable(QStringLiteral("row %1 at width %2").arg(row).arg(width)));
            }
        }
    }

    // Ctrl+H in the evaluation window: the shown child's history, the boxes on screen included.
    void ctrlHFromTheEvaluationWindow()
    {
        QVERIFY(showNow(run_->shell(), WindowId::Entrada, &run_->store()));
        auto *entrada = static_cast<frmentrada *>(run_->shell().instance(WindowId::Entrada));
        QVERIFY(QTest::qWaitForWindowActive(entrada));
        // Goes to the second of the four evaluations of Inés, so the history has rows before and
        // after it.
        entrada->goToRecord(14);
        control<QLineEdit>(entrada, "Texto22")->setText(QStringLiteral("0")); // BRAZOS 11 → 10
        QTest::keyClick(entrada, Qt::Key_H, Qt::ControlModifier);
        auto *history = static_cast<frmhistorial *>(run_->shell().instance(WindowId::Historial));
        QVERIFY(history && history->isVisible());
        QCOMPARE(history->windowTitle(), QStringLiteral("HISTORIAL Inés Muñoz"));
        auto *rows = control<QTableWidget>(history, "tblHistorial");
        QCOMPARE(rows->rowCount(), 4);
        // The undated rows follow the record numbers 13, 14, 15, 16, so row 1 is record 14.
        QCOMPARE(rows->item(1, 0)->text(), QStringLiteral("14"));
        // Column 6 is the BRAZOS total. It already counts the 0 typed in the box, without a save.
        QCOMPARE(rows->item(1, 6)->text(), QStringLiteral("10"));
    }

    // "Exportar…" writes what the list shows, unsaved changes of the table included;
    // "Guardar PDF" writes the selected evaluation's sheet through the evaluation window.
    void exportAndPdfFromTheList()
    {
        frmevaluaciones *list = openListFromMenu();
        // Changed in the store and not in the file, so the export has to read the former.
        editField(run_->store(), 2, Registro::Nombre, QStringLiteral("Cambiado sin guardar"));
        list->refresh();
        const QString csv = QDir::current().filePath(QStringLiteral("todas.csv"));
        // Returning an empty name means that the user cancelled. The answer is given only if the
        // offered name is the expected one, so a wrong suggestion leaves no file to read.
        list->setSaveNameQuestion([&](QWidget *, const QString &suggested) {
            return suggested.endsWith(QStringLiteral("evaluaciones.xlsx")) ? csv : QString();
        });
        QTest::mouseClick(control<QPushButton>(list, "cmdExportar"), Qt::LeftButton);
        const QString text = QString::fromUtf8(readFile(csv));
        QVERIFY(text.contains(QStringLiteral("Cambiado sin guardar")));
        // One line end per row: the header and the 15 listed evaluations.
        QCOMPARE(text.count(QLatin1Char('\n')), 1 + 15); // the header and every record but the blank one

        // The evaluation window writes the sheet, so it is opened beforehand to have its file
        // question replaced.
        QVERIFY(showNow(run_->shell(), WindowId::Entrada, &run_->store()));
        auto *entrada = static_cast<frmentrada *>(run_->shell().instance(WindowId::Entrada));
        const QString pdf = QDir::current().filePath(QStringLiteral("hoja.pdf"));
        QString offered;
        // Keeps the name that was offered and answers with another one, so both the suggestion and
        // the writing can be checked.
        entrada->setSaveNameQuestion([&](QWidget *, const QString &suggested) {
            offered = QFileInfo(suggested).fileName();
            return pdf;
        });
        QVERIFY(showNow(run_->shell(), WindowId::Evaluaciones, &run_->store()));
        table(list)->setCurrentIndex(table(list)->model()->index(2, 0)); // record 3
        QTest::mouseClick(control<QPushButton>(list, "cmdGuardarPdf"), Qt::LeftButton);
        // Saving from the list has moved the evaluation window to the selected record.
        QCOMPARE(entrada->IndiceReg, 3);
        // The number is padded to four digits, the accents are dropped and the blank becomes a
        // hyphen, so "María López" gives "Maria-Lopez".
        QCOMPARE(offered, QStringLiteral("registro-0003-Maria-Lopez.pdf"));
        // A PDF file begins with these characters, so this tells it from an empty file or some
        // other format.
        QVERIFY(readFile(pdf).startsWith("%PDF"));
    }

    // «Nueva evaluación» from the list (Alt+N) or the history: the child's general data in the first free record.
    void newEvaluationOfAChildInTheFile_data()
    {
        QTest::addColumn<bool>("fromHistory");
        QTest::newRow("list") << false;
        QTest::newRow("history") << true;
    }
    void newEvaluationOfAChildInTheFile()
    {
        QFETCH(bool, fromHistory);
        frmevaluaciones *list = openListFromMenu();
        // 1000 records less the 15 evaluations; the blank record 4 counts as free.
        QCOMPARE(control<QLabel>(list, "lblLibres")->text(), QStringLiteral("985 registros libres"));
        QTest::keyClicks(control<QLineEdit>(list, "txtBuscar"), QStringLiteral("ines"));
        // Both ways have to end in the same state, so the checks below are shared.
        if (fromHistory) {
            QTest::keyClick(list, Qt::Key_H, Qt::ControlModifier);
            auto *history = run_->shell().instance(WindowId::Historial);
            QVERIFY(history && QTest::qWaitForWindowActive(history));
            QTest::mouseClick(control<QPushButton>(history, "cmdNueva"), Qt::LeftButton);
        } else {
            QTest::keyClick(list, Qt::Key_N, Qt::AltModifier);
        }
        QTRY_VERIFY(run_->shell().instance(WindowId::Entrada));
        auto *entrada = static_cast<frmentrada *>(run_->shell().instance(WindowId::Entrada));
        QTRY_COMPARE(entrada->IndiceReg, 4); // the blank record, the first free one
        QCOMPARE(control<QLabel>(entrada, "Label9")->text(), QStringLiteral("4"));
        // What belongs to the child is carried over: name, birth date, institution and type. What
        // is measured anew, such as age, weight and scores, has to start empty.
        const std::pair<const char *, const char *> boxes[] = {{"txtNombre", "Inés Muñoz"},
                                                               {"txtfecha", "15/08/2014"},
                                                               {"txtinstitucion", "Escuela Sol"},
                                                               {"txtludravenique", "Parálisis cerebral"},
                                                               {"txtedad", ""},
                                                               {"txtpeso", ""},
                                                               {"Texto1", ""}};
        for (const auto &[name, text] : boxes)
            QCOMPARE(control<QLineEdit>(entrada, name)->text().trimmed(), QString::fromUtf8(text));
        // The age is an empty box to be filled in, so the cursor waits there and not on the name.
        QCOMPARE(entrada->focusWidget(), control<QLineEdit>(entrada, "txtedad"));

        // Back in the list, the new record is one more of hers, and one fewer is free.
        QVERIFY(showNow(run_->shell(), WindowId::Evaluaciones, &run_->store()));
        list->refresh();
        // The search for "ines" is still in force: her four evaluations and the new one.
        QCOMPARE(table(list)->model()->rowCount(), 5);
        QCOMPARE(control<QLabel>(list, "lblLibres")->text(), QStringLiteral("984 registros libres"));
    }

    // The rows follow the store's edits one by one, the list never read again in
    // full: a changed row, a record filled or emptied, one the search now finds;
    // the cursor, the search and the free count hold.
    void theRowsFollowTheStoresEdits()
    {
        frmevaluaciones *list = openListFromMenu();
        // Set up after the list has been opened, so its first loading is not counted. A later
        // reset of the model would be, and the test expects none.
        QSignalSpy resets(list->model(), &QAbstractItemModel::modelReset);
        QTest::keyClicks(control<QLineEdit>(list, "txtBuscar"), QStringLiteral("ines"));
        QTableView *view = table(list);
        QCOMPARE(view->model()->rowCount(), 4);
        // Row 1 is record 14, which leaves one match above the cursor and two below.
        view->setCurrentIndex(view->model()->index(1, 0));
        const int current = list->currentRecord();
        const auto libres = [&] { return control<QLabel>(list, "lblLibres")->text(); };

        editField(run_->store(), current, Registro::Institucion, QStringLiteral("Escuela Luna"));
        // The changed record keeps its place, and the cell is up to date without a refresh().
        QCOMPARE(cell(view, 1, EvaluationListModel::Institucion), QStringLiteral("Escuela Luna"));

        // A copy, so that the record does not depend on the store while the store is being edited.
        const Registro copy = run_->store().record(current);
        run_->store().edit(4, copy); // the blank record, now one more of hers
        QCOMPARE(view->model()->rowCount(), 5);
        QCOMPARE(libres(), QStringLiteral("984 registros libres"));
        // Record 4 comes in above the cursor and moves the rows down by one; the cursor has to
        // stay with its record, not with its row number.
        QCOMPARE(list->currentRecord(), current);

        // Record 2 was in use before, so it is a new match for the search but leaves the free
        // count alone.
        editField(run_->store(), 2, Registro::Nombre, QStringLiteral("Inés Otra"));
        QCOMPARE(view->model()->rowCount(), 6);
        // An empty record drops out of the list and is free again: six rows become five, and 984
        // becomes 985.
        run_->store().edit(4, Registro());
        QCOMPARE(view->model()->rowCount(), 5);
        QCOMPARE(libres(), QStringLiteral("985 registros libres"));
        QCOMPARE(list->currentRecord(), current);

        // The cursor's own record emptied: the cursor goes to the first row.
        run_->store().edit(current, Registro());
        QCOMPARE(view->model()->rowCount(), 4);
        // The first row is a row of the filter, so it has to be mapped to the model before its
        // record number can be asked for.
        QCOMPARE(list->currentRecord(),
                 list->model()->recordNumber(list->filter()->mapToSource(view->model()->index(0, 0)).row()));
        QCOMPARE(libres(), QStringLiteral("986 registros libres"));
        // Called with nothing new to read, refresh() must not reset the model either; the count
        // below includes it.
        list->refresh();
        QCOMPARE(resets.count(), 0);
    }

    // The rows' search texts are folded ahead, after the list is drawn; rows that
    // change, come or go while only the first ones are folded still search right.
    void searchTextsFoldedAheadFollowTheRows()
    {
        frmevaluaciones *list = openListFromMenu();
        // With 0 nothing more is folded, and the call only tells whether the work is complete. The
        // list has to get there by itself while events are processed.
        QTRY_VERIFY(list->model()->prepareSearch(0));

        Registros table;
        for (const Child &c : fixture())
            table.at(c.number) = toRecord(c);
        // A model of its own, without a window, so that nothing folds its rows in the background
        // and the state after four rows can be held still.
        EvaluationListModel model;
        model.reload(table);
        // The result is false while rows remain to be folded, here 11 of the 15.
        QVERIFY(!model.prepareSearch(4)); // rows 0 to 3 folded: records 1, 2, 3, 5
        const Registro first = toRecord(fixture().front());
        table.at(2).setText(Registro::Nombre, QStringLiteral("Ánxel Núñez")); // among the folded
        table.at(4) = first;                                                  // comes among them
        table.at(3) = Registro();                                             // goes from among them
        table.at(11).setText(Registro::Nombre, QStringLiteral("Lía Ruiz"));   // not folded yet
        table.at(17) = first;                                                 // comes after them
        // Takes the numbers of the records changed above. Together they cover a change, an arrival
        // and a departure among the folded rows, and a change and an arrival beyond them.
        model.update(table, {2, 3, 4, 11, 17});

        // Loaded from the finished table in one go, this model gives the texts that the updated
        // one must have reached step by step. Both have 16 rows: 15, less record 3, plus records 4
        // and 17.
        EvaluationListModel fresh;
        fresh.reload(table);
        QCOMPARE(model.rowCount(), fresh.rowCount());
        // A text left at the wrong row by an insertion or a removal would show up here, even with
        // the row counts equal.
        for (int row = 0; row < fresh.rowCount(); ++row)
            QCOMPARE(model.searchText(row), fresh.searchText(row));
    }

    // The captions the list shows, reads out and the history shows, column by column.
    void captionsOfTheListAndTheHistory()
    {
        using namespace Qt::StringLiterals;
        frmevaluaciones *list = openListFromMenu();
        // The short captions drawn above the columns. "Nivel" stands there three times and gets
        // its meaning from the total to its left.
        const QStringList shown{u"Nº"_s,          u"Nombre"_s,     u"Edad"_s,    u"Sexo"_s,     u"Fecha de Nac."_s,
                                u"Institución"_s, u"Tipo"_s,       u"BRAZOS"_s,  u"Nivel"_s,    u"TRONCO"_s,
                                u"Nivel"_s,       u"PIES"_s,       u"Nivel"_s,   u"Pie der."_s, u"Pie izq."_s,
                                u"Brazo der."_s,  u"Brazo izq."_s, u"Evaluada"_s};
        // The full captions for a screen reader, which reads a heading without its neighbours, so
        // each level names its region.
        const QStringList spoken{u"Número de registro"_s,
                                 u"Nombre"_s,
                                 u"Edad"_s,
                                 u"Sexo"_s,
                                 u"Fecha de nacimiento"_s,
                                 u"Institución"_s,
                                 u"Tipo"_s,
                                 u"Total de BRAZOS"_s,
                                 u"Nivel de BRAZOS"_s,
                                 u"Total de TRONCO"_s,
                                 u"Nivel de TRONCO"_s,
                                 u"Total de PIES"_s,
                                 u"Nivel de PIES"_s,
                                 u"Pie derecho"_s,
                                 u"Pie izquierdo"_s,
                                 u"Brazo derecho"_s,
                                 u"Brazo izquierdo"_s,
                                 u"Fecha de evaluación"_s};
        QStringList display;
        QStringList accessible;
        for (int c = 0; c < list->model()->columnCount(); ++c) {
            display << list->model()->headerData(c, Qt::Horizontal).toString();
            accessible << list->model()->headerData(c, Qt::Horizontal, Qt::AccessibleTextRole).toString();
        }
        QCOMPARE(display, shown);
        QCOMPARE(accessible, spoken);

        QTest::keyClicks(control<QLineEdit>(list, "txtBuscar"), QStringLiteral("jose"));
        QTest::keyClick(list, Qt::Key_H, Qt::ControlModifier);
        auto *rows = control<QTableWidget>(run_->shell().instance(WindowId::Historial), "tblHistorial");
        QStringList history;
        for (int c = 0; c < rows->columnCount(); ++c)
            history << rows->horizontalHeaderItem(c)->text();
        // The history has its own columns and wording, with the limbs written out in full. Their
        // positions matter to other tests, which read the levels from columns 7, 9 and 11.
        QCOMPARE(history,
                 (QStringList{u"Registro"_s, u"Fecha de evaluación"_s, u"Edad a la evaluación"_s, u"Edad"_s, u"Peso"_s,
                              u"Talla"_s, u"BRAZOS"_s, u"Nivel"_s, u"TRONCO"_s, u"Nivel"_s, u"PIES"_s, u"Nivel"_s,
                              u"Pie derecho"_s, u"Pie izquierdo"_s, u"Brazo derecho"_s, u"Brazo izquierdo"_s}));
    }

    // Every column fits a 1280-point-wide screen and the window opens that wide
    // when the screen allows; a row without results says why across its result cells.
    void theListFitsItsScreen()
    {
        frmevaluaciones *list = openListFromMenu();
        QTableView *view = table(list);
        // The width at which no column is cut: the header's sections, the frame on both sides, the
        // vertical scroll bar and the layout's margins.
        const int needed = view->horizontalHeader()->length() + 2 * view->frameWidth() +
                           view->verticalScrollBar()->sizeHint().width() + list->layout()->contentsMargins().left() +
                           list->layout()->contentsMargins().right();
        // Used for the message of the check below, so a failure tells which column has grown.
        QStringList widths;
        for (int c = 0; c < EvaluationListModel::ColumnCount; ++c)
            widths << QString::number(view->columnWidth(c));
        QVERIFY2(needed <= 1280 - 16, qPrintable(QString::number(needed) + QLatin1Char(' ') + widths.join(u' ')));
        const QSize room = list->screen()->availableGeometry().size() - QSize(16, 48);
        // The window takes the width it needs, or what the screen has room for if that is less.
        QCOMPARE(list->width(), std::min(needed, room.width()));
        QVERIFY(list->minimumSizeHint().width() <= 1024 && list->minimumSizeHint().height() <= 768);

        const int row = 4; // record 6, whose item 3 is a letter
        QCOMPARE(cell(view, row, EvaluationListModel::Numero), QStringLiteral("6"));
        // The span covers the columns from BRAZOS to Brazo izq., ten with both ends. It may be set
        // after the list is first shown, so it is waited for.
        QTRY_COMPARE(view->columnSpan(row, EvaluationListModel::Brazos),
                     EvaluationListModel::BrazoIzquierdo + 1 - EvaluationListModel::Brazos);
        int spanned = 0;
        for (int c = EvaluationListModel::Brazos; c <= EvaluationListModel::BrazoIzquierdo; ++c)
            spanned += view->columnWidth(c);
        // The reason for the missing results has to fit the joined cells without being cut.
        QVERIFY(view->fontMetrics().horizontalAdvance(cell(view, row, EvaluationListModel::Brazos)) < spanned);
        // Record 1 has results, so its cells must not be joined.
        QCOMPARE(view->columnSpan(0, EvaluationListModel::Brazos), 1);

        // Seven buttons with seven different letters; two with the same one would make the Alt key
        // ambiguous.
        for (const auto &[name, key] : {std::pair{"cmdIrRegistro", Qt::Key_I}, std::pair{"cmdNueva", Qt::Key_N},
                                        std::pair{"cmdHistorial", Qt::Key_H}, std::pair{"cmdGuardarPdf", Qt::Key_P},
                                        std::pair{"cmdExportar", Qt::Key_E}, std::pair{"cmdFecha", Qt::Key_F},
                                        std::pair{"cmdInforme", Qt::Key_R}})
            QCOMPARE(control<QPushButton>(list, name)->shortcut(), QKeySequence(Qt::ALT | key));
    }

    // Qt's own dialogs in Spanish; a saved file is confirmed with its path, and
    // the next name is offered in the folder the last one went to.
    void savingSpeaksSpanishAndRemembersTheFolder()
    {
        // Never shown: the text of the button is enough to tell whether Qt's translation is in
        // place.
        QMessageBox question(QMessageBox::Question, QStringLiteral("?"), QStringLiteral("?"),
                             QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(question.button(QMessageBox::Yes)->text(), QStringLiteral("&Sí"));
        QFileDialog files;
        // A dialog of the desktop would not have Qt's child widgets, and lookInLabel could not be
        // found.
        files.setOption(QFileDialog::DontUseNativeDialog);
        QCOMPARE(control<QLabel>(&files, "lookInLabel")->text(), QStringLiteral("Ver en:"));

        frmevaluaciones *list = openListFromMenu();
        // A folder different from the current one, so that remembering it can be told from simply
        // starting in the current folder.
        QVERIFY(QDir::current().mkdir(QStringLiteral("informes")));
        const QString csv = QDir::current().absoluteFilePath(QStringLiteral("informes/todas.csv"));
        list->setSaveNameQuestion([&](QWidget *, const QString &) { return csv; });
        QTest::mouseClick(control<QPushButton>(list, "cmdExportar"), Qt::LeftButton);
        QMessageBox *saved = nullptr;
        // The message may appear after the click has returned, so the search is repeated. The
        // pointer is assigned inside the condition and stays set for the lines below.
        QTRY_VERIFY((saved = list->findChild<QMessageBox *>(QStringLiteral("dlgGuardado"))) && saved->isVisible());
        QVERIFY2(saved->text().contains(csv), qPrintable(saved->text()));
        QVERIFY(!saved->isModal()); // the window stays usable behind it
        QTest::keyClick(saved, Qt::Key_Return);
        // The message has to be gone and not just hidden, since a hidden one would still be found
        // by its name.
        QTRY_VERIFY(!list->findChild<QMessageBox *>(QStringLiteral("dlgGuardado")));

        QString offered;
        // Keeps the suggestion and cancels with an empty name, so the second export writes
        // nothing.
        list->setSaveNameQuestion([&](QWidget *, const QString &suggested) {
            offered = suggested;
            return QString();
        });
        QTest::mouseClick(control<QPushButton>(list, "cmdExportar"), Qt::LeftButton);
        // The folders are compared, not the names: the suggestion has a file name of its own.
        QCOMPARE(QFileInfo(offered).absolutePath(), QFileInfo(csv).absolutePath());
    }

private:
    // Opens the list with the menu's button and returns it once it is active, so that keys can be
    // sent at once. The menu has to be open. A failure ends the whole test program through
    // qFatal(), because QVERIFY uses a return without a value and cannot stand in a function that
    // returns a pointer.
    frmevaluaciones *openListFromMenu()
    {
        QWidget *menu = run_->shell().instance(WindowId::Splash);
        QTest::mouseClick(control<QWidget>(menu, "Command5"), Qt::LeftButton);
        (void)QTest::qWaitFor([this] { return run_->shell().instance(WindowId::Evaluaciones) != nullptr; });
        auto *list = static_cast<frmevaluaciones *>(run_->shell().instance(WindowId::Evaluaciones));
        if (!list || !list->isVisible() || !QTest::qWaitForWindowActive(list))
            qFatal("the list of evaluations did not open");
        return list;
    }
    // The region lines of the history's charts, BRAZOS, TRONCO and PIES.
    static QList<QLineSeries *> regionLines(QWidget *history)
    {
        // A series with an object name is taken for a region line; others, such as the level
        // bands, have to remain unnamed. The cast is not checked, so a name given to another kind
        // of series would break it.
        QList<QLineSeries *> lines;
        for (QChartView *view : control<QWidget>(history, "chtHistorial")->findChildren<QChartView *>())
            for (QAbstractSeries *s : view->chart()->series())
                if (!s->objectName().isEmpty())
                    lines << static_cast<QLineSeries *>(s);
        return lines;
    }
    static QTableView *table(frmevaluaciones *list) { return control<QTableView>(list, "tblEvaluaciones"); }
    // Reads through the view's model, so row means the row as shown, after search and sorting, and
    // not the record number or the row of the underlying model.
    static QString cell(QTableView *view, int row, int column)
    {
        return view->model()->index(row, column).data().toString();
    }

    // Replaced for each test, and once in the middle of twoDaysInReverseRecordOrder(). Windows
    // obtained from the old run must not be used after that.
    std::unique_ptr<ProgramRun> run_;
};

// Supplies main() with a QApplication, which the windows need. The .moc include after it is
// required because the class with Q_OBJECT is declared in this .cpp.
QTEST_MAIN(TestEvaluaciones)
#include "test_evaluaciones.moc"
