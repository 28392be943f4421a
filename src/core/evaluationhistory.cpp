#include "core/evaluationhistory.h"

#include "core/evaluationsearch.h"
#include "core/itemtable.h"

#include <algorithm>

namespace history
{

std::vector<EvaluationSummary> evaluationsOf(std::span<const EvaluationSummary> all, const EvaluationSummary &child)
{
    const QString name = child.field(Registro::Nombre);
    const QString birth = child.field(Registro::Fecha);
    std::vector<EvaluationSummary> found;
    for (const EvaluationSummary &s : all)
        if (search::sameChild(name, birth, s.field(Registro::Nombre), s.field(Registro::Fecha)))
            found.push_back(s);
    std::ranges::sort(found, {}, &EvaluationSummary::number);
    return found;
}

std::vector<ItemChange> changedItems(const EvaluationSummary &before, const EvaluationSummary &after)
{
    std::vector<ItemChange> changes;
    for (int item = 1; item <= items::kItemCount; ++item) {
        const auto field = static_cast<Registro::Field>(Registro::punto(item));
        // Blanks before a score are how it was typed, not a different score.
        const QString a = before.field(field).trimmed();
        const QString b = after.field(field).trimmed();
        if (a != b)
            changes.push_back({item, a, b});
    }
    return changes;
}

QString describe(const ItemChange &change)
{
    const auto shown = [](const QString &score) { return score.isEmpty() ? QStringLiteral("vacío") : score; };
    return QStringLiteral("%1: %2 → %3").arg(itemHeading(change.item), shown(change.before), shown(change.after));
}

} // namespace history
