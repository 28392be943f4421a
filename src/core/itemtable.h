#pragma once

#include <array>

// The nine motor tests and their 34 items, in the order of the evaluation
// sheet: item n is typed into box Texto<n> and kept in field Punto<n>.
namespace items
{

constexpr int kTestCount = 9;
constexpr int kItemCount = 34;

struct Test {
    const char *name;
    int firstItem;
    int lastItem;
};

// clang-format off
inline constexpr std::array<Test, kTestCount> kTests{{
    {"ARRASTRE", 1, 4},
    {"RODADO", 5, 8},
    {"GATEO", 9, 13},
    {"PARADO", 14, 17},
    {"MARCHA", 18, 21},
    {"LANZAR", 22, 26},
    {"CACHAR", 27, 29},
    {"EMPUJAR", 30, 32},
    {"PATEAR", 33, 34},
}};

// Column captions as the sheet shows them, digit zeros and blanks included.
inline constexpr std::array<const char *, kItemCount> kCaptions{
    "CON AYUDA DE PIERNAS", "SIN AYUDA DE PIERNAS", "CON AYUDA DE BRAZOS", "SIN AYUDA DE BRAZOS",
    "DERECHA", "IZQUIERDA", "AL FRENTE AGRUPADO", "ATRAS AGRUPADO",
    "DERECHA", "IZQUIERDA", "AL FRENTE ", "ATRAS ", "SENTADO",
    "CON AYUDA ", "SIN AYUDA", "S0BRE PIE DERECHO", "SOBRE PIE IZQUIERD0",
    "AL FRENTE ", "ATRAS ", "LATERAL  DERECHO", "LATERAL IZQUIERDO",
    "LANZAR AL FRENTE", "LANZAR ATRAS", "LANZAR HACIA ARRIBA", "EXTREMIDAD DERECHA", "EXTREMIDAD IZQUIERDA",
    "CON MANO DERECHA", "CON MANO IZQUIERDA", "CON AMBAS MANOS",
    "CON UNA MANO", "CON AMBAS MANOS", "CON TODO EL CUERPO",
    "CON PIERNA DERECHA", "CON PIERNA IZQUIERDA",
};
// clang-format on

constexpr const Test &testOf(int item)
{
    for (const Test &t : kTests)
        if (item >= t.firstItem && item <= t.lastItem)
            return t;
    return kTests.back();
}

constexpr const char *captionOf(int item)
{
    return kCaptions.at(static_cast<std::size_t>(item - 1));
}

} // namespace items
