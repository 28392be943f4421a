#pragma once

#include "server/servercommand.h"
#include "server/serverstoremodule.h"

// The module's root object, found by Qt's plugin loader (core/module.h): the
// command line's jobs and the windows' store both come from it, so that the
// server's libraries are in one module. Its metadata lists the second
// interface, which the loader checks as it checks the first.
class ServerPlugin : public QObject, public ServerJobModule, public ServerStoreModule
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID LUDRAVENIQUE_SERVER_JOB_IID FILE "servidor.json")
    Q_INTERFACES(ServerJobModule ServerStoreModule)

public:
    int run(const QStringList &arguments) const override;
    Reach reach(const QString &connection, const QString &password) const override;
    std::unique_ptr<ArchivoStorage> makeStore(const QString &connection, const QString &password) const override;
};
