/*
 * Runs either a command-line job without windows or the windowed program, and gives the exit
 * status. With windows, the storage is settled once: the data file when no server is configured,
 * otherwise a store reached through the server module. The session then holds that storage, and
 * the shell's windows and the session watch work on it until the event loop ends. Startup stops
 * with 2 for an archivo without a server, and with 1 when the module does not load or the user
 * gives up connecting.
 */
#include "core/evaluationsession.h"
#include "core/filestorage.h"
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

    // One session for the whole run: every window works on it. Without a
    // server the data file, as always, and the server's module is never loaded.
    EvaluationSession evaluations;
    BeforeOpening chooseFirst;
    if (server.isEmpty()) {
        evaluations.use(std::make_unique<FileStorage>());
    } else {
        QString why;
        const auto *module = loadModule<ServerStoreModule>("servidor", &why);
        if (!module) {
            QString text = serverModuleMissing(why);
            text[0] = text[0].toUpper();
            QMessageBox::critical(nullptr, QStringLiteral("Ludravenique"), text + QLatin1Char('.'));
            return 1;
        }
        std::optional<ServerSession> reached = connectToServer(*module, server);
        if (!reached)
            return 1;
        // Taken before the move below empties reached->storage: the session owns the store from
        // then on, and the closure only borrows it.
        ArchivoStorage *archivo = reached->storage.get();
        chooseFirst = [archivo, archivos = reached->archivos, wanted = given.archivo](QWidget *parent) {
            return chooseArchivo(*archivo, archivos, wanted, parent);
        };
        evaluations.use(std::move(reached->storage));
    }

    // Declared after the session, so the shell and the watch are destroyed before the evaluations
    // they refer to.
    Shell shell;
    registerWindows(shell, evaluations, chooseFirst);
    SessionWatch sessionWatch(shell, evaluations);
    shell.show(WindowId::Splash);
    const int status = QApplication::exec();
    evaluations.close();
    return status;
}
