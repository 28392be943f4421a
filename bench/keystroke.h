#pragma once

#include <QColor>
#include <QWidget>

#include <functional>
#include <string>

class PaintWatch;

namespace bench
{
// A typed letter or digit, delivered to the widget as the display would deliver it.
void typeLetter(QWidget *widget, char letter);

// The search's two keystrokes: '5', then '7', typed into box, each watched
// until the screen settles. On the full file (names "... número N", ages 3
// to 14) the first leaves about a third of the rows and the second 19.
// table, if any, is the widget that shows the rows: the first pass that
// paints it is when the filtered rows are on screen. Then prints the line that begins with before,
// followed by "key1_first_ms A key1_rows_ms B key1_ms C key1_passes D
// key2_rows_ms E key2_ms F key2_passes G" (rows: the pass that painted the
// table, or the first without one), and ends the program; settled runs just
// before the print.
void typeTwoLetters(PaintWatch &paints, QWidget *box, const QObject *table, const std::string &before,
                    const std::function<void()> &settled = {});

// A plain filled background.
void fillBackground(QWidget *widget, const QColor &color);
} // namespace bench
