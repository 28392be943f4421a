#pragma once

#include "core/deferred.h"
#include "core/evaluationstorage.h"

#include <QDateTime>
#include <QList>

#include <functional>
#include <memory>

// Evaluations kept in memory only: for a look at evaluations that are kept
// nowhere here, and for tests. Several storages may share one backing, as
// several computers share a server: it counts each record's versions and who
// stored it when, and refuses a batch over a version it no longer holds, all
// or nothing. Nothing is kept of the unsaved work.
class MemoryStorage : public EvaluationStorage
{
    Q_OBJECT

public:
    struct Backing {
        std::unique_ptr<Registros> records = std::make_unique<Registros>();
        QList<quint64> versions = QList<quint64>(Registros::kCount + 1, 1);
        QList<QString> storedBy = QList<QString>(Registros::kCount + 1);
        QList<QDateTime> storedAt = QList<QDateTime>(Registros::kCount + 1);
        EvaluationDates dates;
        bool failWrites = false; // every write fails until cleared
        bool readOnly = false;   // opened only to look, whatever is asked
        QList<int> lastWritten;  // the slots the last write sent
        int writes = 0;          // how many batches were written
        QDateTime now;           // the time saves are stamped with; the clock's when not set
    };

    explicit MemoryStorage(std::shared_ptr<Backing> backing = std::make_shared<Backing>(),
                           QString name = QStringLiteral("memoria"), QString user = QStringLiteral("memoria"),
                           QObject *parent = nullptr);
    ~MemoryStorage() override;

    void open(EvaluationAccess access) override;
    void write(const Batch &batch) override;
    void writeDates(int slot, quint64 base, QDate date, const EvaluationDates &dates) override;
    void close() override;
    QString name() const override { return name_; }

    bool keepUnsaved(const Unsaved &work) override;
    void forgetUnsaved() override {}
    Recovered acceptOffer(const Registros &current) override;
    void discardOffer() override {}

    Backing &backing() { return *backing_; }
    QString user() const { return user_; }

    // A batch stored into `backing` by `user`, all or nothing: the failure,
    // or what each record is now (`stored`) and was before (`before`).
    static std::optional<EvaluationFailure> apply(Backing &backing, const Batch &batch, const QString &user,
                                                  QList<Evaluation> &stored, QList<Registro> &before);
    static Snapshot snapshotOf(const Backing &backing, EvaluationAccess access);

private:
    // Tells later, unless the opening it belongs to was closed meanwhile.
    void later(std::function<void()> tell);

    std::shared_ptr<Backing> backing_;
    QString name_;
    QString user_;
    bool open_ = false;
    Deferred told_{this}; // what this opening has still to tell
};
