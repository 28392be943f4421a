#pragma once

#include "core/scoring.h"

#include <optional>

// Which bar a region total reaches, and what colour a limb total gives.
namespace charts
{

enum Level { I, II, III, IV }; // 100 %, 75 %, 50 %, 25 %

// Nothing for a value strictly between 3 and 4, which matches no level.
std::optional<Level> levelFor(scores::Region region, double total);

enum class LimbColor { Functional, Disability, Unchanged };
LimbColor limbColorFor(double total);

} // namespace charts
