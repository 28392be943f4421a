// "Procesar datos", "Ver Grafica" and "Grafica Anatomica" on the real window.
#include "core/chartlevels.h"
#include "kit/designwidgets.h"
#include "kit/shell.h"
#include "kit/windownotice.h"
#include "printing/printersink.h"
#include "program/program.h"
#include "programtest.h"
#include "windows/frmentrada.h"
#include "windows/frmentrada_names.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>

#include <memory>

namespace
{

// The colours expected of the figure's shapes. Blue is also what they have before anything colours
// them, so blue alone does not prove that the figure was drawn.
const QColor kBlue(0, 0, 255);
const QColor kRed(255, 0, 0);

// The result labels in the order processing writes them: tests, regions, limbs.
const QStringList kResultLabels = [] {
    // The order is relied on by index: the first items::kTestCount entries are the totals of the
    // tests, and a processing that stops early has changed only a prefix of the list.
    QStringList names;
    for (const char *name : entrada::kSubtotalLabels)
        names << QString::fromLatin1(name);
    for (const char *name : entrada::kRegionLabels)
        names << QString::fromLatin1(name);
    for (const char *name : entrada::kLimbLabels)
        names << QString::fromLatin1(name);
    return names;
}();

} // namespace

// Drives the evaluation window by its buttons. A test fills the boxes with setScores or puts
// totals straight in with setCaption, clicks, then reads back the labels, the shapes' colours or a
// widget's own hidden flag. Looking a widget up with control may be what first builds its frame,
// so a test about building uses findChild first.
class TestCharts : public ProgramTest
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test function and each data row, so a row starts with a newly opened
    // evaluation. This slot hides the one of the base class, which must therefore be called by
    // name.
    void init()
    {
        ProgramTest::init();
        QVERIFY(openEvaluation());
    }

    void processingWritesEveryResult()
    {
        // With 1 in each box, a total is the number of boxes that count towards it: the nine tests
        // give 4+4+5+4+4+5+3+3+2 = 34, the three regions 11+13+10 = 34 again, and the four limbs
        // only 3+3+2+2 = 10.
        setScores(QStringLiteral("1"));
        // Shown beforehand, so that finding it hidden after the click proves that processing hides
        // it.
        control<QWidget>(w_, QStringLiteral("Frame3"))->show();
        click("Command3");
        QCOMPARE(captions(),
                 (QStringList{QStringLiteral("4"), QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("4"),
                              QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("3"), QStringLiteral("3"),
                              QStringLiteral("2"), QStringLiteral("11"), QStringLiteral("13"), QStringLiteral("10"),
                              QStringLiteral("3"), QStringLiteral("3"), QStringLiteral("2"), QStringLiteral("2")}));
        QVERIFY(control<QWidget>(w_, QStringLiteral("Frame3"))->isHidden());
        QCOMPARE(w_->focusWidget(), control<QWidget>(w_, QStringLiteral("txtNombre")));
    }

    void chartsAreBuiltOnFirstUseWithTheTotalsAlreadyComputed()
    {
        // Opening and processing build neither frame; the first lookup finds the totals in them.
        QVERIFY(!w_->findChild<QWidget *>(QStringLiteral("Frame3")));
        setScores(QStringLiteral("1"));
        click("Command3");
        // Has to come before captions(), which looks the labels up through control and so may
        // build them.
        QVERIFY(!w_->findChild<QWidget *>(QStringLiteral("Label42")));
        QCOMPARE(captions().mid(items::kTestCount),
                 (QStringList{QStringLiteral("11"), QStringLiteral("13"), QStringLiteral("10"), QStringLiteral("3"),
                              QStringLiteral("3"), QStringLiteral("2"), QStringLiteral("2")}));
        click("cmdgrafica");
        QVERIFY(!control<QWidget>(w_, QStringLiteral("Frame3"))->isHidden());
        QVERIFY(!control<QWidget>(w_, QStringLiteral("Shape1"))->isHidden());
    }

    void failureStopsWhereItIs_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("written"); // how many result labels take new values
        QTest::addColumn<QString>("named");
        // The boxes belong to the tests in turn, 4, 4, 5, 4, 4 and 5 of them for the first six.
        // Item 6 is in the second test, so one total is written before the stop; item 22 follows
        // the first 21 boxes and is in the sixth, so five are; item 34 is in the ninth, so eight
        // are.
        QTest::newRow("empty box of RODADO") << 6 << "" << 1 << "RODADO, columna «IZQUIERDA»";
        QTest::newRow("empty first box") << 1 << "" << 0 << "ARRASTRE";
        QTest::newRow("letter in the last box") << 34 << "a" << 8 << "PATEAR, columna «CON PIERNA IZQUIERDA»";
        QTest::newRow("minus sign alone") << 22 << "-" << 5 << "LANZAR";
    }

    void failureStopsWhereItIs()
    {
        QFETCH(int, item);
        QFETCH(QString, text);
        QFETCH(int, written);
        QFETCH(QString, named);
        // A first processing with zeros, so that old and new values differ.
        setScores(QStringLiteral("0"));
        click("Command3");
        // Taken after the run with zeros: the labels past the failing test must keep these texts,
        // those of the regions and limbs included.
        const QStringList before = captions();
        setScores(QStringLiteral("1"));
        control<QLineEdit>(w_, QStringLiteral("Texto%1").arg(item))->setText(text);
        control<QWidget>(w_, QStringLiteral("Frame3"))->show();
        // Created before the click, so that it is there to answer the message box the failure
        // opens.
        MessageBoxAnswerer ok;
        click("Command3");
        QTRY_VERIFY(ok.seen());
        QVERIFY2(ok.text().contains(named), qPrintable(ok.text()));
        const QStringList after = captions();
        const QStringList ones = {QStringLiteral("4"), QStringLiteral("4"), QStringLiteral("5"),
                                  QStringLiteral("4"), QStringLiteral("4"), QStringLiteral("5"),
                                  QStringLiteral("3"), QStringLiteral("3"), QStringLiteral("2")};
        // The rows give at most 8 for written, so ones, with its nine entries, is not read past
        // its end. For item 22, labels 0 to 4 must be new and 5 to 15 old.
        for (int i = 0; i < kResultLabels.size(); ++i)
            QCOMPARE(after[i], i < written ? ones[i] : before[i]);
        QVERIFY(control<QWidget>(w_, QStringLiteral("Frame3"))->isHidden());
        QCOMPARE(w_->focusWidget(), control<QWidget>(w_, QStringLiteral("txtNombre")));
    }

    void barsFollowTheTotals_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("visible");
        // One total at each level I to IV, for the columns from left to right.
        const char *const totals[3][4] = {{"10", "7", "4", "3"}, {"11", "9", "6", "0"}, {"8", "6", "5", "-1"}};
        // The loop runs over kChartColumns but reads totals, which has three rows, so a further
        // column would need a row there too. The lowest level is tried with 3, 0 and -1: a total
        // of zero or less still has a bar.
        for (std::size_t c = 0; c < entrada::kChartColumns.size(); ++c)
            for (std::size_t level = 0; level < 4; ++level) {
                const entrada::ChartColumn &column = entrada::kChartColumns[c];
                QTest::addRow("%s %s", column.total, totals[c][level])
                    << QString::fromLatin1(column.total) << QString::fromLatin1(totals[c][level])
                    << QString::fromLatin1(column.bars[level]);
            }
        // These two rows name their bars outright instead of taking them from kChartColumns, so a
        // wrong entry in that table cannot simply agree with itself.
        QTest::newRow("PIES 13") << "Label44"
                                 << "13"
                                 << "Shape10";
        QTest::newRow("PIES 7") << "Label44"
                                << "7"
                                << "Shape11";
    }

    void barsFollowTheTotals()
    {
        QFETCH(QString, label);
        QFETCH(QString, total);
        QFETCH(QString, visible);
        // Gives all seven totals a known value, since setCaption changes one and keeps the rest.
        // The boxes are still empty, so the click must draw these totals and not the outcome of
        // processing the boxes.
        setCaptions({{"Label42", "0"},
                     {"Label43", "0"},
                     {"Label44", "0"},
                     {"Label50", "0"},
                     {"Label51", "0"},
                     {"Label52", "0"},
                     {"Label53", "0"}});
        setCaption(label, total);
        click("cmdgrafica");
        const QStringList column = barsOfColumn(label);
        // Only this column is compared, and of its bars only the expected one may show. The other
        // columns stand at 0 and may show bars of their own.
        for (const QString &bar : column)
            QCOMPARE(!control<QWidget>(w_, bar)->isHidden(), bar == visible);
        QVERIFY(!control<QWidget>(w_, QStringLiteral("Frame3"))->isHidden());
        QVERIFY(control<QWidget>(w_, QStringLiteral("Frame4"))->isHidden());
    }

    void columnMovesFromOneLevelToAnother()
    {
        setScores(QStringLiteral("0"));
        for (int item : {5, 6, 7})
            control<QLineEdit>(w_, QStringLiteral("Texto%1").arg(item))->setText(QStringLiteral("1"));
        click("Command3");
        click("cmdgrafica");
        QVERIFY(!control<QWidget>(w_, QStringLiteral("Shape13"))->isHidden()); // PIES 3
        // The boxes keep their scores between the two runs, so these add to items 5, 6 and 7: 3 +
        // 2 = 5, and the bar for 3 has to go.
        for (int item : {9, 10})
            control<QLineEdit>(w_, QStringLiteral("Texto%1").arg(item))->setText(QStringLiteral("1"));
        click("Command3");
        click("cmdgrafica");
        QVERIFY(control<QWidget>(w_, QStringLiteral("Shape13"))->isHidden());
        QVERIFY(!control<QWidget>(w_, QStringLiteral("Shape12"))->isHidden()); // PIES 5
    }

    void limbColours()
    {
        // Right arm 2, left arm 0, right leg 3, left leg 1.
        setScores(QStringLiteral("0"));
        // Six boxes make totals of 2 + 0 + 3 + 1 = 6, so each counts for one limb. The shapes
        // checked below show that 2 and 3 give blue, 0 and 1 red.
        for (int item : {25, 27, 20, 16, 33, 21})
            control<QLineEdit>(w_, QStringLiteral("Texto%1").arg(item))->setText(QStringLiteral("1"));
        click("Command3");
        click("cmdgrafica");
        click("Command1");
        QCOMPARE(shape("Shape16"), kBlue);
        QCOMPARE(shape("Shape17"), kRed);
        QCOMPARE(shape("Shape18"), kBlue);
        QCOMPARE(shape("Shape19"), kRed);
        QCOMPARE(shape("Shape2"), QColor(255, 255, 0));
        QCOMPARE(shape("Shape15"), kBlue);
        QCOMPARE(shape("Shape21"), kRed);
        QVERIFY(!control<QWidget>(w_, QStringLiteral("Frame4"))->isHidden());

        // A total of 4 leaves the colour alone; a negative one is red.
        setCaptions({{"Label52", "4"}, {"Label53", "-2"}});
        click("cmdgrafica");
        QCOMPARE(shape("Shape16"), kBlue);
        QCOMPARE(shape("Shape17"), kRed);
    }

    void chartBeforeAnyProcessing()
    {
        // The empty boxes on screen are processed: no bar, and the chart says which item stops them.
        MessageBoxAnswerer ok;
        // The answerer is there to show that no box came: the chart gives the reason in a label of
        // its own, where Command3 gives it in a message box.
        click("cmdgrafica");
        QVERIFY(!ok.seen());
        QVERIFY(!control<QWidget>(w_, QStringLiteral("Frame3"))->isHidden());
        for (const char *bar : {"Shape1", "Shape5", "Shape9", "Shape13"})
            QVERIFY(control<QWidget>(w_, QString::fromLatin1(bar))->isHidden());
        QVERIFY(!control<QWidget>(w_, QStringLiteral("lblSinResultados"))->isHidden());
        QVERIFY(control<QLabel>(w_, QStringLiteral("lblSinResultados"))->text().contains(QStringLiteral("ARRASTRE")));
        QCOMPARE(shape("Shape16"), kBlue);
        QCOMPARE(w_->focusWidget(), control<QWidget>(w_, QStringLiteral("txtNombre")));
    }

    // What the chart, the figure, the print and the PDF show after each way of
    // coming to the scores on screen: always their own results, or none.
    void chartCases_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("shown");  // the scores whose results are drawn: ones, zeros, or none
        QTest::addColumn<int>("failedItem"); // the item the chart names when none
        // The steps are split at single spaces, so the name of a step cannot contain one. An item
        // of 0 means that none fails.
        const auto row = [](const char *name, const char *steps, const char *shown, int item = 0) {
            QTest::newRow(name) << QString::fromLatin1(steps).split(u' ') << QString::fromLatin1(shown) << item;
        };
        row("processed", "process chart", "ones");
        row("processed, figure", "process chart figure", "ones");
        row("not processed", "chart", "ones");
        row("figure without processing", "figure", "ones");
        // Record 2 holds zeros, so after the move the chart must show those and not the ones drawn
        // for record 1.
        row("moved", "process chart next chart", "zeros");
        row("moved, figure", "process chart figure next figure", "zeros");
        row("edited without processing", "process zeros chart", "zeros");
        row("edited under the chart", "process chart zeros", "zeros");
        row("failed after a success", "process x5 process chart", "none", 5);
        row("failed, figure", "process chart x5 figure", "none", 5);
        row("corrected after a failure", "x5 chart ones", "ones");
        // A move hides the chart frame and show opens it again without a click on cmdgrafica, so
        // printing itself has to bring the drawing up to date.
        row("moved, printed", "process chart next show print", "zeros");
        row("failed, printed", "process chart x5 show print", "none", 5);
        row("moved, PDF", "process chart next show pdf", "zeros");
        row("moved to the end, processed", "next process chart", "zeros");
    }

    void chartCases()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, shown);
        QFETCH(int, failedItem);
        Registro zeros;
        // The score fields are those from Punto1 on; the ones before it stay blank. The record is
        // stored as number 2, where the step next leads.
        for (int f = 0; f < Registro::kFieldCount; ++f)
            zeros.setText(f, f >= Registro::Punto1 ? QStringLiteral("0") : QString());
        run_->store().edit(2, zeros);
        setScores(QStringLiteral("1"));

        struct Seen {
            QStringList bars;
            QColor limb;
            bool why = false;
            bool notice = false; // the window's passing word («Procesado»)
        };
        // Collects the visible bars in table order. The expected list is built in the same order,
        // so the two compare entry by entry. The label with the reason is allowed to be absent,
        // which counts as no reason shown.
        const auto look = [this] {
            Seen seen;
            for (const entrada::ChartColumn &column : entrada::kChartColumns)
                for (const char *bar : column.bars)
                    if (!control<QWidget>(w_, QString::fromLatin1(bar))->isHidden())
                        seen.bars << QString::fromLatin1(bar);
            seen.limb = shape("Shape16");
            auto *why = w_->findChild<QLabel *>(QStringLiteral("lblSinResultados"));
            seen.why = why && !why->isHidden();
            seen.notice = w_->notice()->isVisible();
            return seen;
        };
        // Looks at the window while a page is handed over, since what is hidden for the print may
        // be back once it ends. Returning nullopt reports no error. With several pages, the last
        // look is kept.
        struct LookingSink : PrinterSink {
            std::function<Seen()> look;
            std::optional<Seen> printed;
            std::optional<QString> printPage(const QImage &) override
            {
                printed = look();
                return std::nullopt;
            }
            std::optional<QString> endJob() override { return std::nullopt; }
        } sink;
        sink.look = look;
        // The window gets the address of a local, so the printing steps have to run before this
        // function returns.
        w_->setPrinterSink(&sink);

        for (const QString &step : steps) {
            // One for each step, alive during its click, so that a failing process does not leave
            // its message box waiting.
            MessageBoxAnswerer ok;
            if (step == QLatin1String("process"))
                click("Command3");
            else if (step == QLatin1String("chart"))
                click("cmdgrafica");
            else if (step == QLatin1String("figure"))
                click("Command1");
            else if (step == QLatin1String("next"))
                click("cmdRegSiguiente");
            else if (step == QLatin1String("zeros"))
                setScores(QStringLiteral("0"));
            else if (step == QLatin1String("ones"))
                setScores(QStringLiteral("1"));
            else if (step == QLatin1String("x5"))
                control<QLineEdit>(w_, QStringLiteral("Texto5"))->setText(QStringLiteral("x"));
            else if (step == QLatin1String("show"))
                control<QWidget>(w_, QStringLiteral("Frame3"))->show(); // the chart frame, however it came back
            else if (step == QLatin1String("print"))
                click("cmdimprimir");
            else if (step == QLatin1String("pdf"))
                QCOMPARE(w_->saveSheetAsPdf(QStringLiteral("hoja.pdf")), std::nullopt);
        }

        QStringList bars;
        QColor limb = kBlue; // the design's colour where nothing colours it
        if (shown != QLatin1String("none")) {
            // The expected drawing is worked out from the scores alone, without reading the
            // window. Texts that are all 1 or all 0 convert, so the totals may be dereferenced. A
            // region without a level adds no bar.
            std::array<QString, items::kItemCount> texts;
            texts.fill(shown == QLatin1String("ones") ? QStringLiteral("1") : QStringLiteral("0"));
            const scores::Results results = scores::process(texts);
            for (const entrada::ChartColumn &column : entrada::kChartColumns)
                if (const auto level = charts::levelFor(column.region, *results.regions[column.region]))
                    bars << QString::fromLatin1(column.bars[*level]);
            limb = charts::limbColorFor(*results.limbs[scores::BrazoDerecho]) == charts::LimbColor::Disability ? kRed
                                                                                                               : kBlue;
        }
        // If nothing was printed, value_or gives an empty look, which cannot pass: for ones and
        // zeros the bars are missing, and for none, why is false where true is expected.
        const Seen seen = steps.contains(QStringLiteral("print")) ? sink.printed.value_or(Seen{}) : look();
        QCOMPARE(seen.bars, bars);
        if (steps.contains(QStringLiteral("print"))) {
            // «Procesado» stays in the window, not on the paper.
            QVERIFY(!seen.notice);
            QVERIFY(w_->notice()->isVisible());
        }
        QCOMPARE(seen.why, shown == QLatin1String("none"));
        // Item 5 is a box of RODADO, so the reason must name that test. The limb's colour is
        // compared only after a figure or print step, as nothing else here is expected to colour
        // it.
        if (seen.why)
            QVERIFY(
                control<QLabel>(w_, QStringLiteral("lblSinResultados"))->text().contains(QStringLiteral("RODADO")) ==
                (failedItem == 5));
        else if (steps.contains(QStringLiteral("figure")) || steps.contains(QStringLiteral("print")))
            QCOMPARE(seen.limb, limb);
    }

    void frameVisibility_data()
    {
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<bool>("frame3");
        QTest::addColumn<bool>("frame4"); // visible in itself
        QTest::newRow("chart") << QStringList{QStringLiteral("cmdgrafica")} << true << false;
        QTest::newRow("chart then figure")
            << QStringList{QStringLiteral("cmdgrafica"), QStringLiteral("Command1")} << true << true;
        QTest::newRow("figure alone") << QStringList{QStringLiteral("Command1")} << false << true;
        QTest::newRow("figure then chart")
            << QStringList{QStringLiteral("Command1"), QStringLiteral("cmdgrafica")} << true << false;
        QTest::newRow("figure twice") << QStringList{QStringLiteral("cmdgrafica"), QStringLiteral("Command1"),
                                                     QStringLiteral("Command1")}
                                      << true << true;
        QTest::newRow("chart then processing")
            << QStringList{QStringLiteral("cmdgrafica"), QStringLiteral("Command1"), QStringLiteral("Command3")}
            << false << true;
        // The move hides the chart but leaves Frame4's own flag as the figure set it. The click on
        // cmdgrafica in the next row then shows the chart and hides Frame4.
        QTest::newRow("chart then a move")
            << QStringList{QStringLiteral("cmdgrafica"), QStringLiteral("Command1"), QStringLiteral("cmdRegSiguiente")}
            << false << true;
        QTest::newRow("a move then the chart again")
            << QStringList{QStringLiteral("cmdgrafica"), QStringLiteral("Command1"), QStringLiteral("cmdRegSiguiente"),
                           QStringLiteral("cmdgrafica")}
            << true << false;
    }

    void frameVisibility()
    {
        QFETCH(QStringList, clicks);
        QFETCH(bool, frame3);
        QFETCH(bool, frame4);
        setScores(QStringLiteral("1"));
        click("Command3");
        for (const QString &name : clicks) {
            if (name == QLatin1String("cmdRegSiguiente"))
                setScores(QStringLiteral("1"));
            QTest::mouseClick(control<QWidget>(w_, name), Qt::LeftButton);
        }
        QCOMPARE(!control<QWidget>(w_, QStringLiteral("Frame3"))->isHidden(), frame3);
        QCOMPARE(!control<QWidget>(w_, QStringLiteral("Frame4"))->isHidden(), frame4);
    }

    void resultsOutliveMovesClearingAndSaving()
    {
        setScores(QStringLiteral("1"));
        click("Command3");
        const QStringList results = captions();
        click("cmdRegSiguiente");
        click("cmdborrar");
        // Record 2 is on screen here, so saving it makes the file two records long, 2 x 233 = 466
        // bytes.
        click("cmdGuardarReg");
        click("cmdRegAnterior");
        QCOMPARE(captions(), results);
        // The record holds no results: only the 43 boxes reach it.
        QCOMPARE(QFileInfo(QStringLiteral("ludravenique.dat")).size(), 2 * 233);
    }

private:
    void setScores(const QString &text)
    {
        for (int item = 1; item <= 34; ++item)
            control<QLineEdit>(w_, QStringLiteral("Texto%1").arg(item))->setText(text);
    }
    QStringList captions() const
    {
        QStringList out;
        for (const QString &name : kResultLabels)
            out << control<QLabel>(w_, name)->text();
        return out;
    }
    // A total as a «Procesar datos» would leave it in the result label of that name.
    void setCaption(const QString &label, const QString &text)
    {
        // Starts from the results shown now, so the other totals keep their values and successive
        // calls add up.
        scores::Results results = w_->shownResults();
        // Serves regions and limbs alike: entry i of the names belongs to entry i of the totals. A
        // label in neither list changes nothing, and the comparison at the end then fails unless
        // the text was already there.
        const auto put = [&](auto &totals, const auto &names) {
            for (std::size_t i = 0; i < names.size(); ++i)
                if (label == QLatin1String(names[i]))
                    totals[i] = static_cast<qint16>(text.toInt());
        };
        put(results.regions, entrada::kRegionLabels);
        put(results.limbs, entrada::kLimbLabels);
        w_->showResults(results);
        // A failed comparison leaves only this helper; the calling test runs on but is reported as
        // failed.
        QCOMPARE(control<QLabel>(w_, label)->text(), text);
    }
    void setCaptions(std::initializer_list<std::pair<const char *, const char *>> values)
    {
        for (const auto &[label, text] : values)
            setCaption(QString::fromLatin1(label), QString::fromLatin1(text));
    }
    QColor shape(const char *name) const { return control<ShapeWidget>(w_, QString::fromLatin1(name))->backColor(); }
    static QStringList barsOfColumn(const QString &label)
    {
        // Stays empty for a label that is no column's total, and a loop over the result then
        // checks nothing.
        QStringList bars;
        for (const entrada::ChartColumn &column : entrada::kChartColumns)
            if (label == QLatin1String(column.total))
                for (const char *bar : column.bars)
                    bars << QString::fromLatin1(bar);
        return bars;
    }
};

QTEST_MAIN(TestCharts)
#include "test_charts.moc"
