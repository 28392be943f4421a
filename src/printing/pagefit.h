#pragma once

#include <QPageLayout>
#include <QRect>
#include <QSize>

// Paper turned to the shape of the image: landscape when it is wider than tall.
QPageLayout::Orientation orientationFor(QSize image);

// The largest rectangle of the image's proportions inside the area, centred in it.
QRect fitCentred(QSize image, const QRect &area);
