#pragma once

#include "core/scoring.h"

#include <array>
#include <utility>

// The design names of the evaluation window's controls that the code works
// with as groups, in the order the code uses them. The window resolves them
// once; the tests use the same tables.
namespace entrada
{

// The general-data boxes in the order of the record's fields, observations last.
inline constexpr std::array<const char *, 8> kGeneralBoxes = {
    "txtNombre", "txtedad", "txtsexo", "txttalla", "txtpeso", "txtfecha", "txtinstitucion", "txtludravenique",
};
inline constexpr const char *kObservaciones = "txtobservaciones";

// The result labels, in the order of the tests, the regions and the limbs as scoring gives them.
inline constexpr std::array<const char *, items::kTestCount> kSubtotalLabels = {
    "Label14", "Label17", "Label18", "Label28", "Label29", "Label30", "Label31", "Label32", "Label33",
};
inline constexpr std::array<const char *, scores::kRegionCount> kRegionLabels = {"Label42", "Label44", "Label43"};
inline constexpr std::array<const char *, scores::kLimbCount> kLimbLabels = {"Label50", "Label51", "Label52",
                                                                             "Label53"};

// The bar chart's columns from left to right: the region, its total, its bars for level I to IV.
struct ChartColumn {
    scores::Region region;
    const char *total;
    std::array<const char *, 4> bars;
};
inline constexpr std::array<ChartColumn, 3> kChartColumns = {{
    {scores::Brazos, "Label42", {"Shape1", "Shape3", "Shape4", "Shape5"}},
    {scores::Tronco, "Label43", {"Shape6", "Shape7", "Shape8", "Shape9"}},
    {scores::Pies, "Label44", {"Shape10", "Shape11", "Shape12", "Shape13"}},
}};

// The limbs in the order they are coloured: their total and their shape.
inline constexpr std::array<std::pair<const char *, const char *>, 4> kLimbs = {{
    {"Label52", "Shape16"},
    {"Label53", "Shape17"},
    {"Label50", "Shape18"},
    {"Label51", "Shape19"},
}};

// The commands of the options bar, in the order the printed sheet takes them away.
inline constexpr std::array<const char *, 10> kSheetButtons = {
    "cmdGuardarReg", "cmdgrafica", "Command1",  "cmdRegAnterior", "cmdRegSiguiente",
    "cmdRegresar",   "cmdSalir",   "cmdborrar", "cmdimprimir",    "Command3",
};

} // namespace entrada
