#include "kit/shell.h"

#include "kit/formbuilder.h"
#include "kit/shellwindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace
{
void centreOnScreen(QWidget *w)
{
    const QScreen *screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = w->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    w->move(frame.topLeft());
}
} // namespace

Shell::Shell(std::function<void()> terminate) : terminate_(std::move(terminate))
{
    if (!terminate_)
        terminate_ = [] { QCoreApplication::exit(0); };
}

Shell::~Shell()
{
    ended_ = true;
    for (auto &w : windows_)
        delete w.data();
    // A window closed before waits for the event loop to delete it; it goes now,
    // while what it was handed (the data owner made before the shell) still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void Shell::setFactory(WindowKey id, Factory factory)
{
    if (id.index() >= factories_.size()) {
        factories_.resize(id.index() + 1);
        windows_.resize(id.index() + 1);
    }
    factories_[id.index()] = std::move(factory);
}

ShellWindow *Shell::instance(WindowKey id) const
{
    return id.index() < windows_.size() ? windows_[id.index()].data() : nullptr;
}

bool Shell::show(WindowKey id)
{
    if (ended_)
        return false;
    ShellWindow *w = instance(id);
    if (!w) {
        if (id.index() >= factories_.size() || !factories_[id.index()])
            return false;
        w = factories_[id.index()](*this);
        windows_[id.index()] = w;
        connect(w, &ShellWindow::closed, this, [this, w] { windowClosed(w); });
        if (!w->load()) {
            windows_[id.index()] = nullptr;
            delete w;
            return false;
        }
        if (w->windowState() & Qt::WindowMaximized) {
            w->show();
        } else {
            w->adjustSize();
            centreOnScreen(w);
            w->show();
        }
    } else {
        w->show();
    }
    w->raise();
    w->activateWindow();
    return true;
}

void Shell::hide(WindowKey id)
{
    if (ShellWindow *w = instance(id))
        w->hide();
}

void Shell::close(WindowKey id)
{
    if (ShellWindow *w = instance(id))
        w->close();
}

bool Shell::requestEnd()
{
    if (ended_)
        return true;
    if (guard_ && !guard_())
        return false;
    endNow();
    return true;
}

void Shell::endNow()
{
    if (ended_)
        return;
    ended_ = true;
    for (auto &w : windows_)
        if (w)
            w->hide();
    Q_EMIT programEnded();
    terminate_();
}

void Shell::windowClosed(ShellWindow *window)
{
    const WindowKey id = window->windowId();
    windows_[id.index()] = nullptr;
    window->hide();
    window->deleteLater();
    if (ended_)
        return;

    if (!anyCreated()) {
        endNow();
        return;
    }
    // Never leave an invisible program running: a closed information window
    // brings the menu back, and a closed menu with nothing else on screen ends.
    if (anyVisible())
        return;
    if (id != WindowKey::home() || !requestEnd())
        show(WindowKey::home());
}

bool Shell::anyVisible() const
{
    return std::ranges::any_of(windows_, [](const auto &w) { return w && w->isVisible(); });
}

bool Shell::anyCreated() const
{
    return std::ranges::any_of(windows_, [](const auto &w) { return !w.isNull(); });
}
