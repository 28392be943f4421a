#include "program/program.h"
#include "kit/shell.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    setUpProgram();

    Shell shell;
    registerWindows(shell);
    shell.show(WindowId::Splash);
    return QApplication::exec();
}
