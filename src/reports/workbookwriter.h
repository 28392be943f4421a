#pragma once

#include "reports/evaluationtable.h"

#include <QString>

#include <optional>

// The table as an .xlsx workbook: numbers as numbers, the header row frozen
// and filtered, each column as wide as its longest entry. `path` is written
// directly; callers that need an all-or-nothing file hand in a temporary one.
[[nodiscard]] std::optional<QString> writeWorkbook(const EvaluationTable &table, const QString &path);

// The writer lives in the module workbook, with libxlsxwriter, loaded the
// first time a workbook is written (kit/module.h), so that the program does
// not load that library at every start. Without the module the export says
// so and writes nothing.
using WorkbookWriter = bool (*)(const EvaluationTable *table, const QString *path, QString *error);
inline constexpr const char *kWorkbookWriterSymbol = "ludravenique_write_workbook";
