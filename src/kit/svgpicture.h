#pragma once

#include <QImage>
#include <QSize>
#include <QString>

// Pictures are drawn from SVG, either when a window is built or, for the
// sizes the designs show them at, once at build time into the resources
// (":/rendered/..."), which saves parsing and drawing them at every start.
namespace SvgPicture
{

// The SVG drawn at size (device-independent pixels; empty: its own size) and
// device pixel ratio, on a transparent background. A null image if it cannot be read.
QImage render(const QString &resource, QSize size, qreal ratio);

// Where the build puts the picture drawn at size (empty: its own size), at ratio 1.
QString renderedResource(const QString &resource, QSize size);

// The picture as the build stored it, or a null image when it holds none.
QImage loadRendered(const QString &resource, QSize size);

// What the build stores: the width, the height (little-endian 32-bit) and the
// premultiplied pixels, exactly as render() left them.
QByteArray encode(const QImage &picture);

} // namespace SvgPicture
