#pragma once

#include "core/chartlevels.h"

#include <QString>

#include <array>
#include <optional>

// The two charts in words, for those who cannot see them.
namespace charts
{

// The bar chart's columns left to right (arms, trunk, legs): the level whose
// bar shows, empty where a column shows none.
QString describeBars(const std::array<std::optional<Level>, 3> &bars);

// The body figure's limbs in the order right arm, left arm, right leg, left
// leg; empty when no evaluation has been charted yet.
QString describeLimbs(const std::optional<std::array<LimbColor, 4>> &limbs);

} // namespace charts
