#pragma once

#include "core/evaluationsummary.h"
#include "kit/vbcolor.h"

#include <QString>

#include <vector>

class QWidget;

// The regions in the order the evaluation sheet shows them, with their line colours.
struct RegionLine {
    scores::Region region;
    quint32 color;
};
inline constexpr std::array kHistoryRegions{RegionLine{scores::Brazos, DesignColor::Blue},
                                            RegionLine{scores::Tronco, DesignColor::Magenta},
                                            RegionLine{scores::Pies, DesignColor::DarkGreen}};

inline std::optional<qint16> regionTotal(const EvaluationSummary &s, scores::Region region)
{
    return s.results.regions[static_cast<std::size_t>(region)];
}

// The chart of a child's history: for each region, the totals of each
// evaluation as a line over that region's own level bands. It is drawn by the module historychart,
// loaded on first use (kit/module.h), so that the chart library is not loaded
// with the program. The widget made holds a chart view per region, named
// "chtBRAZOS", "chtTRONCO" and "chtPIES"; `description`
// receives what it shows, for screen readers. Without the module, a label
// saying why takes its place.
QWidget *makeHistoryChart(const std::vector<EvaluationSummary> &evaluations, QWidget *parent, QString *description);

// The module's entry point.
using HistoryChartMaker = QWidget *(*)(const std::vector<EvaluationSummary> *evaluations, QWidget *parent,
                                       QString *description);
inline constexpr const char *kHistoryChartSymbol = "ludravenique_history_chart";
