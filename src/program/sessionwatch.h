#pragma once

#include <QObject>

class QSessionManager;
class QSocketNotifier;
class Shell;
class EvaluationSession;

// Turns the ways a session ends the program from outside (SIGTERM, SIGHUP,
// SIGINT, the desktop's logout) into what the close box does: the unsaved
// work goes to the recovery file first, then the user is asked whether to
// save where a question can be answered; otherwise the program ends with the
// recovery file in place. A second signal while the question is open ends at
// once. An exit from inside the event loop (the display gone) still leaves the
// recovery file.
class SessionWatch : public QObject
{
    Q_OBJECT

public:
    SessionWatch(Shell &shell, EvaluationSession &store, QObject *parent = nullptr);
    ~SessionWatch() override;

    // A request to end: a question when one is possible, else the end.
    void endRequested(bool questionPossible);
    // The session manager's commit: false when the user wants the logout cancelled.
    bool commitData(bool interactionAllowed);

private:
    void readSignal();
    void commitDataRequest(QSessionManager &manager);

    Shell &shell_;
    EvaluationSession &store_;
    QSocketNotifier *notifier_ = nullptr;
    bool asking_ = false;
};
