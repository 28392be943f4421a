#pragma once

#include "reports/evaluationtable.h"

#include <QObject>
#include <QString>

#include <optional>

// The table as an .xlsx workbook: numbers as numbers, the header row frozen
// and filtered, each column as wide as its longest entry. `path` is written
// directly; callers that need an all-or-nothing file hand in a temporary one.
[[nodiscard]] std::optional<QString> writeWorkbook(const EvaluationTable &table, const QString &path);

// The writer lives in the module workbook, with libxlsxwriter, loaded the
// first time a workbook is written (core/module.h), so that the program does
// not load that library at every start. Without the module the export says
// so and writes nothing.
class WorkbookModule
{
public:
    virtual ~WorkbookModule() = default;
    // What went wrong, in Spanish, or nothing when the workbook is written.
    virtual std::optional<QString> write(const EvaluationTable &table, const QString &path) const = 0;
};
#define LUDRAVENIQUE_WORKBOOK_IID "org.ludravenique.Ludravenique.Workbook/1"
Q_DECLARE_INTERFACE(WorkbookModule, LUDRAVENIQUE_WORKBOOK_IID)
