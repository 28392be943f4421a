#pragma once

#include "core/chartlevels.h"
#include "core/registro.h"
#include "core/scoring.h"

#include <QDate>
#include <QLocale>
#include <QString>

#include <array>
#include <optional>

// One evaluation at a glance: its fields as the window shows them and the
// results its own item scores give, computed as "Procesar datos" computes them.
struct EvaluationSummary {
    int number = 0;  // record number, 1 to 1000
    QString archivo; // the other archivo it is of, to look at only; empty: the one open
    QDate evaluated; // the day the evaluation was made; invalid when undated
    // Every field up to its first NUL, without the blanks that pad it.
    std::array<QString, Registro::kFieldCount> fields;
    scores::Results results;
    // The bar each region total reaches; empty where the total is missing or between levels.
    std::array<std::optional<charts::Level>, scores::kRegionCount> levels;
    // How the body figure colours each limb; empty where the total is missing.
    std::array<std::optional<charts::LimbColor>, scores::kLimbCount> limbs;

    bool complete() const { return !results.failure; }
    QString field(Registro::Field f) const { return fields[static_cast<std::size_t>(f)]; }
};

// A record that holds nothing but blanks and NULs.
bool isEmptyRecord(const Registro &record);

EvaluationSummary summarize(const Registro &record, int number, const QLocale &locale = QLocale());

// A date as teachers type it: day, month and year separated by "/", "-" or
// ".", blanks allowed around them, the year in two digits or four (two digits
// that would lie in the future are of the last century). Nothing for
// anything else, or a day the calendar does not have.
std::optional<QDate> typedDate(const QString &text, QDate today = QDate::currentDate());
// A number as typed: in the user's locale or with a point for decimals.
std::optional<double> typedNumber(const QString &text, const QLocale &locale = QLocale());

// An item as its test and column name it: "GATEO · SENTADO", blanks made
// single and the caption's zeros read as the letters they stand for.
QString itemHeading(int item);

// "I" to "IV".
QString levelName(charts::Level level);
// "funcional", "con discapacidad", or "sin color" for a total that leaves the limb as drawn.
QString limbStateName(charts::LimbColor color);
// The failure in one line, for a table cell: where, and why.
QString shortReason(const scores::ProcessingFailure &failure);
