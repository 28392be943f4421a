#pragma once

#include <QList>

#include <functional>

class QObject;
class QTimer;

// Work to run from the event loop of its owner's thread, in the order it
// was added, never inside the call that added it.
class Deferred
{
public:
    explicit Deferred(QObject *owner);
    Deferred(const Deferred &) = delete;
    Deferred &operator=(const Deferred &) = delete;

    void add(std::function<void()> work);
    // What has not run yet never will (what it belonged to was closed).
    void clear() { queue_.clear(); }

private:
    void run();

    QTimer *timer_; // owned by the owner
    QList<std::function<void()>> queue_;
};
