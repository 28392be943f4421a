#pragma once

#include "core/itemtable.h"
#include "core/scoreconversion.h"

#include <QLocale>
#include <QString>

#include <array>
#include <optional>

// From the 34 item texts to the nine test subtotals, the three region totals
// and the four limb totals. Work stops at the first failure; what was
// computed before it stands, the rest stays empty.
namespace scores
{

enum Region { Brazos, Pies, Tronco }; // in the order they are written
enum Limb { PieDerecho, PieIzquierdo, BrazoDerecho, BrazoIzquierdo };

inline constexpr int kRegionCount = 3;
inline constexpr int kLimbCount = 4;

struct ProcessingFailure {
    Failure kind = Failure::None;
    int item = 0;                 // the item whose conversion or addition failed, or 0
    std::optional<Region> region; // a region total that overflowed
    std::optional<Limb> limb;     // a limb total that overflowed
    bool inSum = false;           // the item's own score fits; adding it to its test's sum does not
    QString text;                 // what the failing item's box holds
};

struct Results {
    std::array<std::optional<qint16>, items::kTestCount> subtotals;
    std::array<std::optional<qint16>, kRegionCount> regions;
    std::array<std::optional<qint16>, kLimbCount> limbs;
    std::optional<ProcessingFailure> failure;
};

Results process(const std::array<QString, items::kItemCount> &texts, const QLocale &locale = QLocale());

// Names the failure for the user, in Spanish.
QString describe(const ProcessingFailure &failure);
// Only what is wrong, in one sentence and without the window's advice: for
// places where no button can be pressed (the command line, a written sheet).
QString cause(const ProcessingFailure &failure);

// Region and limb names as the charts label them.
const char *regionName(Region region);
const char *limbName(Limb limb);

} // namespace scores
