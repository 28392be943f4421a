#pragma once

#include "core/evaluationsummary.h"

#include <QString>

#include <span>
#include <vector>

// A child's evaluations over time and what changed from one to the next.
namespace history
{

// The summaries of the same child as `child` (same name and birth date), in
// record order; those of several archivos by the archivos' names (as centres
// name them, by school year), `openArchivo` being the name of the one open.
std::vector<EvaluationSummary> evaluationsOf(std::span<const EvaluationSummary> all, const EvaluationSummary &child,
                                             const QString &openArchivo = {});

// «registro 12», or «registro 12 de «CAM 5»» for one of another archivo.
QString recordLabel(const EvaluationSummary &s);

struct ItemChange {
    int item = 0; // 1 to 34
    QString before;
    QString after;
};

// The items whose score text differs between two evaluations, in item order.
std::vector<ItemChange> changedItems(const EvaluationSummary &before, const EvaluationSummary &after);

// "GATEO · SENTADO: 0 → 1"; an empty score shows as "vacío".
QString describe(const ItemChange &change);

} // namespace history
