#pragma once

#include "core/evaluationsession.h"
#include "core/filestorage.h"

#include <QObject>
#include <QTest>

#include <memory>
#include <optional>

// A session on a data file, as the program makes it.
class FileSession : public EvaluationSession
{
public:
    explicit FileSession(DataFile file = DataFile()) { use(std::make_unique<FileStorage>(std::move(file))); }
    FileStorage &file() { return static_cast<FileStorage &>(*storage()); }
};

// Opens the session and waits for the outcome: its failure, if any.
[[nodiscard]] inline std::optional<EvaluationFailure> openNow(EvaluationSession &session, EvaluationAccess access)
{
    std::optional<EvaluationFailure> failed;
    bool done = false;
    QObject context;
    QObject::connect(&session, &EvaluationSession::opened, &context, [&done] { done = true; });
    QObject::connect(&session, &EvaluationSession::openFailed, &context, [&](const EvaluationFailure &failure) {
        failed = failure;
        done = true;
    });
    session.open(access);
    if (!QTest::qWaitFor([&done] { return done; }, 30000))
        return EvaluationFailure{EvaluationFailure::Unavailable, QStringLiteral("la apertura no terminó")};
    return failed;
}

// The same with the access asked for last.
[[nodiscard]] inline std::optional<EvaluationFailure> openNow(EvaluationSession &session)
{
    return openNow(session, session.isReadOnly() ? EvaluationAccess::ReadOnly : EvaluationAccess::ReadWrite);
}

// One field of an evaluation typed over, as the window hands it over.
inline void editField(EvaluationSession &session, int slot, int field, const QString &text)
{
    Registro record = session.record(slot);
    record.setText(field, text);
    session.edit(slot, record);
}

// Waits until what the session was asked to store has been stored or has failed; false when it never ends.
[[nodiscard]] inline bool settle(EvaluationSession &session)
{
    return QTest::qWaitFor([&session] { return !session.isBusy(); }, 30000);
}
