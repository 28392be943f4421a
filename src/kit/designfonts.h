#pragma once

#include <QFont>

// The designs name three classic families; each is drawn with an installed
// family of the same metrics, at the size, weight and slant of the design.
struct FontSpec {
    const char *family = nullptr; // nullptr: the program's default font
    double points = 8.25;
    bool bold = false;
    bool italic = false;

    QFont font() const;
};

namespace DesignFont
{
inline constexpr const char *SansSerif = "MS Sans Serif";
inline constexpr const char *Arial = "Arial";
inline constexpr const char *Times = "Times New Roman";

// Registers the substitutes and sets the program's default font.
void install();
} // namespace DesignFont
