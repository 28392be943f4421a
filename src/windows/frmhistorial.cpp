#include "windows/frmhistorial.h"

#include "core/evaluationhistory.h"
#include "kit/designfonts.h"
#include "kit/vbcolor.h"

#include <QAreaSeries>
#include <QBoxLayout>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QHeaderView>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QLocale>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTableWidget>
#include <QValueAxis>

#include <algorithm>

namespace
{

const QString kTitle = QStringLiteral("HISTORIAL ");

// The regions in the order the evaluation sheet shows them, with their line colours.
struct RegionLine {
    scores::Region region;
    quint32 color;
};
constexpr std::array kRegions{RegionLine{scores::Brazos, DesignColor::Blue},
                              RegionLine{scores::Tronco, DesignColor::Magenta},
                              RegionLine{scores::Pies, DesignColor::DarkGreen}};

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

const QStringList kHeaders{
    QStringLiteral("Registro"),      QStringLiteral("Edad"),           QStringLiteral("Peso"),
    QStringLiteral("Talla"),         QStringLiteral("BRAZOS"),         QStringLiteral("Nivel"),
    QStringLiteral("TRONCO"),        QStringLiteral("Nivel"),          QStringLiteral("PIES"),
    QStringLiteral("Nivel"),         QStringLiteral("Pie derecho"),    QStringLiteral("Pie izquierdo"),
    QStringLiteral("Brazo derecho"), QStringLiteral("Brazo izquierdo")};

std::optional<qint16> regionTotal(const EvaluationSummary &s, scores::Region region)
{
    return s.results.regions[static_cast<std::size_t>(region)];
}

QString recordLabel(int number)
{
    return QStringLiteral("Reg. %1").arg(QLocale().toString(number));
}

} // namespace

frmhistorial::frmhistorial(Shell &shell) : ShellWindow(shell, WindowId::Historial)
{
    setObjectName(QStringLiteral("frmhistorial"));
    setWindowTitle(kTitle);
    setBackColor(QColor(fromBgr(DesignColor::LightGrey)));

    lblNino = new QLabel(this);
    lblNino->setObjectName(QStringLiteral("lblNino"));
    lblNino->setFont(FontSpec{DesignFont::SansSerif, 13.5, true, true}.font());
    lblNino->setStyleSheet(QStringLiteral("color: %1").arg(QColor(fromBgr(DesignColor::Navy)).name()));
    lblNino->setAlignment(Qt::AlignCenter);

    tblHistorial = new QTableWidget(this);
    tblHistorial->setObjectName(QStringLiteral("tblHistorial"));
    tblHistorial->setAccessibleName(QStringLiteral("Evaluaciones del niño"));
    tblHistorial->setFont(FontSpec{DesignFont::SansSerif, 9.75}.font());
    tblHistorial->setColumnCount(static_cast<int>(kHeaders.size()));
    tblHistorial->setHorizontalHeaderLabels(kHeaders);
    tblHistorial->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblHistorial->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblHistorial->setTabKeyNavigation(false);
    tblHistorial->verticalHeader()->hide();

    chtHistorial = new QChartView(new QChart, this);
    chtHistorial->setObjectName(QStringLiteral("chtHistorial"));
    chtHistorial->setAccessibleName(QStringLiteral("Gráfica de los totales por región"));
    chtHistorial->setRenderHint(QPainter::Antialiasing);
    chtHistorial->setFocusPolicy(Qt::StrongFocus); // so the reader can reach its description
    chtHistorial->setMinimumHeight(300);

    auto *changesCaption = new QLabel(QStringLiteral("&Cambios entre evaluaciones:"), this);
    changesCaption->setObjectName(QStringLiteral("lblCambios"));
    changesCaption->setFont(FontSpec{DesignFont::SansSerif, 9.75, true}.font());
    txtCambios = new QPlainTextEdit(this);
    txtCambios->setObjectName(QStringLiteral("txtCambios"));
    txtCambios->setAccessibleName(QStringLiteral("Cambios entre evaluaciones"));
    txtCambios->setReadOnly(true);
    txtCambios->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    txtCambios->setTabChangesFocus(true);
    txtCambios->setFont(FontSpec{DesignFont::SansSerif, 9.75}.font());
    txtCambios->setMaximumHeight(160);
    changesCaption->setBuddy(txtCambios);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblNino);
    layout->addWidget(tblHistorial);
    layout->addWidget(chtHistorial, 1);
    layout->addWidget(changesCaption);
    layout->addWidget(txtCambios);
    setTabOrder(tblHistorial, chtHistorial);
    setTabOrder(chtHistorial, txtCambios);

    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this,
            [this] { this->shell().close(WindowId::Historial); });
}

QChart *frmhistorial::chart() const
{
    return chtHistorial->chart();
}

void frmhistorial::showEvaluations(std::vector<EvaluationSummary> evaluations)
{
    evaluations_ = std::move(evaluations);
    const QString name = evaluations_.empty() ? QString() : evaluations_.front().field(Registro::Nombre);
    setWindowTitle(kTitle + name);
    setAccessibleName(kTitle + name);
    const QString birth = evaluations_.empty() ? QString() : evaluations_.front().field(Registro::Fecha);
    lblNino->setText(birth.isEmpty() ? name : QStringLiteral("%1 · nacimiento: %2").arg(name, birth));
    lblNino->setAccessibleName(lblNino->text());
    fillTable();
    fillChart();
    fillChanges();
    tblHistorial->setFocus();
}

void frmhistorial::fillTable()
{
    const QLocale locale;
    tblHistorial->setRowCount(static_cast<int>(evaluations_.size()));
    for (int row = 0; row < tblHistorial->rowCount(); ++row) {
        const EvaluationSummary &s = evaluations_[static_cast<std::size_t>(row)];
        QStringList cells{locale.toString(s.number), s.field(Registro::Edad), s.field(Registro::Peso),
                          s.field(Registro::Talla)};
        for (const RegionLine &r : kRegions) {
            const auto total = regionTotal(s, r.region);
            const auto &level = s.levels[static_cast<std::size_t>(r.region)];
            cells << (total ? locale.toString(*total) : QString()) << (level ? levelName(*level) : QString());
        }
        for (const auto &limb : s.limbs)
            cells << (limb ? limbStateName(*limb) : QString());
        if (s.results.failure)
            cells[4] = shortReason(*s.results.failure);
        for (int c = 0; c < cells.size(); ++c)
            tblHistorial->setItem(row, c, new QTableWidgetItem(cells[c]));
    }
    tblHistorial->resizeColumnsToContents();
    const int rows = std::min(tblHistorial->rowCount(), 6);
    tblHistorial->setFixedHeight(tblHistorial->horizontalHeader()->height() + rows * tblHistorial->rowHeight(0) + 6);
}

void frmhistorial::fillChart()
{
    auto *chart = new QChart;
    chart->setTitle(QStringLiteral("Totales por región en cada evaluación"));
    chart->setTitleFont(FontSpec{DesignFont::SansSerif, 9.75, true}.font());
    chart->legend()->setAlignment(Qt::AlignRight);
    chart->legend()->setFont(FontSpec{DesignFont::SansSerif, 8.25}.font());

    const int count = static_cast<int>(evaluations_.size());
    double top = 12;
    for (const EvaluationSummary &s : evaluations_)
        for (const RegionLine &r : kRegions)
            if (const auto total = regionTotal(s, r.region))
                top = std::max(top, double(*total) + 1);

    auto *x = new QCategoryAxis;
    x->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    x->setRange(0.5, count + 0.5);
    for (int i = 0; i < count; ++i)
        x->append(recordLabel(evaluations_[static_cast<std::size_t>(i)].number), i + 1);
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
    for (const RegionLine &r : kRegions) {
        auto *series = new QLineSeries;
        series->setObjectName(QString::fromLatin1(scores::regionName(r.region)));
        series->setName(QString::fromLatin1(scores::regionName(r.region)));
        series->setPen(QPen(QColor(fromBgr(r.color)), 3));
        series->setPointsVisible(true);
        QStringList values;
        for (int i = 0; i < count; ++i) {
            const auto total = regionTotal(evaluations_[static_cast<std::size_t>(i)], r.region);
            if (total)
                series->append(i + 1, *total);
            values << (total ? QLocale().toString(*total) : QStringLiteral("sin dato"));
        }
        attach(series);
        described << QStringLiteral("%1: %2").arg(series->name(), values.join(QStringLiteral(", ")));
    }

    QChart *old = chtHistorial->chart();
    chtHistorial->setChart(chart);
    delete old;
    chtHistorial->setAccessibleDescription(described.join(QStringLiteral("; ")));
}

void frmhistorial::fillChanges()
{
    QStringList lines;
    if (evaluations_.size() < 2) {
        lines << QStringLiteral("Hay una sola evaluación de este niño: se necesita una segunda evaluación para "
                                "hacer una comparación.");
    }
    for (std::size_t i = 1; i < evaluations_.size(); ++i) {
        const EvaluationSummary &before = evaluations_[i - 1];
        const EvaluationSummary &after = evaluations_[i];
        lines << QStringLiteral("Del registro %1 al registro %2:")
                     .arg(QLocale().toString(before.number), QLocale().toString(after.number));
        const auto changes = history::changedItems(before, after);
        if (changes.empty())
            lines << QStringLiteral("    sin cambios en los puntajes");
        for (const history::ItemChange &change : changes)
            lines << QStringLiteral("    ") + history::describe(change);
    }
    txtCambios->setPlainText(lines.join(QLatin1Char('\n')));
}
