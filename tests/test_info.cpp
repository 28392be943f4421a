// The two information windows: navigation, focus, and opening their documents.
#include "kit/designwidgets.h"
#include "kit/shell.h"
#include "kit/shellwindow.h"
#include "program/program.h"
#include "programtest.h"
#include "windows/documentcontrol.h"
#include "windows/documentopener.h"
#include "windows/frmsplash.h"
#include "windows/infowindows.h"
#include "windows/shippeddocuments.h"
#include "windows/windowid.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QScreen>

#include <memory>

// Takes the two information windows from the menu to the opening of their documents. The window
// tests share one path: windows() gives a row for each window, init() gives both factories the
// recording opener, fromMenu() clicks the menu's button, and the test then works the controls by
// name and reads what the opener recorded. Two more tests leave the windows aside: one runs the
// desktop opener against small shell scripts on PATH, the other looks up icons in a theme written
// for it. The enums are metatypes so that they can be table columns.
Q_DECLARE_METATYPE(WindowId)
Q_DECLARE_METATYPE(DocumentOpener::Result)

namespace
{

// Records what it was asked to open, and answers as it is told.
class RecordingOpener : public DocumentOpener
{
public:
    // Both lists grow by one on each call, so the same index in each belongs to the same call.
    // Refused openings are recorded too.
    Result open(const QString &path, const QString &mimeType) override
    {
        paths << path;
        mimeTypes << mimeType;
        return result;
    }
    QStringList paths;
    QStringList mimeTypes;
    Result result = Result::Opened;
};

} // namespace

class TestInfo : public ProgramTest
{
    Q_OBJECT

private Q_SLOTS:
    // Hides the base class's init(), so it has to call it itself, and first: shell_ is used right
    // after.
    void init()
    {
        ProgramTest::init();
        // One TestInfo object serves all the rows. A fresh opener empties both lists and puts
        // result back to Opened; otherwise the counts of paths would include earlier rows.
        opener_ = RecordingOpener();
        shell_->setFactory(WindowId::Formato, [this](Shell &s) { return makeFrmformato(s, opener_); });
        shell_->setFactory(WindowId::Metodologia, [this](Shell &s) { return makeFrmmetodologia(s, opener_); });
    }

    // Every test below runs for both windows.
    void opensFromTheMenu_data() { windows(); }
    void opensFromTheMenu()
    {
        QFETCH(WindowId, id);
        QFETCH(QString, caption);
        QFETCH(QSize, client);
        QFETCH(QString, docCaption);
        QFETCH(QRect, docPlace);
        ShellWindow *w = fromMenu(id);
        QVERIFY(w);
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QVERIFY(shell_->instance(WindowId::Splash)->isHidden());
        QCOMPARE(w->windowTitle(), caption);
        // Stacked like any window, kept out of the task bar.
        QCOMPARE(w->windowFlags() & Qt::WindowType_Mask, Qt::Window);
        QVERIFY(w->isOutOfTaskBar());
        QVERIFY(w->windowFlags() & Qt::WindowCloseButtonHint);
        QVERIFY(!(w->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QCOMPARE(w->size(), client);
        QCOMPARE(w->minimumSize(), w->maximumSize());
        QCOMPARE(w->frameGeometry().center(), w->screen()->availableGeometry().center());
        QCOMPARE(w->backColor(), QColor(255, 255, 0));
        QCOMPARE(control<DesignSurface>(w, QStringLiteral("Frame1"))->backColor(), QColor(0, 0, 255));
        QCOMPARE(control<ColorButton>(w, QStringLiteral("Command1"))->text(), QStringLiteral("VOLVER"));
        QCOMPARE(control<ColorButton>(w, QStringLiteral("Command2"))->text(), QStringLiteral("SALIR"));
        QCOMPARE(control<ColorButton>(w, QStringLiteral("Command2"))->backColor(), QColor(255, 0, 0));

        auto *doc = control<DocumentControl>(w, QStringLiteral("OLE1"));
        QCOMPARE(doc->geometry(), docPlace);
        QCOMPARE(doc->caption(), docCaption);
        QCOMPARE(doc->backColor(), QColor(255, 128, 0));
        QVERIFY(!doc->icon().isNull());
        // Nothing is copied or opened just by showing the window.
        QVERIFY(opener_.paths.isEmpty());
    }

    void backShowsTheMenuAndKeepsTheWindow_data() { windows(); }
    // VOLVER hides the window and the shell keeps it, so a second trip through the menu must bring
    // back the same object instead of building another.
    void backShowsTheMenuAndKeepsTheWindow()
    {
        QFETCH(WindowId, id);
        ShellWindow *w = fromMenu(id);
        QTest::mouseClick(control<QWidget>(w, QStringLiteral("Command1")), Qt::LeftButton);
        QVERIFY(shell_->instance(WindowId::Splash)->isVisible());
        QVERIFY(w->isHidden());
        QCOMPARE(shell_->instance(id), w);
        QCOMPARE(fromMenu(id), w);
        QVERIFY(w->isVisible());
        QCOMPARE(run_->ended(), 0);
    }

    void closeBoxDestroysTheWindow_data() { windows(); }
    void closeBoxDestroysTheWindow()
    {
        QFETCH(WindowId, id);
        // QPointer turns null when its object is deleted, which a raw pointer can't show.
        // Comparing addresses wouldn't do either, as a new window may get the old one's address.
        QPointer<ShellWindow> first = fromMenu(id);
        QVERIFY(first->close());
        // The shell has to forget the window at once, while the deletion itself may wait for the
        // event loop; QTRY_VERIFY on the next line keeps that loop running until it happens.
        QVERIFY(!shell_->instance(id));
        QTRY_VERIFY(first.isNull());
        // With nothing left on screen the menu comes back, and the program goes on.
        QVERIFY(shell_->instance(WindowId::Splash)->isVisible());
        QCOMPARE(run_->ended(), 0);
        QPointer<ShellWindow> second = fromMenu(id);
        QVERIFY(second);
        QVERIFY(second->isVisible());
    }

    void exitAsksTheShellToEnd_data() { windows(); }
    // SALIR does not end the program by itself: the shell's guard decides. The first click is
    // refused and must change nothing, the second is allowed and ends the program once.
    void exitAsksTheShellToEnd()
    {
        QFETCH(WindowId, id);
        bool allow = false;
        int asked = 0;
        // Captures by reference, so setting allow to true below changes the guard's answer without
        // installing another.
        shell_->setEndGuard([&] {
            ++asked;
            return allow;
        });
        ShellWindow *w = fromMenu(id);
        auto *exit = control<QWidget>(w, QStringLiteral("Command2"));
        QTest::mouseClick(exit, Qt::LeftButton);
        QCOMPARE(asked, 1);
        QCOMPARE(run_->ended(), 0);
        QVERIFY(w->isVisible());
        allow = true;
        QTest::mouseClick(exit, Qt::LeftButton);
        QCOMPARE(run_->ended(), 1);
        QVERIFY(!w->isVisible());
    }

    void documentHasTheFocusThenTheButtons_data() { windows(); }
    // Three Tabs from OLE1 give Command1, Command2 and OLE1 again, which proves the order and also
    // that the ring has no further stop.
    void documentHasTheFocusThenTheButtons()
    {
        QFETCH(WindowId, id);
        ShellWindow *w = fromMenu(id);
        // Qt reports no focus widget while none of the application's windows is active, so
        // activation has to come first.
        QVERIFY(QTest::qWaitForWindowActive(w));
        QWidget *doc = control<QWidget>(w, QStringLiteral("OLE1"));
        QCOMPARE(QApplication::focusWidget(), doc);
        for (const char *next : {"Command1", "Command2", "OLE1"}) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), control<QWidget>(w, QString::fromLatin1(next)));
        }
        QVERIFY(opener_.paths.isEmpty());
    }

    void singleClickOnlyTakesTheFocus_data() { windows(); }
    void singleClickOnlyTakesTheFocus()
    {
        QFETCH(WindowId, id);
        ShellWindow *w = fromMenu(id);
        QVERIFY(QTest::qWaitForWindowActive(w));
        control<QWidget>(w, QStringLiteral("Command1"))->setFocus();
        QWidget *doc = control<QWidget>(w, QStringLiteral("OLE1"));
        const QImage unselected = doc->grab().toImage();
        QTest::mouseClick(doc, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), doc);
        QVERIFY(doc->grab().toImage() != unselected);           // shows it is selected
        // The wait outlasts the double-click interval, for example 400 + 50 = 450 ms, so an
        // opening put off until a second click is ruled out would have shown itself.
        QTest::qWait(QApplication::doubleClickInterval() + 50); // no late opening either
        QVERIFY(opener_.paths.isEmpty());
    }

    void doubleClickOpensAFreshCopy_data() { windows(); }
    void doubleClickOpensAFreshCopy()
    {
        QFETCH(WindowId, id);
        QFETCH(QString, resource);
        QFETCH(QString, fileName);
        const QByteArray shipped = readFile(resource);
        QVERIFY(!shipped.isEmpty());

        ShellWindow *w = fromMenu(id);
        QWidget *doc = control<QWidget>(w, QStringLiteral("OLE1"));
        // Exactly one path also shows that the first click of the pair does not count as an
        // opening.
        QTest::mouseDClick(doc, Qt::LeftButton);
        QCOMPARE(opener_.paths.size(), 1);
        const QString first = opener_.paths.at(0);
        QCOMPARE(QFileInfo(first).fileName(), fileName);
        QVERIFY(QFileInfo(first).isAbsolute());
        QCOMPARE(readFile(first), shipped);
        // Files in Qt resources are read-only and a plain QFile::copy() passes that on, so the
        // copy has to be given its write permission.
        QVERIFY(QFileInfo(first).isWritable());

        // What the user saves into one copy reaches neither the program's document nor the next copy.
        writeFile(first, QByteArrayLiteral("escrito por el usuario"));
        QTest::mouseDClick(doc, Qt::LeftButton);
        QCOMPARE(opener_.paths.size(), 2);
        const QString second = opener_.paths.at(1);
        QVERIFY(second != first);
        QCOMPARE(QFileInfo(second).fileName(), fileName);
        QCOMPARE(readFile(second), shipped);
        QCOMPARE(readFile(resource), shipped);
        QCOMPARE(readFile(first), QByteArrayLiteral("escrito por el usuario"));
        QVERIFY(w->isVisible());
    }

    void enterOpensTheFocusedDocument_data() { windows(); }
    void enterOpensTheFocusedDocument()
    {
        QFETCH(WindowId, id);
        QFETCH(QString, fileName);
        ShellWindow *w = fromMenu(id);
        QVERIFY(QTest::qWaitForWindowActive(w));
        // Return on the main keyboard and Enter on the keypad are different keys in Qt; both must
        // open, hence two paths.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(opener_.paths.size(), 2);
        for (const QString &path : std::as_const(opener_.paths))
            QCOMPARE(QFileInfo(path).fileName(), fileName);
        // Enter on a button is that button's business, not an opening.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(opener_.paths.size(), 2);
    }

    // Each way of failing says what to install: the opener, or an application for the type.
    void failedOpeningSaysWhatToInstall_data() { windows(); }
    void failedOpeningSaysWhatToInstall()
    {
        QFETCH(WindowId, id);
        QFETCH(QString, program);
        QFETCH(QString, package);
        QFETCH(QString, mimeType);
        using R = DocumentOpener::Result;
        // The words each message must contain. For the "formatos" row, NoOpener needs xdg-open,
        // xdg-utils and libreoffice-calc; the other two need "una hoja de cálculo" and
        // libreoffice-calc.
        const struct {
            R result;
            QStringList named;
        } cases[] = {
            {R::NoOpener, {QStringLiteral("xdg-open"), QStringLiteral("xdg-utils"), package}},
            {R::NoApplication, {program, package}},
            {R::Failed, {program, package}},
        };
        ShellWindow *w = fromMenu(id);
        for (const auto &c : cases) {
            opener_.result = c.result;
            MessageBoxAnswerer answer;
            QTest::mouseDClick(control<QWidget>(w, QStringLiteral("OLE1")), Qt::LeftButton);
            QTRY_VERIFY(answer.seen());
            QVERIFY2(answer.text().startsWith(QStringLiteral("No se pudo abrir el documento")),
                     qPrintable(answer.text()));
            for (const QString &word : c.named)
                QVERIFY2(answer.text().contains(word), qPrintable(word + QStringLiteral(": ") + answer.text()));
        }
        QCOMPARE(opener_.paths.size(), 3);
        QCOMPARE(opener_.mimeTypes.last(), mimeType);
        QCOMPARE(shell_->instance(id), w);
        QVERIFY(w->isVisible());
        QVERIFY(shell_->instance(WindowId::Splash)->isHidden());
        QCOMPARE(run_->ended(), 0);
        // The next try goes through once an application is there.
        opener_.result = R::Opened;
        {
            MessageBoxAnswerer answer;
            QTest::mouseDClick(control<QWidget>(w, QStringLiteral("OLE1")), Qt::LeftButton);
            QVERIFY(!answer.seen());
        }
        QCOMPARE(opener_.paths.size(), 4);
    }

    // The program's own opener: xdg-open, asked first through xdg-mime whether anything takes the type.
    void desktopOpenerTellsWhatIsMissing_data()
    {
        QTest::addColumn<QByteArray>("xdgMime"); // its script's body; empty: not installed
        QTest::addColumn<bool>("xdgOpen");
        QTest::addColumn<DocumentOpener::Result>("result");
        using R = DocumentOpener::Result;
        const QByteArray calc = "echo libreoffice-calc.desktop";
        QTest::newRow("no xdg-open") << calc << false << R::NoOpener;
        QTest::newRow("nothing takes the type") << QByteArray("exit 0") << true << R::NoApplication;
        QTest::newRow("an application takes it") << calc << true << R::Opened;
        // No answer to go by: xdg-open is left to decide.
        QTest::newRow("no xdg-mime") << QByteArray() << true << R::Opened;
        QTest::newRow("xdg-mime fails") << QByteArray("exit 4") << true << R::Opened;
    }
    void desktopOpenerTellsWhatIsMissing()
    {
        QFETCH(QByteArray, xdgMime);
        QFETCH(bool, xdgOpen);
        QFETCH(DocumentOpener::Result, result);
        const QString bin = QDir::current().filePath(QStringLiteral("bin"));
        QVERIFY(QDir().mkpath(bin));
        const QString opened = QDir::current().filePath(QStringLiteral("opened"));
        const auto script = [&](const char *name, const QByteArray &body) {
            const QString path = bin + QLatin1Char('/') + QString::fromLatin1(name);
            writeFile(path, "#!/bin/sh\n" + body + "\n");
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        };
        // The script first checks its arguments and exits with 9 on any others. An opener that
        // asked differently would see a failing xdg-mime, which counts as no answer, and the row
        // expecting NoApplication would fail.
        if (!xdgMime.isEmpty())
            script("xdg-mime", "[ \"$1 $2 $3\" = 'query default application/vnd.ms-excel' ] || exit 9\n" + xdgMime);
        // Writes its first argument to the file with no line end, so the space in "/tmp/x y.xls"
        // shows whether the path arrived as one argument.
        if (xdgOpen)
            script("xdg-open", "printf '%s' \"$1\" > '" + QFile::encodeName(opened) + "'");
        const QByteArray oldPath = qgetenv("PATH");
        // PATH holds bin alone, so the machine's own xdg tools can't be found, and a script left
        // out counts as not installed. The scripts still run: /bin/sh is given in full, and echo,
        // printf, exit and [ are built into the shell.
        qputenv("PATH", QFile::encodeName(bin));
        const auto result_ =
            desktopOpener().open(QStringLiteral("/tmp/x y.xls"), QStringLiteral("application/vnd.ms-excel"));
        // Restored before the checks, since a failing QCOMPARE returns at once and would leave the
        // later tests with this PATH.
        qputenv("PATH", oldPath);
        QCOMPARE(result_, result);
        // xdg-open may still be running when open() returns, so the file is polled.
        if (result == DocumentOpener::Result::Opened)
            QTRY_COMPARE(readFile(opened), QByteArrayLiteral("/tmp/x y.xls"));
        else
            QVERIFY(!QFileInfo::exists(opened));
    }

    // The desktop's icon for the type wins over ours, down to the generic one.
    void documentIconPrefersTheDesktops()
    {
        const QString themes = QDir::current().filePath(QStringLiteral("icons"));
        QDir().mkpath(themes + QStringLiteral("/prueba/scalable/mimetypes"));
        writeFile(themes + QStringLiteral("/prueba/index.theme"),
                  "[Icon Theme]\nName=prueba\nDirectories=scalable/mimetypes\n\n"
                  "[scalable/mimetypes]\nSize=48\nType=Scalable\nMinSize=8\nMaxSize=512\n");
        // Only the generic spreadsheet icon goes into the theme: the sheet has to find it, while
        // the methodology, a text document, finds nothing and falls back.
        writeFile(themes + QStringLiteral("/prueba/scalable/mimetypes/x-office-spreadsheet.svg"),
                  readFile(QStringLiteral(":/pictures/doc_spreadsheet.svg")));
        const QStringList oldPaths = QIcon::themeSearchPaths();
        const QString oldTheme = QIcon::themeName();
        QIcon::setThemeSearchPaths({themes});
        QIcon::setThemeName(QStringLiteral("prueba"));

        // A theme icon follows the theme of the moment: read it before the theme goes back.
        const QString sheet = documentIcon(ShippedDocuments::CaptureSheet).name();
        const QIcon text = documentIcon(ShippedDocuments::Methodology);
        const QString textName = text.name();
        const bool drawn = !text.isNull();
        QIcon::setThemeSearchPaths(oldPaths);
        QIcon::setThemeName(oldTheme);

        // QIcon::name() gives the name under which the theme supplied the icon and is empty for
        // one that came from elsewhere, which is how these checks tell the two sources apart.
        QCOMPARE(sheet, QStringLiteral("x-office-spreadsheet"));
        QVERIFY(textName.isEmpty()); // not in the theme: our own drawing
        QVERIFY(drawn);
    }

private:
    // The one table of the window tests. Each test fetches only the columns it needs, but the
    // values of a row must follow the order and the types of the columns.
    void windows()
    {
        QTest::addColumn<WindowId>("id");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QSize>("client");
        QTest::addColumn<QString>("docCaption");
        QTest::addColumn<QRect>("docPlace");
        QTest::addColumn<QString>("resource");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("package");
        QTest::addColumn<QString>("mimeType");
        // Captions are compared exactly, so the space after FORMATOS counts, as does the line
        // break in the document's caption. The place is x, y, width, height: 97 by 73 pixels at
        // (32, 224).
        QTest::newRow("formatos") << WindowId::Formato << QStringLiteral("FORMATOS ") << QSize(598, 382)
                                  << QStringLiteral("FORMATO DE\nCAPTURA") << QRect(32, 224, 97, 73)
                                  << QStringLiteral(":/documents/formato_captura.xls")
                                  << QStringLiteral("FORMATO DE CAPTURA.xls") << QStringLiteral("una hoja de cálculo")
                                  << QStringLiteral("libreoffice-calc") << QStringLiteral("application/vnd.ms-excel");
        QTest::newRow("metodologia") << WindowId::Metodologia << QStringLiteral("METODOLOGIA") << QSize(566, 365)
                                     << QStringLiteral("METODOLOGIA") << QRect(8, 200, 113, 73)
                                     << QStringLiteral(":/documents/metodologia.doc")
                                     << QStringLiteral("METODOLOGIA.doc") << QStringLiteral("un procesador de textos")
                                     << QStringLiteral("libreoffice-writer") << QStringLiteral("application/msword");
    }

    // Shows the menu and clicks its button for the window.
    ShellWindow *fromMenu(WindowId id)
    {
        if (!shell_->show(WindowId::Splash))
            return nullptr;
        // These names belong to the menu window; the information windows have a Command1 and a
        // Command2 too, with other jobs.
        const QString button = id == WindowId::Formato ? QStringLiteral("Command2") : QStringLiteral("Command1");
        QTest::mouseClick(control<QWidget>(shell_->instance(WindowId::Splash), button), Qt::LeftButton);
        return shell_->instance(id);
    }

    RecordingOpener opener_;
};

QTEST_MAIN(TestInfo)
#include "test_info.moc"
