// What every store of evaluations must do, run against each kind of store.
#include "core/datafile.h"
#include "core/evaluationsummary.h"
#include "core/filestorage.h"
#include "core/memorystorage.h"
#include "core/recoveryfile.h"
#include "namedrecord.h"
#include "privateserver.h"
#include "serversession.h"
#include "sharedmemorystorage.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <functional>
#include <memory>

namespace
{

// A place where evaluations are kept, and the stores that reach it.
class StorePlace
{
public:
    virtual ~StorePlace() = default;
    // What the place holds before any store opens it.
    virtual void seed(const Registros &records) = 0;
    // Where the evaluations are kept, through the storage interface only.
    virtual std::unique_ptr<EvaluationStorage> makeStorage() = 0;
    // The storage of another computer, with a user of its own, where the place
    // is shared by several at once; nullptr where it is not.
    virtual std::unique_ptr<EvaluationStorage> makeOtherStorage() { return nullptr; }
    // A session on each, as the program makes it.
    std::unique_ptr<EvaluationSession> makeStore() { return sessionOn(makeStorage()); }
    std::unique_ptr<EvaluationSession> makeOtherStore() { return sessionOn(makeOtherStorage()); }
    static std::unique_ptr<EvaluationSession> sessionOn(std::unique_ptr<EvaluationStorage> storage)
    {
        if (!storage)
            return nullptr;
        auto session = std::make_unique<EvaluationSession>();
        session->use(std::move(storage));
        return session;
    }
    // Every write fails until repaired.
    virtual void breakWrites() = 0;
    virtual void repair() = 0;
    // What the place holds now, as a fresh store reads it.
    std::unique_ptr<Registros> held()
    {
        auto store = makeStore();
        if (openNow(*store, EvaluationSession::Access::ReadOnly))
            return nullptr;
        return std::make_unique<Registros>(store->records());
    }
};

class FilePlace : public StorePlace
{
public:
    void seed(const Registros &records) override { writeFile(path_, DataFile::image(records)); }
    std::unique_ptr<EvaluationStorage> makeStorage() override { return std::make_unique<FileStorage>(DataFile(path_)); }
    // A folder where the file was: nothing can be written, and the file waits aside.
    void breakWrites() override
    {
        QVERIFY(QFile::rename(path_, path_ + QStringLiteral(".aparte")));
        QVERIFY(QDir().mkdir(path_));
    }
    void repair() override
    {
        QVERIFY(QDir().rmdir(path_));
        QVERIFY(QFile::rename(path_ + QStringLiteral(".aparte"), path_));
    }

private:
    TempWorkingDir cwd_;
    QString path_ = cwd_.file(QStringLiteral("ludravenique.dat"));
};

// Memory of this computer alone.
class MemoryPlace : public StorePlace
{
public:
    void seed(const Registros &records) override { *backing_->records = records; }
    std::unique_ptr<EvaluationStorage> makeStorage() override { return std::make_unique<MemoryStorage>(backing_); }
    void breakWrites() override { backing_->failWrites = true; }
    void repair() override { backing_->failWrites = false; }

private:
    std::shared_ptr<MemoryStorage::Backing> backing_ = std::make_shared<MemoryStorage::Backing>();
};

// Memory that several computers share, as they share a server.
class SharedMemoryPlace : public StorePlace
{
public:
    void seed(const Registros &records) override { *memory_->records = records; }
    std::unique_ptr<EvaluationStorage> makeStorage() override
    {
        return std::make_unique<SharedMemoryStorage>(memory_, QStringLiteral("agarcia"));
    }
    std::unique_ptr<EvaluationStorage> makeOtherStorage() override
    {
        return std::make_unique<SharedMemoryStorage>(memory_, QStringLiteral("mlopez"));
    }
    void breakWrites() override { memory_->failWrites = true; }
    void repair() override { memory_->failWrites = false; }

private:
    std::shared_ptr<SharedMemory> memory_ = std::make_shared<SharedMemory>();
};

// The tests' PostgreSQL server, set up at the first use and let go at the end.
std::unique_ptr<PrivateServer> &testServerHeld()
{
    static std::unique_ptr<PrivateServer> server;
    return server;
}
PrivateServer *testServer()
{
    auto &server = testServerHeld();
    if (!server) {
        server = std::make_unique<PrivateServer>();
        const QString why = server->setUp(QStringLiteral("pruebas_contrato"));
        if (!why.isEmpty())
            qWarning("%s", qPrintable(why));
    }
    return server.get();
}

// An archivo of the server of its own, worked on by a teacher it is granted to.
class ServerPlace : public StorePlace
{
public:
    ServerPlace() : server_(testServer()) {}
    void seed(const Registros &records) override
    {
        QCOMPARE(server_->importRecords(archivo_, records), QString());
        QVERIFY(server_->grant(archivo_, QStringLiteral("ana")));
        QVERIFY(server_->grant(archivo_, QStringLiteral("beto")));
    }
    std::unique_ptr<EvaluationStorage> makeStorage() override { return storageOf(QStringLiteral("ana")); }
    // Another teacher, granted the same archivo, on another computer.
    std::unique_ptr<EvaluationStorage> makeOtherStorage() override { return storageOf(QStringLiteral("beto")); }
    // The server refuses every change of a record until repaired.
    void breakWrites() override
    {
        QSqlQuery q(server_->as(QStringLiteral("admin_centro")));
        QVERIFY2(q.exec(QStringLiteral("CREATE FUNCTION ludravenique.rechaza() RETURNS trigger LANGUAGE plpgsql AS "
                                       "$$ BEGIN RAISE EXCEPTION 'el disco del servidor está lleno'; END $$")),
                 qPrintable(q.lastError().text()));
        QVERIFY(q.exec(QStringLiteral("CREATE TRIGGER rechaza BEFORE INSERT OR UPDATE OR DELETE ON "
                                      "ludravenique.registros FOR EACH ROW EXECUTE FUNCTION ludravenique.rechaza()")));
    }
    void repair() override
    {
        QSqlQuery q(server_->as(QStringLiteral("admin_centro")));
        QVERIFY(q.exec(QStringLiteral("DROP FUNCTION ludravenique.rechaza() CASCADE")));
    }

private:
    std::unique_ptr<EvaluationStorage> storageOf(const QString &role)
    {
        auto storage = std::make_unique<ServerStorage>(server_->connectionFor(role), QString());
        storage->setArchivo(archivo_);
        return storage;
    }
    static int next()
    {
        static int made = 0;
        return ++made;
    }
    PrivateServer *server_;
    QString archivo_ = QStringLiteral("Contrato %1").arg(next());
};

using PlaceMaker = std::function<std::unique_ptr<StorePlace>()>;

} // namespace

Q_DECLARE_METATYPE(PlaceMaker)

namespace
{

// Every kind of store the contract runs against: a new kind is one more line.
const QList<std::pair<const char *, PlaceMaker>> &kinds()
{
    static const QList<std::pair<const char *, PlaceMaker>> all = {
        {"file", [] { return std::make_unique<FilePlace>(); }},
        {"memory", [] { return std::make_unique<MemoryPlace>(); }},
        {"shared memory", [] { return std::make_unique<SharedMemoryPlace>(); }},
        {"server", [] { return std::make_unique<ServerPlace>(); }},
    };
    return all;
}

QString nameAt(const Registros &records, int slot)
{
    return records.at(slot).text(Registro::Nombre).trimmed();
}

// Three evaluations in slots 1, 2 and 5; the rest never filled.
std::unique_ptr<Registros> seeded()
{
    auto records = std::make_unique<Registros>();
    records->at(1) = named(QStringLiteral("Ana"));
    records->at(2) = named(QStringLiteral("Luis"));
    records->at(5) = named(QStringLiteral("Eva"));
    return records;
}

} // namespace

class TestStore : public QObject
{
    Q_OBJECT

    std::unique_ptr<StorePlace> place_;
    std::unique_ptr<EvaluationSession> store_;

    void openSeeded()
    {
        QFETCH(PlaceMaker, make);
        place_ = make();
        place_->seed(*seeded());
        store_ = place_->makeStore();
        QVERIFY(!openNow(*store_));
    }

    // Stores and waits for the outcome, however the store delivers it.
    bool storeAndWait(const QList<int> &slots, bool allChanged = false)
    {
        QSignalSpy saved(store_.get(), &EvaluationSession::saved);
        QSignalSpy failed(store_.get(), &EvaluationSession::failed);
        allChanged ? store_->storeChanged() : store_->store(slots);
        if (!QTest::qWaitFor([&] { return saved.size() + failed.size() > 0 && !store_->isBusy(); }, 30000))
            return false;
        [&] { QCOMPARE(saved.size() + failed.size(), 1); }();
        return saved.size() == 1;
    }

    std::unique_ptr<EvaluationSession> other_; // another computer on the same place

    // Both computers opened on the seeded place; skips the kinds shared by
    // nobody (the test goes on only with both open).
    void openTwoComputers()
    {
        openSeeded();
        other_ = place_->makeOtherStore();
        if (!other_)
            QSKIP("a store shared by nobody");
        QVERIFY(!openNow(*other_));
    }

    static bool storeOn(EvaluationSession &store, const QList<int> &slots)
    {
        QSignalSpy saved(&store, &EvaluationSession::saved);
        QSignalSpy failed(&store, &EvaluationSession::failed);
        store.store(slots);
        if (!QTest::qWaitFor([&] { return saved.size() + failed.size() > 0 && !store.isBusy(); }, 30000))
            return false;
        return saved.size() == 1;
    }

private Q_SLOTS:
    void cleanup()
    {
        other_.reset();
        store_.reset();
        place_.reset();
    }
    void cleanupTestCase()
    {
        if (auto &server = testServerHeld()) {
            server->tearDown();
            server.reset();
        }
    }

    void contract_data()
    {
        QTest::addColumn<PlaceMaker>("make");
        for (const auto &[name, make] : kinds())
            QTest::newRow(name) << make;
    }

    void loadsEveryEvaluation_data() { contract_data(); }
    void loadsEveryEvaluation()
    {
        openSeeded();
        QList<Evaluation> all;
        for (int slot = 1; slot <= Registros::kCount; ++slot)
            if (!isEmptyRecord(store_->record(slot)))
                all.append(store_->evaluation(slot));
        QCOMPARE(all.size(), 3);
        QCOMPARE(all.at(2).slot, 5);
        QCOMPARE(all.at(2).record.text(Registro::Nombre).trimmed(), QStringLiteral("Eva"));
        QVERIFY(all.at(0).version > 0);
        QVERIFY(!store_->hasUnsaved());
    }

    // The storage itself: what open() and write() did is told later, never
    // before the call returns, and nothing of an opening once it is closed.
    void storageTellsLaterAndNotAfterClosing_data() { contract_data(); }
    void storageTellsLaterAndNotAfterClosing()
    {
        QFETCH(PlaceMaker, make);
        place_ = make();
        place_->seed(*seeded());
        const auto storage = place_->makeStorage();
        QSignalSpy opened(storage.get(), &EvaluationStorage::opened);
        QSignalSpy written(storage.get(), &EvaluationStorage::written);
        QSignalSpy refused(storage.get(), &EvaluationStorage::writeFailed);
        storage->open(EvaluationAccess::ReadWrite);
        QCOMPARE(opened.size(), 0);
        QTRY_COMPARE(opened.size(), 1);
        const auto snapshot = opened.first().first().value<EvaluationStorage::Snapshot>();
        QCOMPARE(nameAt(*snapshot.records, 5), QStringLiteral("Eva"));
        QVERIFY(!snapshot.readOnly);

        const EvaluationStorage::Batch one{
            {{2, snapshot.versions.at(2), named(QStringLiteral("Luis Ángel"))}}, snapshot.dates, false, nullptr};
        storage->write(one);
        QCOMPARE(written.size() + refused.size(), 0);
        QTRY_COMPARE(written.size() + refused.size(), 1);
        QCOMPARE(refused.size(), 0);
        const quint64 stored = written.first().first().value<QHash<int, quint64>>().value(2, 0);
        QVERIFY(stored == 0 || stored > snapshot.versions.at(2)); // a storage that counts versions says the new one

        const EvaluationStorage::Batch other{
            {{5, snapshot.versions.at(5), named(QStringLiteral("Eva Luz"))}}, snapshot.dates, false, nullptr};
        storage->write(other);
        storage->close();
        QTest::qWait(300);
        QCOMPARE(written.size() + refused.size(), 1);
        const auto held = place_->held();
        QVERIFY(held);
        QCOMPARE(nameAt(*held, 2), QStringLiteral("Luis Ángel"));
    }

    void storesOneAndOnlyThatOne_data() { contract_data(); }
    void storesOneAndOnlyThatOne()
    {
        openSeeded();
        const quint64 before = store_->evaluation(2).version;
        store_->edit(1, named(QStringLiteral("Ana María")));
        store_->edit(2, named(QStringLiteral("Luis Ángel")));
        QVERIFY(storeAndWait({2}));
        QVERIFY(store_->evaluation(2).version > before);
        QCOMPARE(store_->changed(), QList<int>{1}); // still unsaved
        const auto held = place_->held();
        QVERIFY(held);
        QCOMPARE(nameAt(*held, 2), QStringLiteral("Luis Ángel"));
        QCOMPARE(nameAt(*held, 1), QStringLiteral("Ana"));
    }

    // Several in one write (a whole file for the file store): another changed one stays as stored.
    void storesSeveralAndOnlyThose_data() { contract_data(); }
    void storesSeveralAndOnlyThose()
    {
        openSeeded();
        store_->edit(1, named(QStringLiteral("Ana María")));
        store_->edit(2, named(QStringLiteral("Luis Ángel")));
        store_->edit(5, named(QStringLiteral("Eva Luz")));
        QVERIFY(storeAndWait({2, 5}));
        QCOMPARE(store_->changed(), QList<int>{1});
        const auto held = place_->held();
        QVERIFY(held);
        QCOMPARE(nameAt(*held, 1), QStringLiteral("Ana"));
        QCOMPARE(nameAt(*held, 2), QStringLiteral("Luis Ángel"));
        QCOMPARE(nameAt(*held, 5), QStringLiteral("Eva Luz"));
    }

    void storesTheChangedOnes_data() { contract_data(); }
    void storesTheChangedOnes()
    {
        openSeeded();
        const quint64 untouched = store_->evaluation(1).version;
        store_->edit(2, named(QStringLiteral("Luis Ángel")));
        store_->edit(7, named(QStringLiteral("Rosa")));
        QCOMPARE(store_->changed(), (QList<int>{2, 7}));
        QVERIFY(storeAndWait({}, true));
        QVERIFY(!store_->hasUnsaved());
        QCOMPARE(store_->evaluation(1).version, untouched);
        auto expected = seeded();
        expected->at(2) = named(QStringLiteral("Luis Ángel"));
        expected->at(7) = named(QStringLiteral("Rosa"));
        const auto held = place_->held();
        QVERIFY(held);
        QVERIFY(*held == *expected);
    }

    void tracksWhatIsUnsaved_data() { contract_data(); }
    void tracksWhatIsUnsaved()
    {
        openSeeded();
        store_->edit(1, store_->record(1)); // the same again
        Registro blanks;
        for (int f = 0; f < Registro::kFieldCount; ++f)
            blanks.setText(f, QString());
        store_->edit(9, blanks); // a never-filled one that only passed through the window
        QVERIFY(!store_->hasUnsaved());
        editField(*store_, 5, Registro::Edad, QStringLiteral("7"));
        QCOMPARE(store_->changed(), QList<int>{5});
        editField(*store_, 5, Registro::Edad, QString()); // typed back as it was
        QVERIFY(!store_->hasUnsaved());
        store_->setDraft(3, named(QStringLiteral("Sin pasar")));
        QVERIFY(store_->hasUnsaved());
        QVERIFY(isEmptyRecord(store_->record(3))); // a draft is not the evaluation yet
        store_->clearDraft();
        QVERIFY(!store_->hasUnsaved());
    }

    void refusesWhenReadOnly_data() { contract_data(); }
    void refusesWhenReadOnly()
    {
        QFETCH(PlaceMaker, make);
        place_ = make();
        place_->seed(*seeded());
        store_ = place_->makeStore();
        QVERIFY(!openNow(*store_, EvaluationSession::Access::ReadOnly));
        QVERIFY(store_->isReadOnly());
        store_->edit(1, named(QStringLiteral("Nadie")));
        QSignalSpy failed(store_.get(), &EvaluationSession::failed);
        QVERIFY(!storeAndWait({1}));
        QCOMPARE(failed.first().first().value<EvaluationSession::Failure>().kind, EvaluationSession::Failure::ReadOnly);
        QVERIFY(!storeAndWait({}, true));
        const auto held = place_->held();
        QVERIFY(held);
        QVERIFY(*held == *seeded());
    }

    void failedWriteLeavesNothingHalfDone_data() { contract_data(); }
    void failedWriteLeavesNothingHalfDone()
    {
        openSeeded();
        const quint64 before = store_->evaluation(2).version;
        store_->edit(1, named(QStringLiteral("Ana María")));
        store_->edit(2, named(QStringLiteral("Luis Ángel")));
        place_->breakWrites();
        QSignalSpy failed(store_.get(), &EvaluationSession::failed);
        QVERIFY(!storeAndWait({2}));
        QVERIFY(!storeAndWait({}, true));
        const auto failure = failed.first().first().value<EvaluationSession::Failure>();
        QCOMPARE(failure.kind, EvaluationSession::Failure::WriteFailed);
        QVERIFY(!failure.message.isEmpty());
        QCOMPARE(store_->changed(), (QList<int>{1, 2})); // nothing taken for saved
        QCOMPARE(store_->evaluation(2).version, before);
        QCOMPARE(nameAt(store_->records(), 2), QStringLiteral("Luis Ángel")); // the typing is all there
        place_->repair();
        const auto held = place_->held();
        QVERIFY(held);
        QVERIFY(*held == *seeded());
        QVERIFY(storeAndWait({}, true)); // and it goes through once the storage works again
        QVERIFY(!store_->hasUnsaved());
    }

    void closingWaitsForPendingWrites_data() { contract_data(); }
    void closingWaitsForPendingWrites()
    {
        openSeeded();
        store_->edit(2, named(QStringLiteral("Luis Ángel")));
        store_->store({2});
        store_->close(); // returns at once; the storage goes once the save is stored
        QVERIFY(store_->isOpen());
        QTRY_VERIFY(!store_->isBusy());
        QVERIFY(!store_->isOpen());
        const auto held = place_->held();
        QVERIFY(held);
        QCOMPARE(nameAt(*held, 2), QStringLiteral("Luis Ángel"));
    }

    void twoComputersKeepDifferentRecords_data() { contract_data(); }
    void twoComputersKeepDifferentRecords()
    {
        openTwoComputers();
        if (!other_ || !other_->isOpen())
            return;
        store_->edit(1, named(QStringLiteral("Ana María")));
        other_->edit(2, named(QStringLiteral("Luis Ángel")));
        QVERIFY(storeOn(*store_, {1}));
        QVERIFY(storeOn(*other_, {2}));
        const auto held = place_->held();
        QVERIFY(held);
        QCOMPARE(nameAt(*held, 1), QStringLiteral("Ana María"));
        QCOMPARE(nameAt(*held, 2), QStringLiteral("Luis Ángel"));
    }

    void sameRecordConflicts_data()
    {
        QTest::addColumn<PlaceMaker>("make");
        QTest::addColumn<bool>("keepMine");
        for (const auto &[name, make] : kinds()) {
            QTest::addRow("%s, keeping mine", name) << make << true;
            QTest::addRow("%s, taking theirs", name) << make << false;
        }
    }
    void sameRecordConflicts()
    {
        QFETCH(bool, keepMine);
        openTwoComputers();
        if (!other_ || !other_->isOpen())
            return;
        // Both change it; the other's save (with one not changed here, to
        // know when it is heard of) arrives here while the typing goes on.
        QSignalSpy elsewhere(store_.get(), &EvaluationSession::changedElsewhere);
        store_->edit(2, named(QStringLiteral("Luis Alberto")));
        other_->edit(2, named(QStringLiteral("Luis Ángel")));
        other_->edit(5, named(QStringLiteral("Eva Luz")));
        QVERIFY(storeOn(*other_, {2, 5}));
        QTRY_COMPARE(nameAt(store_->records(), 5), QStringLiteral("Eva Luz"));
        QSignalSpy failed(store_.get(), &EvaluationSession::failed);
        QVERIFY(!storeOn(*store_, {2}));
        const auto failure = failed.first().first().value<EvaluationSession::Failure>();
        QCOMPARE(failure.kind, EvaluationSession::Failure::Conflict);
        QCOMPARE(failure.conflicts.size(), 1);
        const EvaluationSession::Conflict conflict = failure.conflicts.first();
        QCOMPARE(conflict.slot, 2);
        QVERIFY(!conflict.who.isEmpty());
        QVERIFY(conflict.when.isValid());
        QCOMPARE(conflict.theirs.text(Registro::Nombre).trimmed(), QStringLiteral("Luis Ángel"));
        QCOMPARE(nameAt(store_->records(), 2), QStringLiteral("Luis Alberto")); // the typing stays
        auto held = place_->held();
        QVERIFY(held);
        QCOMPARE(nameAt(*held, 2), QStringLiteral("Luis Ángel")); // nothing written over

        if (keepMine) {
            store_->keepMine(conflict);
            QCOMPARE(store_->changed(), QList<int>{2});
            QVERIFY(storeOn(*store_, {2}));
        } else {
            // What is still being typed into it gives way too.
            store_->setDraft(2, named(QStringLiteral("Luis Alberto Ruiz")));
            store_->takeTheirs(conflict);
            QVERIFY(!store_->hasUnsaved());
        }
        held = place_->held();
        QVERIFY(held);
        const QString expected = keepMine ? QStringLiteral("Luis Alberto") : QStringLiteral("Luis Ángel");
        QCOMPARE(nameAt(*held, 2), expected);
        QCOMPARE(nameAt(store_->records(), 2), expected);
    }

    void aSaveReachesTheOtherComputer_data() { contract_data(); }
    void aSaveReachesTheOtherComputer()
    {
        openTwoComputers();
        if (!other_ || !other_->isOpen())
            return;
        QSignalSpy elsewhere(other_.get(), &EvaluationSession::changedElsewhere);
        other_->edit(1, named(QStringLiteral("Ana sin guardar")));
        store_->edit(1, named(QStringLiteral("Ana María")));
        store_->edit(5, named(QStringLiteral("Eva Luz")));
        store_->storeChanged();
        QVERIFY(settle(*store_));
        QTRY_VERIFY(!elsewhere.isEmpty());
        // Told of the one not changed there (of the other, a store may tell or wait for its save).
        QVERIFY(elsewhere.first().first().value<QList<int>>().contains(5));
        QCOMPARE(nameAt(other_->records(), 5), QStringLiteral("Eva Luz"));         // not edited there: shown new
        QCOMPARE(nameAt(other_->records(), 1), QStringLiteral("Ana sin guardar")); // edited there: kept
        QCOMPARE(other_->changed(), QList<int>{1});

        if (other_->keepsChanges()) {
            QSignalSpy read(other_.get(), &EvaluationSession::changesRead);
            other_->requestChanges(5);
            QTRY_COMPARE(read.size(), 1);
            QVERIFY2(read.first().at(2).toString().isEmpty(), qPrintable(read.first().at(2).toString()));
            const auto changes = read.first().at(1).value<QList<EvaluationSession::Change>>();
            QVERIFY(!changes.isEmpty());
            const EvaluationSession::Change &last = changes.first();
            QVERIFY(!last.who.isEmpty());
            QCOMPARE(last.fields.size(), 1);
            QCOMPARE(last.fields.first().name, QStringLiteral("Nombre"));
            QCOMPARE(last.fields.first().before.trimmed(), QStringLiteral("Eva"));
            QCOMPARE(last.fields.first().after.trimmed(), QStringLiteral("Eva Luz"));
        }
    }

    void whoIsChangingARecordIsKnown_data() { contract_data(); }
    void whoIsChangingARecordIsKnown()
    {
        openTwoComputers();
        if (!other_ || !other_->isOpen())
            return;
        // Both start on it at once: one of them at least (a server: whichever came
        // second) is told who the other is.
        QSignalSpy heldHere(store_.get(), &EvaluationSession::heldElsewhere);
        QSignalSpy heldThere(other_.get(), &EvaluationSession::heldElsewhere);
        store_->setDraft(2, named(QStringLiteral("Luis a medias"))); // typing, not yet handed over
        editField(*other_, 2, Registro::Edad, QStringLiteral("9"));
        QTRY_VERIFY(!heldHere.isEmpty() || !heldThere.isEmpty());
        EvaluationSession &told = heldThere.isEmpty() ? *store_ : *other_;
        const QList<QVariant> signal = heldThere.isEmpty() ? heldHere.first() : heldThere.first();
        QCOMPARE(signal.at(0).toInt(), 2);
        QVERIFY(!signal.at(1).toString().isEmpty());
        QCOMPARE(told.heldBy(2), signal.at(1).toString());
        QVERIFY(told.heldBy(1).isEmpty());
        // Once both let it go, nobody holds it.
        store_->clearDraft();
        editField(*other_, 2, Registro::Edad, QString());
        QTRY_VERIFY(store_->heldBy(2).isEmpty() && other_->heldBy(2).isEmpty());
    }

    void asynchronousWriteIsBusyUntilItEnds()
    {
        MemorySession store;
        QVERIFY(!openNow(store));
        QSignalSpy busy(&store, &EvaluationSession::busyChanged);
        QSignalSpy saved(&store, &EvaluationSession::saved);
        store.edit(4, named(QStringLiteral("Rosa")));
        store.store({4});
        QVERIFY(store.isBusy()); // store() came back before the write ended
        QCOMPARE(saved.size(), 0);
        editField(store, 4, Registro::Edad, QStringLiteral("8")); // typing goes on meanwhile
        QVERIFY(saved.wait());
        QVERIFY(!store.isBusy());
        QCOMPARE(busy.size(), 2);
        QCOMPARE(store.storage().lastWritten, QList<int>{4});
        QCOMPARE(store.changed(), QList<int>{4}); // the age typed during the write is still unsaved
    }

    // A save that failed is not tried again before the user chooses, though a
    // save queued behind it asks for it again; the other records queued go on.
    void failedSaveIsNotRetriedByTheNextInQueue_data()
    {
        QTest::addColumn<bool>("allChanged");
        QTest::newRow("queued: the same record and another") << false;
        QTest::newRow("queued: every change") << true;
    }
    void failedSaveIsNotRetriedByTheNextInQueue()
    {
        QFETCH(bool, allChanged);
        auto backing = std::make_shared<MemoryStorage::Backing>();
        EvaluationSession session;
        session.use(std::make_unique<MemoryStorage>(backing));
        QVERIFY(!openNow(session));
        session.edit(1, named(QStringLiteral("Ana")));
        session.edit(2, named(QStringLiteral("Luis")));
        QSignalSpy failed(&session, &EvaluationSession::failed);
        QSignalSpy saved(&session, &EvaluationSession::saved);
        backing->failWrites = true;
        session.store({1}); // refused by the storage; told later
        backing->failWrites = false;
        allChanged ? session.storeChanged() : session.store({1, 2});
        QVERIFY(settle(session));
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().at(1).value<QList<int>>(), QList<int>{1});
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved.first().first().value<QList<int>>(), QList<int>{2});
        QCOMPARE(backing->lastWritten, QList<int>{2});
        QVERIFY(isEmptyRecord(backing->records->at(1)));
        QCOMPARE(session.changed(), QList<int>{1});
    }

    // The data file's own keeping of unsaved work: a run that ends without
    // saving leaves it where the next run offers it, taken back as unsaved
    // changes, and the save of them lets it go.
    void fileStoreOffersUnsavedWorkToTheNextRun()
    {
        TempWorkingDir cwd;
        const QString path = cwd.file(QStringLiteral("ludravenique.dat"));
        writeFile(path, DataFile::image(*seeded()));
        const QByteArray before = readFile(path);
        {
            FileSession store{DataFile(path)};
            QVERIFY(!openNow(store));
            editField(store, 3, Registro::Nombre, QStringLiteral("Rosa"));
            editField(store, 5, Registro::Edad, QStringLiteral("7"));
            store.setShown(3);
            QVERIFY(store.keepUnsaved());
        } // the run ends without saving
        QCOMPARE(readFile(path), before);

        FileSession next{DataFile(path)};
        QVERIFY(!openNow(next));
        const auto offer = next.offer();
        QVERIFY(offer);
        QCOMPARE(offer->kind, EvaluationSession::Offer::Recoverable);
        QVERIFY2(offer->message.contains(QStringLiteral("Registro 3: Rosa")) &&
                     offer->message.contains(QStringLiteral("Registro 5")),
                 qPrintable(offer->message));
        QCOMPARE(next.acceptOffer(), 3);
        QCOMPARE(nameAt(next.records(), 3), QStringLiteral("Rosa"));
        QCOMPARE(next.changed(), (QList<int>{3, 5})); // unsaved until the user saves
        QCOMPARE(readFile(path), before);
        QSignalSpy saved(&next, &EvaluationSession::saved);
        next.storeChanged();
        QTRY_COMPARE(saved.size(), 1);
        QVERIFY(!next.hasUnsaved());
        QCOMPARE(QDir(recovery::folder()).entryList(QDir::Files), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestStore)
#include "test_store.moc"
