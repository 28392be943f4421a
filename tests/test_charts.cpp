// "Procesar datos", "Ver Grafica" and "Grafica Anatomica" on the real window.
#include "kit/designwidgets.h"
#include "kit/shell.h"
#include "program/program.h"
#include "testsupport.h"
#include "windows/frmentrada.h"

#include <QApplication>
#include <QLineEdit>

#include <memory>

namespace
{

const QColor kBlue(0, 0, 255);
const QColor kRed(255, 0, 0);

const QStringList kResultLabels = {
    QStringLiteral("Label14"), QStringLiteral("Label17"), QStringLiteral("Label18"), QStringLiteral("Label28"),
    QStringLiteral("Label29"), QStringLiteral("Label30"), QStringLiteral("Label31"), QStringLiteral("Label32"),
    QStringLiteral("Label33"), QStringLiteral("Label42"), QStringLiteral("Label44"), QStringLiteral("Label43"),
    QStringLiteral("Label50"), QStringLiteral("Label51"), QStringLiteral("Label52"), QStringLiteral("Label53"),
};

} // namespace

class TestCharts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { setUpProgram(); }

    void init()
    {
        run_ = std::make_unique<ProgramRun>();
        shell_ = &run_->shell();
        QVERIFY(shell_->show(WindowId::Entrada));
        w_ = static_cast<frmentrada *>(shell_->instance(WindowId::Entrada));
    }

    void cleanup() { run_.reset(); }

    void processingWritesEveryResult()
    {
        setScores(QStringLiteral("1"));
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

    void failureStopsWhereItIs_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("written"); // how many result labels take new values
        QTest::addColumn<QString>("named");
        QTest::newRow("empty box of RODADO") << 6 << "" << 1 << "RODADO, columna «IZQUIERDA»";
        QTest::newRow("empty first box") << 1 << "" << 0 << "ARRASTRE";
        QTest::newRow("letter in the last box") << 34 << "a" << 8 << "PATEAR, columna «CON PIERNA IZQUIERDA»";
        QTest::newRow("forty thousand") << 22 << "40000" << 5 << "fuera del intervalo";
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
        const QStringList before = captions();
        setScores(QStringLiteral("1"));
        control<QLineEdit>(w_, QStringLiteral("Texto%1").arg(item))->setText(text);
        control<QWidget>(w_, QStringLiteral("Frame3"))->show();
        MessageBoxAnswerer ok;
        click("Command3");
        QVERIFY(ok.seen());
        QVERIFY2(ok.text().contains(named), qPrintable(ok.text()));
        const QStringList after = captions();
        const QStringList ones = {QStringLiteral("4"), QStringLiteral("4"), QStringLiteral("5"),
                                  QStringLiteral("4"), QStringLiteral("4"), QStringLiteral("5"),
                                  QStringLiteral("3"), QStringLiteral("3"), QStringLiteral("2")};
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
        const struct {
            const char *label;
            const char *bars[4];
            const char *totals[4]; // one total at each level I to IV
        } columns[] = {
            {"Label42", {"Shape1", "Shape3", "Shape4", "Shape5"}, {"10", "7", "4", "3"}},
            {"Label43", {"Shape6", "Shape7", "Shape8", "Shape9"}, {"11", "9", "6", "0"}},
            {"Label44", {"Shape10", "Shape11", "Shape12", "Shape13"}, {"8", "6", "5", "-1"}},
        };
        for (const auto &c : columns)
            for (int level = 0; level < 4; ++level)
                QTest::addRow("%s %s", c.label, c.totals[level]) << c.label << c.totals[level] << c.bars[level];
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
        setCaptions({{"Label42", "0"},
                     {"Label43", "0"},
                     {"Label44", "0"},
                     {"Label50", "0"},
                     {"Label51", "0"},
                     {"Label52", "0"},
                     {"Label53", "0"}});
        control<QLabel>(w_, label)->setText(total);
        click("cmdgrafica");
        const QStringList column = barsOfColumn(label);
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
        MessageBoxAnswerer ok;
        click("cmdgrafica");
        QVERIFY(ok.seen());
        QVERIFY(ok.text().contains(QStringLiteral("Procesar datos")));
        QVERIFY(!control<QWidget>(w_, QStringLiteral("Frame3"))->isHidden());
        for (const char *bar : {"Shape1", "Shape5", "Shape9", "Shape13"})
            QVERIFY(control<QWidget>(w_, QString::fromLatin1(bar))->isHidden());
        QCOMPARE(shape("Shape16"), kBlue);
        QCOMPARE(w_->focusWidget(), control<QWidget>(w_, QStringLiteral("txtNombre")));
    }

    void chartAfterAPartialProcessing()
    {
        // Only the first total was computed before the processing stopped.
        setCaptions({{"Label42", "10"}});
        MessageBoxAnswerer ok;
        click("cmdgrafica");
        QVERIFY(ok.seen());
        QVERIFY(!control<QWidget>(w_, QStringLiteral("Shape1"))->isHidden());
        QVERIFY2(!ok.text().contains(QStringLiteral("no hay resultados")), qPrintable(ok.text()));
        QVERIFY(ok.text().contains(QStringLiteral("incompletos")));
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
        click("cmdGuardarReg");
        click("cmdRegAnterior");
        QCOMPARE(captions(), results);
        // The record holds no results: only the 43 boxes reach it.
        QCOMPARE(QFileInfo(QStringLiteral("ludravenique.dat")).size(), 2 * 233);
    }

private:
    void click(const char *name) { QTest::mouseClick(control<QWidget>(w_, QString::fromLatin1(name)), Qt::LeftButton); }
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
    void setCaptions(std::initializer_list<std::pair<const char *, const char *>> values)
    {
        for (const auto &[label, text] : values)
            control<QLabel>(w_, label)->setText(QString::fromLatin1(text));
    }
    QColor shape(const char *name) const { return control<ShapeWidget>(w_, QString::fromLatin1(name))->backColor(); }
    static QStringList barsOfColumn(const QString &label)
    {
        if (label == QLatin1String("Label42"))
            return {QStringLiteral("Shape1"), QStringLiteral("Shape3"), QStringLiteral("Shape4"),
                    QStringLiteral("Shape5")};
        if (label == QLatin1String("Label43"))
            return {QStringLiteral("Shape6"), QStringLiteral("Shape7"), QStringLiteral("Shape8"),
                    QStringLiteral("Shape9")};
        return {QStringLiteral("Shape10"), QStringLiteral("Shape11"), QStringLiteral("Shape12"),
                QStringLiteral("Shape13")};
    }

    std::unique_ptr<ProgramRun> run_;
    Shell *shell_ = nullptr;
    frmentrada *w_ = nullptr;
};

QTEST_MAIN(TestCharts)
#include "test_charts.moc"
