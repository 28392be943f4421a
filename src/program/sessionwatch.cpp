#include "program/sessionwatch.h"

#include "core/evaluationsession.h"
#include "kit/shell.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>
#include <QSessionManager>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace
{

// The write end is all a signal handler may touch.
int signalPipe[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

extern "C" void onSignal(int signo)
{
    const int saved = errno;
    const char byte = static_cast<char>(signo);
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

// The watch of the run, for a program ended by exit() from inside the event
// loop, which is what the display connection going away does.
SessionWatch *current = nullptr;
EvaluationSession *currentStore = nullptr;

extern "C" void onExit()
{
    if (currentStore)
        currentStore->keepUnsaved();
}

bool canAsk()
{
    return QGuiApplication::primaryScreen() != nullptr;
}

} // namespace

SessionWatch::SessionWatch(Shell &shell, EvaluationSession &store, QObject *parent)
    : QObject(parent), shell_(shell), store_(store)
{
    static const bool exitHandled = std::atexit(onExit) == 0;
    Q_UNUSED(exitHandled);
    current = this;
    currentStore = &store_;
    if (signalPipe[0] < 0 && ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    notifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SessionWatch::readSignal);
    struct sigaction action {
    };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signo : kSignals)
        ::sigaction(signo, &action, nullptr);
#if QT_CONFIG(sessionmanager)
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::commitDataRequest, this, &SessionWatch::commitDataRequest, Qt::DirectConnection);
    }
#endif
}

SessionWatch::~SessionWatch()
{
    if (current == this) {
        current = nullptr;
        currentStore = nullptr;
    }
    for (int signo : kSignals)
        ::signal(signo, SIG_DFL);
}

void SessionWatch::readSignal()
{
    char bytes[16];
    while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
    }
    if (asking_) {
        // Asked again while the question is open: nobody is there to answer it.
        store_.keepUnsaved();
        shell_.endNow();
        return;
    }
    endRequested(canAsk());
}

void SessionWatch::endRequested(bool questionPossible)
{
    // First of all, whatever comes next (a SIGKILL a few seconds later).
    store_.keepUnsaved();
    if (!questionPossible) {
        shell_.endNow();
        return;
    }
    asking_ = true;
    shell_.requestEnd();
    asking_ = false;
}

bool SessionWatch::commitData(bool interactionAllowed)
{
    store_.keepUnsaved();
    if (!interactionAllowed)
        return true;
    asking_ = true;
    bool mayEnd = shell_.mayEnd();
    // The desktop wants its answer before it goes on: the saves the user
    // chose are waited for here, and the answer is whether they went through.
    while (!mayEnd && store_.isBusy()) {
        QEventLoop loop;
        connect(&store_, &EvaluationSession::busyChanged, &loop, [&loop](bool busy) {
            if (!busy)
                loop.quit();
        });
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        mayEnd = !store_.isBusy() && !store_.hasUnsaved();
    }
    asking_ = false;
    return mayEnd;
}

void SessionWatch::commitDataRequest(QSessionManager &manager)
{
#if QT_CONFIG(sessionmanager)
    const bool interaction = manager.allowsInteraction();
    if (!commitData(interaction))
        manager.cancel();
    if (interaction)
        manager.release();
#else
    Q_UNUSED(manager);
#endif
}
