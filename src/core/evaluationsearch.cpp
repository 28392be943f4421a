#include "core/evaluationsearch.h"

#include "core/evaluationsummary.h"
#include "core/registros.h"

#include <algorithm>
#include <array>

namespace search
{

namespace
{

// The identity of a child: folded, and without any blank at all.
QString childKey(const QString &text)
{
    QString key = fold(text);
    key.remove(QLatin1Char(' '));
    return key;
}

} // namespace

QString fold(const QString &text)
{
    // Decomposed, an accented letter is its base letter followed by marks to drop;
    // plain ASCII has nothing to decompose.
    const bool ascii = std::ranges::all_of(text, [](QChar c) { return c.unicode() < 0x80; });
    const QString decomposed = ascii ? text : text.normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    bool blank = false;
    for (const QChar c : decomposed) {
        if (c.isMark())
            continue;
        if (c.isSpace() || c == QChar(0)) {
            blank = !out.isEmpty();
            continue;
        }
        if (blank) {
            out.append(QLatin1Char(' '));
            blank = false;
        }
        out.append(c.toCaseFolded());
    }
    return out;
}

bool contains(const QString &foldedHaystack, const QString &foldedNeedle)
{
    if (foldedNeedle.isEmpty())
        return true;
    // At the start of a word only: "nino" finds "niño", not every "femenino".
    for (qsizetype at = foldedHaystack.indexOf(foldedNeedle); at >= 0;
         at = foldedHaystack.indexOf(foldedNeedle, at + 1))
        if (at == 0 || !foldedHaystack.at(at - 1).isLetterOrNumber())
            return true;
    return false;
}

QString textOf(const Registro &record)
{
    static constexpr std::array kFields{Registro::Nombre, Registro::Edad,        Registro::Sexo,
                                        Registro::Fecha,  Registro::Institucion, Registro::Tipo};
    QString text;
    for (const Registro::Field field : kFields) {
        text += fold(record.shownText(field));
        text += QChar(0x1F);
    }
    return text;
}

QString childIdentity(const QString &name, const QString &birth)
{
    const QString key = childKey(name);
    if (key.isEmpty())
        return {};
    // «03/03/2019», «3/3/2019» and «3-3-19» are one birth date.
    const auto date = typedDate(birth);
    const QString born = date ? date->toString(Qt::ISODate) : childKey(birth);
    return key + QChar(0x1F) + born; // the separator keeps name and date apart
}

bool sameChild(const QString &nameA, const QString &birthA, const QString &nameB, const QString &birthB)
{
    const QString a = childIdentity(nameA, birthA);
    return !a.isEmpty() && a == childIdentity(nameB, birthB);
}

std::optional<int> parseRecordNumber(const QString &text, const QLocale &locale)
{
    const QString trimmed = text.trimmed();
    bool ok = false;
    int n = locale.toInt(trimmed, &ok);
    if (!ok)
        n = trimmed.toInt(&ok); // digits without the locale's group separators
    if (!ok || n < 1 || n > Registros::kCount)
        return std::nullopt;
    return n;
}

} // namespace search
