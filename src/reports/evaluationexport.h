#pragma once

#include "core/evaluationdates.h"
#include "core/registros.h"

#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// All evaluations of the data files in one file: an .xlsx workbook, or CSV
// when the name ends in .csv. The data files are only read; the output
// appears under its name only once it is complete. A failure is one Spanish
// sentence naming the file and the cause. A data file named more than once
// (under any of its names) is exported once; `warnings` then says so.
[[nodiscard]] std::optional<QString> exportEvaluations(const QStringList &dataFiles, const QString &output,
                                                       const QLocale &locale = QLocale(),
                                                       QStringList *warnings = nullptr);

// The same for the evaluations a table holds (as the program has them, unsaved
// changes included), each row naming `source` as its file.
[[nodiscard]] std::optional<QString> exportRecords(const Registros &records, const QString &source,
                                                   const QString &output, const QLocale &locale = QLocale(),
                                                   const EvaluationDates *dates = nullptr);

// The same for several tables (the archivos of a server), in one file: each
// row names its source, and a child met in several counts once in the
// summary, by its latest evaluation as the history orders them (by date
// where dated, else by the sources' names, then by record number), under the
// centre of that evaluation where the sources name one.
struct ExportSource {
    QString name;
    const Registros *records = nullptr;
    const EvaluationDates *dates = nullptr;
    QString centre = {}; // on the state's copy, its centre: the summary counts by centre too
};
[[nodiscard]] std::optional<QString> exportRecords(std::vector<ExportSource> sources, const QString &output,
                                                   const QLocale &locale = QLocale());

// True for the names the export knows how to write (.xlsx, .csv).
bool isExportName(const QString &output);
