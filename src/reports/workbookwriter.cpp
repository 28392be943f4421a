#include "reports/workbookwriter.h"

#include "kit/module.h"

std::optional<QString> writeWorkbook(const EvaluationTable &table, const QString &path)
{
    QString why;
    const auto write = reinterpret_cast<WorkbookWriter>(moduleFunction("workbook", kWorkbookWriterSymbol, &why));
    if (!write)
        return QStringLiteral("no se encontró el módulo que escribe libros de cálculo (%1); vuelva a instalar el "
                              "programa, o exporte a .csv")
            .arg(why);
    QString error;
    if (!write(&table, &path, &error))
        return error;
    return std::nullopt;
}
