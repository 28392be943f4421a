#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

// Watches every paint of the program's widgets and tells when the screen has
// settled: no drawing for a while after at least one. Each paint pass is
// timed once the display has taken it (on X, after a round trip to the
// server, so that the figure includes the server drawing the pixels).
class PaintWatch : public QObject
{
public:
    // Times on the monotonic clock, in nanoseconds.
    using Settled = std::function<void(qint64 firstPaint, qint64 lastPaint)>;

    PaintWatch();

    // Starts a new step: paints from now on count towards it.
    void watch(Settled settled);
    // Paint passes of the step so far.
    int passes() const { return passes_; }
    // The end of the step's first pass that painted the whole of widget (0:
    // none yet); watch() keeps following the same widget.
    void follow(const QObject *widget) { followed_ = widget; }
    qint64 followedPaint() const { return followedAt_; }
    // With ready set, a step is only done (settled, or its followed widget
    // painted) once ready() holds: for the rows that come from a server later.
    void setReady(std::function<bool()> ready) { ready_ = std::move(ready); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void passDone();

    static constexpr int kQuietMs = 300;
    Settled settled_;
    QTimer quiet_;
    qint64 first_ = 0;
    qint64 last_ = 0;
    int passes_ = 0;
    bool pending_ = false;
    std::function<bool()> ready_;
    const QObject *followed_ = nullptr;
    bool followedPending_ = false;
    qint64 followedAt_ = 0;
};

namespace bench
{
// Waits until the display has drawn every request sent so far.
void syncDisplay();
} // namespace bench
