#include "core/evaluationcolumns.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace columns
{
namespace
{

using K = Kind;

constexpr std::array kColumns{
    Column{"registro", K::Record, 0, "Registro", "Nº", "Número de registro"},
    Column{"nombre", K::Text, Registro::Nombre, "Nombre", "Nombre", "Nombre"},
    Column{"edad", K::Age, Registro::Edad, "Edad", "Edad", "Edad"},
    Column{"sexo", K::Text, Registro::Sexo, "Sexo", "Sexo", "Sexo"},
    Column{"fecha", K::Date, Registro::Fecha, "Fecha de nacimiento", "Fecha de Nac.", "Fecha de nacimiento"},
    Column{"institucion", K::Text, Registro::Institucion, "Institución", "Institución", "Institución"},
    Column{"tipo", K::Text, Registro::Tipo, "Tipo", "Tipo", "Tipo"},
    Column{"peso", K::Measure, Registro::Peso, "Peso", "Peso", "Peso"},
    Column{"talla", K::Measure, Registro::Talla, "Talla", "Talla", "Talla"},
    Column{"brazos", K::Total, scores::Brazos, "BRAZOS", "BRAZOS", "Total de BRAZOS"},
    Column{"nivel_brazos", K::Level, scores::Brazos, "Nivel", "Nivel", "Nivel de BRAZOS"},
    Column{"tronco", K::Total, scores::Tronco, "TRONCO", "TRONCO", "Total de TRONCO"},
    Column{"nivel_tronco", K::Level, scores::Tronco, "Nivel", "Nivel", "Nivel de TRONCO"},
    Column{"pies", K::Total, scores::Pies, "PIES", "PIES", "Total de PIES"},
    Column{"nivel_pies", K::Level, scores::Pies, "Nivel", "Nivel", "Nivel de PIES"},
    Column{"pie_derecho", K::LimbState, scores::PieDerecho, "Pie derecho", "Pie der.", "Pie derecho"},
    Column{"pie_izquierdo", K::LimbState, scores::PieIzquierdo, "Pie izquierdo", "Pie izq.", "Pie izquierdo"},
    Column{"brazo_derecho", K::LimbState, scores::BrazoDerecho, "Brazo derecho", "Brazo der.", "Brazo derecho"},
    Column{"brazo_izquierdo", K::LimbState, scores::BrazoIzquierdo, "Brazo izquierdo", "Brazo izq.", "Brazo izquierdo"},
};

std::size_t at(int i)
{
    return static_cast<std::size_t>(i);
}

} // namespace

std::span<const Column> all()
{
    return kColumns;
}

const Column &column(const char *key)
{
    const auto *const found =
        std::ranges::find_if(kColumns, [key](const Column &c) { return std::strcmp(c.key, key) == 0; });
    Q_ASSERT(found != kColumns.end());
    return *found;
}

QString text(const Column &c, const EvaluationSummary &s, const QLocale &locale)
{
    switch (c.kind) {
    case Kind::Record:
        return locale.toString(s.number);
    case Kind::Text:
    case Kind::Age:
    case Kind::Measure:
    case Kind::Date:
        return s.field(static_cast<Registro::Field>(c.part));
    case Kind::Total:
        if (const auto &total = s.results.regions[at(c.part)])
            return locale.toString(*total);
        return {};
    case Kind::Level:
        if (const auto &level = s.levels[at(c.part)])
            return levelName(*level);
        return {};
    case Kind::LimbState:
        if (const auto &limb = s.limbs[at(c.part)])
            return limbStateName(*limb);
        return {};
    }
    return {};
}

bool isResult(const Column &c)
{
    return c.kind == Kind::Total || c.kind == Kind::Level || c.kind == Kind::LimbState;
}

bool hasResult(const Column &c, const EvaluationSummary &s)
{
    if (c.kind == Kind::LimbState)
        return s.results.limbs[at(c.part)].has_value();
    if (c.kind == Kind::Total || c.kind == Kind::Level)
        return s.results.regions[at(c.part)].has_value();
    return true;
}

} // namespace columns
