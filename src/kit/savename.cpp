/*
 * Asks where to save a file, starting from the folder chosen last, and shows messages that leave
 * the window usable. The folder is shared by all callers of askSaveName().
 */
#include "kit/savename.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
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

void showNotice(QWidget *parent, const QString &title, const QString &text, const QString &name)
{
    auto *box = new QMessageBox(QMessageBox::Information, title, text, QMessageBox::Ok, parent);
    box->setObjectName(name);
    box->button(QMessageBox::Ok)->setText(QStringLiteral("Aceptar"));
    // show() returns at once and the pointer is not handed out, so the box must delete itself when
    // closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box->show();
}
