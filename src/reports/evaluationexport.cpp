/*
 * Gathers evaluations into one table and writes it as a workbook or as CSV, chosen by the ending
 * of the output's name. The three entry points differ only in where the records come from: data
 * files read here, one table in memory, or several named ones. Each refuses an unknown ending
 * before any other work, fills the table completely, and only then lets writeTable open the
 * output. An empty result means success; otherwise it holds the message for the user.
 */
#include "reports/evaluationexport.h"

#include "reports/csvwriter.h"
#include "reports/evaluationtable.h"
#include "reports/outputfile.h"
#include "reports/workbookwriter.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace
{

bool isCsv(const QString &output)
{
    return output.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive);
}

std::optional<QString> writeTable(EvaluationTable &table, const QString &output, const QLocale &locale);

} // namespace

bool isExportName(const QString &output)
{
    return isCsv(output) || output.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive);
}

std::optional<QString> exportEvaluations(const QStringList &dataFiles, const QString &output, const QLocale &locale,
                                         QStringList *warnings)
{
    if (!isExportName(output))
        return OutputFile::failure(output, QStringLiteral("el nombre debe terminar en .xlsx o en .csv"));
    // Both sides are made absolute, so a relative name and a full path to the same place compare
    // equal. This runs before any reading, and the export never replaces its own source.
    const QString target = QFileInfo(output).absoluteFilePath();
    for (const QString &dataFile : dataFiles)
        if (QFileInfo(dataFile).absoluteFilePath() == target)
            return OutputFile::failure(output, QStringLiteral("es uno de los archivos de datos que se exportan"));

    EvaluationTable table = evaluationTable();
    QStringList seen;
    for (const QString &dataFile : dataFiles) {
        // The same file twice would count each of its children twice.
        const QFileInfo info(dataFile);
        // The canonical path resolves links, so two names of one file match. It is empty for a
        // file that does not exist, and two different missing files would then pass for the same
        // one; hence the absolute path for those.
        const QString identity = info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
        if (seen.contains(identity)) {
            if (warnings)
                *warnings << QStringLiteral("«%1» ya estaba entre los archivos de datos: sus evaluaciones se "
                                            "exportan una sola vez.")
                                 .arg(QDir::toNativeSeparators(dataFile));
            continue;
        }
        seen << identity;
        // The first file that cannot be read ends the export, with the output not yet opened.
        if (auto error = appendDataFile(table, dataFile, locale, warnings))
            return error;
    }
    return writeTable(table, output, locale);
}

std::optional<QString> exportRecords(const Registros &records, const QString &source, const QString &output,
                                     const QLocale &locale, const EvaluationDates *dates)
{
    if (!isExportName(output))
        return OutputFile::failure(output, QStringLiteral("el nombre debe terminar en .xlsx o en .csv"));
    EvaluationTable table = evaluationTable();
    appendRecords(table, source, records, locale, dates);
    return writeTable(table, output, locale);
}

// The sources are taken by value because they are sorted here. Each must have its records set,
// since the pointer is followed without a test.
std::optional<QString> exportRecords(std::vector<ExportSource> sources, const QString &output, const QLocale &locale)
{
    if (!isExportName(output))
        return OutputFile::failure(output, QStringLiteral("el nombre debe terminar en .xlsx o en .csv"));
    // Undated, each child's last row met is its latest evaluation.
    std::ranges::stable_sort(sources, [](const ExportSource &a, const ExportSource &b) {
        // Sources given as "B", "A" are read as "A", "B", so an undated child in both is
        // summarised from "B". Equal names keep the order given.
        return QString::localeAwareCompare(a.name, b.name) < 0;
    });
    EvaluationTable table = evaluationTable();
    for (const ExportSource &source : sources)
        appendRecords(table, source.name, *source.records, locale, source.dates, source.centre);
    return writeTable(table, output, locale);
}

namespace
{

std::optional<QString> writeTable(EvaluationTable &table, const QString &output, const QLocale &locale)
{
    OutputFile file(output);
    if (auto error = file.open())
        return error;
    // The summary is a second sheet, and CSV has room for one table only. It is made here because
    // it needs all the children's latest evaluations.
    if (!isCsv(output))
        table.sheets.push_back(childrenByLevel(table));
    if (isCsv(output)) {
        if (auto error = file.write(csvText(table, locale)))
            return error;
    } else if (auto error = writeWorkbook(table, file.temporaryPath())) {
        return OutputFile::failure(output, *error);
    }
    // Reached only after the whole content was written; the returns above leave without
    // committing.
    return file.commit();
}

} // namespace
