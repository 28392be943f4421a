/*
 * Sizes a top-level window from its design measures and steers its closing: canClose() may refuse,
 * and only an accepted close goes on to unload() and closed().
 */
#include "kit/shellwindow.h"

#include "kit/formbuilder.h"
#include "kit/taskbar.h"

#include <QCloseEvent>
#include <QShowEvent>

ShellWindow::ShellWindow(Shell &shell, WindowKey id) : DesignSurface(nullptr), shell_(shell), id_(id) {}

void ShellWindow::setClientSize(int widthTwips, int heightTwips, bool fixed)
{
    const QSize size(FormBuilder::toPixels(widthTwips), FormBuilder::toPixels(heightTwips));
    if (fixed)
        setFixedSize(size);
    else
        resize(size);
}

void ShellWindow::showEvent(QShowEvent *event)
{
    // Sent before the window is mapped, which is when the desktop reads the wish.
    if (outOfTaskBar_ && !event->spontaneous())
        askToSkipTaskBar(this);
    DesignSurface::showEvent(event);
}

void ShellWindow::closeEvent(QCloseEvent *event)
{
    if (!ending_ && !canClose()) {
        event->ignore();
        return;
    }
    event->accept();
    // What the window holds is let go first, since the shell lets go of the window itself on
    // closed().
    unload();
    Q_EMIT closed();
}
