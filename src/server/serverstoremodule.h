#pragma once

#include "core/evaluationstorage.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

// The evaluations of one archivo of the centre's server. Made when the program
// starts, before the user has chosen the archivo: it is chosen (setArchivo)
// before the storage is opened, and may be chosen again while it is closed.
class ArchivoStorage : public EvaluationStorage
{
public:
    using EvaluationStorage::EvaluationStorage;
    virtual void setArchivo(const QString &name) = 0;
    virtual QString archivo() const = 0;
};

// The evaluations on the centre's server, for the windows and the command
// line: in the module servidor with the server's libraries, loaded only when
// a server is configured (core/serversetting.h, core/module.h).
class ServerStoreModule
{
public:
    virtual ~ServerStoreModule() = default;

    // What reaching the server gave: the archivos its role may read, by name,
    // or why not, in Spanish. NeedsPassword: the server asks for a password
    // that libpq did not find (no ~/.pgpass line); the program may ask the
    // user and try again with it, keeping it in memory only.
    struct Reach {
        enum Outcome { Reached, NeedsPassword, Failed } outcome = Failed;
        QString why;
        QStringList archivos;
        bool mayWrite = false;  // the role may write some archivo
        bool stateCopy = false; // the state's read-only copy of its centres' archivos
    };
    virtual Reach reach(const QString &connection, const QString &password) const = 0;

    // A storage of the server, not yet opened and with no archivo chosen; its
    // name() is the archivo's. Opening it connects with the same connection
    // and password as reach().
    virtual std::unique_ptr<ArchivoStorage> makeStore(const QString &connection, const QString &password) const = 0;
};
#define LUDRAVENIQUE_SERVER_STORE_IID "org.ludravenique.Ludravenique.ServerStore/1"
Q_DECLARE_INTERFACE(ServerStoreModule, LUDRAVENIQUE_SERVER_STORE_IID)
