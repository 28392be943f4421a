// Rules of the session and its storages that a hand-made mutant found
// unguarded: a save queued behind another is let go with the opening it
// belongs to, and a conflict over several records names each of them.

#include "core/memorystorage.h"
#include "sessionwait.h"

#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <memory>

class TestSessionRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void queuedSaveGoesWithItsOpening();
    void conflictNamesEveryRecord();
};

namespace
{

std::unique_ptr<EvaluationSession> sessionOn(const std::shared_ptr<MemoryStorage::Backing> &backing)
{
    auto session = std::make_unique<EvaluationSession>();
    session->use(std::make_unique<MemoryStorage>(backing));
    return session;
}

} // namespace

void TestSessionRules::queuedSaveGoesWithItsOpening()
{
    auto backing = std::make_shared<MemoryStorage::Backing>();
    auto session = sessionOn(backing);
    QVERIFY(!openNow(*session));
    editField(*session, 1, Registro::Nombre, QStringLiteral("Uno"));
    editField(*session, 2, Registro::Nombre, QStringLiteral("Dos"));
    session->store({1});
    session->store({2}); // behind the first, which has not told its outcome yet
    // Opened again before either is told: what was under way is let go.
    QVERIFY(!openNow(*session));
    QVERIFY(!session->isBusy());
    editField(*session, 3, Registro::Nombre, QStringLiteral("Tres"));
    session->store({3});
    QVERIFY(settle(*session));
    QCOMPARE(backing->lastWritten, QList<int>{3});
    QCOMPARE(backing->writes, 2);
}

void TestSessionRules::conflictNamesEveryRecord()
{
    auto backing = std::make_shared<MemoryStorage::Backing>();
    auto session = sessionOn(backing);
    QVERIFY(!openNow(*session));
    for (const int slot : {1, 2, 3})
        editField(*session, slot, Registro::Nombre, QStringLiteral("Mío %1").arg(slot));
    // Someone else stored records 2 and 3 since they were loaded here.
    for (const int slot : {2, 3}) {
        backing->records->at(slot).setText(Registro::Nombre, QStringLiteral("Suyo %1").arg(slot));
        backing->versions[slot] += 1;
    }
    QSignalSpy failed(session.get(), &EvaluationSession::failed);
    session->storeChanged();
    QVERIFY(settle(*session));
    QCOMPARE(failed.count(), 1);
    const auto failure = failed.at(0).at(0).value<EvaluationFailure>();
    QCOMPARE(failure.kind, EvaluationFailure::Conflict);
    QList<int> named;
    for (const EvaluationConflict &conflict : failure.conflicts)
        named.append(conflict.slot);
    std::sort(named.begin(), named.end());
    QCOMPARE(named, (QList<int>{2, 3}));
    // All or nothing: record 1 was not written either.
    QCOMPARE(backing->writes, 0);
}

QTEST_GUILESS_MAIN(TestSessionRules)
#include "test_sessionrules.moc"
