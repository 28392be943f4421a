// Printing the evaluation sheet: what goes on the page, and the window afterwards.
#include "kit/designfonts.h"
#include "kit/designwidgets.h"
#include "kit/shell.h"
#include "kit/vbcolor.h"
#include "printing/evaluationsheet.h"
#include "printing/pagefit.h"
#include "programtest.h"
#include "windows/frmentrada.h"
#include "windows/frmentrada_design.h"
#include "windows/frmentrada_names.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <memory>

namespace
{

// Keeps the pages instead of printing them, and can refuse at either step.
class CaptureSink : public PrinterSink
{
public:
    // Page refuses the picture, so nothing is kept; End keeps the picture and refuses only when
    // the job is closed.
    enum class Refuse { Nothing, Page, End };
    explicit CaptureSink(Refuse refuse = Refuse::Nothing) : refuse_(refuse) {}

    // An empty optional means success; a string is the cause, which printEvaluationSheet() hands
    // back unchanged, as failurePutsWindowBackAsItWas() checks.
    std::optional<QString> printPage(const QImage &page) override
    {
        if (refuse_ == Refuse::Page)
            return QStringLiteral("página rechazada");
        pages.push_back(page);
        return std::nullopt;
    }
    std::optional<QString> endJob() override
    {
        ++ends;
        if (refuse_ == Refuse::End)
            return QStringLiteral("trabajo rechazado");
        return std::nullopt;
    }

    std::vector<QImage> pages;
    int ends = 0;

private:
    Refuse refuse_;
};

const QStringList kButtons = [] {
    QStringList names;
    for (const char *name : entrada::kSheetButtons)
        names << QString::fromLatin1(name);
    return names;
}();
// Controls expected off the sheet and back in view afterwards. It needs kButtons filled already:
// globals of one source file are initialised in the order they are written, so the two can't
// change places.
const QStringList kHidden =
    QStringList{QStringLiteral("Frame1"), QStringLiteral("Label9"), QStringLiteral("Label10")} + kButtons;
// The window itself comes first; the loops skip it with mid(1) and its colour is read from window_
// instead.
const QStringList kSurfaces = {QStringLiteral("frmentrada"), QStringLiteral("Frame2"), QStringLiteral("Frame3"),
                               QStringLiteral("Frame4")};

// Colours of the commands and of the options bar; none may reach the paper there.
const QRgb kCommandColours[] = {fromBgr(DesignColor::Orange),  fromBgr(DesignColor::Red),
                                fromBgr(DesignColor::Green),   fromBgr(DesignColor::Yellow),
                                fromBgr(DesignColor::Magenta), fromBgr(DesignColor::Blue)};

// Everything the print may change, to compare before and after.
struct WindowState {
    QMap<QString, bool> hidden;
    QMap<QString, QColor> colours;
    bool operator==(const WindowState &) const = default;
};

// mapTo() adds up the offsets of all the parents in between, so a control inside a frame gets its
// place in the window and not in the frame.
QRect areaOf(QWidget *window, const QString &name)
{
    QWidget *w = control(window, name);
    return QRect(w->mapTo(window, QPoint(0, 0)), w->size());
}

// The area is first cut to the picture, so callers may pass one that runs past the edge; with no
// overlap the loops don't run and the result is 0. The test gets the colour without its alpha
// byte: 0xFFFF0000 arrives as 0xFF0000, so constants compared with it must be masked too.
int countPixels(const QImage &image, const QRect &wanted, const std::function<bool(QRgb)> &test)
{
    const QRect area = wanted & image.rect();
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += test(image.pixel(x, y) & 0xFFFFFF) ? 1 : 0;
    return n;
}

bool isWhite(QRgb c)
{
    return (c & 0xFFFFFF) == 0xFFFFFF;
}

// qGray() weighs red, green and blue as 11, 16 and 5 parts in 32. Black gives 0 and pure red 87,
// both dark; pure green gives 127 and is not.
bool isDark(QRgb c)
{
    return qGray(c) < 96;
}

} // namespace

class TestPrinting : public ProgramTest
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once, before every init(). The print server variable set here is what lets
    // withoutPrinterNothingIsWritten() count on finding no printer.
    void initTestCase()
    {
        DesignFont::install();
        // No print service at all: nothing here may reach a real printer.
        qputenv("CUPS_SERVER", QDir::temp().filePath(QStringLiteral("ludravenique-no-cups.sock")).toLocal8Bit());
    }

    void init()
    {
        ProgramTest::init();
        QVERIFY(!openNow(run_->store()));
        window_ = std::make_unique<frmentrada>(*shell_, run_->store());
        QVERIFY(window_->load());
        window_->show();
        // The design size, whatever the test screen is: the bottom bar must be inside the picture.
        window_->setWindowState(Qt::WindowNoState);
        window_->setClientSize(kEntradaWidth, kEntradaHeight, true);
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    }

    // The window goes before the base cleanup(), because it was built on the shell and the store.
    void cleanup()
    {
        window_.reset();
        ProgramTest::cleanup();
    }

    // Stands among the slots, but Qt Test doesn't run names ending in _data as tests; two tests
    // share its rows by forwarding to it.
    void chartStates_data();
    void sheetShowsOnlyTheEvaluation_data() { chartStates_data(); }
    void sheetShowsOnlyTheEvaluation();
    void windowComesBackAfterPrinting_data() { chartStates_data(); }
    void windowComesBackAfterPrinting();
    void failurePutsWindowBackAsItWas_data();
    void failurePutsWindowBackAsItWas();
    void twoPrintsGiveEqualSheets();
    void imprimirButtonPrintsOrSaysWhy();
    void withoutPrinterNothingIsWritten();
    void pageFitsInsidePrintableArea_data();
    void pageFitsInsidePrintableArea();

private:
    frmentrada *w() const { return window_.get(); }
    void setChartState();
    WindowState state() const;

    std::unique_ptr<frmentrada> window_;
};

void TestPrinting::chartStates_data()
{
    QTest::addColumn<bool>("chart");
    QTest::addColumn<bool>("figure");
    QTest::newRow("grid") << false << false;
    QTest::newRow("bar chart") << true << false;
    QTest::newRow("body figure") << true << true;
}

// QFETCH here reads the row of the test that is running, so only tests whose rows come from
// chartStates_data() can call this.
void TestPrinting::setChartState()
{
    QFETCH(bool, chart);
    QFETCH(bool, figure);
    control(w(), "Frame3")->setVisible(chart);
    control(w(), "Frame4")->setVisible(figure);
}

WindowState TestPrinting::state() const
{
    WindowState s;
    for (const QString &name : kHidden + QStringList{QStringLiteral("Frame3"), QStringLiteral("Frame4")})
        s.hidden[name] = control(w(), name)->isHidden();
    s.colours[QStringLiteral("frmentrada")] = window_->backColor();
    for (const QString &name : kSurfaces.mid(1))
        s.colours[name] = control<DesignSurface>(w(), name)->backColor();
    return s;
}

// The page is judged by counting pixels in areas taken from the live window, which works because
// the page is a picture of the whole window at its own size.
void TestPrinting::sheetShowsOnlyTheEvaluation()
{
    setChartState();
    QFETCH(bool, figure);
    control<QLineEdit>(w(), "txtNombre")->setText(QStringLiteral("Ana Pérez"));

    CaptureSink sink;
    QCOMPARE(printEvaluationSheet(w()->sheetControls(), sink), std::nullopt);
    QCOMPARE(sink.pages.size(), std::size_t(1));
    QCOMPARE(sink.ends, 1);
    const QImage page = sink.pages.front().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(page.size(), w()->size() * w()->devicePixelRatio());
    if (qEnvironmentVariableIsSet("LUDRAVENIQUE_SAVE_SHEETS"))
        page.save(
            QStringLiteral("/tmp/sheet-%1.png").arg(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-')));

    // Where the options bar, the record number and its caption were, only paper remains.
    for (const char *name : {"Frame1", "Label9", "Label10"}) {
        // Two pixels are taken off each side, so a 100 by 30 control is searched over 96 by 26 and
        // lines drawn along its edge don't count.
        const QRect area = areaOf(w(), QString::fromLatin1(name)).adjusted(2, 2, -2, -2);
        QVERIFY2(countPixels(page, area, [](QRgb c) { return !isWhite(c); }) == 0, name);
    }
    for (const char *name : {"cmdgrafica", "Command1"}) {
        const QRect area = areaOf(w(), QString::fromLatin1(name));
        QVERIFY2(countPixels(page, area, [](QRgb c) { return !isWhite(c); }) == 0, name);
    }
    // No grey surface: the window and the panels are white (a few grey pixels are the edges of text and boxes).
    constexpr QRgb grey = fromBgr(DesignColor::LightGrey) & 0xFFFFFF;
    QVERIFY(countPixels(page, page.rect(), [](QRgb c) { return c == grey; }) < 500);
    QVERIFY(countPixels(page, page.rect(), isWhite) > page.width() * page.height() * 8 / 10);

    // The sheet itself is there: the headings, the data typed, and what the chart area shows.
    QVERIFY(countPixels(page, areaOf(w(), QStringLiteral("txtNombre")), isDark) > 20);
    const QRect chartArea = areaOf(w(), QStringLiteral("Frame3"));
    QVERIFY(countPixels(page, chartArea, isDark) > 200);
    // Outside the body figure the command colours appear nowhere; the figure is drawn in some of them.
    const QRect outsideFigure(0, 0, w()->width(), chartArea.top());
    for (QRgb colour : kCommandColours) {
        const QRgb c = colour & 0xFFFFFF;
        QCOMPARE(countPixels(page, outsideFigure, [c](QRgb p) { return p == c; }), 0);
        QCOMPARE(countPixels(page, QRect(0, chartArea.bottom() + 1, w()->width(), w()->height()),
                             [c](QRgb p) { return p == c; }),
                 0);
    }
    constexpr QRgb head = fromBgr(DesignColor::Yellow) & 0xFFFFFF;
    // Checks both ways: with the body figure more than 100 pixels of this yellow must be there,
    // and without it 100 at most.
    QCOMPARE(countPixels(page, chartArea, [](QRgb p) { return p == head; }) > 100, figure);
}

void TestPrinting::windowComesBackAfterPrinting()
{
    QFETCH(bool, chart);
    QFETCH(bool, figure);
    control<QLineEdit>(w(), "txtNombre")->setText(QStringLiteral("Ana Pérez"));
    control<QLineEdit>(w(), "Texto7")->setText(QStringLiteral("1"));
    control<QPlainTextEdit>(w(), "txtobservaciones")->setPlainText(QStringLiteral("camina con apoyo"));
    control<QLabel>(w(), "Label9")->setText(QStringLiteral("7"));
    control<QLabel>(w(), "Label14")->setText(QStringLiteral("3"));
    setChartState(); // after the scores: a chart on screen follows them
    QWidget *button = control(w(), "cmdimprimir");
    // If the focused button is hidden for the print, Qt moves the focus on, so it has to be given
    // back afterwards.
    button->setFocus();

    CaptureSink sink;
    QCOMPARE(printEvaluationSheet(w()->sheetControls(), sink), std::nullopt);

    for (const QString &name : kHidden)
        QVERIFY2(control(w(), name)->isVisible(), qPrintable(name));
    QCOMPARE(control(w(), "Frame3")->isVisible(), chart);
    QCOMPARE(control(w(), "Frame4")->isVisible(), figure);
    const QColor grey(fromBgr(DesignColor::LightGrey));
    QCOMPARE(window_->backColor(), grey);
    for (const QString &name : kSurfaces.mid(1))
        QCOMPARE(control<DesignSurface>(w(), name)->backColor(), grey);
    QCOMPARE(control<DesignSurface>(w(), "Frame1")->backColor(), QColor(fromBgr(DesignColor::Blue)));
    QCOMPARE(w()->focusWidget(), button);

    // The record on screen and the results are as they were.
    QCOMPARE(control<QLineEdit>(w(), "txtNombre")->text(), QStringLiteral("Ana Pérez"));
    QCOMPARE(control<QLineEdit>(w(), "Texto7")->text(), QStringLiteral("1"));
    QCOMPARE(control<QPlainTextEdit>(w(), "txtobservaciones")->toPlainText(), QStringLiteral("camina con apoyo"));
    QCOMPARE(control<QLabel>(w(), "Label9")->text(), QStringLiteral("7"));
    QCOMPARE(control<QLabel>(w(), "Label14")->text(), QStringLiteral("3"));
    // Showing controls again after the print must not bring out this one, which is not in kHidden.
    QVERIFY(control(w(), "Label14")->isHidden());
    QCOMPARE(window_->IndiceReg, qint16(1));
}

void TestPrinting::failurePutsWindowBackAsItWas_data()
{
    QTest::addColumn<int>("refuse");
    QTest::addColumn<QString>("message");
    QTest::newRow("page refused") << int(CaptureSink::Refuse::Page) << QStringLiteral("página rechazada");
    QTest::newRow("job not ended") << int(CaptureSink::Refuse::End) << QStringLiteral("trabajo rechazado");
}

void TestPrinting::failurePutsWindowBackAsItWas()
{
    QFETCH(int, refuse);
    QFETCH(QString, message);
    // A state the printing itself would never leave behind, so that only putting back what was there passes.
    control(w(), "Frame3")->show();
    // A restore that simply showed every button and painted every surface grey would miss this one
    // and the yellow of Frame2.
    control(w(), "cmdborrar")->hide();
    control<DesignSurface>(w(), "Frame2")->setBackColor(QColor(fromBgr(DesignColor::LightYellow)));
    QWidget *box = control(w(), "txtedad");
    box->setFocus();
    const WindowState before = state();

    CaptureSink sink(static_cast<CaptureSink::Refuse>(refuse));
    QCOMPARE(printEvaluationSheet(w()->sheetControls(), sink), std::optional<QString>(message));

    QVERIFY(state() == before);
    QCOMPARE(w()->focusWidget(), box);
    QVERIFY(control(w(), "cmdimprimir")->isVisible());
}

void TestPrinting::imprimirButtonPrintsOrSaysWhy()
{
    CaptureSink works;
    window_->setPrinterSink(&works);
    {
        MessageBoxAnswerer none;
        QTest::mouseClick(control(w(), "cmdimprimir"), Qt::LeftButton);
        QVERIFY(!none.seen());
    }
    QCOMPARE(works.pages.size(), std::size_t(1));
    QCOMPARE(works.ends, 1);

    CaptureSink refuses(CaptureSink::Refuse::Page);
    window_->setPrinterSink(&refuses);
    MessageBoxAnswerer ok;
    QTest::mouseClick(control(w(), "cmdimprimir"), Qt::LeftButton);
    QTRY_VERIFY(ok.seen());
    QVERIFY(ok.text().contains(QStringLiteral("página rechazada")));
    QVERIFY(!shell_->hasEnded());
    QVERIFY(control(w(), "cmdimprimir")->isVisible());
    // Both sinks are locals and the window lives on until cleanup(), so the pointer is taken out
    // before they go.
    window_->setPrinterSink(nullptr);
}

void TestPrinting::twoPrintsGiveEqualSheets()
{
    control(w(), "Frame3")->show();
    // A box with the focus blinks its cursor; the sheet must not depend on the moment.
    control<QLineEdit>(w(), "txtNombre")->setText(QStringLiteral("Ana"));
    control(w(), "txtNombre")->setFocus();
    CaptureSink sink;
    QCOMPARE(printEvaluationSheet(w()->sheetControls(), sink), std::nullopt);
    // cursorFlashTime() covers a whole on-and-off cycle, so half of it plus 100 ms lands in the
    // other phase: 1000 gives 600 ms. With blinking turned off the time is 0 and the wait is 200
    // ms.
    QTest::qWait(qMax(QApplication::cursorFlashTime(), 200) / 2 + 100);
    QCOMPARE(printEvaluationSheet(w()->sheetControls(), sink), std::nullopt);
    QCOMPARE(sink.pages.size(), std::size_t(2));
    QVERIFY(sink.pages[0] == sink.pages[1]);
}

void TestPrinting::withoutPrinterNothingIsWritten()
{
    const WindowState before = state();
    // With no sink passed, the sheet goes to the system's default printer, and initTestCase() has
    // seen to it that there is none.
    const auto error = printEvaluationSheet(w()->sheetControls());
    QVERIFY(error);
    QVERIFY2(error->contains(QStringLiteral("No hay ninguna impresora predeterminada")), qPrintable(*error));
    QVERIFY(state() == before);
    // Without a printer Qt would quietly write a PDF file instead.
    QCOMPARE(QDir::current().entryList({QStringLiteral("*.pdf")}, QDir::Files), QStringList());
}

void TestPrinting::pageFitsInsidePrintableArea_data()
{
    QTest::addColumn<QSize>("image");
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QRect>("fitted");
    QTest::addColumn<int>("orientation");
    const int landscape = QPageLayout::Landscape;
    const int portrait = QPageLayout::Portrait;
    // The height is the limit here: 4760 / 731 is less than 6814 / 1016. The width is 1016 * 4760
    // / 731 = 6615.8, cut to 6615, and the left margin (6814 - 6615) / 2 = 99.5, cut to 99.
    QTest::newRow("wide image, wider paper")
        << QSize(1016, 731) << QRect(0, 0, 6814, 4760) << QRect(99, 0, 6615, 4760) << landscape;
    // The width is the limit: 4000 / 1000 = 4 gives 4000 by 2000, with (6000 - 2000) / 2 = 2000
    // above. Landscape although the paper is tall, as the orientation follows the picture alone.
    QTest::newRow("wide image, tall paper")
        << QSize(1000, 500) << QRect(0, 0, 4000, 6000) << QRect(0, 2000, 4000, 2000) << landscape;
    // Five times as large: 500 by 1000. The area's own corner counts in the result: 50 + (1000 -
    // 500) / 2 = 300.
    QTest::newRow("tall image grows") << QSize(100, 200) << QRect(50, 50, 1000, 1000) << QRect(300, 50, 500, 1000)
                                      << portrait;
    // Only a picture wider than it is tall is landscape; equal sides stay portrait.
    QTest::newRow("square image") << QSize(300, 300) << QRect(0, 0, 900, 600) << QRect(150, 0, 600, 600) << portrait;
    // An empty picture has no ratio to scale by, so the expected answer is an empty rectangle,
    // with portrait as for a square.
    QTest::newRow("empty image") << QSize(0, 0) << QRect(0, 0, 900, 600) << QRect() << portrait;
}

void TestPrinting::pageFitsInsidePrintableArea()
{
    QFETCH(QSize, image);
    QFETCH(QRect, area);
    QFETCH(QRect, fitted);
    QFETCH(int, orientation);
    QCOMPARE(fitCentred(image, area), fitted);
    QCOMPARE(int(orientationFor(image)), orientation);
}

QTEST_MAIN(TestPrinting)
#include "test_printing.moc"
