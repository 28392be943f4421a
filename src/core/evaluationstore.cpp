/*
 * Keeps two full copies of the records, the stored one and the one worked on, and takes as unsaved
 * the slots where they mean different evaluations. Outside open(), code that alters a slot in
 * either copy has to end in markChanged(), or the changed set and the holds go stale. A save
 * travels from startWrite(), which takes a snapshot, through the subclass's write() to
 * finishWrite(), which moves the snapshot into the stored copy and starts what was queued
 * meanwhile. The request functions at the end answer by signal before they return, from what the
 * subclass can read at once.
 */
#include "core/evaluationstore.h"

#include "core/evaluationsearch.h"

#include "core/evaluationsummary.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>

// Asked in both directions because sameAs() need not give the same answer with its arguments
// swapped; one yes is enough.
bool sameEvaluation(const Registro &a, const Registro &b)
{
    return Registro::sameAs(a.data(), b.data()) || Registro::sameAs(b.data(), a.data());
}

// The versions get one place more than there are records, so a slot from 1 up indexes them
// directly and place 0 stays unused.
EvaluationStore::EvaluationStore(QObject *parent)
    : QObject(parent), working_(std::make_unique<Registros>()), stored_(std::make_unique<Registros>()),
      dates_(std::make_unique<EvaluationDates>()), writingDates_(std::make_unique<EvaluationDates>()),
      versions_(Registros::kCount + 1, 0)
{
}

EvaluationStore::~EvaluationStore() = default;

std::optional<EvaluationStore::Failure> EvaluationStore::open(Access access)
{
    // Loaded apart from the copies in use, so an opening that fails leaves both of them as they
    // were.
    auto stored = std::make_unique<Registros>();
    access_ = access;
    // Versions, access and dates get their starting values before openStorage(), which may set its
    // own through setStoredVersion(), openedReadOnly() and setStoredDates(); done afterwards, this
    // would wipe them.
    std::fill(versions_.begin(), versions_.end(), 1);
    const EvaluationDates before = *dates_;
    *dates_ = EvaluationDates();
    if (auto failure = openStorage(access, *stored)) {
        *dates_ = before;
        return failure;
    }
    stored_ = std::move(stored);
    *working_ = *stored_;
    changed_.clear();
    holding_.clear();
    draft_.reset();
    shown_ = 1;
    Q_EMIT reloaded();
    return std::nullopt;
}

void EvaluationStore::close()
{
    // The storage must stay open until the write under way and those queued behind it have ended.
    waitForPending();
    closeStorage();
}

EvaluationId EvaluationStore::idOf(int slot) const
{
    return EvaluationId{QString::number(slot)};
}

Evaluation EvaluationStore::evaluation(int slot) const
{
    return Evaluation{idOf(slot), slot, versions_.at(slot), working_->at(slot)};
}

QList<Evaluation> EvaluationStore::loadAll() const
{
    QList<Evaluation> all;
    for (int slot = 1; slot <= Registros::kCount; ++slot)
        if (!isEmptyRecord(working_->at(slot)))
            all.append(evaluation(slot));
    return all;
}

// Compares afresh instead of just adding the slot, so an edit that is typed back to what is stored
// leaves the changed set again.
void EvaluationStore::markChanged(int slot)
{
    if (sameEvaluation(working_->at(slot), stored_->at(slot)))
        changed_.remove(slot);
    else
        changed_.insert(slot);
    updateHolding(slot);
}

// Calls holdingChanged() only when the state flips: a slot that is both changed and under a draft
// is held once, and is let go when neither differs from what is stored.
void EvaluationStore::updateHolding(int slot)
{
    const bool holding = changed_.contains(slot) ||
                         (draft_ && draft_->first == slot && !sameEvaluation(draft_->second, stored_->at(slot)));
    if (holding == holding_.contains(slot))
        return;
    if (holding)
        holding_.insert(slot);
    else
        holding_.remove(slot);
    holdingChanged(slot, holding);
}

void EvaluationStore::setDraft(int slot, const Registro &record)
{
    // The former slot is noted before the draft is replaced and looked at again afterwards; moving
    // a draft from slot 4 to slot 7 would otherwise leave 4 held.
    const std::optional<int> before = draft_ ? std::optional<int>(draft_->first) : std::nullopt;
    draft_.emplace(slot, record);
    if (before && *before != slot)
        updateHolding(*before);
    updateHolding(slot);
}

void EvaluationStore::clearDraft()
{
    if (!draft_)
        return;
    const int slot = draft_->first;
    draft_.reset();
    updateHolding(slot);
}

std::unique_ptr<Registros> EvaluationStore::withDraft() const
{
    auto all = std::make_unique<Registros>(*working_);
    if (draft_)
        all->at(draft_->first) = draft_->second;
    return all;
}

// What memory can answer comes first; the storage is asked only when nothing differs and it is
// open for writing.
bool EvaluationStore::hasUnsaved() const
{
    if (!changed_.isEmpty() || (draft_ && !sameEvaluation(draft_->second, stored_->at(draft_->first))))
        return true;
    // Stored evaluations no longer where they were are unsaved; when there were none, nothing is.
    if (!isOpen() || isReadOnly() || stillHoldsStored())
        return false;
    for (int slot = 1; slot <= Registros::kCount; ++slot)
        if (!stored_->at(slot).isEmpty())
            return true;
    return false;
}

void EvaluationStore::edit(int slot, const Registro &record)
{
    // The draft goes without updateHolding() here: markChanged() does it once the record is in
    // place, so a slot that stays changed is not released and taken again in between.
    if (draft_ && draft_->first == slot)
        draft_.reset();
    const bool differs = working_->at(slot) != record;
    working_->at(slot) = record;
    markChanged(slot);
    if (differs)
        Q_EMIT edited({slot});
}

void EvaluationStore::editField(int slot, int field, const QString &text)
{
    // Compared as whole records, so a text that leaves the record as it was emits nothing.
    const Registro before = working_->at(slot);
    working_->at(slot).setText(field, text);
    markChanged(slot);
    if (working_->at(slot) != before)
        Q_EMIT edited({slot});
}

QList<int> EvaluationStore::changed() const
{
    QList<int> slots(changed_.begin(), changed_.end());
    // A QSet has no order of its own; sorting gives callers the slots from lowest to highest.
    std::sort(slots.begin(), slots.end());
    return slots;
}

void EvaluationStore::store(const QList<int> &slots)
{
    startWrite(slots, false);
}

void EvaluationStore::storeChanged()
{
    startWrite(changed(), true);
}

void EvaluationStore::startWrite(const QList<int> &slots, bool all)
{
    // A slot already in the write under way is queued all the same, since it may have been edited
    // after the snapshot: with 3 being written, asking for 5 and 3 queues both.
    if (busy_) {
        // One write at a time, in the order asked; the user goes on meanwhile.
        for (const int slot : slots)
            if (!queued_.contains(slot))
                queued_.append(slot);
        queuedAll_ = queuedAll_ || all;
        // Slot 0 holds no evaluation; here it only keeps the queue from being empty, and
        // finishWrite() takes it out.
        if (queued_.isEmpty()) // nothing to write: still told once the one under way ends
            queued_.append(0);
        return;
    }
    if (isReadOnly()) {
        Q_EMIT failed(Failure{Failure::ReadOnly,
                              QStringLiteral("Las evaluaciones se abrieron solo para consulta: no se guardó nada.")},
                      slots);
        return;
    }
    pending_ = slots;
    // The evaluations as worked on, but those changed and not asked for as stored: what
    // else differs from the stored bytes is no change (blanks over a never-filled record).
    writing_ = std::make_unique<Registros>(*working_);
    // `records` must mean what is stored for every slot not asked for, so a storage that writes
    // the whole set does not save other edits along with these.
    for (const int slot : std::as_const(changed_))
        if (!slots.contains(slot))
            writing_->at(slot) = stored_->at(slot);
    *writingDates_ = *dates_;
    // Read once, so a save that runs across midnight gives all its evaluations the same day.
    const QDate day = today();
    for (const int slot : std::as_const(pending_))
        if (!sameEvaluation(writing_->at(slot), stored_->at(slot)) || writing_->at(slot).isEmpty())
            writingDates_->saved(slot, stored_->at(slot), writing_->at(slot), day);
    // Set before write(), which may call finishWrite() before it returns.
    busy_ = true;
    Q_EMIT busyChanged(true);
    write(*writing_, pending_, all);
}

void EvaluationStore::finishWrite(const std::optional<Failure> &failure, const QHash<int, quint64> &versions)
{
    // The state of this write is taken out before any signal, because a listener may start another
    // write that fills the same members.
    const QList<int> slots = std::exchange(pending_, {});
    const auto written = std::move(writing_);
    busy_ = false;
    if (!failure) {
        *dates_ = *writingDates_;
        for (const int slot : slots) {
            // From the snapshot, not from the working copy: what was typed during the write still
            // differs and stays in the changed set.
            stored_->at(slot) = written->at(slot);
            // A slot the storage gave no version for counts one up, from 4 to 5 for instance.
            versions_[slot] = versions.value(slot, versions_[slot] + 1);
            markChanged(slot);
        }
    }
    // Emptied before busyChanged(false), so that isBusy() is already false for those who hear it;
    // the queued write starts after the outcome is told.
    QList<int> next = std::exchange(queued_, {});
    const bool nextAll = std::exchange(queuedAll_, false);
    Q_EMIT busyChanged(false);
    if (failure)
        Q_EMIT failed(*failure, slots);
    else
        Q_EMIT saved(slots);
    if (next.isEmpty())
        return;
    next.removeAll(0);
    if (failure) {
        // What failed was told; it is not tried again before the user chooses.
        QList<int> rest = nextAll ? changed() : next;
        // If 3 failed with 3 and 5 queued, only 5 is written now. It goes as a plain store, not as
        // one of everything, since changed slots are being left out.
        rest.removeIf([&slots](int slot) { return slots.contains(slot); });
        if (!rest.isEmpty())
            startWrite(rest, false);
    } else if (nextAll) {
        // Goes ahead even when nothing is changed any more, so the one who asked still hears an
        // outcome.
        startWrite(changed(), true); // what is changed by then
    } else if (!next.isEmpty()) {
        startWrite(next, false);
    }
}

// Looks the date up against the stored record, so edits not yet saved do not affect it.
QDate EvaluationStore::dateOf(int slot) const
{
    return dates_->of(slot, stored_->at(slot));
}

std::optional<EvaluationStore::Failure> EvaluationStore::setDate(int slot, QDate date)
{
    // A write under way ends by putting its own copy of the dates in place, which would undo a
    // date set in the meantime.
    waitForPending();
    if (isReadOnly())
        return Failure{Failure::ReadOnly, QStringLiteral("Las evaluaciones se abrieron solo para consulta: no se "
                                                         "cambió la fecha.")};
    const Registro &record = stored_->at(slot);
    if (record.isEmpty())
        return Failure{Failure::WriteFailed,
                       QStringLiteral("Guarde la evaluación antes de darle una fecha: el registro %1 todavía no "
                                      "tiene una evaluación guardada.")
                           .arg(slot)};
    if (date.isValid())
        if (auto why = whyNotEvaluationDate(date, record, today()))
            return Failure{Failure::WriteFailed, *why};
    // Worked out on a copy that replaces the dates only after writeDates() succeeds; a date that
    // changes nothing is neither written nor announced.
    EvaluationDates changed = *dates_;
    changed.set(slot, date, record);
    if (changed == *dates_)
        return std::nullopt;
    if (auto failure = writeDates(changed, slot))
        return failure;
    *dates_ = changed;
    Q_EMIT datesChanged({slot});
    return std::nullopt;
}

void EvaluationStore::waitForPending()
{
    // Asked again after each loop, because finishWrite() may start a queued write right after
    // busyChanged(false).
    while (isBusy()) {
        QEventLoop loop;
        connect(this, &EvaluationStore::busyChanged, &loop, [&loop](bool busy) {
            if (!busy)
                loop.quit();
        });
        // Timers and network replies still run, which a write that ends later needs, while keys
        // and clicks are held back so nothing is edited in the middle of the wait.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
}

void EvaluationStore::storedElsewhere(const QList<Evaluation> &evaluations)
{
    QList<int> slots;
    for (const Evaluation &evaluation : evaluations) {
        const int slot = evaluation.slot;
        // One being changed here (edited or typed over) keeps what it was
        // loaded as, version included: its save then meets theirs as a
        // conflict, and the user chooses, rather than writing over it unseen.
        if (!holding_.contains(slot)) {
            stored_->at(slot) = evaluation.record;
            versions_[slot] = evaluation.version;
            working_->at(slot) = evaluation.record;
            markChanged(slot);
        }
        // Slots held here are announced too, although their records were left alone.
        slots.append(slot);
    }
    Q_EMIT changedElsewhere(slots);
}

void EvaluationStore::requestChanges(int slot)
{
    QString why;
    const auto changes = changesOf(slot, &why);
    Q_EMIT changesRead(slot, changes.value_or(QList<Change>()), changes ? QString() : why);
}

void EvaluationStore::requestOtherEvaluations()
{
    QString why;
    const auto others = otherEvaluations(&why);
    Q_EMIT otherEvaluationsRead(others.value_or(QList<OtherEvaluation>()), others ? QString() : why);
}

// Goes through the matches in order and stops once the page is full: with `from` 2 and `count` 2,
// the first two matches are passed over and the third and fourth returned. `typed` goes back as it
// came, so a listener can tell which request is answered.
void EvaluationStore::requestFoundOthers(const QString &typed, int from, int count)
{
    QString why;
    const auto others = otherEvaluations(&why);
    const QString needle = search::fold(typed);
    QList<OtherEvaluation> page;
    int skipped = 0;
    for (const OtherEvaluation &other : others.value_or(QList<OtherEvaluation>())) {
        if (page.size() >= count)
            break;
        if (!search::contains(search::textOf(other.record), needle))
            continue;
        if (skipped++ >= from)
            page.append(other);
    }
    Q_EMIT othersFound(typed, from, page, others ? QString() : why);
}

// Each record is compared by its name and birth date as shown, and both search values go back
// unaltered with the answer.
void EvaluationStore::requestChildOthers(const QString &name, const QString &birth)
{
    QString why;
    const auto others = otherEvaluations(&why);
    QList<OtherEvaluation> found;
    for (const OtherEvaluation &other : others.value_or(QList<OtherEvaluation>()))
        if (search::sameChild(name, birth, other.record.shownText(Registro::Nombre),
                              other.record.shownText(Registro::Fecha)))
            found.append(other);
    Q_EMIT childFound(name, birth, found, others ? QString() : why);
}

void EvaluationStore::keepMine(const Conflict &conflict)
{
    stored_->at(conflict.slot) = conflict.theirs;
    // With their version as the base, the next save goes over what they stored instead of meeting
    // the same conflict again. If both sides hold the same evaluation, markChanged() finds nothing
    // left to save.
    versions_[conflict.slot] = conflict.version;
    markChanged(conflict.slot);
}

void EvaluationStore::takeTheirs(const Conflict &conflict)
{
    const int slot = conflict.slot;
    stored_->at(slot) = conflict.theirs;
    versions_[slot] = conflict.version;
    // A draft left here would still differ from theirs and keep the slot unsaved and held.
    if (draft_ && draft_->first == slot)
        draft_.reset();
    const bool differs = working_->at(slot) != conflict.theirs;
    working_->at(slot) = conflict.theirs;
    markChanged(slot);
    if (differs)
        Q_EMIT edited({slot});
}

void EvaluationStore::replaceWorking(const Registros &records)
{
    *working_ = records;
    // Every slot is compared before reloaded(), so listeners find the changed set already right.
    for (int slot = 1; slot <= Registros::kCount; ++slot)
        markChanged(slot);
    Q_EMIT reloaded();
}
