// The module servidor: the windows' storage of the centre's server (see server/serverstoremodule.h).
#include "server/servercommand_module.h"
#include "server/serverevaluationstore.h"

ServerStoreModule::Reach ServerPlugin::reach(const QString &connection, const QString &password) const
{
    return reachServer(connection, password);
}

std::unique_ptr<ArchivoStorage> ServerPlugin::makeStore(const QString &connection, const QString &password) const
{
    return std::make_unique<ServerStorage>(connection, password);
}
