// The program started exactly as its main() does, timed in three steps a user
// waits for: the menu's first frame after the launch; the click on
// "Procesamiento de datos" until the evaluation window (full data file) has
// settled on screen; the click on "Registro Siguiente" until it has settled.
// Prints "menu_ms A entrada_ms B next_ms C" on standard output.
// With the argument "list": the menu's first frame; the click on
// "Evaluaciones" until the list's first frame and until it has settled; two
// keystrokes typed into the search, each until the screen has settled, with the
// paint passes each took. Prints "menu_ms A list_first_ms B list_ms C
// key1_first_ms D key1_rows_ms E key1_ms F key1_passes G key2_rows_ms H
// key2_ms I key2_passes J" (rows: the pass that painted the table's rows).
// With the argument "supervisor": the same steps, each one done only when the
// count no longer says the other archivos are being searched (and the screen
// has settled), and its rows when the whole table was painted after that.
// Built as ludravenique_server_probe, the evaluations are the archivo
// LUDRAVENIQUE_BENCH_ARCHIVO of the server LUDRAVENIQUE_BENCH_SERVER, through
// the server's storage, opened when a window first asks for them.

#include "keystroke.h"
#include "paintwatch.h"
#include "startupclock.h"
#include "windows/windowid.h"

#include "core/evaluationsession.h"
#include "core/filestorage.h"
#include "kit/shell.h"
#include "kit/shellwindow.h"
#include "program/program.h"
#ifdef LUDRAVENIQUE_SERVER_PROBE
#include "server/serverevaluationstore.h"
#endif

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTableView>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <memory>

namespace
{

// However many archivos, a search that has not ended by then never will.
constexpr int kSupervisorLimitMs = 600000;
// Long enough for any opening of the data file.
constexpr int kOpenLimitMs = 10000;

// With LUDRAVENIQUE_BENCH_GRAB set to a folder, each settled step leaves a
// picture of the window there (name.png), to show that a change draws the
// very same pixels.
void grab(QWidget *window, const char *name)
{
    const QString folder = qEnvironmentVariable("LUDRAVENIQUE_BENCH_GRAB");
    if (!folder.isEmpty() && window)
        // From the display: the pixels a partial repaint left there, not a fresh drawing.
        window->screen()
            ->grabWindow(window->winId())
            .save(folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
}

QAbstractButton *button(QWidget *window, const char *name)
{
    auto *b = window ? window->findChild<QAbstractButton *>(QString::fromLatin1(name)) : nullptr;
    if (!b) {
        std::fprintf(stderr, "no %s to click\n", name);
        QCoreApplication::exit(1);
    }
    return b;
}

} // namespace

int main(int argc, char *argv[])
{
    const qint64 launch = bench::launchNs();
    FontSetUp fonts;
    QApplication app(argc, argv);
    fonts.wait();
    // A blinking caret would keep the screen from ever settling.
    QApplication::setCursorFlashTime(0);
    setUpProgram();

#ifdef LUDRAVENIQUE_SERVER_PROBE
    auto storage = std::make_unique<ServerStorage>(qEnvironmentVariable("LUDRAVENIQUE_BENCH_SERVER"), QString());
    storage->setArchivo(qEnvironmentVariable("LUDRAVENIQUE_BENCH_ARCHIVO"));
#else
    auto storage = std::make_unique<FileStorage>();
#endif
    EvaluationSession store;
    store.use(std::move(storage));
    Shell shell;
    registerWindows(shell, store);
    // The evaluations open after the click that asks for them; if they cannot, there is nothing to time.
    QObject::connect(&store, &EvaluationSession::openFailed, &app, [](const EvaluationFailure &failure) {
        std::fprintf(stderr, "the evaluations did not open: %s\n", qPrintable(failure.message));
        QCoreApplication::exit(1);
    });

    PaintWatch paints;
    double menuMs = 0, entradaMs = 0;
    qint64 click = 0;
    const auto clickOn = [&](QWidget *window, const char *name) {
        if (QAbstractButton *b = button(window, name)) {
            click = bench::monotonicNs();
            b->click();
        }
    };
    const bool supervisor = argc > 1 && std::strcmp(argv[1], "supervisor") == 0;
    if (supervisor) {
        // Rows of other archivos come later from the server: each step waits
        // for them, as long as the count says it is still searching.
        paints.setReady([&shell] {
            QWidget *window = shell.instance(WindowId::Evaluaciones);
            auto *count = window ? window->findChild<QLabel *>(QStringLiteral("lblCuenta")) : nullptr;
            return !count || !count->text().contains(QChar(0x2026));
        });
        QTimer::singleShot(kSupervisorLimitMs, qApp, [] {
            std::fprintf(stderr, "the search did not end in time\n");
            QCoreApplication::exit(1);
        });
    }
    if (supervisor || (argc > 1 && std::strcmp(argv[1], "list") == 0)) {
        paints.watch([&](qint64 first, qint64) {
            menuMs = bench::msBetween(launch, first);
            paints.watch([&](qint64 firstList, qint64 lastList) {
                QWidget *window = shell.instance(WindowId::Evaluaciones);
                grab(window, "list");
                auto *search = window ? window->findChild<QLineEdit *>(QStringLiteral("txtBuscar")) : nullptr;
                auto *table = window ? window->findChild<QTableView *>(QStringLiteral("tblEvaluaciones")) : nullptr;
                if (!search) {
                    std::fprintf(stderr, "the list has no search box\n");
                    QCoreApplication::exit(1);
                    return;
                }
                char before[128];
                std::snprintf(before, sizeof before, "menu_ms %.3f list_first_ms %.3f list_ms %.3f", menuMs,
                              bench::msBetween(click, firstList), bench::msBetween(click, lastList));
                bench::typeTwoLetters(paints, search, table ? table->viewport() : nullptr, before,
                                      [&] { grab(shell.instance(WindowId::Evaluaciones), "list-search"); });
            });
            clickOn(shell.instance(WindowId::Splash), "Command5");
        });
        shell.show(WindowId::Splash);
        return QApplication::exec();
    }

    paints.watch([&](qint64 first, qint64) {
        menuMs = bench::msBetween(launch, first);
        grab(shell.instance(WindowId::Splash), "menu");
        paints.watch([&](qint64, qint64 last) {
            entradaMs = bench::msBetween(click, last);
            grab(shell.instance(WindowId::Entrada), "entrada");
            paints.watch([&](qint64, qint64 lastNext) {
                grab(shell.instance(WindowId::Entrada), "next");
                std::printf("menu_ms %.3f entrada_ms %.3f next_ms %.3f\n", menuMs, entradaMs,
                            bench::msBetween(click, lastNext));
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
            clickOn(shell.instance(WindowId::Entrada), "cmdRegSiguiente");
        });
        clickOn(shell.instance(WindowId::Splash), "Command3");
        // The window shows once the session has opened the evaluations, which may come later.
        QTimer::singleShot(kOpenLimitMs, qApp, [&shell] {
            if (!shell.instance(WindowId::Entrada) || !shell.instance(WindowId::Entrada)->isVisible()) {
                std::fprintf(stderr, "the evaluation window did not open\n");
                QCoreApplication::exit(1);
            }
        });
    });
    shell.show(WindowId::Splash);
    return QApplication::exec();
}
