#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The data file keeps one byte per character in the Windows-1252 code page.
namespace cp1252
{

// Every byte decodes to one character; the five bytes the code page leaves
// undefined map to the control characters of the same value, so that any
// file content survives a decode and encode unchanged.
QString decode(const char *bytes, qsizetype length);
inline QString decode(const QByteArray &bytes)
{
    return decode(bytes.constData(), bytes.size());
}

// Whether the code page has the character (a code point, not a surrogate half).
bool holds(char32_t cp);
// The first code point of the text the code page cannot hold, if any.
std::optional<char32_t> firstUnheld(const QString &text);

// One byte per code point; a character outside the code page becomes '?'.
QByteArray encode(const QString &text);

} // namespace cp1252
