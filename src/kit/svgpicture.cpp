/*
 * Draws SVG into premultiplied ARGB images and moves such images in and out of a flat byte format.
 * encode() writes what loadRendered() reads back, so both must keep to the same header and to rows
 * without padding. render() and loadRendered() report failure as a null image.
 */
#include "kit/svgpicture.h"

#include <QFileInfo>
#include <QPainter>
#include <QResource>
#include <QSvgRenderer>
#include <QtEndian>

#include <cstring>

namespace
{
constexpr qsizetype kHeader = 8;
} // namespace

QImage SvgPicture::render(const QString &resource, QSize size, qreal ratio)
{
    QSvgRenderer svg(resource);
    if (!svg.isValid())
        return {};
    if (size.isEmpty())
        size = svg.defaultSize();
    // The image holds size times ratio pixels, while the painter keeps working in
    // device-independent units: 24x24 at ratio 2 gives 48x48 pixels, and the SVG still fills a
    // 24x24 rectangle.
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter p(&image);
    svg.render(&p, QRectF(QPointF(0, 0), QSizeF(size)));
    p.end();
    return image;
}

QString SvgPicture::renderedResource(const QString &resource, QSize size)
{
    // Folder and suffix are dropped, so base names must be unique: ":/a/logo.svg" at 32x16 becomes
    // ":/rendered/logo-32x16.argb".
    const QString base = QFileInfo(resource).completeBaseName();
    if (size.isEmpty())
        return QStringLiteral(":/rendered/%1.argb").arg(base);
    return QStringLiteral(":/rendered/%1-%2x%3.argb").arg(base).arg(size.width()).arg(size.height());
}

QImage SvgPicture::loadRendered(const QString &resource, QSize size)
{
    const QResource stored(renderedResource(resource, size));
    if (!stored.isValid())
        return {};
    const QByteArray bytes = stored.uncompressedData();
    if (bytes.size() < kHeader)
        return {};
    const auto *header = reinterpret_cast<const uchar *>(bytes.constData());
    const int width = int(qFromLittleEndian<quint32>(header));
    const int height = int(qFromLittleEndian<quint32>(header + 4));
    // The length must match exactly: a 2x3 picture takes 8 + 2 * 3 * 4 = 32 bytes. Widening to
    // qsizetype first keeps the product from overflowing int.
    if (width <= 0 || height <= 0 || bytes.size() != kHeader + qsizetype(width) * height * 4)
        return {};
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(y), header + kHeader + qsizetype(y) * width * 4, std::size_t(width) * 4);
    return image;
}

QByteArray SvgPicture::encode(const QImage &picture)
{
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QByteArray bytes(kHeader, '\0');
    qToLittleEndian<quint32>(quint32(image.width()), bytes.data());
    qToLittleEndian<quint32>(quint32(image.height()), bytes.data() + 4);
    for (int y = 0; y < image.height(); ++y)
        bytes.append(reinterpret_cast<const char *>(image.constScanLine(y)), qsizetype(image.width()) * 4);
    return bytes;
}
