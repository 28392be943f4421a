#include "kit/savename.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>

namespace
{

// Where the last file was saved, for as long as the program runs.
QString &lastFolder()
{
    static QString folder;
    return folder;
}

} // namespace

QString askSaveName(const SaveNameQuestion &ask, QWidget *parent, const SaveNameRequest &request)
{
    QString folder = lastFolder();
    // Checked at each call, as the remembered folder may have been removed since; the documents
    // folder and then the home folder take its place.
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    const QString suggested = QDir(folder).filePath(request.suggestedName);
    const QString chosen =
        ask ? ask(parent, suggested) : QFileDialog::getSaveFileName(parent, request.title, suggested, request.filter);
    // Giving up keeps the earlier folder; choosing /a/b/c.txt stores /a/b, whether or not the file
    // is then written.
    if (!chosen.isEmpty())
        lastFolder() = QFileInfo(chosen).absolutePath();
    return chosen;
}

void confirmSaved(QWidget *parent, const QString &title, const QString &what, const QString &path)
{
    showNotice(parent, title, QStringLiteral("%1 se guardó en:\n%2").arg(what, QDir::toNativeSeparators(path)),
               QStringLiteral("dlgGuardado"));
}

namespace
{

// A notice that a window manager activates anyway gives the keyboard back to
// the box that had it.
class FocusGivenBack : public QObject
{
public:
    FocusGivenBack(QObject *parent, QWidget *typing) : QObject(parent), typing_(typing) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::WindowActivate && typing_) {
            typing_->window()->activateWindow();
            typing_->setFocus(Qt::OtherFocusReason);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> typing_;
};

} // namespace

void showNotice(QWidget *parent, const QString &title, const QString &text, const QString &name)
{
    auto *box = new QMessageBox(QMessageBox::Information, title, text, QMessageBox::Ok, parent);
    box->setObjectName(name);
    box->button(QMessageBox::Ok)->setText(QStringLiteral("Aceptar"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    // Shown beside what the user is typing, never in its way: the keys stay
    // in the box they were going to; the notice is closed with the mouse.
    box->setAttribute(Qt::WA_ShowWithoutActivating);
    box->setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    box->setFocusPolicy(Qt::NoFocus);
    box->button(QMessageBox::Ok)->setFocusPolicy(Qt::NoFocus);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QWidget *typing = QApplication::focusWidget();
    if (!typing && parent)
        typing = parent->window()->focusWidget();
    if (typing)
        box->installEventFilter(new FocusGivenBack(box, typing));
    box->show();
}
