/*
 * Serves evaluations from a Backing in memory that several storages can share. Opening takes a
 * snapshot of it, and a write goes through apply(), which checks every version before it changes a
 * record. Outcomes are not emitted at once but queued in told_, and closing empties that queue, so
 * a caller hears nothing more from an opening it has closed. The backing itself outlives a close
 * and keeps what was written.
 */
#include "core/memorystorage.h"

MemoryStorage::MemoryStorage(std::shared_ptr<Backing> backing, QString name, QString user, QObject *parent)
    : EvaluationStorage(parent), backing_(std::move(backing)), name_(std::move(name)), user_(std::move(user))
{
}

MemoryStorage::~MemoryStorage()
{
    MemoryStorage::close();
}

void MemoryStorage::later(std::function<void()> tell)
{
    told_.add(std::move(tell));
}

EvaluationStorage::Snapshot MemoryStorage::snapshotOf(const Backing &backing, EvaluationAccess access)
{
    // The records are copied, so later writes to the backing do not alter a snapshot already
    // handed out.
    return Snapshot{std::make_shared<const Registros>(*backing.records), backing.versions, backing.dates,
                    access == EvaluationAccess::ReadOnly || backing.readOnly, std::nullopt};
}

void MemoryStorage::open(EvaluationAccess access)
{
    // Must come before later(): close() empties the queue and would drop the new opened() signal
    // too.
    close();
    open_ = true;
    later([this, snapshot = snapshotOf(*backing_, access)] { Q_EMIT opened(snapshot); });
}

void MemoryStorage::close()
{
    told_.clear();
    open_ = false;
}

std::optional<EvaluationFailure> MemoryStorage::apply(Backing &b, const Batch &batch, const QString &user,
                                                      QList<Evaluation> &stored, QList<Registro> &before)
{
    if (b.failWrites)
        return EvaluationFailure{EvaluationFailure::WriteFailed,
                                 QStringLiteral("No se pudo guardar: la memoria no acepta cambios.")};
    QList<EvaluationConflict> conflicts;
    // Every slot is checked before any is changed. With slot 7 at version 4, a write based on
    // version 3 is a conflict and carries back the record, user and time now stored; one based on
    // 4 passes and leaves version 5.
    for (const Write &one : batch.writes)
        if (b.versions.at(one.slot) != one.base)
            conflicts.append({one.slot, b.storedBy.at(one.slot), b.storedAt.at(one.slot), b.records->at(one.slot),
                              b.versions.at(one.slot)});
    if (!conflicts.isEmpty()) // all or nothing, as one transaction
        return EvaluationFailure{EvaluationFailure::Conflict,
                                 QStringLiteral("Otra persona guardó algunas de estas evaluaciones."), conflicts};
    // Taken once, so all records of a batch carry the same time.
    const QDateTime when = b.now.isValid() ? b.now : QDateTime::currentDateTime();
    b.lastWritten.clear();
    for (const Write &one : batch.writes) {
        before.append(b.records->at(one.slot));
        b.records->at(one.slot) = one.record;
        b.versions[one.slot] += 1;
        b.storedBy[one.slot] = user;
        b.storedAt[one.slot] = when;
        stored.append({one.slot, b.versions.at(one.slot), one.record});
        b.lastWritten.append(one.slot);
    }
    // Reached by an empty batch too: it has no conflicts, replaces the dates and counts as a
    // write.
    b.dates = batch.dates;
    ++b.writes;
    return std::nullopt;
}

void MemoryStorage::write(const Batch &batch)
{
    QList<Evaluation> stored;
    QList<Registro> before;
    std::optional<EvaluationFailure> failure =
        open_
            ? apply(*backing_, batch, user_, stored, before)
            : EvaluationFailure{EvaluationFailure::Unavailable, QStringLiteral("Las evaluaciones no están abiertas.")};
    if (failure) {
        later([this, failure = *failure] { Q_EMIT writeFailed(failure); });
        return;
    }
    QHash<int, quint64> versions;
    // A slot written twice in one batch went up two versions; insert() keeps the later one, which
    // is what the backing holds.
    for (const Evaluation &e : std::as_const(stored))
        versions.insert(e.slot, e.version);
    later([this, versions] { Q_EMIT written(versions); });
}

void MemoryStorage::writeDates(int slot, quint64 base, QDate date, const EvaluationDates &dates)
{
    Q_UNUSED(date); // it is in the dates
    Backing &b = *backing_;
    // The base must still be the slot's version, but saving a date does not raise it, so a later
    // write() with the same base passes.
    if (b.failWrites || !open_ || b.versions.at(slot) != base) {
        later([this, slot] {
            Q_EMIT datesFailed(slot, EvaluationFailure{EvaluationFailure::WriteFailed,
                                                       QStringLiteral("No se pudo guardar la fecha de evaluación: "
                                                                      "la memoria no acepta cambios.")});
        });
        return;
    }
    b.dates = dates;
    later([this, slot, base] { Q_EMIT datesWritten(slot, base); });
}

bool MemoryStorage::keepUnsaved(const Unsaved &work)
{
    Q_UNUSED(work); // kept nowhere: memory ends with the run
    return true;
}

EvaluationStorage::Recovered MemoryStorage::acceptOffer(const Registros &current)
{
    // snapshotOf() never makes an offer, so there is nothing to merge: the caller gets its own
    // records back as a copy.
    Recovered recovered;
    recovered.records = std::make_unique<Registros>(current);
    return recovered;
}
