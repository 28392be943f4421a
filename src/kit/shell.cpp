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
// A new window asks for its size hint, which adjustSize() keeps to two thirds
// of the screen; a window whose hint fits the screen (the list, wide enough
// for all its columns) gets it whole, leaving room for the window's frame.
void growToHint(QWidget *w)
{
    const QScreen *screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QSize room = screen->availableGeometry().size() - QSize(16, 48);
    const QSize wanted = w->sizeHint().boundedTo(room).boundedTo(w->maximumSize());
    if (wanted.isValid() && (wanted.width() > w->width() || wanted.height() > w->height()))
        w->resize(wanted.expandedTo(w->size()));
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
        if (w)
            w->letClose();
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
        w->installEventFilter(this);
        if (!w->load()) {
            windows_[id.index()] = nullptr;
            delete w;
            return false;
        }
        if (w->windowState() & Qt::WindowMaximized) {
            w->show();
        } else {
            w->adjustSize();
            growToHint(w);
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
        if (w) {
            w->letClose();
            w->hide();
        }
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
    if (anyVisible()) {
        // The keyboard goes back to the window used before, as the desktop
        // would not always do: without it the menu's Alt keys wait for a click.
        std::erase(activated_, id);
        const auto back = std::find_if(activated_.rbegin(), activated_.rend(), [this](WindowKey other) {
            const ShellWindow *w = instance(other);
            return w && w->isVisible();
        });
        if (back != activated_.rend()) {
            instance(*back)->raise();
            instance(*back)->activateWindow();
        }
        return;
    }
    if (id != WindowKey::home() || !requestEnd())
        show(WindowKey::home());
}

bool Shell::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::WindowActivate) {
        if (const auto *w = qobject_cast<ShellWindow *>(watched)) {
            std::erase(activated_, w->windowId());
            activated_.push_back(w->windowId());
        }
    }
    return QObject::eventFilter(watched, event);
}

bool Shell::anyVisible() const
{
    return std::ranges::any_of(windows_, [](const auto &w) { return w && w->isVisible(); });
}

bool Shell::anyCreated() const
{
    return std::ranges::any_of(windows_, [](const auto &w) { return !w.isNull(); });
}
