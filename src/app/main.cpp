#include "program.h"
#include "shell.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ludravenique"));
    // Windows stay created while hidden; the shell decides when the program ends.
    QApplication::setQuitOnLastWindowClosed(false);
    setUpProgramLook();

    Shell shell;
    registerWindows(shell);
    shell.show(WindowId::Splash);
    return QApplication::exec();
}
