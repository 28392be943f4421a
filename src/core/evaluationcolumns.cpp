/*
 * Joins fixed groups of columns into one compile-time table and answers, for a column and an
 * evaluation's summary, what its cell shows, what it exports and whether a result is there. In
 * each of these answers the column's kind picks the branch, and part is then the field, item or
 * index that branch needs, so the two must agree in the table. text() gives strings for display;
 * value() gives typed cells and borrows text() for levels, limb states and failures. Nothing is
 * kept between calls.
 */
#include "core/evaluationcolumns.h"

#include "core/evaluationdates.h"
#include "core/evaluationhistory.h"
#include "core/itemtable.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace columns
{
namespace
{

using K = Kind;

// Who the child is, as typed.
constexpr std::array kGeneral{
    Column{"archivo", K::Source, 0, "Archivo", "Archivo", "Archivo", "Archivo", 0},
    Column{"registro", K::Record, 0, "Registro", "Nº", "Número de registro", "Registro", 4},
    Column{"nino", K::Child, 0, "Niño", "Niño", "Niño", "Niño", 0},
    Column{"nombre", K::Text, Registro::Nombre, "Nombre", "Nombre", "Nombre", "Nombre", 12},
    Column{"edad", K::Age, Registro::Edad, "Edad", "Edad", "Edad", "Edad", 3},
    Column{"sexo", K::Text, Registro::Sexo, "Sexo", "Sexo", "Sexo", "Sexo", 5},
    Column{"talla", K::Measure, Registro::Talla, "Talla", "Talla", "Talla", "Talla", 4},
    Column{"peso", K::Measure, Registro::Peso, "Peso", "Peso", "Peso", "Peso", 4},
    Column{"fecha", K::Date, Registro::Fecha, "Fecha de nacimiento", "Fecha de Nac.", "Fecha de nacimiento",
           "Fecha de nacimiento", 10},
    Column{"institucion", K::Text, Registro::Institucion, "Institución", "Institución", "Institución", "Institución",
           10},
    Column{"tipo", K::Text, Registro::Tipo, "Tipo", "Tipo", "Tipo", "Tipo", 8},
    Column{"observaciones", K::Text, Registro::Observaciones, "Observaciones", "Observaciones", "Observaciones",
           "Observaciones", 20},
};

// What the scores give, after the items and the tests' subtotals.
constexpr std::array kResults{
    Column{"brazos", K::Total, scores::Brazos, "BRAZOS", "BRAZOS", "Total de BRAZOS", "BRAZOS", 3},
    Column{"nivel_brazos", K::Level, scores::Brazos, "Nivel", "Nivel", "Nivel de BRAZOS", "Nivel BRAZOS", 3},
    Column{"tronco", K::Total, scores::Tronco, "TRONCO", "TRONCO", "Total de TRONCO", "TRONCO", 3},
    Column{"nivel_tronco", K::Level, scores::Tronco, "Nivel", "Nivel", "Nivel de TRONCO", "Nivel TRONCO", 3},
    Column{"pies", K::Total, scores::Pies, "PIES", "PIES", "Total de PIES", "PIES", 3},
    Column{"nivel_pies", K::Level, scores::Pies, "Nivel", "Nivel", "Nivel de PIES", "Nivel PIES", 3},
    Column{"total_pie_derecho", K::LimbTotal, scores::PieDerecho, "Total del pie derecho", "Total pie der.",
           "Total del pie derecho", "pie derecho", 3},
    Column{"pie_derecho", K::LimbState, scores::PieDerecho, "Pie derecho", "Pie der.", "Pie derecho",
           "Estado pie derecho", 0},
    Column{"total_pie_izquierdo", K::LimbTotal, scores::PieIzquierdo, "Total del pie izquierdo", "Total pie izq.",
           "Total del pie izquierdo", "pie izquierdo", 3},
    Column{"pie_izquierdo", K::LimbState, scores::PieIzquierdo, "Pie izquierdo", "Pie izq.", "Pie izquierdo",
           "Estado pie izquierdo", 0},
    Column{"total_brazo_derecho", K::LimbTotal, scores::BrazoDerecho, "Total del brazo derecho", "Total brazo der.",
           "Total del brazo derecho", "brazo derecho", 3},
    Column{"brazo_derecho", K::LimbState, scores::BrazoDerecho, "Brazo derecho", "Brazo der.", "Brazo derecho",
           "Estado brazo derecho", 0},
    Column{"total_brazo_izquierdo", K::LimbTotal, scores::BrazoIzquierdo, "Total del brazo izquierdo",
           "Total brazo izq.", "Total del brazo izquierdo", "brazo izquierdo", 3},
    Column{"brazo_izquierdo", K::LimbState, scores::BrazoIzquierdo, "Brazo izquierdo", "Brazo izq.", "Brazo izquierdo",
           "Estado brazo izquierdo", 0},
    Column{"sin_procesar", K::Failure, 0, "Puntajes sin procesar", "Sin procesar", "Puntajes sin procesar",
           "Por qué no hay resultados", 20},
};

// When the evaluation was made; last, so that the export's earlier columns keep their places.
constexpr std::array kWhen{
    Column{"fecha_evaluacion", K::Evaluated, 0, "Fecha de evaluación", "Evaluada", "Fecha de evaluación",
           "Fecha de evaluación", 8},
    Column{"edad_evaluacion", K::AgeAtEvaluation, 0, "Edad a la evaluación", "Edad a la ev.", "Edad a la evaluación",
           "Edad a la evaluación", 16},
};

// The array's size is the sum of the same five groups that are copied below, so a new group has to
// be added in both places. A size left too large would end the table in zeroed columns, which read
// as Kind::Source with no key; one too small does not compile, because the copying runs in a
// constant expression.
constexpr auto kColumns = [] {
    std::array<Column, kGeneral.size() + items::kItemCount + items::kTestCount + kResults.size() + kWhen.size()> all{};
    auto *out = std::ranges::copy(kGeneral, all.begin()).out;
    // Items count from 1 and the tests below from 0, because part goes to Registro::punto for an
    // item but straight into kTests and the subtotals for a test. The null captions are why
    // exportHeading() treats both kinds apart.
    for (int item = 1; item <= items::kItemCount; ++item)
        *out++ = Column{nullptr, K::Item, item, nullptr, nullptr, nullptr, nullptr, 2};
    for (int test = 0; test < items::kTestCount; ++test)
        *out++ = Column{nullptr, K::Subtotal, test, nullptr, nullptr, nullptr, nullptr, 2};
    out = std::ranges::copy(kResults, out).out;
    std::ranges::copy(kWhen, out);
    return all;
}();

// Parts are int and containers index by size_t. Nothing is checked here: a negative part would
// turn into a huge index, so the table must hold only parts from 0 up that fit the container they
// index.
std::size_t at(int i)
{
    return static_cast<std::size_t>(i);
}

// An absent number becomes an empty cell and not 0, so a total that could not be worked out stays
// distinct from a real total of zero.
template <typename T> Value numberValue(const std::optional<T> &number)
{
    if (number)
        return double(*number);
    return std::monostate{};
}

// Only a text of no characters counts as empty; one made of blanks is exported as it was typed.
Value textValue(const QString &text)
{
    if (text.isEmpty())
        return std::monostate{};
    return text;
}

// A score is a number when it is written as a plain whole number; anything
// else ("1,5", "x") stays the text that was typed.
Value scoreValue(const QString &text)
{
    // Blanks around the score are ignored for the number only: " 7 " gives 7, while " x " comes
    // back with its blanks. An empty score fails the conversion too and ends as an empty cell
    // through textValue().
    bool ok = false;
    const int score = text.trimmed().toInt(&ok, 10);
    if (ok)
        return double(score);
    return textValue(text);
}

Value measureValue(const QString &text, const QLocale &locale)
{
    // Empty is settled first, so that what reaches the last line is text that was typed but does
    // not read as a number, and it is exported unchanged rather than dropped.
    if (text.isEmpty())
        return std::monostate{};
    if (const auto number = typedNumber(text, locale))
        return *number;
    return text;
}

Value dateValue(const QString &text)
{
    if (text.isEmpty())
        return std::monostate{};
    if (const auto date = typedDate(text))
        return *date;
    return text;
}

QString itemText(const Column &c, const EvaluationSummary &s)
{
    // An item's part is its number and not a field, so it goes through Registro::punto first; the
    // general kinds cast part to a field directly.
    return s.field(static_cast<Registro::Field>(Registro::punto(c.part)));
}

} // namespace

// The span points at a constant of static storage, so callers may keep it, or pointers to its
// columns as pick() does, for as long as the program runs.
std::span<const Column> all()
{
    return kColumns;
}

const Column &column(const char *key)
{
    // Items and subtotals carry a null key, which strcmp must not be given, so the null test has
    // to come first. The key must be in the table: Q_ASSERT checks that only in builds where it is
    // enabled, and the result is dereferenced either way.
    const auto *const found = std::ranges::find_if(
        kColumns, [key](const Column &c) { return c.key != nullptr && std::strcmp(c.key, key) == 0; });
    Q_ASSERT(found != kColumns.end());
    return *found;
}

QString exportHeading(const Column &c)
{
    // These two kinds have no caption of their own in the table, so they must return before the
    // last line reads it. Captions there are decoded as UTF-8 because they hold accented letters.
    if (c.kind == Kind::Item)
        return itemHeading(c.part);
    if (c.kind == Kind::Subtotal)
        return QString::fromLatin1(items::kTests.at(at(c.part)).name);
    return QString::fromUtf8(c.exportHeading);
}

QString text(const Column &c, const EvaluationSummary &s, const QLocale &locale)
{
    // There is no default label, so a compiler that warns about unhandled enumerators points here
    // when a Kind is added.
    switch (c.kind) {
    case Kind::Source:
    case Kind::Child:
        return {};
    case Kind::Record:
        return locale.toString(s.number);
    case Kind::Text:
    case Kind::Age:
    case Kind::Measure:
    case Kind::Date:
        // These kinds show the field just as it was typed, whether or not value() manages to read
        // it as a number or a date.
        return s.field(static_cast<Registro::Field>(c.part));
    case Kind::Evaluated:
        // An undated evaluation shows «sin fecha» here, while value() leaves its cell empty.
        return dateText(s.evaluated);
    case Kind::AgeAtEvaluation:
        return history::ageAtEvaluation(s);
    case Kind::Item:
        return itemText(c, s);
    case Kind::Subtotal:
        // The condition asks whether the optional holds a subtotal, not whether it is nonzero, so
        // a subtotal of 0 is shown as "0". The totals below work the same way.
        if (const auto &subtotal = s.results.subtotals[at(c.part)])
            return locale.toString(*subtotal);
        return {};
    case Kind::Total:
        if (const auto &total = s.results.regions[at(c.part)])
            return locale.toString(*total);
        return {};
    case Kind::Level:
        if (const auto &level = s.levels[at(c.part)])
            return levelName(*level);
        return {};
    case Kind::LimbTotal:
        if (const auto &total = s.results.limbs[at(c.part)])
            return locale.toString(*total);
        return {};
    case Kind::LimbState:
        if (const auto &limb = s.limbs[at(c.part)])
            return limbStateName(*limb);
        return {};
    case Kind::Failure:
        if (s.results.failure)
            return shortReason(*s.results.failure);
        return {};
    }
    return {};
}

Value value(const Column &c, const EvaluationSummary &s, const QLocale &locale)
{
    // The cast is made for every kind but means something only for those whose part is a field;
    // the other branches must index with c.part instead.
    const auto field = static_cast<Registro::Field>(c.part);
    switch (c.kind) {
    case Kind::Source:
    case Kind::Child:
        return std::monostate{};
    case Kind::Record:
        return double(s.number);
    case Kind::Text:
        return textValue(s.field(field));
    case Kind::Age:
    case Kind::Measure:
        return measureValue(s.field(field), locale);
    case Kind::Date:
        return dateValue(s.field(field));
    case Kind::Evaluated:
        if (s.evaluated.isValid())
            return s.evaluated;
        return std::monostate{};
    case Kind::AgeAtEvaluation:
        return textValue(history::ageAtEvaluation(s));
    case Kind::Item:
        return scoreValue(itemText(c, s));
    case Kind::Subtotal:
        return numberValue(s.results.subtotals[at(c.part)]);
    case Kind::Total:
        return numberValue(s.results.regions[at(c.part)]);
    case Kind::LimbTotal:
        return numberValue(s.results.limbs[at(c.part)]);
    case Kind::Level:
    case Kind::LimbState:
    case Kind::Failure:
        // These have no numeric form, so the export takes the words the cell shows, and an empty
        // text becomes an empty cell.
        return textValue(text(c, s, locale));
    }
    return std::monostate{};
}

bool isResult(const Column &c)
{
    // Failure is not counted as a result, since it explains why there are none; item scores are
    // input and are not counted either.
    switch (c.kind) {
    case Kind::Subtotal:
    case Kind::Total:
    case Kind::Level:
    case Kind::LimbTotal:
    case Kind::LimbState:
        return true;
    default:
        return false;
    }
}

bool hasResult(const Column &c, const EvaluationSummary &s)
{
    // A level is judged by its region's total and a limb's state by that limb's total, so both
    // columns of a pair always give the same answer.
    switch (c.kind) {
    case Kind::Subtotal:
        return s.results.subtotals[at(c.part)].has_value();
    case Kind::Total:
    case Kind::Level:
        return s.results.regions[at(c.part)].has_value();
    case Kind::LimbTotal:
    case Kind::LimbState:
        return s.results.limbs[at(c.part)].has_value();
    default:
        return true;
    }
}

} // namespace columns
