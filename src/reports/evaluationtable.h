#pragma once

#include "core/chartlevels.h"
#include "core/evaluationcolumns.h"
#include "core/evaluationdates.h"
#include "core/registros.h"
#include "core/scoring.h"

#include <QHash>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

// All evaluations of some data files as one table: a row per non-empty
// record and the export's columns (see core/evaluationcolumns.h), ready for
// a workbook or a CSV file.
struct EvaluationTable {
    // A cell holds nothing, a number, a text or a date.
    using Cell = columns::Value;

    QStringList header;
    std::vector<std::vector<Cell>> rows;

    // Each child once, in the order they first appear: who they are, and what
    // their latest evaluation says (institution, level of each region).
    struct Child {
        QString identity; // see search::childIdentity; empty for a record without a name
        QString centre;   // on the state's copy, the centre of that latest evaluation
        QString institution;
        std::array<std::optional<charts::Level>, scores::kRegionCount> levels;
        QDate evaluated; // of that latest evaluation: the newest dated one, else the last met
    };
    std::vector<Child> children;
    QHash<QString, std::size_t> childAt; // by identity: tens of thousands of children are looked up once per row

    // Further sheets of a workbook (a CSV file holds only the first).
    struct Sheet {
        QString name;
        QStringList header;
        std::vector<std::vector<Cell>> rows;
    };
    std::vector<Sheet> sheets;
};

// The sheet that counts children by institution and by level of each region,
// each child by their latest evaluation; where the evaluations come from
// several centres (the state's copy), by centre and institution, each centre
// with its total.
EvaluationTable::Sheet childrenByLevel(const EvaluationTable &table);

// Adds the non-empty records of the data file to the table, read without
// touching the file; results computed as "Procesar datos" does, in the given
// regional format. What the reading had to tell (a last record cut short)
// goes to `warnings`.
std::optional<QString> appendDataFile(EvaluationTable &table, const QString &path, const QLocale &locale = QLocale(),
                                      QStringList *warnings = nullptr);

// Adds the non-empty records of a table of evaluations, under the given source name.
// `dates` (by slot) says when each was made, where known; `centre`, on the
// state's copy, the centre the source belongs to.
void appendRecords(EvaluationTable &table, const QString &source, const Registros &records,
                   const QLocale &locale = QLocale(), const EvaluationDates *dates = nullptr,
                   const QString &centre = {});

// An empty table with its header.
EvaluationTable evaluationTable();
