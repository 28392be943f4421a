#pragma once

#include "reports/workbookwriter.h"

// The module's root object, found by Qt's plugin loader (core/module.h).
class WorkbookPlugin : public QObject, public WorkbookModule
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID LUDRAVENIQUE_WORKBOOK_IID FILE "module.json")
    Q_INTERFACES(WorkbookModule)

public:
    std::optional<QString> write(const EvaluationTable &table, const QString &path) const override;
};
