/*
 * An event filter on the whole application turns paint events into timed passes. The first paint
 * event queues passDone(), which waits for the display, takes the time and restarts the quiet
 * timer. When that runs out, the callback given to watch() gets the step's first and last times;
 * without one, passes go uncounted.
 */
#include "paintwatch.h"

#include "startupclock.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMetaObject>
#include <QPaintEvent>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <utility>

void bench::syncDisplay()
{
    auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    // The server answers requests in order, so this reply means the earlier ones were processed.
    xcb_connection_t *c = x11->connection();
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

PaintWatch::PaintWatch()
{
    quiet_.setSingleShot(true);
    quiet_.setInterval(kQuietMs);
    connect(&quiet_, &QTimer::timeout, this, [this] {
        // Emptied before the call, so the callback can itself start the next step with watch().
        if (settled_ && (!ready_ || ready_()))
            std::exchange(settled_, {})(first_, last_);
    });
    qApp->installEventFilter(this);
}

void PaintWatch::watch(Settled settled)
{
    settled_ = std::move(settled);
    first_ = last_ = 0;
    passes_ = 0;
    followedAt_ = 0;
}

bool PaintWatch::eventFilter(QObject *watched, QEvent *event)
{
    // Only a paint of the whole widget: a pass that repaints the current row
    // alone has not yet put the filtered rows on screen.
    if (event->type() == QEvent::Paint && watched == followed_ && watched->isWidgetType() &&
        (QRegion(static_cast<const QWidget *>(watched)->rect()) - static_cast<QPaintEvent *>(event)->region())
            .isEmpty())
        followedPending_ = true;
    if (event->type() == QEvent::Paint && !pending_) {
        pending_ = true;
        // Queued, so that it runs once the whole paint pass has been flushed.
        QMetaObject::invokeMethod(this, &PaintWatch::passDone, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

void PaintWatch::passDone()
{
    pending_ = false;
    bench::syncDisplay();
    const qint64 now = bench::monotonicNs();
    // Cleared even when no step is running, so an old paint cannot count towards the next.
    const bool followed = std::exchange(followedPending_, false);
    if (!settled_)
        return;
    if (!first_)
        first_ = now;
    last_ = now;
    ++passes_;
    if (followed && !followedAt_ && (!ready_ || ready_()))
        followedAt_ = now;
    // Passes at 10 and 50 ms settle near 350.
    quiet_.start();
}
