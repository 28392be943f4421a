#include "kit/designfonts.h"

#include <QApplication>

QFont FontSpec::font() const
{
    QFont f = family ? QFont(QString::fromLatin1(family)) : QApplication::font();
    f.setPointSizeF(points);
    f.setBold(bold);
    f.setItalic(italic);
    // The designs hold only Latin-1 texts, all in the substitute families:
    // without merging, Qt does not look up a list of fallback families for
    // each face, the costliest part of preparing a font.
    f.setStyleStrategy(QFont::NoFontMerging);
    return f;
}

void DesignFont::install()
{
    const QString sans = QStringLiteral("Liberation Sans");
    QFont::insertSubstitution(QString::fromLatin1(SansSerif), sans);
    QFont::insertSubstitution(QString::fromLatin1(Arial), sans);
    QFont::insertSubstitution(QString::fromLatin1(Times), QStringLiteral("Liberation Serif"));
    // Buttons without a font of their own use the classic dialog face.
    QApplication::setFont(FontSpec{SansSerif, 8.25}.font());
}
