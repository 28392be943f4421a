#pragma once

#include "server/serverstoremodule.h"
#include "windows/sharedevaluations.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QWidget;

// The program on the centre's server instead of the data file: reaching the
// server, asking for a password where it wants one, and choosing the archivo.
// The password lives in memory for the run and is never written anywhere.

struct ServerSession {
    std::unique_ptr<ArchivoStorage> storage; // not yet opened
    QStringList archivos;                    // those the user's role may read
};

// Reaches the server through the module, asking for the password when the
// server wants one and libpq found none, and saying why when it cannot be
// reached, with the choice of trying again; nullopt when the user chose to leave.
std::optional<ServerSession> connectToServer(const ServerStoreModule &module, const QString &connection,
                                             QWidget *parent = nullptr);

// Chooses the archivo before the evaluations are first opened: `wanted`
// (--archivo) when the role may read it, the only one there is, or the user's
// choice among several, in a dialog named "dlgArchivo". The choice holds for
// the run: later calls keep it. False when there is none to choose or the user gave up.
bool chooseArchivo(ArchivoStorage &store, const QStringList &archivos, const QString &wanted, QWidget *parent);

// Why the part of the program that works with the server did not load, for the user.
QString serverModuleMissing(const QString &why);
