#pragma once

#include "server/serverstoremodule.h"

#include <QDateTime>
#include <QHash>
#include <QThread>

#include <memory>

namespace server
{
class ArchivoLink;
}

// One archivo of the centre's server as the evaluations worked on. Its
// connection lives on a thread of its own, so that a slow or lost server
// never stops the window: writes, the locks of the records being edited and
// the notifications of the other computers' saves all go through it, and
// their outcomes come back to the store's thread. Only opening and closing
// wait, within the connection's time limits; each call to the server has a
// limit of the program's own, which ends it even when the server says nothing.
//
// Each evaluation keeps the server's version: a save writes a record only if
// it still is the version loaded here, all the records of one save in one
// transaction, so that nothing is written over in silence. An evaluation
// being edited here is reserved for the session on the server, which the
// other computers allowed to read the archivo see, and which counts for
// nothing once the connection drops. Unsaved work waits in a recovery file
// of this computer's.
class ServerEvaluationStore : public ArchivoStore
{
    Q_OBJECT

public:
    ServerEvaluationStore(QString connection, QString password, QObject *parent = nullptr);
    ~ServerEvaluationStore() override;

    void setArchivo(const QString &name) override { archivo_ = name; }
    QString archivo() const override { return archivo_; }
    bool isOpen() const override { return open_; }
    QString name() const override { return archivo_; }
    QString archivoName() const override { return archivo_; }

    QString heldBy(int slot) const override { return heldElsewhere_.value(slot); }
    bool keepsChanges() const override { return true; }
    std::optional<QList<Change>> changesOf(int slot, QString *why) const override;
    void requestChanges(int slot) override;
    std::optional<QList<OtherEvaluation>> otherEvaluations(QString *why) const override;
    void requestOtherEvaluations() override;

    // A page of the evaluations of the other archivos that hold the typed
    // text where a word starts, whatever its case and accents: the server
    // finds them, in its texts (not the levels the program works out), in
    // the order of the archivos' names and the record numbers; `count` rows
    // from the `from`-th. The same without waiting answers by othersFound().
    std::optional<QList<OtherEvaluation>> findOthers(const QString &typed, int from, int count, QString *why) const;
    void requestFoundOthers(const QString &typed, int from, int count) override;
    // The evaluations of the other archivos of the child with this name and
    // birth date (see search::sameChild); without waiting, by childFound().
    std::optional<QList<OtherEvaluation>> findChild(const QString &name, const QString &birth, QString *why) const;
    void requestChildOthers(const QString &name, const QString &birth) override;

    std::optional<Offer> offer() const override;
    int acceptOffer() override;
    void discardOffer() override;
    bool keepUnsaved() override;
    void forgetUnsaved() override;
    // Where this computer keeps the unsaved work of this archivo.
    QString recoveryPath() const;

protected:
    std::optional<Failure> openStorage(Access access, Registros &stored) override;
    void closeStorage() override;
    void write(const Registros &records, const QList<int> &slots, bool all) override;
    void holdingChanged(int slot, bool holding) override;
    std::optional<Failure> writeDates(const EvaluationDates &dates, int slot) override;
    // The outcomes the connection's thread sends back run here.
    bool event(QEvent *event) override;

private:
    // What names this archivo of this server for this user, for the recovery file.
    QString place() const;
    void lockAnswered(int slot, const QString &who);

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
    QHash<int, QString> heldElsewhere_;
    std::optional<Recovered> offer_;
    bool open_ = false;
};

// What reaching the server with this connection gives (see ServerStoreModule::reach).
ServerStoreModule::Reach reachServer(const QString &connection, const QString &password);
