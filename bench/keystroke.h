#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace bench
{
// A typed letter, delivered to the widget as the display would deliver it.
inline void typeLetter(QWidget *widget, char letter)
{
    const QString text(QLatin1Char{letter});
    const auto key = Qt::Key(Qt::Key_A + (letter - 'a'));
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &release);
}
} // namespace bench
