/*
 * Converts colours written as 0x00BBGGRR to Qt's QRgb and names those the designs use.
 */
#pragma once

#include <QColor>

// Colours of the designs are written blue-green-red, as in 0x00C0C0C0.
constexpr QRgb fromBgr(quint32 bgr)
{
    // Red is the lowest byte: 0x000080FF gives red 255, green 128, blue 0. The top byte is
    // ignored, and qRgb() makes the result opaque.
    return qRgb(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

namespace DesignColor
{
constexpr quint32 Blue = 0x00FF0000;
constexpr quint32 Red = 0x000000FF;
constexpr quint32 White = 0x00FFFFFF;
constexpr quint32 LightGrey = 0x00C0C0C0;
constexpr quint32 Yellow = 0x0000FFFF;
constexpr quint32 Orange = 0x000080FF;
constexpr quint32 Green = 0x0000C000;
constexpr quint32 Magenta = 0x00FF00FF;
constexpr quint32 Cyan = 0x00FFFF00;
constexpr quint32 LightGreen = 0x0000FF00;
constexpr quint32 DarkGreen = 0x00008000;
constexpr quint32 Navy = 0x00800000;
constexpr quint32 LightYellow = 0x0080FFFF;
constexpr quint32 Black = 0x00000000;
} // namespace DesignColor
