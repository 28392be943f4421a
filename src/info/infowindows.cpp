/*
 * Creates two information windows through one helper, which differ only in identifier, object
 * name, title and client size.
 */
#include "infowindows.h"

#include "app/shellwindow.h"
#include "app/vbcolor.h"

namespace {
ShellWindow *makeInfo(Shell &shell, WindowId id, const char *name, const QString &caption, int w, int h)
{
    auto *window = new ShellWindow(shell, id);
    window->setObjectName(QString::fromLatin1(name));
    window->setWindowTitle(caption);
    // With CustomizeWindowHint the default title bar buttons are dropped, so only the title and
    // the close button asked for here remain.
    window->setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    window->setBackColor(QColor(fromBgr(DesignColor::Yellow)));
    window->setClientSize(w, h, true);
    return window;
}
} // namespace

ShellWindow *makeFrmformato(Shell &shell)
{
    return makeInfo(shell, WindowId::Formato, "frmformato", QStringLiteral("FORMATOS "), 8970, 5730);
}

ShellWindow *makeFrmmetodologia(Shell &shell)
{
    return makeInfo(shell, WindowId::Metodologia, "frmmetodologia", QStringLiteral("METODOLOGIA"), 8490, 5475);
}
