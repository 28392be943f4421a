/*
 * Lets a test drive an evaluation session kept on a server and get its answers as plain return
 * values. The constructor hands a server storage to the session and keeps a bare pointer to it,
 * through which the archivo and the recovery path are reached. The waiting methods connect to the
 * answering signal first, send the request next, and then run the event loop for up to a minute
 * until the answer comes. A list means success, even an empty one; nullopt means a failure or no
 * answer in time.
 */
#pragma once

#include "core/evaluationsession.h"
#include "server/serverevaluationstore.h"

#include <QEventLoop>
#include <QTest>

#include <memory>
#include <optional>

// A session on an archivo of the tests' server, with the answers a test waits for.
class ServerTestSession : public EvaluationSession
{
public:
    ServerTestSession(QString connection, QString password)
    {
        // The pointer is taken before the move empties the unique_ptr; from then on the session
        // holds the storage and server_ only points at it.
        auto storage = std::make_unique<ServerStorage>(std::move(connection), std::move(password));
        server_ = storage.get();
        use(std::move(storage));
    }
    ServerStorage &server() { return *server_; }
    void setArchivo(const QString &name) { server_->setArchivo(name); }
    QString archivo() const { return server_->archivo(); }
    QString recoveryPath() const { return server_->recoveryPath(); }

    // The change log of a record, waited for; nullopt and why when it could not be read.
    std::optional<QList<Change>> changesOf(int slot, QString *why)
    {
        std::optional<QList<Change>> got;
        bool done = false;
        // Ends the connection on return: the lambda refers to locals of this call, which must not
        // be written once it is over.
        QObject context;
        QObject::connect(this, &EvaluationSession::changesRead, &context,
                         [&](int read, const QList<Change> &changes, const QString &failed) {
                             // The signal carries the answers for every slot, and another slot's
                             // must not end this wait.
                             if (read != slot)
                                 return;
                             *why = failed;
                             if (failed.isEmpty())
                                 got = changes;
                             done = true;
                         });
        requestChanges(slot);
        (void)QTest::qWaitFor([&done] { return done; }, 60000);
        return got;
    }
    // The other archivos' evaluations, waited for.
    std::optional<QList<OtherEvaluation>> otherEvaluations(QString *why)
    {
        std::optional<QList<OtherEvaluation>> got;
        bool done = false;
        QObject context;
        QObject::connect(this, &EvaluationSession::otherEvaluationsRead, &context,
                         [&](const QList<OtherEvaluation> &others, const QString &failed) {
                             *why = failed;
                             if (failed.isEmpty())
                                 got = others;
                             done = true;
                         });
        requestOtherEvaluations();
        (void)QTest::qWaitFor([&done] { return done; }, 60000);
        return got;
    }
    // A page of the search of the other archivos, waited for.
    std::optional<QList<OtherEvaluation>> findOthers(const QString &typed, int from, int count, QString *why)
    {
        std::optional<QList<OtherEvaluation>> got;
        bool done = false;
        QObject context;
        // The answer comes from the sharing object, not the session. It is not matched against the
        // text or the start, so one search is waited for before the next is asked.
        QObject::connect(sharing(), &EvaluationSharing::othersFound, &context,
                         [&](const QString &, int, const QList<OtherEvaluation> &rows, const QString &failed) {
                             *why = failed;
                             if (failed.isEmpty())
                                 got = rows;
                             done = true;
                         });
        sharing()->requestFoundOthers(typed, from, count);
        (void)QTest::qWaitFor([&done] { return done; }, 60000);
        return got;
    }

private:
    ServerStorage *server_ = nullptr;
};
