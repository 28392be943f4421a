#include "program/program.h"
#include "windows/windowid.h"

#include "core/evaluationsession.h"
#include "kit/designfonts.h"
#include "kit/shell.h"
#include "kit/svgpicture.h"
#include "windows/frmentrada.h"
#include "windows/frmevaluaciones.h"
#include "windows/frmhistorial.h"
#include "windows/frmsplash.h"
#include "windows/infowindows.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QLibraryInfo>
#include <QLocale>
#include <QPixmap>
#include <QTranslator>

#include <fontconfig/fontconfig.h>

namespace
{
QIcon programIcon()
{
    const QString resource = QStringLiteral(":/pictures/icon.svg");
    QIcon icon;
    for (int size : {16, 32, 48, 64}) {
        // Drawn by the build at each size; from the SVG only if the build could not.
        QImage image = SvgPicture::loadRendered(resource, QSize(size, size));
        if (image.isNull())
            image = SvgPicture::render(resource, QSize(size, size), 1.0);
        icon.addPixmap(QPixmap::fromImage(std::move(image)));
    }
    return icon;
}
} // namespace

FontSetUp::FontSetUp() : thread_([] { FcInit(); }) {}

FontSetUp::~FontSetUp()
{
    wait();
}

void FontSetUp::wait()
{
    if (thread_.joinable())
        thread_.join();
}

void setUpProgram()
{
    // Qt's own dialogs and buttons (file dialogs, Sí/No) speak Spanish like the
    // rest of the program, whatever the desktop's language; without Debian's
    // translations installed they stay as Qt wrote them.
    static QTranslator qtTexts;
    if (qtTexts.isEmpty() && qtTexts.load(QLocale(QLocale::Spanish), QStringLiteral("qtbase"), QStringLiteral("_"),
                                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);
    QApplication::setApplicationName(QStringLiteral("Ludravenique"));
    // Windows stay created while hidden; the shell decides when the program ends.
    QApplication::setQuitOnLastWindowClosed(false);
    DesignFont::install();
    QApplication::setWindowIcon(programIcon());
}

namespace
{

// The evaluations are let go (the data file's reservation with them) once
// neither the evaluation window nor the list works on them any more.
void closeWhenLast(Shell &shell, EvaluationSession &store, ShellWindow *window, WindowId other)
{
    QObject::connect(window, &ShellWindow::closed, &store, [&shell, &store, other] {
        if (!shell.instance(other))
            store.close();
    });
}

} // namespace

void registerWindows(Shell &shell, EvaluationSession &store, const BeforeOpening &beforeOpening)
{
    shell.setFactory(WindowId::Splash, [](Shell &s) { return new frmSplash(s); });
    shell.setFactory(WindowId::Metodologia, [](Shell &s) { return makeFrmmetodologia(s); });
    shell.setFactory(WindowId::Formato, [](Shell &s) { return makeFrmformato(s); });
    shell.setFactory(WindowId::Entrada, [&store, beforeOpening](Shell &s) {
        auto *window = new frmentrada(s, store, beforeOpening);
        closeWhenLast(s, store, window, WindowId::Evaluaciones);
        return window;
    });
    shell.setFactory(WindowId::Evaluaciones, [&store, beforeOpening](Shell &s) {
        auto *window = new frmevaluaciones(s, store, beforeOpening);
        closeWhenLast(s, store, window, WindowId::Entrada);
        return window;
    });
    shell.setFactory(WindowId::Historial, [&store](Shell &s) {
        return new frmhistorial(s, &store, [&s](std::span<const EvaluationSummary> evaluations) {
            startNewEvaluationOfChild(s, evaluations);
        });
    });
}
