#pragma once

#include "core/evaluationsummary.h"

#include <QString>

#include <span>
#include <vector>

// A child's evaluations over time and what changed from one to the next.
namespace history
{

// The summaries of the same child as `child` (same name and birth date), in record order.
std::vector<EvaluationSummary> evaluationsOf(std::span<const EvaluationSummary> all, const EvaluationSummary &child);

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
