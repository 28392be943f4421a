#pragma once

#include <QLocale>
#include <QString>

#include <optional>

// Turning the text of a box into a score, by the user's regional number format.
namespace scores
{

enum class Failure { None, NotANumber, OutOfRange };

struct Conversion {
    Failure failure = Failure::None;
    qint16 value = 0;
    bool ok() const { return failure == Failure::None; }
};

// Blanks around the number are ignored; an optional sign; digits with an
// optional fraction after the locale's decimal separator, rounded to the
// nearest integer with halves to the even neighbour. Anything else, the empty
// text included, is not a number; a result outside -32768 to 32767 is out of range.
Conversion toScore(const QString &text, const QLocale &locale = QLocale());

// The number a result caption holds, or nothing when it holds no number.
std::optional<double> toNumber(const QString &text, const QLocale &locale = QLocale());

// 16-bit addition; false when the sum leaves the range, and then sum is unchanged.
bool addTo(qint16 &sum, qint16 value);

} // namespace scores
