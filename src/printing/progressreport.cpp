/*
 * Draws a progress report as a PDF, one child after another, each starting on a page of its own.
 * addChild() writes from top to bottom: who the child is, the table of evaluations, the chart of
 * region totals and the items that changed. The cursor y_ is the height already used on the
 * current page, and newPage() puts it back at the top margin. The foot of a page is drawn only
 * when the page is left, by newPage(), the next addChild() or finish(). After a drawing failure
 * failed_ stays set, and only finish() commits the file.
 */
#include "printing/progressreport.h"

#include "core/evaluationdates.h"
#include "core/evaluationhistory.h"
#include "kit/designfonts.h"
#include "kit/vbcolor.h"
#include "printing/sheetpdf.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainterPath>
#include <QPdfWriter>

#include <algorithm>
#include <array>

namespace
{

const QString kDocumentTitle = QStringLiteral("Ludravenique - Informe de avance");

// Letter paper, upright; everything is laid out in points.
constexpr double kPageWidth = 612;
constexpr double kPageHeight = 792;
constexpr double kMargin = 48;
constexpr double kWidth = kPageWidth - 2 * kMargin; // 516
// 792 - 48 - 14 = 730: the foot's text starts here, with its rule 4 points above.
constexpr double kFootTop = kPageHeight - kMargin - 14;
constexpr double kRowHeight = 14;
constexpr double kChartHeight = 210;

// The colour is a number in BGR order, so it goes through fromBgr() before it becomes a QColor.
struct RegionLine {
    scores::Region region;
    quint32 color;
};
// The regions as the history draws them, with the same colours.
constexpr std::array kRegions{RegionLine{scores::Brazos, DesignColor::Blue},
                              RegionLine{scores::Tronco, DesignColor::Magenta},
                              RegionLine{scores::Pies, DesignColor::DarkGreen}};
// In the order of the last four headings of the table in addChild(); the cells are filled by
// position, so the two must change together.
constexpr std::array kLimbs{scores::PieDerecho, scores::PieIzquierdo, scores::BrazoDerecho, scores::BrazoIzquierdo};

QFont font(double points, bool bold = false, bool italic = false)
{
    QFont f = FontSpec{DesignFont::Arial, points, bold, italic}.font();
    f.setPointSizeF(points);
    return f;
}

// The region's enumeration value is the index into the levels; a region without a level is named
// as such instead of left blank.
QString levelOf(const EvaluationSummary &s, scores::Region region)
{
    const auto &level = s.levels[static_cast<std::size_t>(region)];
    return level ? levelName(*level) : QStringLiteral("sin nivel");
}

QString limbOf(const EvaluationSummary &s, scores::Limb limb)
{
    // One word, so that the four limbs fit the page's width.
    const auto &state = s.limbs[static_cast<std::size_t>(limb)];
    // A limb without a state leaves its cell empty.
    if (!state)
        return {};
    return *state == charts::LimbColor::Disability ? QStringLiteral("discapacidad") : limbStateName(*state);
}

// Whole lines of text that fit the width, broken between words.
QStringList wrapped(const QString &text, const QFontMetricsF &metrics, double width)
{
    QStringList lines;
    QString line;
    for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString tried = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        // A line is closed only when it already holds a word, so a single word wider than the page
        // gets a line of its own, unbroken, and no empty line is produced. Empty text gives no
        // lines at all.
        if (!line.isEmpty() && metrics.horizontalAdvance(tried) > width) {
            lines << line;
            line = word;
        } else {
            line = tried;
        }
    }
    if (!line.isEmpty())
        lines << line;
    return lines;
}

// What the items did between two evaluations, in words: those now done, those no longer done, others changed.
QStringList itemsInWords(const EvaluationSummary &first, const EvaluationSummary &latest)
{
    QStringList gained;
    QStringList lost;
    QStringList other;
    for (const history::ItemChange &change : history::changedItems(first, latest)) {
        // Scores are compared as text: "0" to "1" is a gain, "1" to "0" a loss, and any other
        // pair, such as "1" to "2", goes with the other changes.
        if (change.before == QStringLiteral("0") && change.after == QStringLiteral("1"))
            gained << itemHeading(change.item);
        else if (change.before == QStringLiteral("1") && change.after == QStringLiteral("0"))
            lost << itemHeading(change.item);
        else
            other << history::describe(change);
    }
    QStringList words;
    const auto list = [](const QStringList &items) -> QString {
        return items.join(QStringLiteral("; ")) + QLatin1Char('.');
    };
    words << (gained.isEmpty() ? QStringLiteral("Logros nuevos: ninguno.")
                               : QStringLiteral("Logros nuevos (%1): %2").arg(gained.size()).arg(list(gained)));
    words << (lost.isEmpty() ? QStringLiteral("Ítems que ya no realiza: ninguno.")
                             : QStringLiteral("Ítems que ya no realiza (%1): %2").arg(lost.size()).arg(list(lost)));
    // The first two paragraphs are written even when they have nothing to list; this one appears
    // only when there is something to say.
    if (!other.isEmpty())
        words << QStringLiteral("Otros cambios de puntaje: %1").arg(list(other));
    return words;
}

} // namespace

ProgressReportPdf::ProgressReportPdf(const QString &path, QDate today) : path_(path), today_(today), file_(path) {}

ProgressReportPdf::~ProgressReportPdf()
{
    // The painter still draws on writer_ here when finish() was not reached, so it is ended before
    // the members are destroyed. Nothing is committed on this path.
    if (painter_.isActive())
        painter_.end();
}

std::optional<QString> ProgressReportPdf::newPage()
{
    // The first page opens the file and sets up the writer; later calls finish the current page
    // with its foot before turning to the next.
    if (!writer_) {
        if (auto error = file_.open())
            return error;
        writer_ = std::make_unique<QPdfWriter>(&file_.device());
        writer_->setTitle(kDocumentTitle);
        writer_->setCreator(QStringLiteral("Ludravenique"));
        writer_->setResolution(72); // a unit a point
        // With no margins in the layout the origin is the corner of the paper, so kMargin alone
        // decides where the text begins.
        writer_->setPageLayout(
            QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(), QPageLayout::Point));
        if (!painter_.begin(writer_.get()))
            return file_.writerFailure(QStringLiteral("no se pudo empezar el documento PDF"));
    } else {
        drawFoot();
        if (!writer_->newPage())
            return file_.writerFailure(QStringLiteral("no se pudo empezar una página nueva"));
    }
    // Drawing calls report no write errors, so the device is asked directly before the new page is
    // used.
    if (file_.device().error() != QFileDevice::NoError)
        return file_.writerFailure({});
    y_ = kMargin;
    return std::nullopt;
}

// Leaves the painter with the 8 point font, so whoever draws after a page break has to set its own
// font again.
void ProgressReportPdf::drawFoot()
{
    painter_.setFont(font(8));
    painter_.setPen(Qt::black);
    const QString centre = centre_.isEmpty() ? QString() : centre_ + QStringLiteral(" · ");
    painter_.drawLine(QPointF(kMargin, kFootTop - 4), QPointF(kMargin + kWidth, kFootTop - 4));
    painter_.drawText(QRectF(kMargin, kFootTop, kWidth, 12), Qt::AlignLeft | Qt::AlignVCenter,
                      centre + QStringLiteral("Informe hecho el %1").arg(dateText(today_)));
}

// Expects the evaluations from oldest to latest: the first and last are compared with each other
// and, when all the drawn ones are dated, the first and last of those span the chart's time axis.
std::optional<QString> ProgressReportPdf::addChild(const std::vector<EvaluationSummary> &evaluations)
{
    if (failed_)
        return OutputFile::failure(path_, QStringLiteral("el documento ya había fallado"));
    // Refused before anything is drawn and without setting failed_, so the document can still take
    // other children.
    if (evaluations.empty())
        return OutputFile::failure(path_, QStringLiteral("el niño no tiene evaluaciones"));
    const EvaluationSummary &latest = evaluations.back();
    const EvaluationSummary &first = evaluations.front();
    // Marks the whole document as failed on the way out; later calls of addChild() and finish()
    // then refuse to go on.
    const auto fail = [this](std::optional<QString> error) {
        failed_ = true;
        return error;
    };
    // Must come before centre_ changes, or the previous child's last page would carry this child's
    // institution in its foot.
    if (painter_.isActive())
        drawFoot(); // the page before, another child's
    centre_ = latest.field(Registro::Institucion);
    // Turns the page directly, because newPage() would draw the foot of the page before a second
    // time.
    if (writer_) {
        if (!writer_->newPage())
            return fail(file_.writerFailure(QStringLiteral("no se pudo empezar una página nueva")));
        y_ = kMargin;
    } else if (auto error = newPage()) {
        return fail(error);
    }
    QPainter &p = painter_;
    // Makes sure a block of this height fits above 720, ten points clear of the foot. With y_ at
    // 700 a row of 14 ends at 714 and stays; at 710 it would end at 724, so it moves to a new page
    // with y_ at 48. It has to be called before the block is drawn, as it may move y_.
    const auto room = [this](double height) -> std::optional<QString> {
        if (y_ + height <= kFootTop - 10)
            return std::nullopt;
        return newPage();
    };

    // Who the child is.
    p.setPen(Qt::black);
    p.setFont(font(16, true));
    p.drawText(QRectF(kMargin, y_, kWidth, 22), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Informe de avance"));
    y_ += 28;
    p.setFont(font(13, true));
    p.drawText(QRectF(kMargin, y_, kWidth, 18), Qt::AlignLeft | Qt::AlignVCenter, latest.field(Registro::Nombre));
    y_ += 22;
    const std::array<std::pair<QString, QString>, 5> general{{
        {QStringLiteral("Fecha de nacimiento"), latest.field(Registro::Fecha)},
        {QStringLiteral("Sexo"), latest.field(Registro::Sexo)},
        {QStringLiteral("Institución"), latest.field(Registro::Institucion)},
        {QStringLiteral("Tipo de Ludravenique"), latest.field(Registro::Tipo)},
        {QStringLiteral("Evaluaciones"), QStringLiteral("%1, del %2 al %3")
                                             .arg(evaluations.size())
                                             .arg(history::dateLabel(first), history::dateLabel(latest))},
    }};
    for (const auto &[caption, value] : general) {
        p.setFont(font(9, true));
        p.drawText(QRectF(kMargin, y_, 130, kRowHeight), Qt::AlignLeft | Qt::AlignVCenter, caption + QLatin1Char(':'));
        p.setFont(font(9));
        p.drawText(QRectF(kMargin + 130, y_, kWidth - 130, kRowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                   value.isEmpty() ? QStringLiteral("—") : value);
        y_ += kRowHeight;
    }
    // A child starts at the top of a page, so y_ is now 48 + 28 + 22 + 5 * 14 + 10 = 178 and this
    // part needs no call to room().
    y_ += 10;

    // The evaluations by date.
    struct Cell {
        QString heading;
        double width;
    };
    // The widths add up to 516, the whole of kWidth; widening one column means narrowing another.
    const std::array<Cell, 12> cells{{{QStringLiteral("Fecha"), 54},
                                      {QStringLiteral("Edad"), 72},
                                      {QStringLiteral("BRAZOS"), 40},
                                      {QStringLiteral("Nivel"), 26},
                                      {QStringLiteral("TRONCO"), 38},
                                      {QStringLiteral("Nivel"), 26},
                                      {QStringLiteral("PIES"), 28},
                                      {QStringLiteral("Nivel"), 26},
                                      {QStringLiteral("Pie der."), 51},
                                      {QStringLiteral("Pie izq."), 51},
                                      {QStringLiteral("Brazo der."), 52},
                                      {QStringLiteral("Brazo izq."), 52}}};
    // Draws one row at y_ and moves y_ below it. The texts fill the columns from the left and may
    // be fewer than the cells, never more. A spanning text takes the rest of the row: after date
    // and age, x is 48 + 54 + 72 = 174, which leaves it 386 points up to the margin.
    const auto drawRow = [&](const QStringList &texts, bool heading, const QString &spanning = {}) {
        double x = kMargin;
        p.setFont(font(7.5, heading));
        if (heading)
            p.fillRect(QRectF(kMargin, y_, kWidth, kRowHeight), QColor(225, 225, 225));
        for (int c = 0; c < texts.size(); ++c) {
            const double w = cells[static_cast<std::size_t>(c)].width;
            p.drawText(QRectF(x + 2, y_, w - 4, kRowHeight), Qt::AlignLeft | Qt::AlignVCenter, texts[c]);
            x += w;
        }
        if (!spanning.isEmpty()) {
            p.setFont(font(7.5, false, true));
            p.drawText(QRectF(x + 2, y_, kMargin + kWidth - x - 4, kRowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                       spanning);
        }
        p.setPen(QPen(QColor(160, 160, 160), 0.5));
        p.drawLine(QPointF(kMargin, y_ + kRowHeight), QPointF(kMargin + kWidth, y_ + kRowHeight));
        p.setPen(Qt::black);
        y_ += kRowHeight;
    };
    p.setFont(font(11, true));
    p.drawText(QRectF(kMargin, y_, kWidth, 16), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Evaluaciones"));
    y_ += 18;
    QStringList headings;
    for (const Cell &c : cells)
        headings << c.heading;
    drawRow(headings, true);
    QStringList withoutResults;
    for (const EvaluationSummary &s : evaluations) {
        if (auto error = room(kRowHeight)) {
            return fail(error);
        }
        // The date and the age fill the first two cells of either kind of row; an evaluation
        // without a date is told apart by its record number.
        QStringList texts{s.evaluated.isValid() ? dateText(s.evaluated)
                                                : QStringLiteral("sin fecha (reg. %1)").arg(s.number),
                          history::ageAtEvaluation(s)};
        // Relies on an evaluation that is not complete having a failure in its results, since the
        // reason is read from there without a check.
        if (!s.complete()) {
            drawRow(texts, false,
                    QStringLiteral("Sin resultados: los puntajes no se pueden convertir (%1).")
                        .arg(shortReason(*s.results.failure)));
            withoutResults << QStringLiteral("%1 (%2): %3")
                                  .arg(history::dateLabel(s), history::recordLabel(s), shortReason(*s.results.failure));
            continue;
        }
        // Adds a total and a level for each region, so that 2 + 3 * 2 texts and the four limbs
        // fill the 12 cells. A missing total still adds an empty text, or the cells after it would
        // shift to the left.
        for (const RegionLine &r : {kRegions[0], kRegions[1], kRegions[2]}) {
            const auto &total = s.results.regions[static_cast<std::size_t>(r.region)];
            texts << (total ? QString::number(*total) : QString()) << levelOf(s, r.region);
        }
        for (const scores::Limb limb : kLimbs)
            texts << limbOf(s, limb);
        drawRow(texts, false);
    }
    y_ += 8;
    p.setFont(font(8.5));
    for (const QString &line : std::as_const(withoutResults)) {
        const QFontMetricsF metrics(p.font());
        for (const QString &part :
             wrapped(QStringLiteral("Sin resultados: la evaluación del %1. Corrija el puntaje en la ventana de "
                                    "evaluación; mientras tanto no se dibuja ni se cuenta.")
                         .arg(line),
                     metrics, kWidth)) {
            if (auto error = room(12))
                return fail(error);
            p.drawText(QRectF(kMargin, y_, kWidth, 12), Qt::AlignLeft | Qt::AlignVCenter, part);
            y_ += 12;
        }
    }
    y_ += 6;

    // The regions over time: by date where the evaluations have one; with
    // undated ones among them, in the order they were made, evenly apart.
    std::vector<const EvaluationSummary *> drawn;
    // The pointers lead into the caller's vector, which does not change during this call.
    for (const EvaluationSummary &s : evaluations)
        if (s.complete())
            drawn.push_back(&s);
    // Asks for title and chart together so that a page break cannot part them: title, plot and
    // axis labels take 20 + 6 + 170 + 30 = 226 points of the 234 reserved.
    if (auto error = room(kChartHeight + 24))
        return fail(error);
    p.setFont(font(11, true));
    p.drawText(QRectF(kMargin, y_, kWidth, 16), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Totales por región a lo largo del tiempo"));
    y_ += 20;
    if (drawn.empty()) {
        p.setFont(font(9));
        p.drawText(QRectF(kMargin, y_, kWidth, 14), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("No hay ninguna evaluación con resultados que dibujar."));
        y_ += 20;
    } else {
        // A single undated evaluation among those drawn puts them all at even distances, since
        // dates and positions cannot share one axis.
        const bool byDate = std::ranges::all_of(drawn, [](const auto *s) { return s->evaluated.isValid(); });
        // The plot is 396 by 170 points, with 34 to its left for the scale's numbers and 86 to its
        // right for the legend.
        const QRectF plot(kMargin + 34, y_ + 6, kWidth - 120, kChartHeight - 40);
        // The scale reaches at least 12 and stays above the highest total, then is rounded up to
        // an even number: a total of 12 gives 13, then 14.
        int top = 12;
        for (const auto *s : drawn)
            for (const RegionLine &r : kRegions)
                if (const auto &total = s->results.regions[static_cast<std::size_t>(r.region)])
                    top = std::max(top, *total + 1);
        top += top % 2;
        const qint64 firstDay = byDate ? drawn.front()->evaluated.toJulianDay() : 0;
        const qint64 lastDay = byDate ? drawn.back()->evaluated.toJulianDay() : 0;
        // Turns an evaluation's position in drawn into its x, keeping 10 points free at both ends
        // of the plot. A lone evaluation goes in the middle, which also avoids dividing by size -
        // 1 = 0; evaluations that all share one day have no span to divide by and go in the middle
        // too. Three undated ones get the shares 0, 0.5 and 1.
        const auto xOf = [&](std::size_t i) {
            if (drawn.size() == 1)
                return plot.center().x();
            const double share = byDate ? (lastDay == firstDay ? 0.5
                                                               : double(drawn[i]->evaluated.toJulianDay() - firstDay) /
                                                                     double(lastDay - firstDay))
                                        : double(i) / double(drawn.size() - 1);
            return plot.left() + 10 + share * (plot.width() - 20);
        };
        // Zero lies on the bottom edge and top on the upper one. The total is taken as a double so
        // that the division keeps its fraction: 6 of 12 is half the height, 85 points up.
        const auto yOf = [&](double total) { return plot.bottom() - total / top * plot.height(); };
        p.setFont(font(7));
        // As top is even, the last of these lines falls exactly on the upper edge.
        for (int t = 0; t <= top; t += 2) {
            p.setPen(QPen(QColor(215, 215, 215), 0.5));
            p.drawLine(QPointF(plot.left(), yOf(t)), QPointF(plot.right(), yOf(t)));
            p.setPen(Qt::black);
            p.drawText(QRectF(plot.left() - 30, yOf(t) - 6, 26, 12), Qt::AlignRight | Qt::AlignVCenter,
                       QString::number(t));
        }
        p.drawLine(plot.bottomLeft(), plot.bottomRight());
        p.drawLine(plot.bottomLeft(), plot.topLeft());
        // Month marks along a dated axis; the evaluations' own labels below them.
        if (byDate && lastDay > firstDay) {
            const QDate from = drawn.front()->evaluated;
            const QDate to = drawn.back()->evaluated;
            const int months = (to.year() - from.year()) * 12 + to.month() - from.month();
            // Months divided by 12, rounded up, so that a long span does not crowd the axis: 26
            // months give (26 + 11) / 12 = 3, a mark every third month, and up to 12 months give
            // one for each.
            const int step = std::max(1, (months + 11) / 12);
            for (QDate m(from.year(), from.month(), 1); m <= to; m = m.addMonths(step)) {
                // The count starts on the first day of the month, which lies left of the first
                // evaluation unless that was made on the same day.
                if (m < from)
                    continue;
                const double x = plot.left() + 10 +
                                 double(m.toJulianDay() - firstDay) / double(lastDay - firstDay) * (plot.width() - 20);
                p.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + 3));
            }
        }
        for (std::size_t i = 0; i < drawn.size(); ++i) {
            const EvaluationSummary &s = *drawn[i];
            const QString when = s.evaluated.isValid() ? s.evaluated.toString(QStringLiteral("MM/yyyy"))
                                                       : QStringLiteral("reg. %1").arg(s.number);
            // The value -1 stands for an age that cannot be worked out, and its label is left out.
            // Otherwise 38 months are written as 3 years and 2 months.
            const int months =
                s.evaluated.isValid() ? ageInMonths(s.field(Registro::Fecha), s.evaluated).value_or(-1) : -1;
            p.drawText(QRectF(xOf(i) - 30, plot.bottom() + 4, 60, 10), Qt::AlignCenter, when);
            if (months >= 0)
                p.drawText(QRectF(xOf(i) - 40, plot.bottom() + 14, 80, 10), Qt::AlignCenter,
                           QStringLiteral("%1 a %2 m").arg(months / 12).arg(months % 12));
        }
        double legendY = plot.top();
        for (const RegionLine &r : kRegions) {
            const QColor colour(fromBgr(r.color));
            QPainterPath line;
            bool started = false;
            for (std::size_t i = 0; i < drawn.size(); ++i) {
                const auto &total = drawn[i]->results.regions[static_cast<std::size_t>(r.region)];
                // An evaluation without this region's total gets no dot, and the line runs
                // straight from the one before to the one after.
                if (!total)
                    continue;
                const QPointF at(xOf(i), yOf(*total));
                if (started)
                    line.lineTo(at);
                else
                    line.moveTo(at);
                started = true;
                p.setPen(Qt::NoPen);
                p.setBrush(colour);
                p.drawEllipse(at, 2.5, 2.5);
            }
            // Without this the path would be filled with the region's colour, as the dots were,
            // instead of being drawn as a line.
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(colour, 1.8));
            p.drawPath(line);
            p.drawLine(QPointF(plot.right() + 12, legendY + 6), QPointF(plot.right() + 30, legendY + 6));
            p.setPen(Qt::black);
            p.setFont(font(8));
            p.drawText(QRectF(plot.right() + 34, legendY, 60, 12), Qt::AlignLeft | Qt::AlignVCenter,
                       QString::fromLatin1(scores::regionName(r.region)));
            legendY += 16;
            p.setFont(font(7));
        }
        // Below the two lines of labels, which end 24 points under the plot.
        y_ = plot.bottom() + 30;
        if (!byDate) {
            p.setFont(font(8, false, true));
            p.drawText(QRectF(kMargin, y_, kWidth, 12), Qt::AlignLeft | Qt::AlignVCenter,
                       QStringLiteral("Hay evaluaciones sin fecha: se dibujan en el orden en que se hicieron, a "
                                      "igual distancia."));
            y_ += 14;
        }
    }
    y_ += 6;

    // The items gained and lost between the first evaluation and the latest.
    QStringList words;
    // With one evaluation first and latest are the same, and a comparison would claim that nothing
    // changed.
    if (evaluations.size() < 2)
        words << QStringLiteral("Hay una sola evaluación de este niño: se necesita una segunda para comparar.");
    else
        words = itemsInWords(first, latest);
    // Room for the title, 20 points, and a first line of 13, so that the title is not left alone
    // at the bottom of a page.
    if (auto error = room(40))
        return fail(error);
    p.setFont(font(11, true));
    p.drawText(QRectF(kMargin, y_, kWidth, 16), Qt::AlignLeft | Qt::AlignVCenter,
               evaluations.size() < 2 ? QStringLiteral("Cambios en los ítems")
                                      : QStringLiteral("Cambios en los ítems del %1 al %2")
                                            .arg(history::dateLabel(first), history::dateLabel(latest)));
    y_ += 20;
    p.setFont(font(9));
    const QFontMetricsF metrics(p.font());
    for (const QString &paragraph : std::as_const(words)) {
        for (const QString &line : wrapped(paragraph, metrics, kWidth)) {
            if (auto error = room(13))
                return fail(error);
            // Set again for each line because room() may have turned the page, and the foot drawn
            // then leaves its smaller font behind.
            p.setFont(font(9));
            p.drawText(QRectF(kMargin, y_, kWidth, 13), Qt::AlignLeft | Qt::AlignVCenter, line);
            y_ += 13;
        }
        y_ += 4;
    }
    // Catches a write that failed during the drawing. The last page stays open without its foot,
    // for the next child or finish() to close.
    if (file_.device().error() != QFileDevice::NoError)
        return fail(file_.writerFailure({}));
    return std::nullopt;
}

std::optional<QString> ProgressReportPdf::finish()
{
    // An inactive painter means that no page was begun or that the document was already finished.
    if (failed_ || !painter_.isActive())
        return OutputFile::failure(path_, QStringLiteral("el documento no tiene ninguna página"));
    drawFoot();
    // The order matters: the painter ends while its writer exists, and the writer goes before the
    // commit because it writes to the file's device.
    if (!painter_.end())
        return file_.writerFailure(QStringLiteral("no se pudo terminar el documento PDF"));
    writer_.reset();
    return file_.commit();
}

std::optional<QString> saveProgressReport(const std::vector<EvaluationSummary> &evaluations, const QString &path,
                                          QDate today)
{
    // If addChild() fails, finish() is not called and the file is not committed; the destructor
    // ends the painter.
    ProgressReportPdf pdf(path, today);
    if (auto error = pdf.addChild(evaluations))
        return error;
    return pdf.finish();
}

QString suggestedReportFileName(const QString &name)
{
    // The sheet's rule for the name, without its record number.
    QString sheet = suggestedSheetFileName(0, name);
    // Counts on the sheet's name starting with "registro-" and four digits for record 0. Those 13
    // characters are cut off and the rest is kept behind the new word, so a change to that prefix
    // has to be followed here.
    sheet.remove(0, QStringLiteral("registro-0000").size());
    return QStringLiteral("informe") + sheet;
}
