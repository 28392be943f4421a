// The evaluation sheet through a real print queue: IMPRIMIR in the real window,
// the job through CUPS and its PDF filter into a file, the page rendered back and
// looked at. The queue is on the private scheduler that ctest starts for this test
// (tools/private-cups.sh); without it the test fails, it never passes unseen, and
// it never prints on the machine's own printers.
#include "kit/designfonts.h"
#include "kit/designwidgets.h"
#include "kit/shell.h"
#include "kit/vbcolor.h"
#include "printing/evaluationsheet.h"
#include "testsupport.h"
#include "windows/frmentrada.h"
#include "windows/frmentrada_design.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPrinterInfo>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>

namespace
{

constexpr int kWaitMs = 60'000;

// Counts the times a widget is hidden, to tell whether a click did print.
class HideCounter : public QObject
{
public:
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Hide)
            ++count;
        return false;
    }
};

struct Run {
    int exitCode = -1;
    QByteArray output;
};

Run run(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    if (!p.waitForFinished(30'000) || p.exitStatus() != QProcess::NormalExit)
        return {};
    return {p.exitCode(), p.readAll()};
}

// The administration commands are in sbin, which an ordinary user's PATH lacks.
QString adminTool(const QString &name)
{
    const QString found = QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    return found.isEmpty() ? QStandardPaths::findExecutable(name) : found;
}

// Points this process and the commands it starts at the private scheduler, as
// its start wrote down: KEY=VALUE lines. False when there is none.
bool usePrivateScheduler(const QString &file, QString &why)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        why = QStringLiteral("%1: %2").arg(file, f.errorString());
        return false;
    }
    bool server = false;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq <= 0)
            continue;
        const QByteArray key = line.left(eq);
        qputenv(key.constData(), line.mid(eq + 1));
        server = server || key == "CUPS_SERVER";
    }
    if (!server)
        why = QStringLiteral("%1 names no CUPS_SERVER").arg(file);
    return server;
}

// The job's PDF once the queue has let go of it, complete enough for pdfinfo.
QString finishedPdf(const QString &path, QString &info)
{
    if (!QFileInfo::exists(path))
        return {};
    const Run pdfinfo = run(QStringLiteral("pdfinfo"), {path});
    if (pdfinfo.exitCode != 0)
        return {};
    info = QString::fromLocal8Bit(pdfinfo.output);
    return path;
}

bool near(QRgb a, QRgb b)
{
    // Close enough to survive the round trip through PDF, not so loose that the logo's orange counts.
    constexpr int kTolerance = 25;
    return qAbs(qRed(a) - qRed(b)) < kTolerance && qAbs(qGreen(a) - qGreen(b)) < kTolerance &&
           qAbs(qBlue(a) - qBlue(b)) < kTolerance;
}

} // namespace

class TestPrintingCups : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void imprimirPrintsTheSheetOnTheDefaultQueue();
    void refusingQueueLeavesWindowAsItWas_data();
    void refusingQueueLeavesWindowAsItWas();

private:
    QString out_; // each job's PDF, written anew by the next one
};

void TestPrintingCups::initTestCase()
{
    DesignFont::install();
    // Before anything asks CUPS: the client library reads where its server is once.
    const QString environment = qEnvironmentVariable("LUDRAVENIQUE_CUPS_ENVIRONMENT");
    if (environment.isEmpty())
        QFAIL("LUDRAVENIQUE_CUPS_ENVIRONMENT is not set: run this test through ctest, which starts the private "
              "print scheduler (tools/private-cups.sh) first.");
    QString why;
    if (!usePrivateScheduler(environment, why))
        QFAIL(qPrintable(QStringLiteral("The private print scheduler is not running (%1); see the log next to "
                                        "that file, or run: tools/private-cups.sh start FOLDER")
                             .arg(why)));
    out_ = qEnvironmentVariable("LUDRAVENIQUE_CUPS_OUT");
    QVERIFY(!out_.isEmpty());
    const QPrinterInfo printer = QPrinterInfo::defaultPrinter();
    if (printer.isNull())
        QFAIL("No default printer on the private scheduler: see tools/private-cups.sh's log.");
    QCOMPARE(printer.printerName(), qEnvironmentVariable("LPDEST"));
    qInfo("default printer: %s on %s", qPrintable(printer.printerName()),
          qPrintable(qEnvironmentVariable("CUPS_SERVER")));
    for (const char *tool : {"cupsdisable", "cupsenable", "cupsreject", "cupsaccept"})
        if (adminTool(QString::fromLatin1(tool)).isEmpty())
            QFAIL(qPrintable(QStringLiteral("%1 is missing: install cups-client.").arg(QString::fromLatin1(tool))));
    for (const char *tool : {"pdfinfo", "pdftoppm"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QFAIL(qPrintable(QStringLiteral("%1 is missing: install poppler-utils.").arg(QString::fromLatin1(tool))));
}

void TestPrintingCups::imprimirPrintsTheSheetOnTheDefaultQueue()
{
    TempWorkingDir dir;
    FileSession store;
    Shell shell([] {});
    QVERIFY(!openNow(store));
    frmentrada w(shell, store);
    QVERIFY(w.load());
    w.show();
    w.setWindowState(Qt::WindowNoState);
    w.setClientSize(kEntradaWidth, kEntradaHeight, true);
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    control<QLineEdit>(&w, "txtNombre")->setText(QStringLiteral("Ana Pérez"));

    QFile::remove(out_);
    HideCounter hides;
    control(&w, "Frame1")->installEventFilter(&hides);
    {
        MessageBoxAnswerer answerer;
        QTest::mouseClick(control<QPushButton>(&w, "cmdimprimir"), Qt::LeftButton);
        QVERIFY2(!answerer.seen(), qPrintable(QStringLiteral("printing failed: ") + answerer.text()));
    }
    QVERIFY2(hides.count > 0, "IMPRIMIR did not give the window its print look");

    QString info;
    QString pdf;
    QDeadlineTimer deadline(kWaitMs);
    while (pdf.isEmpty() && !deadline.hasExpired()) {
        QTest::qWait(250);
        // The file is whole once the queue has let go of the job.
        const QString queue = QPrinterInfo::defaultPrinter().printerName();
        if (run(QStringLiteral("lpstat"), {QStringLiteral("-o"), queue}).output.isEmpty())
            pdf = finishedPdf(out_, info);
    }
    if (pdf.isEmpty()) {
        const Run queue = run(QStringLiteral("lpstat"), {QStringLiteral("-t")});
        QFAIL(qPrintable(QStringLiteral("no PDF arrived in %1 within %2 s; the queue says:\n%3")
                             .arg(out_)
                             .arg(kWaitMs / 1000)
                             .arg(QString::fromLocal8Bit(queue.output))));
    }
    qInfo("sheet: %s (%lld bytes)", qPrintable(pdf), QFileInfo(pdf).size());
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))), qPrintable(info));
    // The image goes in at its own size, scaled by the printer; a pre-scaled one would be megabytes.
    QVERIFY(QFileInfo(pdf).size() < 1'000'000);

    const QString png = dir.file(QStringLiteral("sheet"));
    const Run render =
        run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("60"), QStringLiteral("-png"),
                                         QStringLiteral("-singlefile"), pdf, png});
    QVERIFY2(render.exitCode == 0, render.output.constData());
    QImage page(png + QStringLiteral(".png"));
    QVERIFY(!page.isNull());
    page = page.convertToFormat(QImage::Format_RGB32);

    qint64 white = 0, dark = 0, commandColoured = 0;
    const QRgb commands[] = {fromBgr(DesignColor::Orange), fromBgr(DesignColor::Red),     fromBgr(DesignColor::Green),
                             fromBgr(DesignColor::Yellow), fromBgr(DesignColor::Magenta), fromBgr(DesignColor::Blue)};
    QRect inked;
    for (int y = 0; y < page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x) {
            const QRgb c = page.pixel(x, y);
            const int g = qGray(c);
            white += g > 235 ? 1 : 0;
            dark += g < 100 ? 1 : 0;
            if (g <= 235)
                inked |= QRect(x, y, 1, 1);
            for (QRgb command : commands)
                commandColoured += near(c, command) ? 1 : 0;
        }
    }
    const qint64 all = qint64(page.width()) * page.height();
    qInfo("page %dx%d: %.1f%% white, %.2f%% dark, %lld in command colours, ink over %dx%d", page.width(), page.height(),
          100.0 * white / all, 100.0 * dark / all, commandColoured, inked.width(), inked.height());
    QVERIFY2(white > all * 80 / 100, "the sheet is not mostly white");
    QVERIFY2(dark > all / 200, "the sheet has no text or grid on it");
    QCOMPARE(commandColoured, qint64(0));

    // The window is wider than tall: its long side runs along the paper's long side (CUPS may hand
    // a landscape job over as a portrait page with the sheet turned), filling most of it.
    const bool pageTall = page.height() > page.width();
    const bool sheetTall = inked.height() > inked.width();
    QCOMPARE(sheetTall, pageTall);
    const int pageLong = qMax(page.width(), page.height());
    QVERIFY2(qMax(inked.width(), inked.height()) > pageLong * 8 / 10, "the sheet does not fill the page");
}

void TestPrintingCups::refusingQueueLeavesWindowAsItWas_data()
{
    QTest::addColumn<QString>("stop");
    QTest::addColumn<QString>("resume");
    QTest::newRow("paused") << QStringLiteral("cupsdisable") << QStringLiteral("cupsenable");
    QTest::newRow("not accepting jobs") << QStringLiteral("cupsreject") << QStringLiteral("cupsaccept");
}

void TestPrintingCups::refusingQueueLeavesWindowAsItWas()
{
    QFETCH(QString, stop);
    QFETCH(QString, resume);
    const QString queue = QPrinterInfo::defaultPrinter().printerName();
    QCOMPARE(run(adminTool(stop), {queue}).exitCode, 0);
    // The queue serves the other tests too: it comes back however this one ends.
    const auto resumeQueue = qScopeGuard([&] { run(adminTool(resume), {queue}); });

    TempWorkingDir dir;
    FileSession store;
    Shell shell([] {});
    QVERIFY(!openNow(store));
    frmentrada w(shell, store);
    QVERIFY(w.load());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QFile::remove(out_);

    const auto error = printEvaluationSheet(w.sheetControls());
    QVERIFY(error);
    qInfo("%s", qPrintable(*error));
    QVERIFY(error->contains(queue));
    for (const char *name : {"Frame1", "Label9", "Label10", "cmdimprimir", "cmdGuardarReg", "cmdgrafica"})
        QVERIFY2(control(&w, QString::fromLatin1(name))->isVisible(), name);
    QCOMPARE(w.backColor(), QColor(fromBgr(DesignColor::LightGrey)));
    QCOMPARE(control<DesignSurface>(&w, "Frame2")->backColor(), QColor(fromBgr(DesignColor::LightGrey)));

    // Nothing was left waiting in the queue to come out later.
    QCOMPARE(QString::fromLocal8Bit(run(QStringLiteral("lpstat"), {QStringLiteral("-o"), queue}).output), QString());
    QVERIFY(!QFileInfo::exists(out_));
}

QTEST_MAIN(TestPrintingCups)
#include "test_printing_cups.moc"
