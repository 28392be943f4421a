#include "memoryevaluationstore.h"

#include <QTimer>

MemoryEvaluationStore::MemoryEvaluationStore(std::shared_ptr<Storage> storage, QObject *parent)
    : EvaluationStore(parent), storage_(std::move(storage))
{
}

std::optional<EvaluationStore::Failure> MemoryEvaluationStore::openStorage(Access, Registros &stored)
{
    stored = *storage_->records;
    open_ = true;
    return std::nullopt;
}

void MemoryEvaluationStore::write(const Registros &records, const QList<int> &slots, bool)
{
    if (!storage_->asynchronous) {
        complete(records, slots);
        return;
    }
    auto copy = std::make_shared<Registros>(records);
    QTimer::singleShot(0, this, [this, copy, slots] { complete(*copy, slots); });
}

void MemoryEvaluationStore::complete(const Registros &records, const QList<int> &slots)
{
    if (storage_->failWrites) {
        finishWrite(Failure{Failure::WriteFailed, QStringLiteral("No se pudo guardar: la memoria no acepta cambios.")});
        return;
    }
    storage_->lastWritten = slots;
    for (const int slot : slots)
        storage_->records->at(slot) = records.at(slot);
    finishWrite(std::nullopt);
}
