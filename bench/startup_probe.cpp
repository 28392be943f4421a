// The program started exactly as its main() does, timed in three steps a user
// waits for: the menu's first frame after the launch; the click on
// "Procesamiento de datos" until the evaluation window (full data file) has
// settled on screen; the click on "Registro Siguiente" until it has settled.
// Prints "menu_ms A entrada_ms B next_ms C" on standard output.

#include "paintwatch.h"
#include "startupclock.h"
#include "windows/windowid.h"

#include "core/fileevaluationstore.h"
#include "kit/shell.h"
#include "kit/shellwindow.h"
#include "program/program.h"

#include <QAbstractButton>
#include <QApplication>

#include <cstdio>

namespace
{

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
    QApplication app(argc, argv);
    // A blinking caret would keep the screen from ever settling.
    QApplication::setCursorFlashTime(0);
    setUpProgram();

    FileEvaluationStore store;
    Shell shell;
    registerWindows(shell, store);

    PaintWatch paints;
    double menuMs = 0, entradaMs = 0;
    qint64 click = 0;
    const auto clickOn = [&](QWidget *window, const char *name) {
        if (QAbstractButton *b = button(window, name)) {
            click = bench::monotonicNs();
            b->click();
        }
    };
    paints.watch([&](qint64 first, qint64) {
        menuMs = bench::msBetween(launch, first);
        paints.watch([&](qint64, qint64 last) {
            entradaMs = bench::msBetween(click, last);
            paints.watch([&](qint64, qint64 lastNext) {
                std::printf("menu_ms %.3f entrada_ms %.3f next_ms %.3f\n", menuMs, entradaMs,
                            bench::msBetween(click, lastNext));
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
            clickOn(shell.instance(WindowId::Entrada), "cmdRegSiguiente");
        });
        clickOn(shell.instance(WindowId::Splash), "Command3");
        if (!shell.instance(WindowId::Entrada) || !shell.instance(WindowId::Entrada)->isVisible()) {
            std::fprintf(stderr, "the evaluation window did not open\n");
            QCoreApplication::exit(1);
        }
    });
    shell.show(WindowId::Splash);
    return QApplication::exec();
}
