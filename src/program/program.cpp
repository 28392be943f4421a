#include "program/program.h"

#include "core/trastornos.h"
#include "kit/designfonts.h"
#include "kit/shell.h"
#include "windows/frmentrada.h"
#include "windows/frmevaluaciones.h"
#include "windows/frmhistorial.h"
#include "windows/frmsplash.h"
#include "windows/infowindows.h"

#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QSvgRenderer>

namespace
{
QIcon programIcon()
{
    QSvgRenderer svg(QStringLiteral(":/pictures/icon.svg"));
    QIcon icon;
    for (int size : {16, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        svg.render(&p);
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}
} // namespace

void setUpProgram()
{
    QApplication::setApplicationName(QStringLiteral("Ludravenique"));
    // Windows stay created while hidden; the shell decides when the program ends.
    QApplication::setQuitOnLastWindowClosed(false);
    DesignFont::install();
    QApplication::setWindowIcon(programIcon());
}

void registerWindows(Shell &shell, Trastornos &trastornos)
{
    shell.setFactory(WindowId::Splash, [](Shell &s) { return new frmSplash(s); });
    shell.setFactory(WindowId::Metodologia, [](Shell &s) { return makeFrmmetodologia(s); });
    shell.setFactory(WindowId::Formato, [](Shell &s) { return makeFrmformato(s); });
    shell.setFactory(WindowId::Entrada, [&trastornos](Shell &s) { return new frmentrada(s, trastornos); });
    shell.setFactory(WindowId::Evaluaciones, [&trastornos](Shell &s) { return new frmevaluaciones(s, trastornos); });
    shell.setFactory(WindowId::Historial, [](Shell &s) { return new frmhistorial(s); });
}
