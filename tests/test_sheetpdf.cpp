// "Guardar PDF": the sheet in a file from the evaluation window, and what a failed write leaves.
#include "kit/designfonts.h"
#include "kit/shell.h"
#include "pageink.h"
#include "printing/sheetpdf.h"
#include "testsupport.h"
#include "windows/frmentrada.h"
#include "windows/frmentrada_design.h"
#include "windows/windowid.h"

#include <QDir>
#include <QLineEdit>
#include <QProcess>

#include <csignal>
#include <memory>
#include <sys/resource.h>

namespace
{

// Returns whatever the program wrote to standard output, decoded as UTF-8. Neither the exit code
// nor standard error is looked at, so a program that cannot start yields an empty string and shows
// up only through the caller's checks on the text.
QString tool(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.start(program, arguments);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Files of this process may grow no larger than `bytes` while it lives: a disk that fills up.
class FileSizeLimit
{
public:
    // The old limit and signal action are saved first, so that the destructor can put both back.
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        oldSignal_ = std::signal(SIGXFSZ, SIG_IGN); // a write fails instead of ending the process
        rlimit limit = old_;
        // Only the soft limit drops. The hard limit stays as it was, because an unprivileged
        // process can raise its soft limit again up to the hard one but can never raise the hard
        // one.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit goes back before the signal action, so the low limit is never in force while
    // SIGXFSZ could end the process.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldSignal_);
    }

private:
    rlimit old_{};
    void (*oldSignal_)(int) = nullptr;
};

} // namespace

// Qt Test runs init() and cleanup() around every test function and every data row, so each row
// gets its own program run and its own entry window.
class TestSheetPdf : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { DesignFont::install(); }

    void init()
    {
        run_ = std::make_unique<ProgramRun>();
        QVERIFY(showNow(run_->shell(), WindowId::Entrada, &run_->store()));
        window_ = qobject_cast<frmentrada *>(run_->shell().instance(WindowId::Entrada));
        QVERIFY(window_);
        window_->setWindowState(Qt::WindowNoState);
        window_->setClientSize(kEntradaWidth, kEntradaHeight, true);
        QVERIFY(QTest::qWaitForWindowExposed(window_));
        // This name feeds both the suggested file name and the text looked for in the PDF. Its
        // accents and ñ exercise the two differently: plain letters in the file name, unchanged in
        // the sheet.
        control<QLineEdit>(window_, "txtNombre")->setText(QStringLiteral("María José Ñúñez"));
    }
    // The window comes from the shell inside run_, so the borrowed pointer is cleared before its
    // source goes.
    void cleanup()
    {
        window_ = nullptr;
        run_.reset();
    }

    // The rows fix these rules: the record is padded to four digits (7 gives 0007, 1000 stays),
    // letters lose their marks, and each run of other characters becomes one hyphen, with none at
    // the ends. In the second row the colon, blank and quote before x make a single hyphen, and
    // the closing quote leaves none.
    void suggestedName_data()
    {
        QTest::addColumn<int>("record");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("file");
        QTest::newRow("accents and blanks")
            << 7 << QStringLiteral("  José   Pérez ") << QStringLiteral("registro-0007-Jose-Perez.pdf");
        QTest::newRow("eñe and signs") << 1000 << QStringLiteral("Ñandú/Díaz: \"x\"")
                                       << QStringLiteral("registro-1000-Nandu-Diaz-x.pdf");
        QTest::newRow("no name") << 12 << QString() << QStringLiteral("registro-0012.pdf");
        // With no letter or digit left, the hyphen after the number goes too, as with an empty
        // name.
        QTest::newRow("nothing usable") << 3 << QStringLiteral("¿?") << QStringLiteral("registro-0003.pdf");
    }
    void suggestedName()
    {
        QFETCH(int, record);
        QFETCH(QString, name);
        QFETCH(QString, file);
        QCOMPARE(suggestedSheetFileName(record, name), file);
    }

    // Ctrl+Shift+S asks with the suggested name and writes a one-page vector sheet; the window comes back.
    void shortcutWritesTheSheet()
    {
        QString offered;
        const QString chosen = QDir::current().filePath(QStringLiteral("hoja")); // no suffix typed
        // The lambda holds references to this function's locals, so it may only be called while
        // the test runs. The key press below triggers it.
        window_->setSaveNameQuestion([&](QWidget *, const QString &suggested) {
            offered = suggested;
            return chosen;
        });
        QTest::keyClick(window_, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(QFileInfo(offered).fileName(), QStringLiteral("registro-0001-Maria-Jose-Nunez.pdf"));

        const QString pdf = chosen + QStringLiteral(".pdf");
        const QString info = tool(QStringLiteral("pdfinfo"), {pdf});
        QVERIFY2(info.contains(QStringLiteral("Pages:           1\n")), qPrintable(info));
        // 792 x 612 points at 72 per inch is 11 x 8.5 inches: letter paper in landscape.
        QVERIFY2(info.contains(QStringLiteral("792 x 612 pts (letter)")), qPrintable(info));
        // The "-" sends the text to standard output, where tool() reads it.
        const QString text = tool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        QVERIFY(text.contains(QStringLiteral("María José Ñúñez")));
        QVERIFY(text.contains(QStringLiteral("DATOS GENERALES")));
        // Absence proves something only because the two checks above have shown that text was
        // really extracted.
        for (const char *caption : {"IMPRIMIR", "Guardar Registro", "Registro Siguiente", "Salir", "REGISTRO N"})
            QVERIFY2(!text.contains(QString::fromUtf8(caption)), caption);

        for (const char *name : {"Frame1", "Label9", "Label10", "cmdimprimir", "cmdgrafica", "Command1"})
            QVERIFY2(control(window_, name)->isVisible(), name);
    }

    // A maximised window is larger than its sheet: the sheet alone goes on the page, centred and fitted.
    void sheetIsCentredWhateverTheWindowSize_data()
    {
        QTest::addColumn<QSize>("size");
        // A default QSize is invalid, so the test skips the resize and keeps the size set by
        // init().
        QTest::newRow("design size") << QSize();
        QTest::newRow("maximised on 1280×1024") << QSize(1280, 1000);
    }
    void sheetIsCentredWhateverTheWindowSize()
    {
        QFETCH(QSize, size);
        if (size.isValid()) {
            window_->setMinimumSize(size);
            window_->resize(size);
            // The window system may apply a resize later, so the comparison is retried until it
            // holds or times out.
            QTRY_COMPARE(window_->size(), size);
        }
        const QString pdf = QDir::current().filePath(QStringLiteral("centrada.pdf"));
        // An empty optional means success; on failure it carries the message for the user.
        QCOMPARE(window_->saveSheetAsPdf(pdf), std::nullopt);
        QString why;
        QVERIFY2(fixtures::centredAndFitted(fixtures::pageInk(pdf, 1), &why), qPrintable(why));
    }

    void failedWriteLeavesNothing_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("diskFull");
        QTest::addColumn<QString>("cause");
        QTest::newRow("disk full") << QStringLiteral("hoja.pdf") << true << QStringLiteral("puede que esté lleno");
        QTest::newRow("name of a folder") << QStringLiteral("carpeta.pdf") << false << QStringLiteral("es una carpeta");
        QTest::newRow("missing folder") << QStringLiteral("no/hay.pdf") << false << QStringLiteral("no existe");
    }
    void failedWriteLeavesNothing()
    {
        QFETCH(QString, target);
        QFETCH(bool, diskFull);
        QFETCH(QString, cause);
        // The folder is made for all rows and before the listing, so it counts as already there.
        // mkdir() fails on an existing folder, so each row must start in a directory without it.
        QVERIFY(QDir::current().mkdir(QStringLiteral("carpeta.pdf")));
        // Hidden entries are listed too, so a leftover temporary file with a dot name would also
        // be noticed.
        const QStringList before = QDir::current().entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

        std::optional<QString> error;
        {
            // The limit covers the whole process, so the block confines it to the save. It stays
            // null in rows that fail for another reason.
            std::unique_ptr<FileSizeLimit> limit;
            if (diskFull)
                limit = std::make_unique<FileSizeLimit>(4096);
            error = window_->saveSheetAsPdf(QDir::current().filePath(target));
        }
        QVERIFY(error);
        QVERIFY2(error->startsWith(QStringLiteral("No se pudo guardar «")), qPrintable(*error));
        QVERIFY2(error->contains(cause), qPrintable(*error));
        // This compares entry names, not contents: neither a partial target nor any extra file may
        // remain.
        QCOMPARE(QDir::current().entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
        QVERIFY(control(window_, "Frame1")->isVisible());

        // From the shortcut the user reads the same in a message box.
        window_->setSaveNameQuestion([&](QWidget *, const QString &) { return QDir::current().filePath(target); });
        // Created before the key press, because the message box may open while that call is still
        // running.
        MessageBoxAnswerer answer;
        {
            std::unique_ptr<FileSizeLimit> limit;
            if (diskFull)
                limit = std::make_unique<FileSizeLimit>(4096);
            QTest::keyClick(window_, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        }
        // Retried, since the box may be noticed only after the key press has returned.
        QTRY_VERIFY(answer.seen());
        QVERIFY(answer.text().contains(cause));
    }

private:
    std::unique_ptr<ProgramRun> run_;
    frmentrada *window_ = nullptr;
};

QTEST_MAIN(TestSheetPdf)
#include "test_sheetpdf.moc"
