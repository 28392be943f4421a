#include "core/deferred.h"

#include <QPointer>
#include <QTimer>

Deferred::Deferred(QObject *owner) : timer_(new QTimer(owner))
{
    timer_->setSingleShot(true);
    timer_->setInterval(0);
    QObject::connect(timer_, &QTimer::timeout, owner, [this] { run(); });
}

void Deferred::add(std::function<void()> work)
{
    queue_.append(std::move(work));
    timer_->start();
}

void Deferred::run()
{
    // One at a time: what runs may add more, clear the rest, or end the owner.
    const QPointer<QTimer> alive(timer_);
    while (alive && !queue_.isEmpty()) {
        const std::function<void()> work = queue_.takeFirst();
        work();
    }
}
