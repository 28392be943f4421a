/*
 * Builds a fixed-size window from an InfoDesign and opens the document it presents in an outside
 * application. The constructor lays out the design's rows, adds the document control over them,
 * then finds the two buttons by name and connects them. Activating the document asks for a fresh
 * copy, passes the copy's path to the opener and turns a failure into a warning. Nothing is kept
 * between activations.
 */
#include "windows/infowindow.h"
#include "windows/windowid.h"

#include "kit/designwidgets.h"
#include "kit/shell.h"
#include "kit/vbcolor.h"
#include "windows/accessiblewindows.h"
#include "windows/documentcontrol.h"
#include "windows/documentcopies.h"
#include "windows/documentopener.h"

#include <QFileInfo>
#include <QMessageBox>

// The design is read only during construction, but the document it refers to and the opener are
// kept by reference, so both must outlive the window.
InfoWindow::InfoWindow(Shell &shell, const InfoDesign &design, DocumentOpener &opener)
    : ShellWindow(shell, design.id), shipped_(design.document), opener_(opener)
{
    setObjectName(QString::fromLatin1(design.objectName));
    setWindowTitle(QString::fromUtf8(design.caption));
    // A fixed dialog with only its close box, kept out of the task bar.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setOutOfTaskBar(true);
    setBackColor(QColor(fromBgr(DesignColor::Yellow)));
    setClientSize(design.width, design.height, true);
    // Made now so that the frame around the client area is known when the window is centred.
    create();

    // The rows come before the lookups below, which expect to find Command1 and Command2 among the
    // window's children.
    FormBuilder builder(this);
    builder.build(design.rows);

    document_ = new DocumentControl(documentIcon(shipped_), QString::fromUtf8(shipped_.caption), this);
    document_->setObjectName(QStringLiteral("OLE1"));
    document_->setBackColor(QColor(fromBgr(DesignColor::Orange)));
    document_->setGeometry(FormBuilder::toPixels(design.docX), FormBuilder::toPixels(design.docY),
                           FormBuilder::toPixels(design.docW), FormBuilder::toPixels(design.docH));

    // Gives null when no direct child of that name is a ColorButton, so the rows of every design
    // must hold both buttons.
    const auto button = [this](const char *name) {
        return findChild<ColorButton *>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
    };
    // The two calls form a chain, the second starting where the first ends: document, Command1,
    // Command2.
    QWidget::setTabOrder(document_, button("Command1"));
    QWidget::setTabOrder(button("Command1"), button("Command2"));
    connect(button("Command1"), &QPushButton::clicked, this, &InfoWindow::Command1_Click);
    connect(button("Command2"), &QPushButton::clicked, this, &InfoWindow::Command2_Click);
    connect(document_, &DocumentControl::activated, this, &InfoWindow::OLE1_DblClick);
    document_->setFocus();
    makeInfoWindowAccessible(*this, shipped_);
}

// This window is hidden only after the menu is shown; if that fails it stays, so the user is not
// left without either.
void InfoWindow::Command1_Click()
{
    if (shell().show(WindowId::Splash))
        shell().hide(windowId());
}

void InfoWindow::Command2_Click()
{
    shell().requestEnd();
}

void InfoWindow::OLE1_DblClick()
{
    const QString title = windowTitle().trimmed();
    // A line break in the caption would split the messages below, so it becomes a space.
    const QString name = QString::fromUtf8(shipped_.caption).replace(QLatin1Char('\n'), QLatin1Char(' '));
    QString why;
    const QString path = DocumentCopies::forRun().freshCopy(QString::fromLatin1(shipped_.resource),
                                                            QString::fromUtf8(shipped_.fileName), &why);
    // An empty path means that no copy could be made; the reason is then in why.
    if (path.isEmpty()) {
        QMessageBox::warning(this, title,
                             QStringLiteral("No se pudo preparar el documento «%1».\n\n%2").arg(name, why));
        return;
    }
    // Taken from the copy's name without the dot, so a name ending in .doc gives «doc»; the texts
    // add the dot themselves.
    const QString suffix = QFileInfo(path).suffix();
    const QString program = QString::fromUtf8(shipped_.program);
    const QString package = QString::fromLatin1(shipped_.package);
    QString text;
    // Success ends here in silence. Each other result just picks its text, and the one warning
    // after the switch shows it.
    switch (opener_.open(path, QString::fromLatin1(shipped_.mimeType))) {
    case DocumentOpener::Result::Opened:
        return;
    case DocumentOpener::Result::NoOpener:
        text =
            QStringLiteral("No se pudo abrir el documento «%1»: falta el programa xdg-open, con el que se pide al "
                           "escritorio que abra los documentos.\n\nInstale el paquete xdg-utils (por ejemplo, con "
                           "«sudo apt install xdg-utils») y vuelva a intentarlo. Para abrir el documento se necesita "
                           "además %2 que lea archivos .%3 (el paquete %4, por ejemplo).")
                .arg(name, program, suffix, package);
        break;
    // The four values go in together, so a percent sign inside the name is not taken for a
    // placeholder. %4 stands twice and both places get the package.
    case DocumentOpener::Result::NoApplication:
        text =
            QStringLiteral("No se pudo abrir el documento «%1»: no hay en este equipo %2 que lea archivos .%3 (formato "
                           "97-2003).\n\nInstale, por ejemplo, el paquete %4 (con «sudo apt install %4») y vuelva "
                           "a intentarlo.")
                .arg(name, program, suffix, package);
        break;
    // The numbering differs from the two texts above: here %2 is the suffix, used twice, and %3
    // the program, hence the other order of arguments.
    case DocumentOpener::Result::Failed:
        text =
            QStringLiteral("No se pudo abrir el documento «%1»: el escritorio no pudo iniciar la aplicación para los "
                           "archivos .%2.\n\nPara abrirlo se necesita %3 que lea archivos .%2 (formato 97-2003): el "
                           "paquete %4, por ejemplo.")
                .arg(name, suffix, program, package);
        break;
    }
    QMessageBox::warning(this, title, text);
}
