/*
 * Turns a stored record into what can be shown of it: its field texts, the results its item scores
 * give, and the level or limb colour each total reaches. summarize() does this in one pass,
 * handing the item texts to scores::process and classifying the totals that come back. The
 * remaining functions share no state: some parse typed dates and numbers into optionals, others
 * put items, levels, limb colours and failures into words for the user.
 */
#include "core/evaluationsummary.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace
{

// Strips only the space character and only at the end; leading blanks, tabs and inner spaces stay.
QString withoutTrailingBlanks(QString text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == QLatin1Char(' '))
        --end;
    text.truncate(end);
    return text;
}

} // namespace

std::optional<QDate> typedDate(const QString &text, QDate today)
{
    // The back-reference \2 demands the same separator twice: "3/4/24" matches, "3/4-24" does not.
    // The anchors leave no room for a three-digit year.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\s*(\d{1,2})\s*([/.-])\s*(\d{1,2})\s*\2\s*(\d{2}|\d{4})\s*$)"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    int year = m.captured(4).toInt();
    if (m.capturedLength(4) == 2) {
        const int century = today.year() / 100 * 100;
        // With today in 2025, "25" becomes 2025, while "26" would give 2026 and so becomes 1926.
        year += (century + year > today.year()) ? century - 100 : century;
    }
    const QDate date(year, m.captured(3).toInt(), m.captured(1).toInt());
    if (!date.isValid())
        return std::nullopt;
    return date;
}

std::optional<double> typedNumber(const QString &text, const QLocale &locale)
{
    const QString trimmed = text.trimmed();
    bool ok = false;
    // The locale's reading wins when both would accept the text: "1.250" is 1250 in German, and
    // the C locale is never asked.
    double value = locale.toDouble(trimmed, &ok);
    if (!ok)
        value = QLocale::c().toDouble(trimmed, &ok);
    // «1,25» where the locale writes «1.25»: one comma and no point, not a thousands group.
    if (!ok && trimmed.count(QLatin1Char(',')) == 1 && !trimmed.contains(QLatin1Char('.')))
        value = QLocale::c().toDouble(QString(trimmed).replace(QLatin1Char(','), QLatin1Char('.')), &ok);
    // QLocale also accepts "inf" and "nan", which must not reach the caller as numbers.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString itemHeading(int item)
{
    // The sheet's captions write a few O as zeros; no caption holds a digit.
    QString caption = QString::fromLatin1(items::captionOf(item)).simplified();
    caption.replace(QLatin1Char('0'), QLatin1Char('O'));
    return QStringLiteral("%1 · %2").arg(QString::fromLatin1(items::testOf(item).name), caption);
}

bool isEmptyRecord(const Registro &record)
{
    return record.isEmpty();
}

EvaluationSummary summarize(const Registro &record, int number, const QLocale &locale)
{
    EvaluationSummary s;
    s.number = number;
    for (int f = 0; f < Registro::kFieldCount; ++f)
        s.fields[static_cast<std::size_t>(f)] = withoutTrailingBlanks(record.shownText(f));

    // The scores as the window's boxes would hold them after Update_Form.
    std::array<QString, items::kItemCount> texts;
    // Items count from 1 and the array from 0, so item 1 goes to texts[0].
    for (int item = 1; item <= items::kItemCount; ++item)
        texts[static_cast<std::size_t>(item - 1)] = record.shownText(Registro::punto(item));
    s.results = scores::process(texts, locale);

    // A missing total is skipped, which leaves its level empty.
    for (int r = 0; r < scores::kRegionCount; ++r)
        if (const auto &total = s.results.regions[static_cast<std::size_t>(r)])
            s.levels[static_cast<std::size_t>(r)] = charts::levelFor(static_cast<scores::Region>(r), *total);
    for (std::size_t l = 0; l < s.limbs.size(); ++l)
        if (const auto &total = s.results.limbs[l])
            s.limbs[l] = charts::limbColorFor(*total);
    return s;
}

QString levelName(charts::Level level)
{
    // Indexed by the enumerator's value, so the levels must run from 0 to 3 in this order.
    static const char *const kNames[] = {"I", "II", "III", "IV"};
    return QString::fromLatin1(kNames[level]);
}

QString limbStateName(charts::LimbColor color)
{
    switch (color) {
    case charts::LimbColor::Functional:
        return QStringLiteral("funcional");
    case charts::LimbColor::Disability:
        return QStringLiteral("con discapacidad");
    case charts::LimbColor::Unchanged:
        break;
    }
    return QStringLiteral("sin color");
}

QString shortReason(const scores::ProcessingFailure &failure)
{
    const QString why = failure.kind == scores::Failure::NotANumber ? QStringLiteral("no es un número")
                                                                    : QStringLiteral("fuera de intervalo");
    // An item above 0 means one score failed; otherwise a total did, and the failure must then
    // carry a region or a limb, since the limb is dereferenced whenever the region is empty.
    if (failure.item > 0)
        return QStringLiteral("%1 · %2: %3")
            .arg(QString::fromLatin1(items::testOf(failure.item).name),
                 QString::fromLatin1(items::captionOf(failure.item)).trimmed(), why);
    const QString total = failure.region ? QString::fromLatin1(scores::regionName(*failure.region))
                                         : QString::fromLatin1(scores::limbName(*failure.limb));
    return QStringLiteral("total de %1: %2").arg(total, why);
}
