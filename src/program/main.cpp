/*
 * Runs either a command-line job, whose exit status is returned before the QApplication here
 * exists, or the windows. For the windows it settles on one store, the data file or the server's,
 * before the shell is built, and hands that store to both the windows and the session watch. A
 * module that does not load or an abandoned connection ends the program with status 1.
 */
#include "core/fileevaluationstore.h"
#include "core/module.h"
#include "core/serversetting.h"
#include "kit/shell.h"
#include "program/commandline.h"
#include "program/program.h"
#include "program/serverstart.h"
#include "program/sessionwatch.h"
#include "windows/windowid.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <memory>
#include <optional>

int main(int argc, char *argv[])
{
    if (hasCommandLineJob(argc, argv))
        return runCommandLine(argc, argv);

    FontSetUp fonts;
    QApplication app(argc, argv);
    fonts.wait();
    setUpProgram();

    const ServerArguments given = serverArguments(argc, argv);
    const QString server = configuredServer(given.servidor);
    if (server.isEmpty() && !given.archivo.isEmpty()) {
        std::fputs("ludravenique: --archivo es un archivo del servidor, y no hay servidor: dé --servidor CONEXION o "
                   "LUDRAVENIQUE_SERVIDOR.\n",
                   stderr);
        return 2;
    }

    // Without a server the data file, as always, and the server's module is never loaded.
    std::unique_ptr<FileEvaluationStore> file;
    std::optional<ServerSession> session;
    BeforeOpening chooseFirst;
    if (server.isEmpty()) {
        file = std::make_unique<FileEvaluationStore>();
    } else {
        QString why;
        const auto *module = loadModule<ServerStoreModule>("servidor", &why);
        if (!module) {
            QString text = serverModuleMissing(why);
            text[0] = text[0].toUpper();
            QMessageBox::critical(nullptr, QStringLiteral("Ludravenique"), text + QLatin1Char('.'));
            return 1;
        }
        session = connectToServer(*module, server);
        if (!session)
            return 1;
        // Holds the session by reference, since chooseArchivo() sets the archivo on the store it
        // owns; `session` is declared in main() so that it outlives the shell.
        chooseFirst = [&session, archivo = given.archivo](QWidget *parent) {
            return chooseArchivo(*session, archivo, parent);
        };
    }
    // Exactly one of the two is set here: a failed connection has already returned, so the
    // dereference holds.
    EvaluationStore &store = file ? static_cast<EvaluationStore &>(*file) : *session->store;

    Shell shell;
    registerWindows(shell, store, chooseFirst);
    SessionWatch sessionWatch(shell, store);
    shell.show(WindowId::Splash);
    return QApplication::exec();
}
