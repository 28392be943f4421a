#include "core/chartlevels.h"

namespace charts
{

std::optional<Level> levelFor(scores::Region region, double v)
{
    // The legs reach the upper levels with lower totals.
    const bool pies = region == scores::Pies;
    if (v >= (pies ? 8 : 10))
        return I;
    if (v >= (pies ? 6 : 7))
        return II;
    if (v >= 4)
        return III;
    if (v <= 3)
        return IV;
    return std::nullopt;
}

LimbColor limbColorFor(double v)
{
    // Exact equalities: a total above 3 leaves the colour alone.
    if (v == 3 || v == 2)
        return LimbColor::Functional;
    if (v <= 1)
        return LimbColor::Disability;
    return LimbColor::Unchanged;
}

} // namespace charts
