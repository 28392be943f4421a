#pragma once

#include "kit/windowkey.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

class ShellWindow;

// The rules every window follows: one instance per window, created (and its
// opening sequence run) on its first showing, kept with all its contents while
// hidden, destroyed when closed and created anew at its next showing. The
// program ends on an explicit end, or when no window remains created.
class Shell : public QObject
{
    Q_OBJECT

public:
    using Factory = std::function<ShellWindow *(Shell &)>;
    // Asked before the program ends other than by a command that has already saved;
    // false keeps the program running.
    using EndGuard = std::function<bool()>;

    explicit Shell(std::function<void()> terminate = {});
    ~Shell() override;

    void setFactory(WindowKey id, Factory factory);

    // The instance, or nullptr while the window is not created.
    ShellWindow *instance(WindowKey id) const;

    // Creates the window if needed (its opening sequence may refuse, and then
    // nothing is shown), makes it visible, brings it to the front and activates it.
    bool show(WindowKey id);
    void hide(WindowKey id);
    void close(WindowKey id);

    void setEndGuard(EndGuard guard) { guard_ = std::move(guard); }
    // Ends the program unless the guard says to stay.
    bool requestEnd();
    // Asks the guard only: whether the program may end now (the session's end decides when).
    bool mayEnd() const { return ended_ || !guard_ || guard_(); }
    // Ends the program at once: every window leaves the screen, nothing is written.
    void endNow();
    bool hasEnded() const { return ended_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void windowClosed(ShellWindow *window);
    bool anyVisible() const;
    bool anyCreated() const;

    // Indexed by the window's key, as long as the highest key given a factory.
    std::vector<Factory> factories_;
    std::vector<QPointer<ShellWindow>> windows_;
    std::vector<WindowKey> activated_; // the windows in the order they were last active, the latest at the end
    std::function<void()> terminate_;
    EndGuard guard_;
    bool ended_ = false;
};
