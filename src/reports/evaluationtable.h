#pragma once

#include "core/registros.h"

#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>
#include <vector>

// All evaluations of some data files as one table: a row per non-empty
// record, ready for a workbook or a CSV file.
struct EvaluationTable {
    // A cell holds nothing, a number or a text.
    using Cell = std::variant<std::monostate, double, QString>;

    QStringList header;
    std::vector<std::vector<Cell>> rows;
};

// Why a data file cannot be read, in one Spanish sentence; nothing when it can.
// A file that plainly is another kind of document, or whose length is no whole
// number of records, is no data file. Only looks: the file is never created,
// changed or reserved.
std::optional<QString> checkDataFile(const QString &path);

// Adds the non-empty records of the data file to the table, read without
// touching the file; results computed as "Procesar datos" does, in the given
// regional format.
std::optional<QString> appendDataFile(EvaluationTable &table, const QString &path, const QLocale &locale = QLocale());

// Adds the non-empty records of a table of evaluations, under the given source name.
void appendRecords(EvaluationTable &table, const QString &source, const Registros &records,
                   const QLocale &locale = QLocale());

// An empty table with its header.
EvaluationTable evaluationTable();
