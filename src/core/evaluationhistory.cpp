/*
 * Collects the evaluations of one child, puts them in order of date and words their labels and the
 * score changes between two of them. evaluationsOf() matches by name and birth date and hands its
 * copies to inDateOrder(), which can also sort a list on its own. changedItems() yields the
 * differences that describe() turns into text, one at a time.
 */
#include "core/evaluationhistory.h"

#include "core/evaluationdates.h"
#include "core/evaluationsearch.h"
#include "core/itemtable.h"

#include <QLocale>

#include <algorithm>

namespace history
{

std::vector<EvaluationSummary> evaluationsOf(std::span<const EvaluationSummary> all, const EvaluationSummary &child,
                                             const QString &openArchivo)
{
    const QString name = child.field(Registro::Nombre);
    const QString birth = child.field(Registro::Fecha);
    std::vector<EvaluationSummary> found;
    for (const EvaluationSummary &s : all)
        if (search::sameChild(name, birth, s.field(Registro::Nombre), s.field(Registro::Fecha)))
            found.push_back(s);
    inDateOrder(found, openArchivo);
    return found;
}

void inDateOrder(std::vector<EvaluationSummary> &evaluations, const QString &openArchivo)
{
    // An empty archivo means the open data file, so its name is put in for sorting; otherwise
    // those records would all come before the other files'.
    const auto archivoOf = [&openArchivo](const EvaluationSummary &s) {
        return s.archivo.isEmpty() ? openArchivo : s.archivo;
    };
    std::ranges::stable_sort(evaluations, [&archivoOf](const EvaluationSummary &a, const EvaluationSummary &b) {
        // Undated evaluations come first: when just one of the two is dated, the undated one is
        // the lesser. Two undated ones compare equal as dates and fall through to file name and
        // then record number.
        if (a.evaluated.isValid() != b.evaluated.isValid())
            return !a.evaluated.isValid();
        if (a.evaluated != b.evaluated)
            return a.evaluated < b.evaluated;
        if (const int order = QString::localeAwareCompare(archivoOf(a), archivoOf(b)); order != 0)
            return order < 0;
        return a.number < b.number;
    });
}

QString ageAtEvaluation(const EvaluationSummary &s)
{
    if (!s.evaluated.isValid())
        return {};
    // Measured on the evaluation's day and not today, so the age shown for it does not change as
    // time passes.
    const auto months = ageInMonths(s.field(Registro::Fecha), s.evaluated);
    return months ? ageText(*months) : QString();
}

QString dateLabel(const EvaluationSummary &s)
{
    if (s.evaluated.isValid())
        return dateText(s.evaluated);
    // The record is added so that several undated evaluations can be told apart.
    return QStringLiteral("sin fecha (%1)").arg(recordLabel(s));
}

QString recordLabel(const EvaluationSummary &s)
{
    const QString number = QLocale().toString(s.number);
    if (s.archivo.isEmpty())
        return QStringLiteral("registro %1").arg(number);
    return QStringLiteral("registro %1 de «%2»").arg(number, s.archivo);
}

std::vector<ItemChange> changedItems(const EvaluationSummary &before, const EvaluationSummary &after)
{
    std::vector<ItemChange> changes;
    for (int item = 1; item <= items::kItemCount; ++item) {
        const auto field = static_cast<Registro::Field>(Registro::punto(item));
        // Blanks before a score are how it was typed, not a different score.
        const QString a = before.field(field).trimmed();
        // Scores are compared as text, so "7" and "07" count as a change, while a score of only
        // blanks equals an empty one.
        const QString b = after.field(field).trimmed();
        if (a != b)
            changes.push_back({item, a, b});
    }
    return changes;
}

QString describe(const ItemChange &change)
{
    const auto shown = [](const QString &score) { return score.isEmpty() ? QStringLiteral("vacío") : score; };
    // All three texts go in with one arg() call, so a "%3" typed as a score stays as it is. A
    // score of 2 added where there was none ends in "vacío → 2".
    return QStringLiteral("%1: %2 → %3").arg(itemHeading(change.item), shown(change.before), shown(change.after));
}

} // namespace history
