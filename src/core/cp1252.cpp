/*
 * Converts between UTF-16 text and Windows-1252 bytes with one table, indexed by decode and
 * searched by encodeOne. Unassigned bytes such as 0x81 map to the control of the same number, so
 * decoding and then encoding returns the same bytes. encode loses what the page lacks; firstUnheld
 * tells beforehand.
 */
#include "core/cp1252.h"

#include <array>

namespace
{

// Characters of bytes 0x80 to 0x9F; the rest of the code page agrees with Latin-1.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char encodeOne(char32_t cp)
{
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
        return static_cast<char>(cp);
    // The position gives the byte: U+20AC at 0 is 0x80, U+0178 at 31 is 0x9F.
    for (std::size_t i = 0; i < kHighControls.size(); ++i) {
        if (kHighControls[i] == cp)
            return static_cast<char>(0x80 + i);
    }
    return '?';
}

} // namespace

namespace cp1252
{

QString decode(const char *bytes, qsizetype length)
{
    QString text(length, Qt::Uninitialized);
    QChar *out = text.data();
    for (qsizetype i = 0; i < length; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        out[i] = (b >= 0x80 && b < 0xA0) ? QChar(kHighControls[b - 0x80]) : QChar(char16_t{b});
    }
    return text;
}

bool holds(char32_t cp)
{
    // encodeOne also answers '?' for failure, so a real question mark needs its own test.
    return cp == '?' || encodeOne(cp) != '?';
}

std::optional<char32_t> firstUnheld(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t cp = text.at(i).unicode();
        if (QChar::isHighSurrogate(cp) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        if (!holds(cp))
            return cp;
    }
    return std::nullopt;
}

QByteArray encode(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t cp = text.at(i).unicode();
        // A surrogate pair is one character and becomes one '?', not two; a lone surrogate also
        // becomes '?'.
        if (QChar::isHighSurrogate(cp) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        bytes.append(encodeOne(cp));
    }
    return bytes;
}

} // namespace cp1252
