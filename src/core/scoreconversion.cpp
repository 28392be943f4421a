/*
 * Reads numbers typed in the user's regional format. Both toScore and toNumber go through parse,
 * which splits the text into sign and digit strings without computing a value. The first then
 * rounds those digits to 16 bits and the second hands them to Qt as a double.
 */
#include "core/scoreconversion.h"

namespace scores
{

namespace
{

struct Parsed {
    bool negative = false;
    QString whole;    // digits before the separator
    QString fraction; // digits after it
};

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

std::optional<Parsed> parse(const QString &text, const QLocale &locale)
{
    const QString t = text.trimmed();
    Parsed p;
    qsizetype i = 0;
    if (i < t.size()) {
        const QString rest = t.mid(i);
        if (rest.startsWith(QLatin1Char('-')) || rest.startsWith(locale.negativeSign())) {
            p.negative = true;
            i += rest.startsWith(QLatin1Char('-')) ? 1 : locale.negativeSign().size();
        } else if (rest.startsWith(QLatin1Char('+')) || rest.startsWith(locale.positiveSign())) {
            i += rest.startsWith(QLatin1Char('+')) ? 1 : locale.positiveSign().size();
        }
    }
    while (i < t.size() && isDigit(t.at(i)))
        p.whole.append(t.at(i++));
    const QString separator = locale.decimalPoint();
    // Either side of the separator may be empty, so with a decimal comma "12," and ",5" are
    // numbers.
    if (i < t.size() && QStringView(t).mid(i).startsWith(separator)) {
        i += separator.size();
        while (i < t.size() && isDigit(t.at(i)))
            p.fraction.append(t.at(i++));
    }
    // Characters left over, such as a group separator, make the whole text invalid, and so does a
    // sign or separator without digits.
    if (i != t.size() || (p.whole.isEmpty() && p.fraction.isEmpty()))
        return std::nullopt;
    return p;
}

} // namespace

Conversion toScore(const QString &text, const QLocale &locale)
{
    const auto parsed = parse(text, locale);
    if (!parsed)
        return {Failure::NotANumber, 0};

    // Work on the decimal digits themselves, so that halves are exact.
    qint64 magnitude = 0;
    for (QChar c : parsed->whole) {
        magnitude = magnitude * 10 + (c.unicode() - '0');
        // Stopping here keeps a long row of digits from overflowing; no sign or fraction could
        // bring such a value back into range.
        if (magnitude > 100000)
            return {Failure::OutOfRange, 0};
    }
    // With a decimal comma, "2,5" gives 2, "3,5" gives 4 and "2,51" gives 3. The sign is applied
    // afterwards, so "-2,5" gives -2.
    if (!parsed->fraction.isEmpty()) {
        const QChar first = parsed->fraction.at(0);
        const bool restZero =
            QStringView(parsed->fraction).mid(1).count(QLatin1Char('0')) == parsed->fraction.size() - 1;
        // Above a half rounds up; exactly a half goes to the even neighbour.
        const bool half = first == QLatin1Char('5') && restZero;
        if (first > QLatin1Char('5') || (first == QLatin1Char('5') && !half) || (half && magnitude % 2 == 1))
            ++magnitude;
    }
    const qint64 value = parsed->negative ? -magnitude : magnitude;
    // Checked after rounding: 32767.5 goes up to 32768 and fails, while -32768.5 stays at the even
    // -32768 and passes.
    if (value < -32768 || value > 32767)
        return {Failure::OutOfRange, 0};
    return {Failure::None, static_cast<qint16>(value)};
}

std::optional<double> toNumber(const QString &text, const QLocale &locale)
{
    const auto parsed = parse(text, locale);
    if (!parsed)
        return std::nullopt;
    QString plain = parsed->negative ? QStringLiteral("-") : QString();
    plain += (parsed->whole.isEmpty() ? QStringLiteral("0") : parsed->whole) + QLatin1Char('.') +
             (parsed->fraction.isEmpty() ? QStringLiteral("0") : parsed->fraction);
    bool ok = false;
    const double value = plain.toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

bool addTo(qint16 &sum, qint16 value)
{
    const int result = int(sum) + int(value);
    if (result < -32768 || result > 32767)
        return false;
    sum = static_cast<qint16>(result);
    return true;
}

} // namespace scores
