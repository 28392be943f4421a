#pragma once

#include "core/evaluationsummary.h"

#include <QLocale>
#include <QString>

#include <array>
#include <span>

// The columns an evaluation is shown in, each defined once: the list of
// evaluations, a child's history and the export pick theirs from here.
namespace columns
{

// What a column holds: how its value is read, sorted and written to a cell.
enum class Kind {
    Record,    // the record number
    Text,      // a general field as typed
    Age,       // a general field read as a number where it is one
    Measure,   // weight or height, likewise
    Date,      // a field read as a date where it is one
    Total,     // a region's total
    Level,     // the level that total reaches
    LimbState, // how the body figure colours a limb
};

struct Column {
    const char *key;
    Kind kind;
    int part; // the field (Text, Age, Measure, Date), the region (Total, Level) or the limb (LimbState)
    // The caption in full: the history's, and what the list reads out and shows when hovered.
    const char *heading;
    // The list's own caption, short so that every column fits a 1280-point screen.
    const char *shortHeading;
    // How the list reads the caption out, where it says more than the caption.
    const char *spokenHeading;
};

// Every column, in no particular use's order.
std::span<const Column> all();
// The column of this key; the key must be one of all().
const Column &column(const char *key);

// The columns of these keys, in their order.
template <std::size_t N> std::array<const Column *, N> pick(const char *const (&keys)[N])
{
    std::array<const Column *, N> picked{};
    for (std::size_t c = 0; c < N; ++c)
        picked[c] = &column(keys[c]);
    return picked;
}

// The column's value as a cell shows it; empty where there is none.
QString text(const Column &c, const EvaluationSummary &s, const QLocale &locale);

bool isResult(const Column &c);
// Whether the summary has the result the column shows (always, for a column that is no result).
bool hasResult(const Column &c, const EvaluationSummary &s);

} // namespace columns
