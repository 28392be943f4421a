#pragma once

#include "core/evaluationsession.h"

#include <QEventLoop>
#include <QObject>

#include <optional>

// What the benchmarks wait for: the session's outcomes come later, by signal,
// and a task ends when the session says so.
namespace bench
{

// Opens the session and waits in an event loop of its own until it is open
// or could not be; its failure, if any.
[[nodiscard]] inline std::optional<EvaluationFailure> openSession(EvaluationSession &session, EvaluationAccess access)
{
    std::optional<EvaluationFailure> failed;
    QEventLoop loop;
    QObject::connect(&session, &EvaluationSession::opened, &loop, &QEventLoop::quit);
    QObject::connect(&session, &EvaluationSession::openFailed, &loop, [&](const EvaluationFailure &failure) {
        failed = failure;
        loop.quit();
    });
    session.open(access);
    loop.exec();
    return failed;
}

// Stores these evaluations and waits until the session says they are saved, or why not.
[[nodiscard]] inline std::optional<EvaluationFailure> storeNow(EvaluationSession &session, const QList<int> &slots)
{
    std::optional<EvaluationFailure> failed;
    QEventLoop loop;
    QObject::connect(&session, &EvaluationSession::saved, &loop, &QEventLoop::quit);
    QObject::connect(&session, &EvaluationSession::failed, &loop,
                     [&](const EvaluationFailure &failure, const QList<int> &) {
                         failed = failure;
                         loop.quit();
                     });
    session.store(slots);
    loop.exec();
    return failed;
}

} // namespace bench
