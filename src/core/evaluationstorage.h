#pragma once

#include "core/evaluationdates.h"
#include "core/evaluationtypes.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class EvaluationSharing;

// Where the evaluations of a run are kept (a data file, a server's archivo,
// memory), as the session sees it. Every call returns at once; what open(),
// write() and writeDates() did always comes later, by signal, never before
// the call has returned, whatever the storage. After close() nothing more is
// told of that opening.
class EvaluationStorage : public QObject
{
    Q_OBJECT

public:
    // What an opening found.
    struct Snapshot {
        std::shared_ptr<const Registros> records;
        QList<quint64> versions; // by slot (0 unused): what each record is, as the storage counts
        EvaluationDates dates;
        bool readOnly = false;                // only to look, whatever was asked
        std::optional<EvaluationOffer> offer; // unsaved work of an earlier run, found here
    };
    // One record to store, over the version it was changed from.
    struct Write {
        int slot = 0;
        quint64 base = 0;
        Registro record;
    };
    struct Batch {
        QList<Write> writes;
        EvaluationDates dates; // the dates as they are once these are stored
        // A save of everything changed: the storage may replace all at once,
        // and `records` holds every record as it is to be then.
        bool all = false;
        std::shared_ptr<const Registros> records;
    };
    // Unsaved work of an earlier run, taken back.
    struct Recovered {
        std::unique_ptr<Registros> records; // every record as it was being worked on
        int shown = 1;
        QHash<int, quint64> versions; // what each one was changed from, where the storage knows
    };

    using QObject::QObject;

    virtual void open(EvaluationAccess access) = 0;
    virtual void write(const Batch &batch) = 0;
    // The dates, `slot`'s just changed by the user to `date` over its stored version `base`.
    virtual void writeDates(int slot, quint64 base, QDate date, const EvaluationDates &dates) = 0;
    virtual void close() = 0;
    // Where the evaluations come from, as the user knows it (a file's name).
    virtual QString name() const = 0;
    // The archivo of a server, for the windows to say which is open; empty otherwise.
    virtual QString archivoName() const { return {}; }
    // What is shared with other computers while open; nullptr for a storage nobody shares.
    virtual EvaluationSharing *sharing() { return nullptr; }

    // The unsaved work: kept where a run that ends without saving finds it
    // again (`pending`, with `shown` on screen, changed from `stored` in
    // `versions`), or let go when `unsaved` is false. False when it could not be kept.
    struct Unsaved {
        const Registros &pending;
        const Registros &stored;
        const QList<quint64> &versions;
        int shown = 1;
        bool unsaved = false;
    };
    virtual bool keepUnsaved(const Unsaved &work) = 0;
    virtual void forgetUnsaved() = 0;
    // The offer of the opening, taken back over the evaluations as they are worked on; or let go.
    virtual Recovered acceptOffer(const Registros &current) = 0;
    virtual void discardOffer() = 0;
    // What the last saves could not do besides saving (in Spanish); each thing told once.
    virtual QString takeNotice() { return {}; }
    // A quick look (no reading) that what was opened is still where it was.
    virtual bool holdsStored() const { return true; }

Q_SIGNALS:
    void opened(const EvaluationStorage::Snapshot &snapshot);
    void openFailed(const EvaluationFailure &failure);
    // The batch went through: the stored version of each record written.
    void written(const QHash<int, quint64> &versions);
    void writeFailed(const EvaluationFailure &failure);
    void datesWritten(int slot, quint64 version);
    void datesFailed(int slot, const EvaluationFailure &failure);
};

// What a storage shared with other computers tells, besides storing: each
// request is answered later by its signal.
class EvaluationSharing : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // An evaluation starts or stops being changed here.
    virtual void hold(int slot, bool holding) = 0;
    // Who else is changing it without having stored it yet, as far as known.
    virtual QString heldBy(int slot) const = 0;
    virtual void requestChanges(int slot) = 0;
    virtual void requestOtherEvaluations() = 0;
    // A page of the evaluations of the other archivos that hold the typed
    // text where a word starts, whatever its case and accents: `count` rows
    // from the `from`-th, in the order of the archivos' names and the record numbers.
    virtual void requestFoundOthers(const QString &typed, int from, int count) = 0;

Q_SIGNALS:
    void storedElsewhere(const QList<Evaluation> &evaluations);
    void heldElsewhere(int slot, const QString &who);
    // `why` (in Spanish) is empty unless they could not be read.
    void changesRead(int slot, const QList<EvaluationChange> &changes, const QString &why);
    void otherEvaluationsRead(const QList<OtherEvaluation> &others, const QString &why);
    void othersFound(const QString &typed, int from, const QList<OtherEvaluation> &rows, const QString &why);
};
