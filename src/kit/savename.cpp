#include "kit/savename.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

QString askSaveName(const SaveNameQuestion &ask, QWidget *parent, const SaveNameRequest &request)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    const QString suggested = QDir(folder).filePath(request.suggestedName);
    if (ask)
        return ask(parent, suggested);
    return QFileDialog::getSaveFileName(parent, request.title, suggested, request.filter);
}
