#pragma once

#include "core/evaluationstore.h"

#include <memory>

// Evaluations kept in memory only, for tests: what a store must do, without a
// file. Several stores may share one storage, as several runs share a file.
class MemoryEvaluationStore : public EvaluationStore
{
    Q_OBJECT

public:
    struct Storage {
        std::unique_ptr<Registros> records = std::make_unique<Registros>();
        bool failWrites = false;   // every write fails until cleared
        bool asynchronous = false; // writes end from the event loop, as a network's would
        QList<int> lastWritten;    // the slots the last write sent
    };

    explicit MemoryEvaluationStore(std::shared_ptr<Storage> storage = std::make_shared<Storage>(),
                                   QObject *parent = nullptr);

    bool isOpen() const override { return open_; }
    QString name() const override { return QStringLiteral("memoria"); }
    Storage &storage() { return *storage_; }

protected:
    std::optional<Failure> openStorage(Access access, Registros &stored) override;
    void closeStorage() override { open_ = false; }
    void write(const Registros &records, const QList<int> &slots, bool all) override;

private:
    void complete(const Registros &records, const QList<int> &slots);

    std::shared_ptr<Storage> storage_;
    bool open_ = false;
};
