#include "core/trastornos.h"
#include "kit/shell.h"
#include "program/commandline.h"
#include "program/program.h"
#include "program/sessionwatch.h"
#include "windows/windowid.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    if (hasCommandLineJob(argc, argv))
        return runCommandLine(argc, argv);

    FontSetUp fonts;
    QApplication app(argc, argv);
    fonts.wait();
    setUpProgram();

    Trastornos trastornos;
    Shell shell;
    registerWindows(shell, trastornos);
    SessionWatch sessionWatch(shell, trastornos);
    shell.show(WindowId::Splash);
    return QApplication::exec();
}
