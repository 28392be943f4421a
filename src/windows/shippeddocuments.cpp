/*
 * Finds a document's icon by asking the desktop theme for the type's own icon name, then its
 * generic one, before using the drawn picture.
 */
#include "windows/shippeddocuments.h"

#include <QMimeDatabase>

QIcon documentIcon(const ShippedDocument &document)
{
    const QMimeType mime = QMimeDatabase().mimeTypeForName(QString::fromLatin1(document.mimeType));
    if (mime.isValid()) {
        for (const QString &name : {mime.iconName(), mime.genericIconName()})
            if (QIcon::hasThemeIcon(name))
                return QIcon::fromTheme(name);
    }
    return QIcon(QString::fromLatin1(document.drawnIcon));
}
