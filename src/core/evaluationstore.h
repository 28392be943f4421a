#pragma once

#include "core/evaluationdates.h"
#include "core/registros.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// Which evaluation, whatever store holds it: a store gives each one a key of
// its own that does not change while the store is open. The slot (1 to 1000)
// is only where it is shown and, for the data file, where it lies.
struct EvaluationId {
    QString key;
    friend bool operator==(const EvaluationId &, const EvaluationId &) = default;
};

// One evaluation as the store last knew it: its identity, where it is shown,
// and a version that grows each time it is stored.
struct Evaluation {
    EvaluationId id;
    int slot = 0;
    quint64 version = 0;
    Registro record;
};

// An evaluation of another archivo the user may read, to look at only.
struct OtherEvaluation {
    QString archivo; // its name, as the user knows it
    int slot = 0;
    Registro record;
    QDate evaluated{}; // the day it was made, where known
};

// The evaluations of a run and wherever they are kept. The windows and the
// command line reach evaluations only through one of these; what a store is
// made of (a file, a server, memory) stays behind it.
//
// The store holds the evaluations being worked on in memory and tracks which
// of them differ from what is stored as the user edits (the changed set), so
// that knowing what is unsaved never asks the storage. Storing may complete
// later (a network): its outcome comes through saved() or failed(), and
// isBusy() says a write is under way; a store whose writes end at once emits
// before store() returns.
class EvaluationStore : public QObject
{
    Q_OBJECT

public:
    // Why the store could not do what was asked, in Spanish, for the user.
    // An evaluation that someone else stored after it was loaded here, while
    // it was being changed here: nothing of either side was written over.
    struct Conflict {
        int slot = 0;
        QString who;    // the name the store knows them by (a server's user name)
        QDateTime when; // when they stored it
        Registro theirs;
        quint64 version = 0; // the version theirs is
    };
    // One save of an evaluation, as a store that keeps them tells it.
    struct Change {
        struct Field {
            QString name; // the record's field name: Nombre … Observaciones, Punto1 … Punto34
            QString before;
            QString after;
        };
        QString who;
        QDateTime when;
        quint64 version = 0;
        QList<Field> fields;
    };
    struct Failure {
        enum Kind {
            InUse,       // someone else is working with the evaluations
            Unavailable, // they cannot be reached or read
            ReadOnly,    // opened only to look
            WriteFailed, // a save did not go through; everything is still in memory
            Conflict,    // someone else stored some of them since they were loaded here
        } kind;
        QString message;
        QList<EvaluationStore::Conflict> conflicts = {}; // with Conflict: each evaluation, as the other stored it
        // With WriteFailed: what was opened is no longer under its name (moved,
        // deleted, replaced); storing all of them puts every evaluation there again.
        bool nameLost = false;
    };
    // Unsaved work an earlier run left, found at opening: either something to
    // take back (Recoverable) or only a warning that nothing can be taken from.
    struct Offer {
        enum Kind { Recoverable, Warning } kind;
        QString message; // what it is and what the choices do
        // Taking it back would put a save's earlier state back (a torn save's backup):
        // never the choice of a question's default or of Escape.
        bool undoesSave = false;
    };
    enum class Access { ReadWrite, ReadOnly };

    explicit EvaluationStore(QObject *parent = nullptr);
    ~EvaluationStore() override;

    // Reaches the evaluations and loads them all; on a failure nothing stays
    // open. Without an access, the one asked for last (at first, to write).
    [[nodiscard]] std::optional<Failure> open(Access access);
    [[nodiscard]] std::optional<Failure> open() { return open(access_); }
    // Waits for pending writes, then lets the evaluations go.
    void close();
    virtual bool isOpen() const = 0;
    // Where the evaluations come from, as the user knows it (a file's name).
    virtual QString name() const = 0;
    // The archivo of a server, by its name, for the windows to say which is
    // open; empty for evaluations that are no archivo (a data file).
    virtual QString archivoName() const { return {}; }
    bool isReadOnly() const { return access_ == Access::ReadOnly; }

    // The evaluations being worked on, by slot (1 to 1000).
    const Registros &records() const { return *working_; }
    const Registro &record(int slot) const { return working_->at(slot); }
    Evaluation evaluation(int slot) const;
    // Every slot that holds an evaluation, as loaded or edited.
    QList<Evaluation> loadAll() const;
    // The user's edit of one evaluation, kept in memory; it joins the changed
    // set unless it matches what is stored (blanks over a never-filled record
    // are no change).
    void edit(int slot, const Registro &record);
    void editField(int slot, int field, const QString &text);
    // What is being typed over an evaluation and not yet handed over with
    // edit(): it counts as unsaved and is kept with the unsaved work, but the
    // evaluation stays as it was until then. One at a time.
    void setDraft(int slot, const Registro &record);
    void clearDraft();
    // The evaluations worked on with the draft over its slot.
    std::unique_ptr<Registros> withDraft() const;
    // The slot on screen, kept with the unsaved work.
    void setShown(int slot) { shown_ = slot; }
    int shown() const { return shown_; }

    QList<int> changed() const;
    // Something edited differs from what is stored, or what is stored is no longer there.
    bool hasUnsaved() const;

    // Stores these evaluations, changed or not; the outcome comes through
    // saved() or failed(). Nothing else is written. Asked while a write is
    // under way, it follows that one, without waiting for it here.
    void store(const QList<int> &slots);
    // Stores every changed evaluation; a store may write all of them at once.
    void storeChanged();
    bool isBusy() const { return busy_ || !queued_.isEmpty(); }

    // The day the evaluation in a slot was made, as stored; invalid for one
    // without a date (made before evaluations were dated, or a record that
    // now holds another child). An evaluation is dated the day it is first
    // stored into a record that held none, and keeps its date when stored again.
    QDate dateOf(int slot) const;
    const EvaluationDates &dates() const { return *dates_; }
    // The user's own date for a stored evaluation, stored at once; refused
    // (with why, in Spanish) for a day still to come, one before the birth
    // date, or an evaluation not stored yet.
    [[nodiscard]] std::optional<Failure> setDate(int slot, QDate date);
    // Today, as the store dates evaluations.
    QDate today() const { return clock_(); }
    // Where today comes from (the system's clock unless told otherwise).
    void setClock(std::function<QDate()> clock) { clock_ = std::move(clock); }
    // Returns once no write is pending (those that follow included).
    void waitForPending();

    // The user's choice over a conflict: theirs becomes the stored evaluation
    // either way. keepMine leaves what was typed here as a change, to be
    // stored over theirs; takeTheirs makes theirs the one worked on.
    void keepMine(const Conflict &conflict);
    void takeTheirs(const Conflict &conflict);

    // Evaluations that someone else is changing and has not stored yet, as far
    // as the store can tell, with who; a store shared by nobody knows none.
    virtual QString heldBy(int slot) const
    {
        Q_UNUSED(slot);
        return {};
    }
    // Whether the store keeps each save with who made it and what changed,
    // and those saves for one evaluation, newest first (nullopt and `why` in
    // Spanish when they cannot be read).
    virtual bool keepsChanges() const { return false; }
    virtual std::optional<QList<Change>> changesOf(int slot, QString *why) const
    {
        Q_UNUSED(slot);
        *why = QStringLiteral("Estas evaluaciones no guardan la historia de sus cambios.");
        return std::nullopt;
    }

    // The same without waiting: the answer comes through changesRead(), from
    // a store that must ask a network later; here at once.
    virtual void requestChanges(int slot);

    // The evaluations of every other archivo the user may read, never-filled
    // records left out, to be looked at only (nullopt and `why` in Spanish
    // when they cannot be read). A data file has no others.
    virtual std::optional<QList<OtherEvaluation>> otherEvaluations(QString *why) const
    {
        Q_UNUSED(why);
        return QList<OtherEvaluation>();
    }
    // The same without waiting: the answer comes through otherEvaluationsRead(),
    // from a store that must ask a network later; here at once.
    virtual void requestOtherEvaluations();
    // A page of the other archivos' evaluations whose texts hold `typed` where
    // a word starts (see search::contains), in the order of the archivos'
    // names and the record numbers: `count` rows from the `from`-th. The
    // answer comes through othersFound(); a page shorter than `count` is the
    // last. A store may find a few more than the list's own rule lets
    // through (its texts more widely), never fewer. Here, from otherEvaluations().
    virtual void requestFoundOthers(const QString &typed, int from, int count);
    // The other archivos' evaluations of one child (see search::sameChild),
    // for the child's history; the answer comes through childFound(). Here,
    // from otherEvaluations().
    virtual void requestChildOthers(const QString &name, const QString &birth);

    // Unsaved work of an earlier run found at opening, if any.
    virtual std::optional<Offer> offer() const { return std::nullopt; }
    // The offered evaluations become the ones worked on, as unsaved changes;
    // returns the slot to show.
    virtual int acceptOffer() { return 1; }
    virtual void discardOffer() {}

    // Keeps the unsaved work where a run that ends without saving can find it
    // again, or lets it go when nothing is unsaved. False when it could not.
    virtual bool keepUnsaved() { return true; }
    // The user chose to let the unsaved work go.
    virtual void forgetUnsaved() {}
    // What the last saves could not do besides saving (in Spanish); empty when
    // there is nothing to tell. Each thing is told once.
    virtual QString takeNotice() { return {}; }

Q_SIGNALS:
    void saved(const QList<int> &slots);
    void failed(const EvaluationStore::Failure &failure, const QList<int> &slots);
    // Evaluations stored by someone else while open (a shared store).
    void changedElsewhere(const QList<int> &slots);
    // Someone else started changing an evaluation that is being changed here too.
    void heldElsewhere(int slot, const QString &who);
    // Evaluations worked on that the user's edits changed.
    void edited(const QList<int> &slots);
    // Every evaluation worked on may differ: the store was opened or took an offer.
    void reloaded();
    // The dates of these evaluations changed (set by the user).
    void datesChanged(const QList<int> &slots);
    void busyChanged(bool busy);
    // What requestOtherEvaluations() asked for; `why` (in Spanish) is empty
    // unless they could not be read.
    void otherEvaluationsRead(const QList<OtherEvaluation> &others, const QString &why);
    // The page asked by requestFoundOthers(); `why` in Spanish when it could not be read.
    void othersFound(const QString &typed, int from, const QList<OtherEvaluation> &rows, const QString &why);
    // What requestChildOthers() asked for; `why` in Spanish when it could not be read.
    void childFound(const QString &name, const QString &birth, const QList<OtherEvaluation> &rows, const QString &why);
    // What requestChanges() asked for; `why` (in Spanish) is empty unless they could not be read.
    void changesRead(int slot, const QList<EvaluationStore::Change> &changes, const QString &why);

protected:
    virtual std::optional<Failure> openStorage(Access access, Registros &stored) = 0;
    virtual void closeStorage() = 0;
    // Writes these slots of `records`, where the others mean what is stored
    // (`all`: a store of every change, which may replace everything at once);
    // ends, now or later, with finishWrite(): `versions` are the stored
    // versions of the written slots where the storage counts them (each other
    // one counts one more).
    virtual void write(const Registros &records, const QList<int> &slots, bool all) = 0;
    void finishWrite(const std::optional<Failure> &failure, const QHash<int, quint64> &versions = {});
    // Evaluations that someone else stored: where not being changed here they
    // become the stored ones and the ones worked on; one being changed here
    // stays as it was loaded, so that storing it meets theirs as a conflict.
    void storedElsewhere(const QList<Evaluation> &evaluations);
    // The version of what is stored in a slot, as the storage counts it; set
    // by openStorage() for a storage that counts them (1 otherwise).
    void setStoredVersion(int slot, quint64 version) { versions_[slot] = version; }
    // Called by openStorage() when the storage lets only look, whatever access was asked.
    void openedReadOnly() { access_ = Access::ReadOnly; }
    // An evaluation starts or stops being changed here (in the changed set or
    // typed over as a draft): a shared store tells the others.
    virtual void holdingChanged(int slot, bool holding)
    {
        Q_UNUSED(slot);
        Q_UNUSED(holding);
    }
    // The evaluations worked on become these (taken from an offer); those that
    // differ from the stored ones join the changed set.
    void replaceWorking(const Registros &records);
    const Registros &storedRecords() const { return *stored_; }
    // The dates as stored, set by openStorage() for a storage that keeps them.
    void setStoredDates(const EvaluationDates &dates) { *dates_ = dates; }
    // The dates as they will be once the pending write is stored: what write() stores with the records.
    const EvaluationDates &writingDates() const { return *writingDates_; }
    // Stores the dates of the evaluations, `slot`'s just changed; a storage
    // that keeps none keeps them in memory only.
    virtual std::optional<Failure> writeDates(const EvaluationDates &dates, int slot)
    {
        Q_UNUSED(dates);
        Q_UNUSED(slot);
        return std::nullopt;
    }
    virtual EvaluationId idOf(int slot) const;
    // A quick look (no reading) that the storage still holds what was stored
    // here; when it does not, nothing can be taken for saved.
    virtual bool stillHoldsStored() const { return true; }

private:
    void markChanged(int slot);
    void updateHolding(int slot);
    void startWrite(const QList<int> &slots, bool all);

    std::unique_ptr<Registros> working_; // 233 KB each: kept off the stack
    std::unique_ptr<Registros> stored_;
    std::unique_ptr<Registros> writing_; // what the pending write sends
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
    Access access_ = Access::ReadWrite;
    int shown_ = 1;
    bool busy_ = false;
};

Q_DECLARE_METATYPE(EvaluationStore::Failure)
Q_DECLARE_METATYPE(EvaluationStore::Conflict)
Q_DECLARE_METATYPE(OtherEvaluation)

// Two records that mean the same evaluation: equal bytes, or blanks over a never-filled one.
bool sameEvaluation(const Registro &a, const Registro &b);
