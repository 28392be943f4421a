/*
 * Acts out a server shared by several stores: they point at one Storage, while each has its own
 * user, archivo name and open flag. A write is compared with the versions its store knew, then
 * applied whole or refused whole, and the other open stores hear of it from the event loop.
 * Questions about other archivos are answered at once, later, or when the test says, as switches
 * in Storage decide. Nothing here locks, so stores sharing a storage must live on one thread.
 */
#include "memoryevaluationstore.h"

#include <QTimer>

#include <algorithm>

MemoryEvaluationStore::MemoryEvaluationStore(std::shared_ptr<Storage> storage, QString user, QObject *parent)
    : ArchivoStore(parent), storage_(std::move(storage)), user_(std::move(user))
{
}

MemoryEvaluationStore::~MemoryEvaluationStore()
{
    MemoryEvaluationStore::closeStorage();
}

std::optional<EvaluationStore::Failure> MemoryEvaluationStore::openStorage(Access, Registros &stored)
{
    stored = *storage_->records;
    // Slots run from 1 to kCount; index 0 of the version list is unused, which is why Storage
    // sizes it kCount + 1.
    for (int slot = 1; slot <= Registros::kCount; ++slot)
        setStoredVersion(slot, storage_->versions.at(slot));
    // Opening again refreshes the records and versions but must not list the store twice, or it
    // would hear of each save twice.
    if (!open_)
        storage_->open.append(this);
    open_ = true;
    return std::nullopt;
}

void MemoryEvaluationStore::closeStorage()
{
    open_ = false;
    storage_->open.removeAll(this);
    // Closing also lets go of each slot held; otherwise heldBy() would go on naming this user to
    // the other stores.
    for (auto &holders : storage_->holders)
        holders.removeAll(this);
}

QString MemoryEvaluationStore::heldBy(int slot) const
{
    // The earliest holder still alive wins; a null pointer is a store already destroyed.
    for (const auto &holder : storage_->holders.value(slot))
        if (holder && holder != this)
            return holder->user_;
    return {};
}

std::optional<QList<EvaluationStore::Change>> MemoryEvaluationStore::changesOf(int slot, QString *) const
{
    // value() gives a copy, so reversing it leaves the stored list oldest first: versions 2, 3, 4
    // are returned as 4, 3, 2.
    QList<Change> newestFirst = storage_->changes.value(slot);
    std::reverse(newestFirst.begin(), newestFirst.end());
    return newestFirst;
}

std::optional<QList<OtherEvaluation>> MemoryEvaluationStore::otherEvaluations(QString *why) const
{
    // Counted before the failure check, so a refused read counts too.
    ++storage_->othersRead;
    if (!storage_->othersFail.isEmpty()) {
        *why = storage_->othersFail;
        return std::nullopt;
    }
    return storage_->others;
}

void MemoryEvaluationStore::requestOtherEvaluations()
{
    if (!storage_->othersLater) {
        EvaluationStore::requestOtherEvaluations();
        return;
    }
    // With this store as the timer's context, the call is dropped if the store is destroyed first.
    QTimer::singleShot(0, this, [this] { EvaluationStore::requestOtherEvaluations(); });
}

void MemoryEvaluationStore::requestFoundOthers(const QString &typed, int from, int count)
{
    // Logged when asked, not when answered, so a held search is listed already: "ana" from 20
    // becomes "ana@20".
    storage_->searches << QStringLiteral("%1@%2").arg(typed).arg(from);
    answer([this, typed, from, count] { EvaluationStore::requestFoundOthers(typed, from, count); }, true);
}

void MemoryEvaluationStore::requestChildOthers(const QString &name, const QString &birth)
{
    storage_->children << name.trimmed();
    answer([this, name, birth] { EvaluationStore::requestChildOthers(name, birth); }, false);
}

void MemoryEvaluationStore::answer(std::function<void()> work, bool search)
{
    // Holding is tested first, so with both switches on a search waits for the test. The held
    // closure sits in Storage, which may outlive the store, hence the guarded pointer: work uses
    // this store and must not run after it is gone.
    if (search && storage_->holdSearches)
        storage_->held.append([store = QPointer<MemoryEvaluationStore>(this), work] {
            if (store)
                work();
        });
    else if (storage_->othersLater)
        QTimer::singleShot(0, this, std::move(work));
    else
        work();
}

bool MemoryEvaluationStore::answerHeld(int index)
{
    if (index >= storage_->held.size())
        return false;
    // Taken out before it runs, so it runs once and later ones move down: after answerHeld(1) with
    // three held, index 1 is the former third.
    storage_->held.takeAt(index)();
    return true;
}

void MemoryEvaluationStore::holdingChanged(int slot, bool holding)
{
    auto &holders = storage_->holders[slot];
    // Removing this store first keeps a repeated call from listing it twice or from telling it
    // about itself.
    holders.removeAll(this);
    if (!holding)
        return;
    // Both sides hear of it from the event loop, as a server's answer would
    // come: those changing it already, and this one, told of the first of them.
    for (const auto &other : std::as_const(holders))
        if (other)
            QTimer::singleShot(0, other, [other, slot, who = user_] { Q_EMIT other->heldElsewhere(slot, who); });
    if (const QString first = heldBy(slot); !first.isEmpty())
        QTimer::singleShot(0, this, [this, slot, first] { Q_EMIT heldElsewhere(slot, first); });
    holders.append(this);
}

void MemoryEvaluationStore::write(const Registros &records, const QList<int> &slots, bool)
{
    // The versions this write was based on, taken now as a server's statement would carry them.
    QList<quint64> based;
    for (const int slot : slots)
        based.append(evaluation(slot).version);
    if (!storage_->asynchronous) {
        complete(records, slots, based);
        return;
    }
    // The caller's records may change or be gone before the event loop gets here, so the delayed
    // write needs its own copy.
    auto copy = std::make_shared<Registros>(records);
    QTimer::singleShot(0, this, [this, copy, slots, based] { complete(*copy, slots, based); });
}

void MemoryEvaluationStore::complete(const Registros &records, const QList<int> &slots, const QList<quint64> &based)
{
    // Read at completion: for an asynchronous write, the flag's value at that moment decides, not
    // its value when write() was called.
    if (storage_->failWrites) {
        finishWrite(Failure{Failure::WriteFailed, QStringLiteral("No se pudo guardar: la memoria no acepta cambios.")});
        return;
    }
    Storage &s = *storage_;
    QList<Conflict> conflicts;
    for (qsizetype i = 0; i < slots.size(); ++i) {
        const int slot = slots.at(i);
        // Each slot is checked before a single one is changed. A write based on version 2 of a
        // slot now at 3 is a conflict, and carries the stored record, its version, who stored it
        // and when.
        if (s.versions.at(slot) != based.at(i))
            conflicts.append(
                Conflict{slot, s.storedBy.at(slot), s.storedAt.at(slot), s.records->at(slot), s.versions.at(slot)});
    }
    if (!conflicts.isEmpty()) { // all or nothing, as one transaction
        finishWrite(Failure{Failure::Conflict, QStringLiteral("Otra persona guardó algunas de estas evaluaciones."),
                            conflicts});
        return;
    }
    const QDateTime when = s.now.isValid() ? s.now : QDateTime::currentDateTime();
    QList<Evaluation> written;
    for (const int slot : slots) {
        const Registro &before = s.records->at(slot);
        const Registro &after = records.at(slot);
        Change change{user_, when, s.versions.at(slot) + 1, {}};
        // Compares the stored text but records the shown one. A write that alters no field still
        // raises the version and adds a change with no fields.
        for (int field = 0; field < Registro::kFieldCount; ++field)
            if (before.text(field) != after.text(field))
                change.fields.append({QString::fromLatin1(Registro::layout(field).name), before.shownText(field),
                                      after.shownText(field)});
        s.changes[slot].append(change);
        // The reference before is this same record, so the differences must have been collected by
        // now.
        s.records->at(slot) = after;
        s.versions[slot] = change.version;
        s.storedBy[slot] = user_;
        s.storedAt[slot] = when;
        written.append(Evaluation{idOf(slot), slot, change.version, after});
    }
    s.lastWritten = slots;
    finishWrite(std::nullopt);
    for (const auto &other : std::as_const(s.open))
        if (other && other != this)
            QTimer::singleShot(0, other, [other, written] { other->storedElsewhere(written); });
}
