#pragma once

// Where a PDF page is drawn on, read back through pdftoppm: the sheet's place
// on the paper, for tests of how it is laid out.
#include <QByteArray>
#include <QProcess>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <algorithm>

namespace fixtures
{

struct PageInk {
    QSize page; // in pixels at 36 dpi: half a pixel per point
    QRect ink;  // the pixels that are not white
};

inline PageInk pageInk(const QString &pdf, int page)
{
    QProcess p;
    const QString number = QString::number(page);
    p.start(QStringLiteral("pdftoppm"),
            {QStringLiteral("-gray"), QStringLiteral("-r"), QStringLiteral("36"), QStringLiteral("-f"), number,
             QStringLiteral("-l"), number, QStringLiteral("-singlefile"), pdf});
    p.waitForFinished(30000);
    const QByteArray pgm = p.readAllStandardOutput();
    // "P5 width height 255" and one byte per pixel.
    const QList<QByteArray> header = pgm.left(64).simplified().split(' ');
    if (header.size() < 4 || header[0] != "P5")
        return {};
    const int width = header[1].toInt();
    const int height = header[2].toInt();
    const qsizetype start = pgm.size() - qsizetype(width) * height;
    if (width <= 0 || height <= 0 || start <= 0)
        return {};
    int left = width, right = -1, top = height, bottom = -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (static_cast<unsigned char>(pgm[start + qsizetype(y) * width + x]) < 240) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (right < 0)
        return {QSize(width, height), {}};
    return {QSize(width, height), QRect(QPoint(left, top), QPoint(right, bottom))};
}

// Centred on the page, and as large as the paper's margins (18 points) let it be on one side or the other.
inline bool centredAndFitted(const PageInk &p, QString *why)
{
    const int left = p.ink.left();
    const int right = p.page.width() - 1 - p.ink.right();
    const int top = p.ink.top();
    const int bottom = p.page.height() - 1 - p.ink.bottom();
    *why = QStringLiteral("margins left %1, right %2, top %3, bottom %4 of %5×%6")
               .arg(left)
               .arg(right)
               .arg(top)
               .arg(bottom)
               .arg(p.page.width())
               .arg(p.page.height());
    constexpr int kSlack = 4;
    constexpr int kPaperMargin = 9;
    return !p.ink.isEmpty() && std::abs(left - right) <= kSlack && std::abs(top - bottom) <= kSlack &&
           std::min(left, top) <= kPaperMargin + kSlack;
}

} // namespace fixtures
