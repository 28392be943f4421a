#pragma once

#include <QObject>
#include <QPointer>

#include <array>
#include <functional>
#include <vector>

class ShellWindow;

enum class WindowId { Splash, Metodologia, Formato, Entrada, Evaluaciones, Historial };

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

    void setFactory(WindowId id, Factory factory);

    // The instance, or nullptr while the window is not created.
    ShellWindow *instance(WindowId id) const;

    // Creates the window if needed (its opening sequence may refuse, and then
    // nothing is shown), makes it visible, brings it to the front and activates it.
    bool show(WindowId id);
    void hide(WindowId id);
    void close(WindowId id);

    void setEndGuard(EndGuard guard) { guard_ = std::move(guard); }
    // Ends the program unless the guard says to stay.
    bool requestEnd();
    // Asks the guard only: whether the program may end now (the session's end decides when).
    bool mayEnd() const { return ended_ || !guard_ || guard_(); }
    // Ends the program at once: every window leaves the screen, nothing is written.
    void endNow();
    bool hasEnded() const { return ended_; }

Q_SIGNALS:
    void programEnded();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void windowClosed(ShellWindow *window);
    bool anyVisible() const;
    bool anyCreated() const;

    static constexpr std::size_t kWindows = static_cast<std::size_t>(WindowId::Historial) + 1;
    std::array<Factory, kWindows> factories_;
    std::array<QPointer<ShellWindow>, kWindows> windows_;
    std::vector<WindowId> activated_; // the windows in the order they were last active, the latest at the end
    std::function<void()> terminate_;
    EndGuard guard_;
    bool ended_ = false;
};
