/*
 * Plays in memory the server that several sessions share: storages given the same memory see each
 * other's saves, holds and change log. A write goes into the shared records at once, adds its
 * differences to the log and tells the other open storages. The answers are signals sent from the
 * event loop, after the asking call has returned. Closing starts a new count, and answers still
 * waiting from before it are dropped.
 */
#include "sharedmemorystorage.h"

#include <QTimer>

#include <algorithm>

class SharedMemoryStorage::Shared : public EvaluationSharing
{
public:
    explicit Shared(SharedMemoryStorage &storage) : storage_(storage) {}

    void hold(int slot, bool holding) override
    {
        // Taking this storage out first keeps a repeated hold from listing it twice; with holding
        // false, this removal is the whole job.
        auto &holders = storage_.memory_->holders[slot];
        holders.removeAll(&storage_);
        if (!holding)
            return;
        // Both sides hear of it from the event loop, as a server's answer would
        // come: those changing it already, and this one, told of the first of them.
        for (const auto &other : std::as_const(holders))
            if (other)
                QTimer::singleShot(
                    0, other, [other, slot, who = storage_.user_] { Q_EMIT other->shared_->heldElsewhere(slot, who); });
        if (const QString first = heldBy(slot); !first.isEmpty())
            storage_.later([this, slot, first] { Q_EMIT heldElsewhere(slot, first); });
        holders.append(&storage_);
    }

    // The first in the list other than this storage, so the one whose latest hold is oldest; empty
    // when nobody else holds the slot.
    QString heldBy(int slot) const override
    {
        for (const auto &holder : storage_.memory_->holders.value(slot))
            if (holder && holder != &storage_)
                return holder->user_;
        return {};
    }

    void requestChanges(int slot) override
    {
        // A copy is reversed, so the log itself stays oldest first. A slot without changes answers
        // with an empty list and no failure.
        QList<EvaluationChange> newestFirst = storage_.memory_->changes.value(slot);
        std::reverse(newestFirst.begin(), newestFirst.end());
        storage_.later([this, slot, newestFirst] { Q_EMIT changesRead(slot, newestFirst, {}); });
    }

    void requestOtherEvaluations() override
    {
        SharedMemory &m = *storage_.memory_;
        ++m.othersRead;
        const QList<OtherEvaluation> others = m.othersFail.isEmpty() ? m.others : QList<OtherEvaluation>();
        storage_.later([this, others, why = m.othersFail] { Q_EMIT otherEvaluationsRead(others, why); });
    }

    void requestFoundOthers(const QString &typed, int from, int count) override
    {
        // The text is echoed and does not choose the rows. mid() stops at the end: of 5
        // evaluations, from 3 and count 4 give 2 rows.
        const QList<OtherEvaluation> rows = storage_.memory_->others.mid(from, count);
        storage_.later([this, typed, from, rows] { Q_EMIT othersFound(typed, from, rows, {}); });
    }

private:
    SharedMemoryStorage &storage_;
};

SharedMemoryStorage::SharedMemoryStorage(std::shared_ptr<SharedMemory> memory, QString user, QObject *parent)
    : ArchivoStorage(parent), memory_(std::move(memory)), user_(std::move(user)),
      shared_(std::make_unique<Shared>(*this))
{
}

SharedMemoryStorage::~SharedMemoryStorage()
{
    SharedMemoryStorage::close();
}

EvaluationSharing *SharedMemoryStorage::sharing()
{
    return shared_.get();
}

void SharedMemoryStorage::later(std::function<void()> tell)
{
    // The count is taken now and compared when the timer fires. Two opens in a row raise it to 1
    // and then 2, so the first one's snapshot, tagged 1, is never told. The timer also dies with
    // this storage.
    QTimer::singleShot(0, this, [this, opening = opening_, tell = std::move(tell)] {
        if (opening == opening_)
            tell();
    });
}

void SharedMemoryStorage::open(EvaluationAccess access)
{
    // Drops the answers to an earlier opening and keeps this storage from standing twice in the
    // open list.
    close();
    open_ = true;
    memory_->open.append(this);
    // The snapshot is of this moment. A save made by another before it is told arrives on its own,
    // since this storage is already listed as open.
    later([this, snapshot = MemoryStorage::snapshotOf(*memory_, access)] { Q_EMIT opened(snapshot); });
}

void SharedMemoryStorage::close()
{
    ++opening_;
    if (!open_)
        return;
    open_ = false;
    memory_->open.removeAll(this);
    for (auto &holders : memory_->holders)
        holders.removeAll(this);
}

void SharedMemoryStorage::write(const Batch &batch)
{
    SharedMemory &m = *memory_;
    QList<Evaluation> stored;
    QList<Registro> before;
    // On failure nothing is logged and no other storage is told; only the writer hears of it.
    if (auto failure = MemoryStorage::apply(m, batch, user_, stored, before)) {
        later([this, failure = *failure] { Q_EMIT writeFailed(failure); });
        return;
    }
    QHash<int, quint64> versions;
    for (qsizetype i = 0; i < stored.size(); ++i) {
        const Evaluation &now = stored.at(i);
        EvaluationChange change{user_, m.storedAt.at(now.slot), now.version, {}};
        // stored and before run in parallel, so index i is the same record after and before.
        // Fields are compared by their raw text but logged as shown.
        for (int field = 0; field < Registro::kFieldCount; ++field)
            if (before.at(i).text(field) != now.record.text(field))
                change.fields.append({QString::fromLatin1(Registro::layout(field).name), before.at(i).shownText(field),
                                      now.record.shownText(field)});
        m.changes[now.slot].append(change);
        versions.insert(now.slot, now.version);
    }
    later([this, versions] { Q_EMIT written(versions); });
    // Goes through the other's own later(), so it is dropped if that one closes first.
    for (const auto &other : std::as_const(m.open))
        if (other && other != this)
            other->later([other, stored] { Q_EMIT other->shared_->storedElsewhere(stored); });
}

void SharedMemoryStorage::writeDates(int slot, quint64 base, QDate date, const EvaluationDates &dates)
{
    Q_UNUSED(date);
    // A base that is no longer the slot's version is refused. Success leaves the version alone,
    // which is why the same base is answered back.
    if (memory_->failWrites || memory_->versions.at(slot) != base) {
        later([this, slot] {
            Q_EMIT datesFailed(slot, EvaluationFailure{EvaluationFailure::WriteFailed,
                                                       QStringLiteral("No se pudo guardar la fecha de evaluación.")});
        });
        return;
    }
    memory_->dates = dates;
    later([this, slot, base] { Q_EMIT datesWritten(slot, base); });
}

MemorySession::MemorySession(std::shared_ptr<Storage> storage, QString user, QObject *parent)
    : EvaluationSession(parent), storage_(storage)
{
    // storage_ took its copy in the initializer list, so this move leaves the session its own hold
    // on the memory.
    use(std::make_unique<SharedMemoryStorage>(std::move(storage), std::move(user)));
}
