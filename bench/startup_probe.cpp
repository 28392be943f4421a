// The program started exactly as its main() does, reporting the first frame of
// the menu ("menu"), or clicking "Procesamiento de datos" on it and reporting
// the first frame of the evaluation window ("entrada").

#include "firstframe.h"
#include "startupclock.h"

#include "core/trastornos.h"
#include "kit/shell.h"
#include "kit/shellwindow.h"
#include "program/program.h"

#include <QAbstractButton>
#include <QApplication>

#include <cstdio>
#include <cstring>

int main(int argc, char *argv[])
{
    const bool entrada = argc > 1 && std::strcmp(argv[1], "entrada") == 0;

    QApplication app(argc, argv);
    setUpProgram();

    Trastornos trastornos;
    Shell shell;
    registerWindows(shell, trastornos);

    const auto finish = [] {
        bench::reportFrame();
        QCoreApplication::exit(0);
    };
    shell.show(WindowId::Splash);
    ShellWindow *menu = shell.instance(WindowId::Splash);
    new FirstFrame(menu, [&] {
        if (!entrada) {
            finish();
            return;
        }
        auto *button = menu->findChild<QAbstractButton *>(QStringLiteral("Command3"));
        if (!button) {
            std::fprintf(stderr, "no Command3 on the menu\n");
            QCoreApplication::exit(1);
            return;
        }
        button->click();
        ShellWindow *window = shell.instance(WindowId::Entrada);
        if (!window || !window->isVisible()) {
            std::fprintf(stderr, "the evaluation window did not open\n");
            QCoreApplication::exit(1);
            return;
        }
        new FirstFrame(window, finish);
    });
    return QApplication::exec();
}
