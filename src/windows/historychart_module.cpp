// The module historychart: the chart of a child's history, with the chart
// library it needs (see windows/historychart.h).
#include "windows/historychart_module.h"

#include "kit/designfonts.h"
#include "kit/vbcolor.h"

#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QLegendMarker>
#include <QLineSeries>
#include <QLocale>
#include <QValueAxis>

#include <algorithm>

namespace
{

// Level bands of the arms and trunk (I from 10, II from 7, III from 4, IV up to 3),
// bounded halfway between whole totals; the legs' own limits are drawn as dashes.
struct Band {
    const char *name;
    double low;
    double high; // negative: to the top of the chart
    quint32 color;
};
constexpr std::array kBands{
    Band{"Nivel IV", 0, 3.5, DesignColor::Red}, Band{"Nivel III", 3.5, 6.5, DesignColor::Yellow},
    Band{"Nivel II", 6.5, 9.5, DesignColor::Cyan}, Band{"Nivel I", 9.5, -1, DesignColor::LightGreen}};
constexpr std::array kLegLimits{5.5, 7.5}; // II from 6, I from 8

QString recordLabel(int number)
{
    return QStringLiteral("Reg. %1").arg(QLocale().toString(number));
}

QWidget *drawHistory(const std::vector<EvaluationSummary> &evaluations, QWidget *parent, QString *description)
{
    auto *chart = new QChart;
    chart->setTitle(QStringLiteral("Totales por región en cada evaluación"));
    chart->setTitleFont(FontSpec{DesignFont::SansSerif, 9.75, true}.font());
    chart->legend()->setAlignment(Qt::AlignRight);
    chart->legend()->setFont(FontSpec{DesignFont::SansSerif, 8.25}.font());

    const int count = static_cast<int>(evaluations.size());
    double top = 12;
    for (const EvaluationSummary &s : evaluations)
        for (const RegionLine &r : kHistoryRegions)
            if (const auto total = regionTotal(s, r.region))
                top = std::max(top, double(*total) + 1);

    auto *x = new QCategoryAxis;
    x->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    x->setRange(0.5, count + 0.5);
    for (int i = 0; i < count; ++i)
        x->append(recordLabel(evaluations[static_cast<std::size_t>(i)].number), i + 1);
    x->setTitleText(QStringLiteral("Evaluación"));
    auto *y = new QValueAxis;
    y->setRange(0, top);
    y->setLabelFormat(QStringLiteral("%d"));
    y->setTitleText(QStringLiteral("Total"));
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);

    const auto attach = [&](QAbstractSeries *series) {
        chart->addSeries(series);
        series->attachAxis(x);
        series->attachAxis(y);
    };
    // Bands first, so the lines are drawn over them.
    for (const Band &band : kBands) {
        auto *low = new QLineSeries;
        auto *high = new QLineSeries;
        const double upper = band.high < 0 ? top : band.high;
        low->append({{0.5, band.low}, {count + 0.5, band.low}});
        high->append({{0.5, upper}, {count + 0.5, upper}});
        auto *area = new QAreaSeries(high, low);
        // The area draws between its two lines but does not own them.
        low->setParent(area);
        high->setParent(area);
        area->setName(QString::fromLatin1(band.name));
        QColor fill(fromBgr(band.color));
        fill.setAlpha(60);
        area->setBrush(fill);
        area->setPen(Qt::NoPen);
        attach(area);
    }
    for (const double limit : kLegLimits) {
        auto *line = new QLineSeries;
        line->setName(QStringLiteral("Límites de PIES"));
        line->append({{0.5, limit}, {count + 0.5, limit}});
        line->setPen(QPen(QColor(fromBgr(DesignColor::DarkGreen)), 1, Qt::DashLine));
        attach(line);
        if (limit != kLegLimits.front())
            chart->legend()->markers(line).value(0)->setVisible(false);
    }
    QStringList described;
    for (const RegionLine &r : kHistoryRegions) {
        auto *series = new QLineSeries;
        series->setObjectName(QString::fromLatin1(scores::regionName(r.region)));
        series->setName(QString::fromLatin1(scores::regionName(r.region)));
        series->setPen(QPen(QColor(fromBgr(r.color)), 3));
        series->setPointsVisible(true);
        QStringList values;
        for (int i = 0; i < count; ++i) {
            const auto total = regionTotal(evaluations[static_cast<std::size_t>(i)], r.region);
            if (total)
                series->append(i + 1, *total);
            values << (total ? QLocale().toString(*total) : QStringLiteral("sin dato"));
        }
        attach(series);
        described << QStringLiteral("%1: %2").arg(series->name(), values.join(QStringLiteral(", ")));
    }

    auto *view = new QChartView(chart, parent);
    view->setRenderHint(QPainter::Antialiasing);
    if (description)
        *description = described.join(QStringLiteral("; "));
    return view;
}

} // namespace

QWidget *HistoryChartPlugin::make(const std::vector<EvaluationSummary> &evaluations, QWidget *parent,
                                  QString *description) const
{
    return drawHistory(evaluations, parent, description);
}
