#include "windows/documentcopies.h"

#include "core/errnotext.h"

#include <QDir>
#include <QFile>

DocumentCopies::DocumentCopies() : root_(QDir::tempPath() + QStringLiteral("/ludravenique-XXXXXX"))
{
    // The office application may still hold a copy open, with the user's
    // work in it, when this program ends; the copies stay for the system to
    // clear with the rest of its temporary files.
    root_.setAutoRemove(false);
}

DocumentCopies &DocumentCopies::forRun()
{
    static DocumentCopies copies;
    return copies;
}

QString DocumentCopies::freshCopy(const QString &resource, const QString &fileName, QString *error)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return QString();
    };
    if (!root_.isValid())
        return fail(QStringLiteral("No se pudo crear la carpeta temporal (%1).").arg(root_.errorString()));

    QFile source(resource);
    if (!source.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("El documento %1 no está incluido en el programa.").arg(fileName));
    const QByteArray bytes = source.readAll();

    // A folder of its own for each opening: the office application may still
    // hold the previous copy open under the same name.
    QDir root(root_.path());
    QString folder;
    do {
        folder = QString::number(++made_);
    } while (root.exists(folder));
    if (!root.mkdir(folder))
        return fail(QStringLiteral("No se pudo crear una carpeta en %1.").arg(QDir::toNativeSeparators(root_.path())));

    // Written anew rather than copied, so that the copy does not inherit the
    // read-only mode of the resource and the user can save into it.
    const QString path = root.filePath(folder + QLatin1Char('/') + fileName);
    QFile copy(path);
    if (!copy.open(QIODevice::WriteOnly | QIODevice::NewOnly) || copy.write(bytes) != bytes.size() || !copy.flush())
        return fail(
            QStringLiteral("No se pudo escribir %1: %2.").arg(QDir::toNativeSeparators(path), fileErrorText(copy)));
    return path;
}
