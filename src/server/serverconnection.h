#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

// Reaching the centre's PostgreSQL server through Qt's driver. What names the
// server is libpq's own: a service name (service=escuela) or a postgresql://
// URI, possibly with other keywords. Passwords never pass through the program:
// libpq finds them in the user's ~/.pgpass.
namespace server
{

// The libpq keywords for Qt's driver: the user's, with time limits and
// keepalives added unless the user set them. Refuses, with the reason in
// Spanish, a text libpq cannot read (without saying it back) and one that
// carries a password, the TLS key's included.
std::optional<QString> driverOptions(const QString &connection, QString *why);

// Opens a connection under the name `name` and checks that its role is not a
// superuser. On failure the connection is closed and removed and `why` says
// the cause in Spanish; `noPassword` tells that the server asked for a
// password that was neither given nor found by libpq. A password given here
// was typed by the user: it goes to libpq apart from the connection's text
// and is kept nowhere else.
std::optional<QSqlDatabase> connect(const QString &connection, const QString &name, QString *why,
                                    const QString &password = {}, bool *noPassword = nullptr);

// The connection broke (the server went away or restarted): it must be made anew.
bool connectionLost(const QSqlDatabase &db);

// The same, after reading what the server sent while the connection was idle
// (without waiting): a server that restarted since is found here, before a
// statement is sent that might or might not reach it.
bool closedByServer(const QSqlDatabase &db);

// A failure of the server or of the connection in the program's own words,
// with the server's text after them.
QString explain(const QSqlError &error);

// A clause of the layer's (lower case, no stop) as a sentence for a window.
QString sentence(const QString &clause);

// Starts a transaction on `db`; when the server refuses, `why` says so.
bool beginTransaction(QSqlDatabase &db, QString *why);

// How long one call to the server may take before the program gives up on
// it, in milliseconds: under a minute, or what LUDRAVENIQUE_ESPERA_SERVIDOR
// says (seconds, from 1), for a centre on a slow line or for tests.
int callLimitMs();

// A call that takes longer than callLimitMs() is ended here, whatever the
// server does: a server that stopped answering (a cable pulled, a machine
// frozen) keeps its side of the connection open and never refuses, so
// neither its own time limits nor the network's notice it. The connection's
// socket is shut when the time is up, which makes the call fail at once; the
// connection is then lost, and made anew for the next call.
class CallLimit
{
public:
    CallLimit();
    ~CallLimit();
    CallLimit(const CallLimit &) = delete;
    CallLimit &operator=(const CallLimit &) = delete;

    // The connection whose socket is shut (none: nothing to shut, a
    // connection being made has libpq's own limit).
    void watch(const QSqlDatabase &db);
    void unwatch();
    // Starts the clock of one call; ends() stops it.
    void start();
    void end();
    // The last call was ended by the clock.
    bool expired() const;
    // Why, in the program's words.
    static QString expiredText();

    // Starts the clock for as long as it lives.
    class Call
    {
    public:
        explicit Call(CallLimit &limit) : limit_(limit) { limit_.start(); }
        ~Call() { limit_.end(); }
        Call(const Call &) = delete;
        Call &operator=(const Call &) = delete;

    private:
        CallLimit &limit_;
    };

private:
    void run();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<std::chrono::steady_clock::time_point> deadline_;
    int socket_ = -1;
    bool expired_ = false;
    bool quit_ = false;
    std::thread thread_;
};

} // namespace server
