#pragma once

#include "core/deferred.h"
#include "core/evaluationstorage.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The evaluations of a run and the work on them: one for the whole run, made
// by the program and shared by every window and job. It holds the only table
// of the evaluations worked on, what is stored of them and in which version,
// the draft being typed, the saves waiting their turn, the dates, and the
// unsaved work kept for a run that ends without saving; where they are kept
// is its storage's business.
//
// It tracks which evaluations differ from what is stored as the user edits
// (the changed set), so that knowing what is unsaved never asks the storage.
// What the storage is asked comes back later: the opening through opened()
// or openFailed(), a save through saved() or failed(), never before the call
// that asked returns; isBusy() says something is under way.
class EvaluationSession : public QObject
{
    Q_OBJECT

public:
    using Access = EvaluationAccess;
    using Failure = EvaluationFailure;
    using Conflict = EvaluationConflict;
    using Change = EvaluationChange;
    using Offer = EvaluationOffer;

    explicit EvaluationSession(QObject *parent = nullptr);
    ~EvaluationSession() override;

    // The storage worked on from now on (the one before is closed and goes).
    void use(std::unique_ptr<EvaluationStorage> storage);
    EvaluationStorage *storage() const { return storage_.get(); }

    // Reaches the evaluations and loads them all; on a failure nothing stays
    // open. Without an access, the one asked for last (at first, to write).
    void open(Access access);
    void open() { open(access_); }
    bool isOpening() const { return opening_; }
    // Lets the evaluations go, once what is under way has ended.
    void close();
    bool isOpen() const { return open_; }
    QString name() const;
    QString archivoName() const;
    bool isReadOnly() const { return access_ == Access::ReadOnly; }

    // The evaluations being worked on, by slot (1 to 1000).
    const Registros &records() const { return *working_; }
    const Registro &record(int slot) const { return working_->at(slot); }
    Evaluation evaluation(int slot) const;
    // The user's edit of one evaluation, kept in memory; it joins the changed
    // set unless it matches what is stored (blanks over a never-filled record
    // are no change).
    void edit(int slot, const Registro &record);
    // What is being typed over an evaluation and not yet handed over with
    // edit(): it counts as unsaved and is kept with the unsaved work, but the
    // evaluation stays as it was until then. One at a time.
    void setDraft(int slot, const Registro &record);
    void clearDraft();
    // The slot on screen, kept with the unsaved work.
    void setShown(int slot) { shown_ = slot; }

    QList<int> changed() const;
    // Something edited differs from what is stored, or what is stored is no longer there.
    bool hasUnsaved() const;

    // Stores these evaluations, changed or not; the outcome comes through
    // saved() or failed(). Nothing else is written. Asked while a write is
    // under way, it follows that one.
    void store(const QList<int> &slots);
    // Stores every changed evaluation; the storage may write all of them at once.
    void storeChanged();
    bool isBusy() const { return busy_ || !queued_.isEmpty() || !queuedDates_.isEmpty(); }

    // The day the evaluation in a slot was made, as stored; invalid for one
    // without a date (made before evaluations were dated, or a record that
    // now holds another child). An evaluation is dated the day it is first
    // stored into a record that held none, and keeps its date when stored again.
    QDate dateOf(int slot) const;
    const EvaluationDates &dates() const { return *dates_; }
    // The user's own date for a stored evaluation: refused at once (with why,
    // in Spanish) for a day still to come, one before the birth date, or an
    // evaluation not stored yet; otherwise stored, then told by datesChanged()
    // or dateFailed().
    [[nodiscard]] std::optional<Failure> setDate(int slot, QDate date);
    // Today, as the session dates evaluations.
    QDate today() const { return clock_(); }
    // Where today comes from (the system's clock unless told otherwise).
    void setClock(std::function<QDate()> clock) { clock_ = std::move(clock); }

    // The user's choice over a conflict: theirs becomes the stored evaluation
    // either way. keepMine leaves what was typed here as a change, to be
    // stored over theirs; takeTheirs makes theirs the one worked on.
    void keepMine(const Conflict &conflict);
    void takeTheirs(const Conflict &conflict);

    // What the storage shares with other computers; nullptr when nobody does.
    EvaluationSharing *sharing() const { return storage_ ? storage_->sharing() : nullptr; }
    // Who else is changing an evaluation and has not stored it yet, as far as known.
    QString heldBy(int slot) const;
    // Whether each save is kept with who made it and what changed.
    bool keepsChanges() const { return sharing() != nullptr; }
    // Answered later by changesRead() and otherEvaluationsRead(); evaluations
    // nobody shares have no changes to tell and no other archivos.
    void requestChanges(int slot);
    void requestOtherEvaluations();

    // Unsaved work of an earlier run found at opening, if any.
    std::optional<Offer> offer() const { return offer_; }
    // The offered evaluations become the ones worked on, as unsaved changes;
    // returns the slot to show.
    int acceptOffer();
    void discardOffer();
    // Keeps the unsaved work where a run that ends without saving can find it
    // again, or lets it go when nothing is unsaved. False when it could not.
    bool keepUnsaved();
    // The user chose to let the unsaved work go.
    void forgetUnsaved();
    // What the last saves could not do besides saving (in Spanish); empty when
    // there is nothing to tell. Each thing is told once.
    QString takeNotice();

Q_SIGNALS:
    void opened();
    void openFailed(const EvaluationFailure &failure);
    void saved(const QList<int> &slots);
    void failed(const EvaluationFailure &failure, const QList<int> &slots);
    // Evaluations stored by someone else while open (a shared storage).
    void changedElsewhere(const QList<int> &slots);
    // Someone else started changing an evaluation that is being changed here too.
    void heldElsewhere(int slot, const QString &who);
    // Evaluations worked on that the user's edits changed.
    void edited(const QList<int> &slots);
    // Every evaluation worked on may differ: the session was opened or took an offer.
    void reloaded();
    // The dates of these evaluations changed (set by the user), or a date set stays as it was.
    void datesChanged(const QList<int> &slots);
    void dateFailed(int slot, const EvaluationFailure &failure);
    void busyChanged(bool busy);
    void otherEvaluationsRead(const QList<OtherEvaluation> &others, const QString &why);
    void changesRead(int slot, const QList<EvaluationChange> &changes, const QString &why);

private:
    // The evaluations worked on with the draft over its slot.
    std::unique_ptr<Registros> withDraft() const;
    void openedStorage(const EvaluationStorage::Snapshot &snapshot);
    void openFailedStorage(const EvaluationFailure &failure);
    void markChanged(int slot);
    void updateHolding(int slot);
    void startWrite(const QList<int> &slots, bool all);
    void finishWrite(const std::optional<Failure> &failure, const QHash<int, quint64> &versions = {});
    void finishDate(int slot, const std::optional<Failure> &failure, quint64 version);
    // After an operation has ended: the next one waiting, or the end of the busy time.
    void next();
    void storedElsewhere(const QList<Evaluation> &evaluations);
    void closeStorage();

    struct DateWrite {
        int slot = 0;
        QDate date;
    };

    std::unique_ptr<EvaluationStorage> storage_;
    std::unique_ptr<Registros> working_; // 233 KB each: kept off the stack
    std::unique_ptr<Registros> stored_;
    std::shared_ptr<const Registros> writing_; // what the pending write sends
    std::optional<std::pair<int, Registro>> draft_;
    std::unique_ptr<EvaluationDates> dates_;
    std::unique_ptr<EvaluationDates> writingDates_;
    std::function<QDate()> clock_ = [] { return QDate::currentDate(); };
    QList<quint64> versions_;
    QSet<int> changed_;
    QSet<int> holding_;
    QList<int> pending_;
    QList<int> queued_; // asked for while a write was under way
    bool queuedAll_ = false;
    QList<DateWrite> queuedDates_;
    std::optional<DateWrite> writingDate_;
    std::optional<Offer> offer_;
    Access access_ = Access::ReadWrite;
    int shown_ = 1;
    bool busy_ = false;
    bool open_ = false;
    bool opening_ = false;
    bool closeWhenIdle_ = false;
    Deferred later_{this}; // what is told from the event loop
};
