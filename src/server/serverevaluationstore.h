#pragma once

#include "server/serverstoremodule.h"

#include <QDateTime>
#include <QHash>
#include <QThread>

#include <functional>
#include <memory>
#include <optional>

namespace server
{
class ArchivoLink;
struct Opened;
} // namespace server

// One archivo of the centre's server as where the evaluations are kept. Its
// connection lives on a thread of its own, so that a slow or lost server
// never stops the window: the opening, writes, dates, closing, the locks of
// the records being edited and the notifications of the other computers'
// saves all go through it, and their outcomes come back to the storage's
// thread. Each call to the server has a limit of the program's own, which
// ends it even when the server says nothing; a schema of another version is
// neither read nor written.
//
// Each evaluation keeps the server's version: a save writes a record only if
// it still is the version loaded here, all the records of one save in one
// transaction, so that nothing is written over in silence. An evaluation
// being edited here is reserved for the session on the server, which the
// other computers allowed to read the archivo see, and which counts for
// nothing once the connection drops. Unsaved work waits in a recovery file
// of this computer's.
class ServerStorage : public ArchivoStorage
{
    Q_OBJECT

public:
    ServerStorage(QString connection, QString password, QObject *parent = nullptr);
    ~ServerStorage() override;

    void setArchivo(const QString &name) override { archivo_ = name; }
    QString archivo() const override { return archivo_; }
    QString name() const override { return archivo_; }
    QString archivoName() const override { return archivo_; }
    EvaluationSharing *sharing() override;

    void open(EvaluationAccess access) override;
    void write(const Batch &batch) override;
    void writeDates(int slot, quint64 base, QDate date, const EvaluationDates &dates) override;
    void close() override;

    bool keepUnsaved(const Unsaved &work) override;
    void forgetUnsaved() override;
    Recovered acceptOffer(const Registros &current) override;
    void discardOffer() override;
    // Where this computer keeps the unsaved work of this archivo.
    QString recoveryPath() const;

protected:
    // The outcomes the connection's thread sends back run here.
    bool event(QEvent *event) override;

private:
    class Shared;
    // What names this archivo of this server for this user, for the recovery file.
    QString place() const;
    // Taken on this thread when a call is made: runs work here later, unless
    // the opening the call belongs to was closed meanwhile.
    using Reply = std::function<void(std::function<void()>)>;
    Reply replier();
    void openedLink(EvaluationAccess access, const server::Opened &reply);
    std::optional<EvaluationOffer> offerText() const;

    struct Recovered {
        std::shared_ptr<Registros> table;
        int shown = 1;
        QHash<int, quint64> versions; // what each unsaved evaluation was edited from
        QDateTime when;
    };

    QString connection_;
    QString password_; // typed by the user for this run only
    QString archivo_;
    QThread thread_;
    server::ArchivoLink *link_; // lives on thread_
    std::unique_ptr<Shared> shared_;
    std::optional<Recovered> offer_;
    bool open_ = false;
    bool readOnly_ = false;
    quint64 opening_ = 0; // counts the openings, so that nothing of a closed one is told
};

// What reaching the server with this connection gives (see ServerStoreModule::reach).
ServerStoreModule::Reach reachServer(const QString &connection, const QString &password);
