// The module historychart: the chart of a child's history, with the chart
// library it needs (see windows/historychart.h).
#include "windows/historychart_module.h"

#include "core/evaluationdates.h"
#include "core/evaluationhistory.h"
#include "kit/designfonts.h"
#include "kit/vbcolor.h"

#include <QAreaSeries>
#include <QBoxLayout>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QLocale>
#include <QValueAxis>

#include <algorithm>

namespace
{

// A band of totals that reach one level: from halfway below its lowest whole
// total to halfway above its highest.
struct Band {
    charts::Level level;
    double low;
    double high;
};

quint32 bandColor(charts::Level level)
{
    switch (level) {
    case charts::I:
        return DesignColor::LightGreen;
    case charts::II:
        return DesignColor::Cyan;
    case charts::III:
        return DesignColor::Yellow;
    case charts::IV:
        break;
    }
    return DesignColor::Red;
}

// The region's own bands, read from the same limits the table's levels come from.
std::vector<Band> bandsOf(scores::Region region, int top)
{
    std::vector<Band> bands;
    for (int total = 0; total <= top; ++total) {
        const auto level = charts::levelFor(region, total);
        if (!level)
            continue;
        if (!bands.empty() && bands.back().level == *level)
            bands.back().high = std::min<double>(total + 0.5, top);
        else
            bands.push_back({*level, std::max(0.0, total - 0.5), std::min<double>(total + 0.5, top)});
    }
    return bands;
}

// Each label its own: the same number in two archivos is two evaluations. A
// dated one by its month (short, so that a dozen fit under a third of the
// window; the table beside gives the day and the age); an undated one by its record.
QString recordLabel(const EvaluationSummary &s)
{
    if (s.evaluated.isValid())
        return s.evaluated.toString(QStringLiteral("MM/yy"));
    const QString label = QStringLiteral("Reg. %1").arg(QLocale().toString(s.number));
    return s.archivo.isEmpty() ? label : QStringLiteral("%1 (%2)").arg(label, s.archivo);
}

// One region's totals over its own level bands, the level names on the right.
QChartView *drawRegion(const std::vector<EvaluationSummary> &evaluations, const RegionLine &r, int top, QWidget *parent,
                       QStringList &described)
{
    const QString name = QString::fromLatin1(scores::regionName(r.region));
    auto *chart = new QChart;
    chart->setTitle(name);
    chart->setTitleFont(FontSpec{DesignFont::SansSerif, 9.75, true}.font());
    chart->legend()->hide(); // one line, named by the title; the bands by the axis on the right
    const QFont axisFont = FontSpec{DesignFont::SansSerif, 8.25}.font();

    const int count = static_cast<int>(evaluations.size());
    // Dated evaluations stand as far apart as their days; with an undated one among them, evenly.
    const bool dated =
        count > 1 &&
        std::ranges::all_of(evaluations, [](const EvaluationSummary &s) { return s.evaluated.isValid(); }) &&
        evaluations.back().evaluated > evaluations.front().evaluated;
    std::vector<double> positions;
    for (int i = 0; i < count; ++i) {
        double position = i + 1;
        if (dated) {
            const auto first = double(evaluations.front().evaluated.toJulianDay());
            const double span = double(evaluations.back().evaluated.toJulianDay()) - first;
            const auto day = double(evaluations[static_cast<std::size_t>(i)].evaluated.toJulianDay());
            position = 1 + (count - 1) * (day - first) / span;
        }
        // Two on one day a little apart: the axis takes each label at a place of its own.
        if (!positions.empty())
            position = std::max(position, positions.back() + 0.05);
        positions.push_back(position);
    }
    const auto at = [&positions](int i) { return positions[static_cast<std::size_t>(i)]; };
    auto *x = new QCategoryAxis;
    x->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    x->setLabelsFont(axisFont);
    const double right = std::max<double>(count, positions.empty() ? 0 : positions.back()) + 0.5;
    x->setRange(0.5, right);
    QStringList used; // the axis takes each label once: two in one month are told apart by their record
    for (int i = 0; i < count; ++i) {
        const EvaluationSummary &s = evaluations[static_cast<std::size_t>(i)];
        QString label = recordLabel(s);
        if (used.contains(label))
            label += QStringLiteral(" (%1)").arg(s.number);
        while (used.contains(label))
            label += QLatin1Char(' ');
        used << label;
        x->append(label, at(i));
    }
    // A grid line at every whole total, so each point sits on the line of its
    // value; every other one labelled, so the labels keep clear of each other.
    auto *y = new QValueAxis;
    y->setRange(0, top);
    y->setTickCount(top / 2 + 1);
    y->setMinorTickCount(1);
    y->setLabelFormat(QStringLiteral("%d"));
    y->setLabelsFont(axisFont);
    y->setTitleText(QStringLiteral("Total"));
    auto *levels = new QCategoryAxis;
    levels->setObjectName(QStringLiteral("levels"));
    levels->setLabelsPosition(QCategoryAxis::AxisLabelsPositionCenter);
    levels->setLabelsFont(axisFont);
    levels->setGridLineVisible(false);
    levels->setRange(0, top);
    levels->setStartValue(0);
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    chart->addAxis(levels, Qt::AlignRight);

    const auto attach = [&](QAbstractSeries *series) {
        chart->addSeries(series);
        series->attachAxis(x);
        series->attachAxis(y);
    };
    // Bands first, so the line is drawn over them.
    for (const Band &band : bandsOf(r.region, top)) {
        auto *low = new QLineSeries;
        auto *high = new QLineSeries;
        low->append({{0.5, band.low}, {right, band.low}});
        high->append({{0.5, band.high}, {right, band.high}});
        auto *area = new QAreaSeries(high, low);
        // The area draws between its two lines but does not own them.
        low->setParent(area);
        high->setParent(area);
        const QString bandName = QStringLiteral("Nivel ") + levelName(band.level);
        area->setName(bandName);
        QColor fill(fromBgr(bandColor(band.level)));
        fill.setAlpha(60);
        area->setBrush(fill);
        area->setPen(Qt::NoPen);
        attach(area);
        levels->append(bandName, band.high);
    }

    auto *series = new QLineSeries;
    series->setObjectName(name);
    series->setName(name);
    series->setPen(QPen(QColor(fromBgr(r.color)), 3));
    series->setPointsVisible(true);
    QStringList values;
    for (int i = 0; i < count; ++i) {
        const EvaluationSummary &s = evaluations[static_cast<std::size_t>(i)];
        const auto total = regionTotal(s, r.region);
        const auto &level = s.levels[static_cast<std::size_t>(r.region)];
        if (total)
            series->append(at(i), *total);
        const QString when =
            s.evaluated.isValid()
                ? QStringLiteral("el %1 (%2): ").arg(dateText(s.evaluated), history::ageAtEvaluation(s))
                : QStringLiteral("sin fecha (registro %1): ").arg(s.number);
        if (!total)
            values << when + QStringLiteral("sin dato");
        else if (level)
            values << when + QStringLiteral("%1 (nivel %2)").arg(QLocale().toString(*total), levelName(*level));
        else
            values << when + QLocale().toString(*total);
    }
    attach(series);
    described << QStringLiteral("%1: %2").arg(name, values.join(QStringLiteral(", ")));

    auto *view = new QChartView(chart, parent);
    view->setObjectName(QStringLiteral("cht") + name);
    view->setRenderHint(QPainter::Antialiasing);
    return view;
}

QWidget *drawHistory(const std::vector<EvaluationSummary> &evaluations, QWidget *parent, QString *description)
{
    // One scale for the three, so their heights compare; at least to 12, the
    // chart's usual top, and even, for a label every two.
    int top = 12;
    for (const EvaluationSummary &s : evaluations)
        for (const RegionLine &r : kHistoryRegions)
            if (const auto total = regionTotal(s, r.region))
                top = std::max(top, *total + 1);
    top += top % 2;

    // One chart per region: the legs reach each level with lower totals than
    // the arms and the trunk, so each line is drawn over its own bands.
    auto *charts = new QWidget(parent);
    auto *row = new QHBoxLayout(charts);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    QStringList described;
    for (const RegionLine &r : kHistoryRegions)
        row->addWidget(drawRegion(evaluations, r, top, charts, described));
    if (description)
        *description = QStringLiteral("Totales por región en cada evaluación, con sus niveles. ") +
                       described.join(QStringLiteral("; "));
    return charts;
}

} // namespace

QWidget *HistoryChartPlugin::make(const std::vector<EvaluationSummary> &evaluations, QWidget *parent,
                                  QString *description) const
{
    return drawHistory(evaluations, parent, description);
}
