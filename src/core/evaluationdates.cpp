/*
 * Ties each evaluation's date to its record number and to the child's name and birth date,
 * converts the set to and from the text of a file, and works out ages. set() and of() reduce a
 * record's fields through the same stored(), so a date is given back only while both still match.
 * encode() and decode() are inverses: whatever one writes, including its escapes, the other must
 * accept, and decode() takes the whole content or none of it.
 */
#include "core/evaluationdates.h"

#include "core/evaluationsummary.h"

#include <QList>

namespace
{

// decode() compares the whole first line with this, so changing it makes the files already written
// unreadable.
constexpr QLatin1StringView kMagic("ludravenique-fechas 1");

// Padding must not count as a difference: "Ana   " and "Ana" have to compare equal in of(). Blanks
// at the start are kept and do count.
QString stored(const Registro &record, int field)
{
    QString text = Registro::uptoNul(record.text(field));
    while (text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    return text;
}

// Tabs and line breaks inside a field would break the line it is written on.
QString escaped(const QString &text)
{
    // The backslash itself is escaped so that a typed backslash followed by "t" comes back as
    // those two characters and not as a tab.
    QString out;
    for (const QChar c : text) {
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\t'))
            out += QStringLiteral("\\t");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else
            out += c;
    }
    return out;
}

std::optional<QString> unescaped(const QString &text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('\\')) {
            out += text[i];
            continue;
        }
        // The index moves on to the character after the backslash; a backslash that ends the text
        // has none. That, like an escape escaped() never writes, makes the text invalid instead of
        // being guessed at.
        if (++i == text.size())
            return std::nullopt;
        const QChar c = text[i];
        if (c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        else if (c == QLatin1Char('t'))
            out += QLatin1Char('\t');
        else if (c == QLatin1Char('n'))
            out += QLatin1Char('\n');
        else if (c == QLatin1Char('r'))
            out += QLatin1Char('\r');
        else
            return std::nullopt;
    }
    return out;
}

} // namespace

QDate EvaluationDates::of(int slot, const Registro &record) const
{
    // A mismatch only hides the date. The entry stays, and applies again if the record goes back
    // to holding that name and birth date.
    const auto found = entries_.find(slot);
    if (found == entries_.end() || record.isEmpty())
        return {};
    const Entry &entry = found->second;
    if (entry.name != stored(record, Registro::Nombre) || entry.birth != stored(record, Registro::Fecha))
        return {};
    return entry.date;
}

void EvaluationDates::set(int slot, QDate date, const Registro &record)
{
    // Keeping invalid dates out of entries_ matters to encode(), since decode() would refuse a
    // file with such a line.
    if (!date.isValid()) {
        clear(slot);
        return;
    }
    entries_[slot] = Entry{date, stored(record, Registro::Nombre), stored(record, Registro::Fecha)};
}

void EvaluationDates::clear(int slot)
{
    entries_.erase(slot);
}

void EvaluationDates::saved(int slot, const Registro &before, const Registro &after, QDate today)
{
    if (after.isEmpty()) {
        clear(slot);
        return;
    }
    // The old date must be looked up with `before`, because the entry is still tied to the old
    // name: correcting "Ana" to "Anna" would not match with `after`. When `before` has no date
    // that applies, set() gets an invalid one and drops any entry left from another child.
    const QDate date = before.isEmpty() ? today : of(slot, before);
    set(slot, date, after);
}

QByteArray EvaluationDates::encode(const QString &dataFileName) const
{
    QString text = kMagic + QLatin1Char('\n') + QStringLiteral("archivo\t") + escaped(dataFileName) + QLatin1Char('\n');
    // The map goes in order of record number, so equal dates give equal bytes, which
    // datesfile::write() relies on to skip a write. The three texts are put in by a single arg()
    // call, so a name containing "%4" is not taken for a placeholder.
    for (const auto &[slot, entry] : entries_)
        text += QStringLiteral("%1\t%2\t%3\t%4\n")
                    .arg(slot)
                    .arg(entry.date.toString(Qt::ISODate), escaped(entry.name), escaped(entry.birth));
    return text.toUtf8();
}

std::optional<EvaluationDates> EvaluationDates::decode(const QByteArray &content, const QString &dataFileName,
                                                       QString *why)
{
    const auto refuse = [why](const QString &text) -> std::optional<EvaluationDates> {
        if (why)
            *why = text;
        return std::nullopt;
    };
    const QString notOurs = QStringLiteral("no es un archivo de fechas de evaluación del programa");
    const QString text = QString::fromUtf8(content);
    // Decoding puts replacement characters where bytes are not valid UTF-8, so encoding again and
    // comparing exposes them.
    if (text.toUtf8() != content)
        return refuse(notOurs);
    QList<QStringView> lines = QStringView(text).split(QLatin1Char('\n'));
    if (lines.isEmpty() || lines.takeFirst() != kMagic)
        return refuse(notOurs);
    // encode() ends the last line with a line break too, which leaves one empty piece after the
    // split. Just that one is dropped; a blank line elsewhere fails the check for four parts.
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    if (lines.isEmpty() || !lines.constFirst().startsWith(QLatin1StringView("archivo\t")))
        return refuse(notOurs);
    // The 8 is the length of "archivo" and its tab.
    const auto owner = unescaped(lines.takeFirst().mid(8).toString());
    if (!owner)
        return refuse(notOurs);
    if (*owner != dataFileName)
        return refuse(QStringLiteral("es de otro archivo de datos («%1»)").arg(*owner));
    EvaluationDates dates;
    for (const QStringView line : std::as_const(lines)) {
        const QList<QStringView> parts = line.split(QLatin1Char('\t'));
        bool ok = false;
        // A line with too few parts is not turned away yet: value() yields an empty view for a
        // missing one, and the single check below refuses the line.
        const int slot = parts.size() == 4 ? parts[0].toInt(&ok) : 0;
        const QDate date = ok ? QDate::fromString(parts[1].toString(), Qt::ISODate) : QDate();
        const auto name = unescaped(parts.value(2).toString());
        const auto birth = unescaped(parts.value(3).toString());
        // One bad line refuses the whole content. A repeated record number is refused as well,
        // rather than letting the later line win.
        if (!ok || slot < 1 || slot > Registros::kCount || !date.isValid() || !name || !birth ||
            dates.entries_.contains(slot))
            return refuse(notOurs);
        dates.entries_[slot] = Entry{date, *name, *birth};
    }
    return dates;
}

std::optional<QString> whyNotEvaluationDate(QDate date, const Registro &record, QDate today)
{
    if (!date.isValid())
        return QStringLiteral("La fecha de evaluación no es una fecha del calendario.");
    if (date > today)
        return QStringLiteral("La fecha de evaluación %1 todavía no llegó: no puede ser posterior a hoy (%2).")
            .arg(dateText(date), dateText(today));
    // A birth date that does not read as a date blocks nothing. Today and the day of birth itself
    // are both accepted.
    const auto birth = typedDate(record.shownText(Registro::Fecha).trimmed(), today);
    if (birth && date < *birth)
        return QStringLiteral("La fecha de evaluación %1 es anterior a la fecha de nacimiento (%2).")
            .arg(dateText(date), dateText(*birth));
    return std::nullopt;
}

std::optional<int> ageInMonths(const QString &birth, QDate on)
{
    const auto born = typedDate(birth.trimmed(), on);
    if (!born || !on.isValid() || *born > on)
        return std::nullopt;
    // Counts calendar months, then takes one off if the day has not been reached. Born 20/05/2019,
    // on 04/01/2027: 8 × 12 + (1 − 5) = 92, and 4 < 20 makes it 91. Born on the 31st, a month is
    // not complete on the last day of a shorter one.
    int months = (on.year() - born->year()) * 12 + (on.month() - born->month());
    if (on.day() < born->day())
        --months;
    return months;
}

QString ageText(int months)
{
    // Expects months from 0 up, as ageInMonths() gives them. 87 is 7 years and 3 months; 0 must
    // meet the years test first, to read «0 meses» and not «0 años».
    const int years = months / 12;
    const int rest = months % 12;
    const QString y = years == 1 ? QStringLiteral("1 año") : QStringLiteral("%1 años").arg(years);
    const QString m = rest == 1 ? QStringLiteral("1 mes") : QStringLiteral("%1 meses").arg(rest);
    if (years == 0)
        return m;
    if (rest == 0)
        return y;
    return QStringLiteral("%1 y %2").arg(y, m);
}

QString dateText(QDate date)
{
    return date.isValid() ? date.toString(QStringLiteral("dd/MM/yyyy")) : QStringLiteral("sin fecha");
}
