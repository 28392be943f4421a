#pragma once

#include "core/evaluationsession.h"
#include "core/memorystorage.h"
#include "server/serverstoremodule.h"

#include <QHash>
#include <QPointer>

#include <memory>

class SharedMemoryStorage;

// What several computers share in memory, as they share a server: the
// records with their versions (a memory storage's), every change, who is
// changing what, and the other archivos to read.
struct SharedMemory : MemoryStorage::Backing {
    QHash<int, QList<EvaluationChange>> changes;              // by slot, oldest first
    QHash<int, QList<QPointer<SharedMemoryStorage>>> holders; // who is changing each slot
    QList<QPointer<SharedMemoryStorage>> open;                // those open on it, to be told of saves
    QList<OtherEvaluation> others;                            // what the user may read of the other archivos
    QString othersFail;                                       // why the other archivos cannot be read, when set
    int othersRead = 0;                                       // how many times they were asked for
};

// One computer's storage on that memory: it stores as a memory storage does,
// tells the others of each save, and shares as the server's does. Being an
// archivo storage, it stands for the server's in the program's tests.
class SharedMemoryStorage : public ArchivoStorage
{
    Q_OBJECT

public:
    explicit SharedMemoryStorage(std::shared_ptr<SharedMemory> memory = std::make_shared<SharedMemory>(),
                                 QString user = QStringLiteral("memoria"), QObject *parent = nullptr);
    ~SharedMemoryStorage() override;

    void setArchivo(const QString &name) override { archivo_ = name; }
    QString archivo() const override { return archivo_; }
    QString name() const override { return archivo_.isEmpty() ? QStringLiteral("memoria") : archivo_; }
    EvaluationSharing *sharing() override;

    void open(EvaluationAccess access) override;
    void write(const Batch &batch) override;
    void writeDates(int slot, quint64 base, QDate date, const EvaluationDates &dates) override;
    void close() override;
    bool keepUnsaved(const Unsaved &) override { return true; }
    void forgetUnsaved() override {}
    Recovered acceptOffer(const Registros &current) override { return {std::make_unique<Registros>(current), 1, {}}; }
    void discardOffer() override {}

    SharedMemory &memory() { return *memory_; }
    QString user() const { return user_; }
    bool isOpen() const { return open_; }

private:
    class Shared;
    void later(std::function<void()> tell);

    std::shared_ptr<SharedMemory> memory_;
    QString user_;
    QString archivo_;
    std::unique_ptr<Shared> shared_;
    bool open_ = false;
    quint64 opening_ = 0;
};

// A session on a shared memory storage, for tests: what the program does
// with the server's, without one.
class MemorySession : public EvaluationSession
{
    Q_OBJECT

public:
    using Storage = SharedMemory;

    explicit MemorySession(std::shared_ptr<Storage> storage = std::make_shared<Storage>(),
                           QString user = QStringLiteral("memoria"), QObject *parent = nullptr);
    Storage &storage() { return *storage_; }
    SharedMemoryStorage &memoryStorage() { return static_cast<SharedMemoryStorage &>(*EvaluationSession::storage()); }

private:
    std::shared_ptr<Storage> storage_;
};
