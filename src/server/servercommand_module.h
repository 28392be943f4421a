#pragma once

#include "server/servercommand.h"

// The module's root object, found by Qt's plugin loader (core/module.h).
class ServerJobPlugin : public QObject, public ServerJobModule
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID LUDRAVENIQUE_SERVER_JOB_IID FILE "module.json")
    Q_INTERFACES(ServerJobModule)

public:
    int run(const QStringList &arguments) const override;
};
