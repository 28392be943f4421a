// The module servidor: the windows' store of the centre's server (see server/serverstoremodule.h).
#include "server/servercommand_module.h"
#include "server/serverconnection.h"
#include "server/serverevaluationstore.h"

#include <QAtomicInteger>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

ServerStoreModule::Reach ServerPlugin::reach(const QString &connection, const QString &password) const
{
    static QAtomicInteger<int> made;
    const QString name = u"ludravenique-alcance-%1"_s.arg(made.fetchAndAddRelaxed(1));
    Reach reach;
    bool noPassword = false;
    std::optional<QSqlDatabase> db = server::connect(connection, name, &reach.why, password, &noPassword);
    if (!db) {
        reach.outcome = noPassword && password.isEmpty() ? Reach::NeedsPassword : Reach::Failed;
        reach.why = server::sentence(reach.why);
        return reach;
    }
    {
        // What the server lets this role see is all it lists (row-level security).
        QSqlQuery query(*db);
        if (query.prepare(u"SELECT nombre, ludravenique.concedido(id, true) FROM ludravenique.archivos "
                          "ORDER BY nombre"_s) &&
            query.exec()) {
            reach.outcome = Reach::Reached;
            while (query.next()) {
                reach.archivos << query.value(0).toString();
                reach.mayWrite = reach.mayWrite || query.value(1).toBool();
            }
        } else {
            reach.why =
                server::sentence(u"no se pudieron leer los archivos del servidor: "_s + server::explain(query.lastError()));
        }
    }
    db->close();
    *db = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
    return reach;
}

std::unique_ptr<ArchivoStore> ServerPlugin::makeStore(const QString &connection, const QString &password) const
{
    return std::make_unique<ServerEvaluationStore>(connection, password);
}
