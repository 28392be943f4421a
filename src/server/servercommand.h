#pragma once

#include <QObject>
#include <QStringList>

// The server's jobs from the command line (--crear-esquema, --importar,
// --descargar) live in the module servidor, with Qt's database library and
// libpq, loaded only for them (core/module.h): a program started without a
// server never loads either.
class ServerJobModule
{
public:
    virtual ~ServerJobModule() = default;
    // Runs the job of the program's arguments (a QCoreApplication already
    // made) and gives the exit status; a failure's Spanish message is on the
    // standard error.
    virtual int run(const QStringList &arguments) const = 0;
};
#define LUDRAVENIQUE_SERVER_JOB_IID "org.ludravenique.Ludravenique.ServerJob/1"
Q_DECLARE_INTERFACE(ServerJobModule, LUDRAVENIQUE_SERVER_JOB_IID)
