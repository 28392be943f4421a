#pragma once

#include "core/evaluationsummary.h"

#include <QDate>
#include <QLocale>
#include <QString>

#include <array>
#include <span>
#include <variant>

// The columns an evaluation is shown in, each defined once: the list of
// evaluations, a child's history and the export pick theirs from here.
namespace columns
{

// What a column holds: how its value is read, sorted and written to a cell.
enum class Kind {
    Source,          // the data file the record comes from; the export fills it in
    Record,          // the record number
    Child,           // which child the record is of, numbered as met; the export fills it in
    Text,            // a general field as typed
    Age,             // a general field read as a number where it is one
    Measure,         // weight or height, likewise
    Date,            // a field read as a date where it is one
    Evaluated,       // the day the evaluation was made
    AgeAtEvaluation, // the child's age that day, from the birth date
    Item,            // an item's score, a number where it is a whole one
    Subtotal,        // a test's subtotal
    Total,           // a region's total
    Level,           // the level that total reaches
    LimbTotal,       // a limb's total
    LimbState,       // how the body figure colours a limb
    Failure,         // why the scores give no results
};

struct Column {
    // Nothing for the items and the tests, which only the export shows, all of them.
    const char *key;
    Kind kind;
    // The field (Text, Age, Measure, Date), the item (1 to 34), the test, the
    // region (Total, Level) or the limb (LimbTotal, LimbState).
    int part;
    // The caption in full: the history's, and what the list reads out and shows when hovered.
    const char *heading;
    // The list's own caption, short so that every column fits a 1280-point screen.
    const char *shortHeading;
    // How the list reads the caption out, where it says more than the caption.
    const char *spokenHeading;
    // The workbook's and the CSV file's caption; nothing for the items and the
    // tests, named as the evaluation sheet names them (see exportHeading).
    const char *exportHeading;
    // The room the list first gives the column, in characters, rather than
    // measured over every row; 0 where its few possible words are measured instead.
    int listChars;
};

// A cell as the export writes it: nothing, a number, a text or a date.
using Value = std::variant<std::monostate, double, QString, QDate>;

// Every column, in the export's order.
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

QString exportHeading(const Column &c);

// The column's value as a cell shows it; empty where there is none.
QString text(const Column &c, const EvaluationSummary &s, const QLocale &locale);
// The column's value as the export writes it: a number or a date where what
// was typed reads as one, otherwise the text; nothing for an empty cell and
// for the columns the export fills in itself.
Value value(const Column &c, const EvaluationSummary &s, const QLocale &locale);

bool isResult(const Column &c);
// Whether the summary has the result the column shows (always, for a column that is no result).
bool hasResult(const Column &c, const EvaluationSummary &s);

} // namespace columns
