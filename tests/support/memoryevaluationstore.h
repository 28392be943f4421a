#pragma once

#include "server/serverstoremodule.h"

#include <QDateTime>
#include <QHash>
#include <QPointer>

#include <functional>
#include <memory>

// Evaluations kept in memory only, for tests: what a store must do, without a
// file or a server. Several stores may share one storage, as several
// computers share a server: the storage counts each slot's versions and who
// stored it when, refuses a write over a version it no longer holds, tells
// the other stores of each save, knows who is changing what, and keeps every
// change. Being an archivo store, it stands for the server's in the program's tests.
class MemoryEvaluationStore : public ArchivoStore
{
    Q_OBJECT

public:
    struct Storage {
        std::unique_ptr<Registros> records = std::make_unique<Registros>();
        QList<quint64> versions = QList<quint64>(Registros::kCount + 1, 1);
        QList<QString> storedBy = QList<QString>(Registros::kCount + 1);
        QList<QDateTime> storedAt = QList<QDateTime>(Registros::kCount + 1);
        QHash<int, QList<Change>> changes;           // by slot, oldest first
        bool failWrites = false;                     // every write fails until cleared
        bool asynchronous = false;                   // writes end from the event loop, as a network's would
        QList<int> lastWritten;                      // the slots the last write sent
        QDateTime now;                               // the time saves are stamped with; the clock's when not set
        QList<QPointer<MemoryEvaluationStore>> open; // the stores open on it, to be told of saves
        QHash<int, QList<QPointer<MemoryEvaluationStore>>> holders; // who is changing each slot
        QList<OtherEvaluation> others;                              // what the user may read of the other archivos
        QString othersFail;                                         // why the other archivos cannot be read, when set
        int othersRead = 0;                                         // how many times they were asked for
        bool othersLater = false; // asked for without waiting, they come from the event loop
        // The searches asked of the other archivos, "typed@from", and the children, by name.
        QStringList searches;
        QStringList children;
        // The answers to searches are held until the test lets them go (answerHeld()), in any order.
        bool holdSearches = false;
        QList<std::function<void()>> held;
    };

    explicit MemoryEvaluationStore(std::shared_ptr<Storage> storage = std::make_shared<Storage>(),
                                   QString user = QStringLiteral("memoria"), QObject *parent = nullptr);
    ~MemoryEvaluationStore() override;

    bool isOpen() const override { return open_; }
    QString name() const override { return archivo_.isEmpty() ? QStringLiteral("memoria") : archivo_; }
    Storage &storage() { return *storage_; }
    QString user() const { return user_; }

    void setArchivo(const QString &name) override { archivo_ = name; }
    QString archivo() const override { return archivo_; }

    QString heldBy(int slot) const override;
    bool keepsChanges() const override { return true; }
    std::optional<QList<Change>> changesOf(int slot, QString *why) const override;
    std::optional<QList<OtherEvaluation>> otherEvaluations(QString *why) const override;
    void requestOtherEvaluations() override;
    void requestFoundOthers(const QString &typed, int from, int count) override;
    void requestChildOthers(const QString &name, const QString &birth) override;
    // Lets the held answer to the `index`-th search still held go; false when there is none.
    bool answerHeld(int index = 0);

protected:
    std::optional<Failure> openStorage(Access access, Registros &stored) override;
    void closeStorage() override;
    void write(const Registros &records, const QList<int> &slots, bool all) override;
    void holdingChanged(int slot, bool holding) override;

private:
    // Runs an answer now, from the event loop or when the test lets it go, as the storage says.
    void answer(std::function<void()> work, bool search);
    void complete(const Registros &records, const QList<int> &slots, const QList<quint64> &based);

    std::shared_ptr<Storage> storage_;
    QString user_;
    QString archivo_;
    bool open_ = false;
};
