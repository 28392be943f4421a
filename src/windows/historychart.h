#pragma once

#include "core/evaluationsummary.h"
#include "kit/vbcolor.h"

#include <QObject>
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
// loaded on first use (core/module.h), so that the chart library is not loaded
// with the program. The widget made holds a chart view per region, named
// "chtBRAZOS", "chtTRONCO" and "chtPIES"; `description`
// receives what it shows, for screen readers. Without the module, a label
// saying why takes its place.
QWidget *makeHistoryChart(const std::vector<EvaluationSummary> &evaluations, QWidget *parent, QString *description);

// What the module implements.
class HistoryChartModule
{
public:
    virtual ~HistoryChartModule() = default;
    virtual QWidget *make(const std::vector<EvaluationSummary> &evaluations, QWidget *parent,
                          QString *description) const = 0;
};
#define LUDRAVENIQUE_HISTORYCHART_IID "org.ludravenique.Ludravenique.HistoryChart/1"
Q_DECLARE_INTERFACE(HistoryChartModule, LUDRAVENIQUE_HISTORYCHART_IID)
