#pragma once

#include <QString>

#include <functional>

class QLineEdit;
class QPlainTextEdit;
class QWidget;

// What a box of a fixed-width field takes: text composed first (a pasted «é»
// in two parts is one «é»), only characters the data file can keep, and no
// more than the field holds. What is not taken is refused as it is typed or
// pasted, and `refused` receives a short Spanish sentence saying why, so that
// nothing is cut or replaced later when the record is stored.
using RefusedInput = std::function<void(const QString &why)>;

void limitToField(QLineEdit *box, int width, const QString &caption, RefusedInput refused);
// A line break is stored as two characters and counts two.
void limitToField(QPlainTextEdit *box, int width, const QString &caption, RefusedInput refused);

// Alt with a key that no command is bound to types nothing in the box (a
// missed command must not change a record); AltGr and Ctrl+Alt still type.
void keepAltFromTyping(QWidget *box);

namespace fieldtext
{
// The sentences `refused` receives.
QString tooLong(const QString &caption, int width, bool lineBreaks = false);
QString notKept(char32_t character);
// How many characters the text takes in its field, a line break two.
int storedLength(const QString &text);
} // namespace fieldtext
