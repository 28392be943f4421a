#pragma once

#include "core/evaluationsummary.h"

#include <QString>

#include <span>
#include <vector>

// A child's evaluations over time and what changed from one to the next.
namespace history
{

// The summaries of the same child as `child` (same name and birth date), in
// the order they were made (see inDateOrder).
std::vector<EvaluationSummary> evaluationsOf(std::span<const EvaluationSummary> all, const EvaluationSummary &child,
                                             const QString &openArchivo = {});

// In the order they were made: the undated ones first (they come from before
// evaluations were dated) in record order, those of several archivos by the
// archivos' names (as centres name them, by school year), `openArchivo` being
// the name of the one open; then the dated ones by date.
void inDateOrder(std::vector<EvaluationSummary> &evaluations, const QString &openArchivo = {});

// The child's age at an evaluation, «7 años y 3 meses»; empty when undated or
// the birth date does not read as a date.
QString ageAtEvaluation(const EvaluationSummary &s);
// «12/03/2026», or «sin fecha (registro 7)».
QString dateLabel(const EvaluationSummary &s);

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
