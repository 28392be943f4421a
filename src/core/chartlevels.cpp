#include "core/chartlevels.h"

namespace charts
{

std::optional<Level> levelFor(scores::Region region, double total)
{
    // The legs reach the upper levels with lower totals.
    const bool pies = region == scores::Pies;
    if (total >= (pies ? 8 : 10))
        return I;
    if (total >= (pies ? 6 : 7))
        return II;
    if (total >= 4)
        return III;
    if (total <= 3)
        return IV;
    return std::nullopt;
}

LimbColor limbColorFor(double total)
{
    // Exact equalities: a total above 3 leaves the colour alone.
    if (total == 3 || total == 2)
        return LimbColor::Functional;
    if (total <= 1)
        return LimbColor::Disability;
    return LimbColor::Unchanged;
}

} // namespace charts
