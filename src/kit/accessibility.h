#pragma once

#include <QAccessible>

class QWidget;

// How the design widgets read to a screen reader. A window's or a frame's
// surface tells assistive technology only of the controls meant to be read:
// result labels and drawn decoration stay out of the accessibility tree. A
// surface reads as a window when it is one, otherwise as a panel under its
// caption, unless it is given a role of its own (a chart).
namespace accessibility
{

// Keeps a control out of what its container reports, or lets it back in.
void setExposed(QWidget *control, bool exposed);
bool isExposed(const QWidget *control);

// The role a surface reports in place of its own.
void setRole(QWidget *surface, QAccessible::Role role);

} // namespace accessibility
