#include "kit/designfonts.h"

#include <QApplication>

#include <cstring>

namespace
{

// The installed family that stands in for a design family.
QString substitute(const char *family)
{
    if (std::strcmp(family, DesignFont::Times) == 0)
        return QStringLiteral("Liberation Serif");
    return QStringLiteral("Liberation Sans");
}

} // namespace

QFont FontSpec::font() const
{
    // Asked for by the substitute's own name: asked for by the design's, Qt
    // first looks the missing family up and works out its fallbacks, which
    // costs more than loading the font itself.
    QFont f = family ? QFont(substitute(family)) : QApplication::font();
    f.setPointSizeF(points);
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

void DesignFont::install()
{
    // For any text that still names a design family.
    for (const char *family : {SansSerif, Arial, Times})
        QFont::insertSubstitution(QString::fromLatin1(family), substitute(family));
    // Buttons without a font of their own use the classic dialog face.
    QApplication::setFont(FontSpec{SansSerif, 8.25}.font());
}
