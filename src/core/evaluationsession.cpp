/*
 * Keeps two tables side by side, the evaluations as worked on and as stored, and derives from
 * comparing them which slots are changed. An edit touches only the first table. A save sends a
 * frozen copy to the storage, and finishWrite() moves that copy into the stored table once the
 * storage answers. Saves and dates share one busy flag, so a single operation is under way at a
 * time; what is asked meanwhile waits in queues that finishWrite(), finishDate() and next() empty.
 * Versions travel with each write, so that a save based on an older version can be told from one
 * based on the current one.
 */
#include "core/evaluationsession.h"

#include <algorithm>

// Asked both ways round, so that the order of the arguments does not matter: a match in either
// direction is enough.
bool sameEvaluation(const Registro &a, const Registro &b)
{
    return Registro::sameAs(a.data(), b.data()) || Registro::sameAs(b.data(), a.data());
}

// versions_ has one entry more than there are records, so that a slot from 1 to kCount is its own
// index; entry 0 stays unused.
EvaluationSession::EvaluationSession(QObject *parent)
    : QObject(parent), working_(std::make_unique<Registros>()), stored_(std::make_unique<Registros>()),
      dates_(std::make_unique<EvaluationDates>()), writingDates_(std::make_unique<EvaluationDates>()),
      versions_(Registros::kCount + 1, 0)
{
}

// Does not wait for what is under way, as close() does: saves and dates still queued are dropped.
EvaluationSession::~EvaluationSession()
{
    closeStorage();
}

void EvaluationSession::use(std::unique_ptr<EvaluationStorage> storage)
{
    closeStorage();
    // Cut off before the old storage is replaced, so that its own signals no longer reach the
    // session.
    if (storage_)
        storage_->disconnect(this);
    storage_ = std::move(storage);
    if (!storage_)
        return;
    connect(storage_.get(), &EvaluationStorage::opened, this, &EvaluationSession::openedStorage);
    connect(storage_.get(), &EvaluationStorage::openFailed, this, &EvaluationSession::openFailedStorage);
    connect(storage_.get(), &EvaluationStorage::written, this,
            [this](const QHash<int, quint64> &versions) { finishWrite(std::nullopt, versions); });
    connect(storage_.get(), &EvaluationStorage::writeFailed, this,
            [this](const Failure &failure) { finishWrite(failure); });
    connect(storage_.get(), &EvaluationStorage::datesWritten, this,
            [this](int slot, quint64 version) { finishDate(slot, std::nullopt, version); });
    connect(storage_.get(), &EvaluationStorage::datesFailed, this,
            [this](int slot, const Failure &failure) { finishDate(slot, failure, 0); });
    if (EvaluationSharing *shared = storage_->sharing()) {
        connect(shared, &EvaluationSharing::storedElsewhere, this, &EvaluationSession::storedElsewhere);
        // Passed on only while open; the other signals of the shared storage are checked, or
        // simply forwarded, elsewhere.
        connect(shared, &EvaluationSharing::heldElsewhere, this, [this](int slot, const QString &who) {
            if (open_)
                Q_EMIT heldElsewhere(slot, who);
        });
        connect(shared, &EvaluationSharing::changesRead, this, &EvaluationSession::changesRead);
        connect(shared, &EvaluationSharing::otherEvaluationsRead, this, &EvaluationSession::otherEvaluationsRead);
    }
}

QString EvaluationSession::name() const
{
    return storage_ ? storage_->name() : QString();
}

QString EvaluationSession::archivoName() const
{
    return storage_ ? storage_->archivoName() : QString();
}

// Does nothing without a storage or while an opening is under way. A session already open is
// closed at once, without waiting for its writes.
void EvaluationSession::open(Access access)
{
    if (!storage_ || opening_)
        return;
    closeStorage();
    access_ = access;
    // Set before the storage is asked, so that the answer is what clears it, however soon it
    // comes.
    opening_ = true;
    storage_->open(access);
}

void EvaluationSession::openedStorage(const EvaluationStorage::Snapshot &snapshot)
{
    opening_ = false;
    open_ = true;
    // The storage may grant less than was asked, and from here on every write is refused.
    if (snapshot.readOnly)
        access_ = Access::ReadOnly;
    *stored_ = *snapshot.records;
    *working_ = *stored_;
    versions_ = snapshot.versions;
    // Gives each slot an entry whatever the length of the snapshot's list: missing ones get
    // version 1, extra ones are cut. The lookups by slot rely on it.
    versions_.resize(Registros::kCount + 1, 1);
    *dates_ = snapshot.dates;
    offer_ = snapshot.offer;
    changed_.clear();
    holding_.clear();
    draft_.reset();
    shown_ = 1;
    // Told last, when tables, versions and dates already agree, since listeners may read them at
    // once.
    Q_EMIT reloaded();
    Q_EMIT opened();
}

void EvaluationSession::openFailedStorage(const Failure &failure)
{
    opening_ = false;
    Q_EMIT openFailed(failure);
}

void EvaluationSession::close()
{
    // Only noted here; next() does the closing once no save or date is left.
    if (isBusy()) {
        // What was asked is stored first; the storage goes after it.
        closeWhenIdle_ = true;
        return;
    }
    closeStorage();
}

void EvaluationSession::closeStorage()
{
    // Cleared even when nothing is open, so that an old request to close cannot end a later
    // opening.
    closeWhenIdle_ = false;
    if (!storage_ || (!open_ && !opening_))
        return;
    storage_->close();
    open_ = opening_ = false;
    offer_.reset();
    // What was under way is not told any more: the evaluations are let go.
    busy_ = false;
    // With busy_ and writingDate_ cleared, finishWrite() and finishDate() ignore an answer that
    // still arrives. The tables, the changed set and the draft stay until the next opening resets
    // them.
    queued_.clear();
    queuedAll_ = false;
    queuedDates_.clear();
    writingDate_.reset();
    pending_.clear();
    writing_.reset();
}

Evaluation EvaluationSession::evaluation(int slot) const
{
    return Evaluation{slot, versions_.at(slot), working_->at(slot)};
}

// To be called after either table changes at this slot. An evaluation edited and then typed back
// to what is stored leaves the set again.
void EvaluationSession::markChanged(int slot)
{
    if (sameEvaluation(working_->at(slot), stored_->at(slot)))
        changed_.remove(slot);
    else
        changed_.insert(slot);
    updateHolding(slot);
}

// A slot is held while it is in the changed set or its draft differs from what is stored.
void EvaluationSession::updateHolding(int slot)
{
    const bool holding = changed_.contains(slot) ||
                         (draft_ && draft_->first == slot && !sameEvaluation(draft_->second, stored_->at(slot)));
    // The others are told only when the state turns, not at each keystroke that leaves it the
    // same.
    if (holding == holding_.contains(slot))
        return;
    if (holding)
        holding_.insert(slot);
    else
        holding_.remove(slot);
    // A shared storage tells the others who is changing what.
    if (EvaluationSharing *shared = sharing(); shared && open_ && !isReadOnly())
        shared->hold(slot, holding);
}

void EvaluationSession::setDraft(int slot, const Registro &record)
{
    const std::optional<int> before = draft_ ? std::optional<int>(draft_->first) : std::nullopt;
    draft_.emplace(slot, record);
    // When the draft moves from slot 5 to slot 8, slot 5 is let go, unless an edit keeps it in the
    // changed set.
    if (before && *before != slot)
        updateHolding(*before);
    updateHolding(slot);
}

void EvaluationSession::clearDraft()
{
    if (!draft_)
        return;
    // Copied first: updateHolding() must find the draft already gone.
    const int slot = draft_->first;
    draft_.reset();
    updateHolding(slot);
}

std::unique_ptr<Registros> EvaluationSession::withDraft() const
{
    auto all = std::make_unique<Registros>(*working_);
    if (draft_)
        all->at(draft_->first) = draft_->second;
    return all;
}

bool EvaluationSession::hasUnsaved() const
{
    if (!changed_.isEmpty() || (draft_ && !sameEvaluation(draft_->second, stored_->at(draft_->first))))
        return true;
    // Stored evaluations no longer where they were are unsaved; when there were none, nothing is.
    if (!isOpen() || isReadOnly() || storage_->holdsStored())
        return false;
    // The storage no longer holds what was stored, so a single filled evaluation is enough to
    // count as unsaved.
    for (int slot = 1; slot <= Registros::kCount; ++slot)
        if (!stored_->at(slot).isEmpty())
            return true;
    return false;
}

void EvaluationSession::edit(int slot, const Registro &record)
{
    // The draft is dropped first, so that the hold is judged by the edited record alone.
    if (draft_ && draft_->first == slot)
        draft_.reset();
    // Compared before it is overwritten, and more strictly than markChanged() does: edited() can
    // be told for a record that does not join the changed set.
    const bool differs = working_->at(slot) != record;
    working_->at(slot) = record;
    markChanged(slot);
    if (differs)
        Q_EMIT edited({slot});
}

QList<int> EvaluationSession::changed() const
{
    // A set has no order of its own; sorting gives saves and their signals a steady one.
    QList<int> slots(changed_.begin(), changed_.end());
    std::sort(slots.begin(), slots.end());
    return slots;
}

void EvaluationSession::store(const QList<int> &slots)
{
    startWrite(slots, false);
}

void EvaluationSession::storeChanged()
{
    startWrite(changed(), true);
}

void EvaluationSession::startWrite(const QList<int> &slots, bool all)
{
    if (busy_) {
        // One write at a time, in the order asked; the user goes on meanwhile.
        for (const int slot : slots)
            if (!queued_.contains(slot))
                queued_.append(slot);
        // One storeChanged() among the waiting requests turns them all into a single save of
        // whatever is changed by then.
        queuedAll_ = queuedAll_ || all;
        // 0 is no slot. It only keeps the queue from being empty, so that isBusy() holds, and is
        // removed before anything is written.
        if (queued_.isEmpty()) // nothing to write: still told once the one under way ends
            queued_.append(0);
        return;
    }
    if (isReadOnly() || !open_) {
        const Failure refused =
            open_ ? Failure{Failure::ReadOnly,
                            QStringLiteral("Las evaluaciones se abrieron solo para consulta: no se guardó nada.")}
                  : Failure{Failure::Unavailable,
                            QStringLiteral("Las evaluaciones no están abiertas: no se guardó nada.")};
        // Told later, as every outcome is, so that the caller does not get failed() before its own
        // call returns.
        later_.add([this, refused, slots] { Q_EMIT failed(refused, slots); });
        return;
    }
    pending_ = slots;
    // The evaluations as worked on, but those changed and not asked for as stored: what
    // else differs from the stored bytes is no change (blanks over a never-filled record).
    auto writing = std::make_shared<Registros>(*working_);
    // With slots 3 and 9 changed and only 3 asked for, the table sent has 3 as worked on and 9 as
    // stored.
    for (const int slot : std::as_const(changed_))
        if (!slots.contains(slot))
            writing->at(slot) = stored_->at(slot);
    *writingDates_ = *dates_;
    // Read once, so that a batch running over midnight gets one date.
    const QDate day = today();
    // Storing an unchanged, filled evaluation again does not touch its date.
    for (const int slot : std::as_const(pending_))
        if (!sameEvaluation(writing->at(slot), stored_->at(slot)) || writing->at(slot).isEmpty())
            writingDates_->saved(slot, stored_->at(slot), writing->at(slot), day);
    // Kept until the answer: the user may edit meanwhile, and only what was sent may count as
    // stored.
    writing_ = writing;
    EvaluationStorage::Batch batch{{}, *writingDates_, all, writing_};
    // The version is the one the edit started from, not a new one; the storage can tell by it that
    // someone else stored in between.
    for (const int slot : std::as_const(pending_))
        batch.writes.append({slot, versions_.at(slot), writing_->at(slot)});
    // Set before the storage is asked, as finishWrite() ignores an answer that finds the session
    // idle.
    busy_ = true;
    Q_EMIT busyChanged(true);
    // What is being saved is kept on this computer before a network may hold it up.
    if (sharing())
        keepUnsaved();
    storage_->write(batch);
}

void EvaluationSession::finishWrite(const std::optional<Failure> &failure, const QHash<int, quint64> &versions)
{
    // An answer after closing, or while a date is being written, belongs to no save under way.
    if (!busy_ || writingDate_)
        return;
    // Taken out before any signal, since a listener may start another save that fills these
    // members anew.
    const QList<int> slots = std::exchange(pending_, {});
    const auto written = std::exchange(writing_, {});
    busy_ = false;
    if (!failure) {
        *dates_ = *writingDates_;
        for (const int slot : slots) {
            stored_->at(slot) = written->at(slot);
            // Without a version from the storage, the slot counts one up: 4 becomes 5.
            versions_[slot] = versions.value(slot, versions_[slot] + 1);
            // An evaluation edited again during the write differs from what was sent, so it stays
            // in the changed set.
            markChanged(slot);
        }
        // What is still unsaved goes on being kept, against what is stored now.
        keepUnsaved();
    }
    QList<int> next = std::exchange(queued_, {});
    const bool nextAll = std::exchange(queuedAll_, false);
    if (queuedDates_.isEmpty())
        Q_EMIT busyChanged(false);
    if (failure)
        Q_EMIT failed(*failure, slots);
    else
        Q_EMIT saved(slots);
    if (!next.isEmpty()) {
        next.removeAll(0);
        if (failure) {
            // What failed was told; it is not tried again before the user chooses.
            QList<int> rest = nextAll ? changed() : next;
            // If saving 3 failed while 3 and 7 were waiting, only 7 is written now.
            rest.removeIf([&slots](int slot) { return slots.contains(slot); });
            if (!rest.isEmpty()) {
                // Not asked as a save of all, even if storeChanged() was waiting: the slots that
                // failed may still be changed and must go as stored.
                startWrite(rest, false);
                return;
            }
        } else if (nextAll) {
            startWrite(changed(), true); // what is changed by then
            return;
        } else if (!next.isEmpty()) {
            startWrite(next, false);
            return;
        }
    }
    // Reached only when no further save was started, so waiting dates come after the saves.
    this->next();
}

void EvaluationSession::next()
{
    // A listener may have started a save already; its end leads back here.
    if (busy_)
        return;
    if (!queuedDates_.isEmpty()) {
        const DateWrite date = queuedDates_.takeFirst();
        // Built on the dates as they are now, so that each waiting date keeps those set before it.
        EvaluationDates changed = *dates_;
        changed.set(date.slot, date.date, stored_->at(date.slot));
        busy_ = true;
        // Marks the operation as a date: finishDate() accepts the answer and finishWrite() does
        // not.
        writingDate_ = date;
        *writingDates_ = changed;
        storage_->writeDates(date.slot, versions_.at(date.slot), changed.of(date.slot, stored_->at(date.slot)),
                             changed);
        return;
    }
    if (!isBusy() && closeWhenIdle_)
        closeStorage();
}

QDate EvaluationSession::dateOf(int slot) const
{
    // Looked up with the stored record, so edits not yet saved do not affect the answer.
    return dates_->of(slot, stored_->at(slot));
}

std::optional<EvaluationSession::Failure> EvaluationSession::setDate(int slot, QDate date)
{
    if (!open_)
        return Failure{Failure::Unavailable,
                       QStringLiteral("Las evaluaciones no están abiertas: no se cambió la fecha.")};
    if (isReadOnly())
        return Failure{Failure::ReadOnly, QStringLiteral("Las evaluaciones se abrieron solo para consulta: no se "
                                                         "cambió la fecha.")};
    const Registro &record = stored_->at(slot);
    if (record.isEmpty())
        return Failure{Failure::WriteFailed,
                       QStringLiteral("Guarde la evaluación antes de darle una fecha: el registro %1 todavía no "
                                      "tiene una evaluación guardada.")
                           .arg(slot)};
    // An invalid date skips this check, having no day to compare.
    if (date.isValid())
        if (auto why = whyNotEvaluationDate(date, record, today()))
            return Failure{Failure::WriteFailed, *why};
    EvaluationDates changed = *dates_;
    changed.set(slot, date, record);
    // While busy, even an equal date must queue: with 1 March stored and 5 March waiting, asking
    // for 1 March again has to undo the 5th.
    if (changed == *dates_ && !isBusy()) {
        // Nothing to store: told all the same, as every date set is.
        later_.add([this, slot] { Q_EMIT datesChanged({slot}); });
        return std::nullopt;
    }
    // After the saves under way, so that it is set over what they stored.
    const bool wasBusy = isBusy();
    queuedDates_.append({slot, date});
    if (!wasBusy)
        Q_EMIT busyChanged(true);
    next();
    return std::nullopt;
}

void EvaluationSession::finishDate(int slot, const std::optional<Failure> &failure, quint64 version)
{
    if (!writingDate_ || writingDate_->slot != slot)
        return;
    writingDate_.reset();
    busy_ = false;
    if (queuedDates_.isEmpty() && queued_.isEmpty())
        Q_EMIT busyChanged(false);
    if (failure) {
        Q_EMIT dateFailed(slot, *failure);
    } else {
        *dates_ = *writingDates_;
        // 0 means the storage gave no new version, and the slot keeps its own.
        if (version != 0)
            versions_[slot] = version;
        Q_EMIT datesChanged({slot});
    }
    // Waiting saves go before further dates, and a failed date does not hold them back.
    if (!queued_.isEmpty()) {
        QList<int> next = std::exchange(queued_, {});
        const bool nextAll = std::exchange(queuedAll_, false);
        next.removeAll(0);
        if (nextAll) {
            startWrite(changed(), true);
            return;
        }
        if (!next.isEmpty()) {
            startWrite(next, false);
            return;
        }
    }
    this->next();
}

void EvaluationSession::storedElsewhere(const QList<Evaluation> &evaluations)
{
    if (!open_)
        return;
    QList<int> slots;
    for (const Evaluation &evaluation : evaluations) {
        const int slot = evaluation.slot;
        // The range is checked first, as the version lookup needs a valid slot.
        if (slot < 1 || slot > Registros::kCount || evaluation.version == versions_.at(slot))
            continue; // what the session already knows (a conflict it took) is no news
        // One being changed here (edited or typed over) keeps what it was
        // loaded as, version included: its save then meets theirs as a
        // conflict, and the user chooses, rather than writing over it unseen.
        if (!holding_.contains(slot)) {
            stored_->at(slot) = evaluation.record;
            versions_[slot] = evaluation.version;
            working_->at(slot) = evaluation.record;
            markChanged(slot);
        }
        // Held slots are told too, although nothing was replaced in them.
        slots.append(slot);
    }
    if (!slots.isEmpty())
        Q_EMIT changedElsewhere(slots);
}

QString EvaluationSession::heldBy(int slot) const
{
    const EvaluationSharing *shared = sharing();
    return shared ? shared->heldBy(slot) : QString();
}

void EvaluationSession::requestChanges(int slot)
{
    if (EvaluationSharing *shared = sharing()) {
        shared->requestChanges(slot);
        return;
    }
    // Answered later here as well, so callers see one behaviour whether or not the storage is
    // shared.
    later_.add([this, slot] {
        Q_EMIT changesRead(slot, {}, QStringLiteral("Estas evaluaciones no guardan la historia de sus cambios."));
    });
}

void EvaluationSession::requestOtherEvaluations()
{
    if (EvaluationSharing *shared = sharing()) {
        shared->requestOtherEvaluations();
        return;
    }
    // Evaluations nobody shares have no other archivos.
    later_.add([this] { Q_EMIT otherEvaluationsRead({}, {}); });
}

// Starts no save. If the conflict brought version 5 over a loaded 4, the next save is sent as
// based on 5. Work that matches theirs drops out of the changed set.
void EvaluationSession::keepMine(const Conflict &conflict)
{
    stored_->at(conflict.slot) = conflict.theirs;
    versions_[conflict.slot] = conflict.version;
    markChanged(conflict.slot);
}

void EvaluationSession::takeTheirs(const Conflict &conflict)
{
    const int slot = conflict.slot;
    stored_->at(slot) = conflict.theirs;
    versions_[slot] = conflict.version;
    // A draft left here would still count as unsaved work over theirs.
    if (draft_ && draft_->first == slot)
        draft_.reset();
    const bool differs = working_->at(slot) != conflict.theirs;
    working_->at(slot) = conflict.theirs;
    markChanged(slot);
    if (differs)
        Q_EMIT edited({slot});
}

int EvaluationSession::acceptOffer()
{
    if (!offer_ || !storage_)
        return shown_;
    // Gone before the storage is asked, so an offer is taken once, even when nothing comes back.
    offer_.reset();
    EvaluationStorage::Recovered recovered = storage_->acceptOffer(*working_);
    if (!recovered.records)
        return shown_;
    for (auto it = recovered.versions.cbegin(); it != recovered.versions.cend(); ++it)
        versions_[it.key()] = it.value(); // edited from an older version: saving it tells who stored the newer
    *working_ = *recovered.records;
    // Any slot may differ from what is stored, so each is compared anew; this also takes the holds
    // on a shared storage.
    for (int slot = 1; slot <= Registros::kCount; ++slot)
        markChanged(slot);
    Q_EMIT reloaded();
    // Set after reloaded(), so that a listener's setShown() does not replace the recovered slot.
    shown_ = recovered.shown;
    return shown_;
}

void EvaluationSession::discardOffer()
{
    offer_.reset();
    if (storage_ && open_)
        storage_->discardOffer();
}

bool EvaluationSession::keepUnsaved()
{
    // Nothing can be kept here, which does not count as a failure.
    if (!open_ || isReadOnly())
        return true;
    const auto pending = withDraft();
    // The draft goes in as if already edited, with the versions the work is based on. The last
    // value tells the storage whether there is anything to keep.
    return storage_->keepUnsaved({*pending, *stored_, versions_, shown_, hasUnsaved()});
}

void EvaluationSession::forgetUnsaved()
{
    // Only the kept copy goes; the evaluations worked on and the changed set stay as they are.
    if (storage_ && open_)
        storage_->forgetUnsaved();
}

QString EvaluationSession::takeNotice()
{
    return storage_ && open_ ? storage_->takeNotice() : QString();
}
