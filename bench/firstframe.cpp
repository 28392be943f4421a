#include "firstframe.h"

#include <QEvent>
#include <QMetaObject>
#include <QWidget>

FirstFrame::FirstFrame(QWidget *window, std::function<void()> done) : QObject(window), done_(std::move(done))
{
    window->installEventFilter(this);
}

bool FirstFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (!seen_ && event->type() == QEvent::Paint) {
        seen_ = true;
        // Queued, so that it runs once the painting pass has flushed the frame.
        QMetaObject::invokeMethod(
            this, [this] { done_(); }, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}
