#include "printing/pagefit.h"

QPageLayout::Orientation orientationFor(QSize image)
{
    return image.width() > image.height() ? QPageLayout::Landscape : QPageLayout::Portrait;
}

QRect fitCentred(QSize image, const QRect &area)
{
    // Returns a null rectangle when there is nothing to fit.
    if (image.isEmpty() || area.isEmpty())
        return {};
    // A 400x200 image in a 1000x1000 area at the origin becomes 1000x500, placed at (0, 250).
    const QSize fitted = image.scaled(area.size(), Qt::KeepAspectRatio);
    const QPoint corner(area.left() + (area.width() - fitted.width()) / 2,
                        area.top() + (area.height() - fitted.height()) / 2);
    return {corner, fitted};
}
