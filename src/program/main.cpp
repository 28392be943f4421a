#include "core/trastornos.h"
#include "kit/shell.h"
#include "program/program.h"
#include "program/sessionwatch.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    setUpProgram();

    Trastornos trastornos;
    Shell shell;
    registerWindows(shell, trastornos);
    SessionWatch sessionWatch(shell, trastornos);
    shell.show(WindowId::Splash);
    return QApplication::exec();
}
