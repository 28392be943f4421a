#include "reports/evaluationexport.h"

#include "reports/csvwriter.h"
#include "reports/evaluationtable.h"
#include "reports/outputfile.h"
#include "reports/workbookwriter.h"

#include <QFileInfo>

namespace
{

bool isCsv(const QString &output)
{
    return output.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive);
}

std::optional<QString> writeTable(const EvaluationTable &table, const QString &output, const QLocale &locale);

} // namespace

bool isExportName(const QString &output)
{
    return isCsv(output) || output.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive);
}

std::optional<QString> exportEvaluations(const QStringList &dataFiles, const QString &output, const QLocale &locale)
{
    if (!isExportName(output))
        return OutputFile::failure(output, QStringLiteral("el nombre debe terminar en .xlsx o en .csv"));
    const QString target = QFileInfo(output).absoluteFilePath();
    for (const QString &dataFile : dataFiles)
        if (QFileInfo(dataFile).absoluteFilePath() == target)
            return OutputFile::failure(output, QStringLiteral("es uno de los archivos de datos que se exportan"));

    EvaluationTable table = evaluationTable();
    for (const QString &dataFile : dataFiles)
        if (auto error = appendDataFile(table, dataFile, locale))
            return error;
    return writeTable(table, output, locale);
}

std::optional<QString> exportRecords(const Registros &records, const QString &source, const QString &output,
                                     const QLocale &locale)
{
    if (!isExportName(output))
        return OutputFile::failure(output, QStringLiteral("el nombre debe terminar en .xlsx o en .csv"));
    EvaluationTable table = evaluationTable();
    appendRecords(table, source, records, locale);
    return writeTable(table, output, locale);
}

namespace
{

std::optional<QString> writeTable(const EvaluationTable &table, const QString &output, const QLocale &locale)
{
    OutputFile file(output);
    if (auto error = file.open())
        return error;
    if (isCsv(output)) {
        if (auto error = file.write(csvText(table, locale)))
            return error;
    } else if (auto error = writeWorkbook(table, file.temporaryPath())) {
        return OutputFile::failure(output, *error);
    }
    return file.commit();
}

} // namespace
