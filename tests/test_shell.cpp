// The window rules and the main menu's navigation.
#include "kit/designwidgets.h"
#include "kit/shell.h"
#include "kit/shellwindow.h"
#include "program/program.h"
#include "testsupport.h"
#include "windows/frmsplash.h"
#include "windows/windowid.h"

#include <QApplication>
#include <QLineEdit>
#include <QScreen>

#include <memory>

namespace
{

// A window that counts its opening sequences and can refuse to open.
class CountingWindow : public ShellWindow
{
public:
    // Keeps a reference to the caller's counter, not a copy, so the counter has to outlive the
    // window. A window that refuses is told so here, before load() is ever called.
    CountingWindow(Shell &shell, WindowId id, int &loads, bool refuse = false)
        : ShellWindow(shell, id), loads_(loads), refuse_(refuse)
    {
        setClientSize(3000, 2000, true);
        edit = new QLineEdit(this);
    }
    // Counts before it answers, so a refused opening is counted as well;
    // refusedOpeningShowsNothing() relies on that to see exactly one attempt.
    bool load() override
    {
        ++loads_;
        return !refuse_;
    }
    // Owned by the window as its Qt parent. It goes when the window is deleted, so text in it
    // survives hiding but not closing.
    QLineEdit *edit;

private:
    int &loads_;
    bool refuse_;
};

} // namespace

// The tests share no state: init() builds a new Shell with zeroed counters and cleanup() destroys
// it. The end of the program is only counted in ended_, so a test can go on and look at the
// windows afterwards.
class TestShell : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void missingControlFailsOnlyItsTest()
    {
        QWidget window;
        // Takes up the failure that control() reports for the missing name. If control() reported
        // none, the expectation would fall on the QVERIFY below, whose passing would then count as
        // an unexpected pass and fail the test.
        QEXPECT_FAIL("", "no control of that name: the test fails and the program goes on", Continue);
        QLineEdit *box = control<QLineEdit>(&window, "txtNoExiste");
        QVERIFY(box != nullptr);
        box->setText(QStringLiteral("sigue")); // a stand-in, not a crash
    }

    void initTestCase() { setUpProgram(); }

    void init()
    {
        // Made before the shell and, in cleanup(), removed after it, so the folder is there for as
        // long as the windows are.
        cwd_ = std::make_unique<TempWorkingDir>();
        ended_ = 0;
        loads_ = {};
        shell_ = std::make_unique<Shell>([this] { ++ended_; });
        shell_->setFactory(WindowId::Splash, [](Shell &s) { return new frmSplash(s); });
        // The menu is the real window; the three windows it leads to are counting ones, so
        // navigation is tested without their contents. Both captures matter: id picks the counter,
        // and this must outlive the shell.
        for (WindowId id : {WindowId::Metodologia, WindowId::Formato, WindowId::Entrada})
            shell_->setFactory(id, [this, id](Shell &s) { return new CountingWindow(s, id, loads_[int(id)]); });
    }

    void cleanup()
    {
        shell_.reset();
        cwd_.reset();
    }

    void startShowsOnlyTheMenu()
    {
        QVERIFY(showNow(*shell_, WindowId::Splash));
        auto *menu = shell_->instance(WindowId::Splash);
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        QCOMPARE(menu->objectName(), QStringLiteral("frmSplash"));
        QVERIFY(menu->windowFlags() & Qt::FramelessWindowHint);
        // Stacked like any window, kept out of the task bar.
        QCOMPARE(menu->windowFlags() & Qt::WindowType_Mask, Qt::Window);
        QVERIFY(menu->isOutOfTaskBar());
        QCOMPARE(menu->size(), QSize(723, 574));
        QCOMPARE(menu->minimumSize(), menu->maximumSize());
        QCOMPARE(menu->frameGeometry().center(), menu->screen()->availableGeometry().center());
        QCOMPARE(menu->backColor(), QColor(255, 255, 0));
        QVERIFY(!menu->windowIcon().isNull());
        for (WindowId id : {WindowId::Metodologia, WindowId::Formato, WindowId::Entrada})
            QVERIFY(!shell_->instance(id));
        // The name is relative, so this looks in the current working directory: showing the menu
        // alone must not create the data file.
        QVERIFY(!QFile::exists(QStringLiteral("ludravenique.dat")));
        // focusWidget() is null while no widget of the program has the keyboard focus, so this
        // holds only once the menu is the active window.
        QCOMPARE(QApplication::focusWidget(), control<QWidget>(menu, QStringLiteral("Command1")));
    }

    void menuLayout()
    {
        shell_->show(WindowId::Splash);
        auto *menu = shell_->instance(WindowId::Splash);
        // Positions are relative to the button's parent. The buttons are 81 wide and start 96
        // apart, which leaves gaps of 15: the first ends at 136 + 81 = 217 and the second starts
        // at 232.
        const struct {
            const char *name;
            QRect geometry;
            QString caption;
        } buttons[] = {
            {"Command1", QRect(136, 504, 81, 33), QStringLiteral("Metodologia")},
            {"Command2", QRect(232, 504, 81, 33), QStringLiteral("Formatos")},
            {"Command3", QRect(328, 504, 81, 33), QStringLiteral("Procesamiento de datos")},
            {"Command4", QRect(424, 504, 81, 33), QStringLiteral("Salir")},
        };
        for (const auto &b : buttons) {
            auto *button = control<ColorButton>(menu, QString::fromLatin1(b.name));
            QCOMPARE(button->geometry(), b.geometry);
            QCOMPARE(button->text(), b.caption);
            QVERIFY(!button->autoDefault() && !button->isDefault());
        }
        QCOMPARE(control<ColorButton>(menu, QStringLiteral("Command4"))->backColor(), QColor(255, 0, 0));
        auto *panel = control<DesignSurface>(menu, QStringLiteral("Frame1"));
        QCOMPARE(panel->geometry(), QRect(10, 4, 703, 469));
        QCOMPARE(panel->backColor(), QColor(0, 0, 255));
        QCOMPARE(control<DesignSurface>(menu, QStringLiteral("Frame2"))->backColor(), QColor(0, 128, 0));
        QCOMPARE(control<QLabel>(menu, QStringLiteral("lblProductName"))->text(), QStringLiteral("Ludravenique"));
        QCOMPARE(control<QLabel>(menu, QStringLiteral("lblCompanyProduct"))->text(),
                 QStringLiteral("PROGRAMA DE EVALUACION"));
        QCOMPARE(control<QLabel>(menu, QStringLiteral("lblSubject"))->text(),
                 QStringLiteral("TRASTORNOS NEUROMOTORES"));
        QCOMPARE(control<QWidget>(menu, QStringLiteral("imgLogo"))->geometry(), QRect(8, 8, 257, 199));
        // QCOMPARE wants the same type on both sides, hence the std::size_t around the 3.
        QCOMPARE(panel->lines().size(), std::size_t(3));
        // The buttons lie above the green band.
        const auto order = menu->children();
        // Qt paints siblings in the order of children(), later ones on top, so the lower index
        // lies beneath. Creating the band after the buttons would cover them.
        QVERIFY(order.indexOf(control<QWidget>(menu, QStringLiteral("Frame2"))) <
                order.indexOf(control<QWidget>(menu, QStringLiteral("Command1"))));
    }

    void navigation()
    {
        shell_->show(WindowId::Splash);
        auto *menu = shell_->instance(WindowId::Splash);
        QTest::mouseClick(control<QWidget>(menu, QStringLiteral("Command1")), Qt::LeftButton);
        QVERIFY(shell_->instance(WindowId::Metodologia)->isVisible());
        QVERIFY(menu->isHidden());

        // The first click hid the menu, so it is brought back before the next button can be tried.
        shell_->show(WindowId::Splash);
        shell_->hide(WindowId::Metodologia);
        QTest::mouseClick(control<QWidget>(menu, QStringLiteral("Command2")), Qt::LeftButton);
        QVERIFY(shell_->instance(WindowId::Formato)->isVisible());
        QVERIFY(menu->isHidden());

        shell_->show(WindowId::Splash);
        // The second click finds the window already open: it must show the same one again, so
        // load() has run once, not twice.
        QTest::mouseClick(control<QWidget>(menu, QStringLiteral("Command3")), Qt::LeftButton);
        QTest::mouseClick(control<QWidget>(menu, QStringLiteral("Command3")), Qt::LeftButton);
        QVERIFY(shell_->instance(WindowId::Entrada)->isVisible());
        QVERIFY(menu->isVisible()); // the menu stays beneath
        QCOMPARE(loads_[int(WindowId::Entrada)], 1);
        QCOMPARE(ended_, 0);

        QTest::mouseClick(control<QWidget>(menu, QStringLiteral("Command4")), Qt::LeftButton);
        QCOMPARE(ended_, 1);
        QVERIFY(shell_->hasEnded());
        QVERIFY(!menu->isVisible());
        // Ending hides the windows but leaves them in the shell; instance() still gives the window
        // here, and menu is still a valid pointer.
        QVERIFY(!shell_->instance(WindowId::Entrada)->isVisible());
    }

    void hiddenKeepsClosedIsCreatedAnew()
    {
        QVERIFY(showNow(*shell_, WindowId::Formato));
        // The cast holds because init() registered a CountingWindow for this id.
        auto *first = static_cast<CountingWindow *>(shell_->instance(WindowId::Formato));
        first->edit->setText(QStringLiteral("kept"));
        shell_->hide(WindowId::Formato);
        QVERIFY(showNow(*shell_, WindowId::Formato));
        QCOMPARE(shell_->instance(WindowId::Formato), first);
        QCOMPARE(first->edit->text(), QStringLiteral("kept"));
        QCOMPARE(loads_[int(WindowId::Formato)], 1);

        // Becomes null by itself when the window is deleted, where first would be left dangling.
        QPointer<ShellWindow> gone = first;
        shell_->show(WindowId::Splash); // keeps the program alive
        QVERIFY(first->close());
        // The shell forgets the window as soon as it closes, while the object itself may be
        // deleted later from the event loop, which is why the next check retries.
        QVERIFY(!shell_->instance(WindowId::Formato));
        QTRY_VERIFY(gone.isNull());
        QVERIFY(showNow(*shell_, WindowId::Formato));
        auto *second = static_cast<CountingWindow *>(shell_->instance(WindowId::Formato));
        QCOMPARE(second->edit->text(), QString());
        QCOMPARE(loads_[int(WindowId::Formato)], 2);
        QCOMPARE(ended_, 0);
    }

    void refusedOpeningShowsNothing()
    {
        int loads = 0;
        // Replaces the factory from init(). It refers to the local counter, so it may run only
        // while this test does.
        shell_->setFactory(WindowId::Entrada,
                           [&loads](Shell &s) { return new CountingWindow(s, WindowId::Entrada, loads, true); });
        shell_->show(WindowId::Splash);
        QVERIFY(!shell_->show(WindowId::Entrada));
        QVERIFY(!shell_->instance(WindowId::Entrada));
        QCOMPARE(loads, 1);
        QCOMPARE(ended_, 0);
    }

    void panelClickRightAfterStartEnds()
    {
        shell_->show(WindowId::Splash);
        auto *menu = shell_->instance(WindowId::Splash);
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        auto *panel = control<DesignSurface>(menu, QStringLiteral("Frame1"));
        // Pictures and labels take their own clicks.
        for (const char *name : {"imgLogo", "Image2", "Image1", "lblProductName", "lblCompanyProduct", "lblSubject"})
            QTest::mouseClick(control<QWidget>(menu, QString::fromLatin1(name)), Qt::LeftButton);
        QVERIFY(shell_->instance(WindowId::Splash));
        QCOMPARE(ended_, 0);
        // A click on a line is a click on the panel: the menu closes and, alone, ends the program.
        const DesignLine &line = panel->lines().at(1);
        // The midpoint is worked out before the click is sent, while the panel and its line still
        // exist; afterwards neither panel nor line may be used.
        QTest::mouseClick(panel, Qt::LeftButton, {}, (line.from + line.to) / 2);
        QVERIFY(!shell_->instance(WindowId::Splash));
        QCOMPARE(ended_, 1);
    }

    void panelClickWhileEvaluationShownKeepsIt()
    {
        shell_->show(WindowId::Splash);
        shell_->show(WindowId::Entrada);
        // The point is in the panel's own coordinates. With a panel of 703 by 469 it lies near the
        // lower right corner; without a point the click would land in the centre.
        QTest::mouseClick(control<QWidget>(shell_->instance(WindowId::Splash), QStringLiteral("Frame1")),
                          Qt::LeftButton, {}, QPoint(600, 450));
        QVERIFY(!shell_->instance(WindowId::Splash));
        QVERIFY(shell_->instance(WindowId::Entrada)->isVisible());
        QCOMPARE(ended_, 0);
        // Back from the evaluation window, the menu is created anew as at start.
        shell_->show(WindowId::Splash);
        QVERIFY(shell_->instance(WindowId::Splash)->isVisible());
    }

    void neverAnInvisibleProgram_data()
    {
        QTest::addColumn<bool>("closeInfo");
        QTest::newRow("information window closed with the menu hidden") << true;
        QTest::newRow("menu closed with the other windows hidden") << false;
    }

    // Hidden windows do not count as keeping the program in view. In both rows Entrada exists but
    // is hidden, so closing the last visible window must either bring the menu back or end the
    // program.
    void neverAnInvisibleProgram()
    {
        QFETCH(bool, closeInfo);
        shell_->show(WindowId::Splash);
        shell_->show(WindowId::Entrada);
        shell_->hide(WindowId::Entrada);
        shell_->show(WindowId::Metodologia);
        shell_->hide(WindowId::Splash);
        if (closeInfo) {
            shell_->instance(WindowId::Metodologia)->close();
            // Metodologia was the only visible window, so closing it shows the hidden menu again
            // instead of ending.
            QVERIFY(shell_->instance(WindowId::Splash)->isVisible());
            QCOMPARE(ended_, 0);
        } else {
            // Now both other windows exist but are hidden, and the menu is the only one in view.
            // Closing it ends the program, since nothing visible would remain.
            shell_->hide(WindowId::Metodologia);
            shell_->show(WindowId::Splash);
            QTest::mouseClick(control<QWidget>(shell_->instance(WindowId::Splash), QStringLiteral("Frame1")),
                              Qt::LeftButton, {}, QPoint(600, 450));
            QCOMPARE(ended_, 1);
        }
    }

    void endGuardCanKeepTheProgram()
    {
        bool allow = false;
        int asked = 0;
        // Both locals are captured by reference, so setting allow later changes the guard's next
        // answer. The first click asks and is refused (asked 1, ended_ 0); the second asks and is
        // let through (asked 2, ended_ 1).
        shell_->setEndGuard([&] {
            ++asked;
            return allow;
        });
        shell_->show(WindowId::Splash);
        QTest::mouseClick(control<QWidget>(shell_->instance(WindowId::Splash), QStringLiteral("Command4")),
                          Qt::LeftButton);
        QCOMPARE(asked, 1);
        QCOMPARE(ended_, 0);
        QVERIFY(shell_->instance(WindowId::Splash)->isVisible());
        allow = true;
        QTest::mouseClick(control<QWidget>(shell_->instance(WindowId::Splash), QStringLiteral("Command4")),
                          Qt::LeftButton);
        QCOMPARE(ended_, 1);
        // Ending outright does not ask.
        shell_->endNow();
        QCOMPARE(asked, 2);
    }

private:
    std::unique_ptr<TempWorkingDir> cwd_;
    std::unique_ptr<Shell> shell_;
    // Indexed by int(WindowId), so a window id counted here must have a value below 4.
    std::array<int, 4> loads_{};
    int ended_ = 0;
};

// Makes a QApplication before the tests run, which widgets need. The include after it brings in
// the moc output for the Q_OBJECT class defined in this source.
QTEST_MAIN(TestShell)
#include "test_shell.moc"
