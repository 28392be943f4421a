#include "core/fileevaluationstore.h"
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

    FileEvaluationStore store;
    Shell shell;
    registerWindows(shell, store);
    SessionWatch sessionWatch(shell, store);
    shell.show(WindowId::Splash);
    return QApplication::exec();
}
