/*
 * Loads the workbook module and hands it the table and path; a failed load becomes a Spanish
 * message that carries the loader's reason.
 */
#include "reports/workbookwriter.h"

#include "core/module.h"

std::optional<QString> writeWorkbook(const EvaluationTable &table, const QString &path)
{
    QString why;
    const auto *writer = loadModule<WorkbookModule>("workbook", &why);
    if (!writer)
        return QStringLiteral("no se pudo cargar el módulo que escribe libros de cálculo (%1); vuelva a instalar el "
                              "programa, o exporte a .csv")
            .arg(why);
    return writer->write(table, path);
}
