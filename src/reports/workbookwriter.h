#pragma once

#include "reports/evaluationtable.h"

#include <QString>

#include <optional>

// The table as an .xlsx workbook: numbers as numbers, the header row frozen
// and filtered, each column as wide as its longest entry. `path` is written
// directly; callers that need an all-or-nothing file hand in a temporary one.
[[nodiscard]] std::optional<QString> writeWorkbook(const EvaluationTable &table, const QString &path);

// The width, in characters, that fits a column's longest entry within sensible bounds.
double fittedColumnWidth(qsizetype longestEntry);
