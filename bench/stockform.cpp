/*
 * Turns a window's design table into plain Qt widgets and fills the evaluation window built that
 * way with a record's texts. StockForm::build makes the widgets row by row and remembers them by
 * name, so it has to run before control() can find anything. Straight lines become no widget:
 * build stores them in the parent's Strokes, and that parent draws them when it paints.
 * StockEntrada builds its form first, then looks up its boxes, and setTexts writes into them texts
 * already normalised by recordTexts.
 */
#include "stockform.h"

#include "keystroke.h"

#include "kit/svgpicture.h"
#include "kit/vbcolor.h"
#include "windows/frmentrada_design.h"
#include "windows/frmentrada_names.h"

#include <QDate>
#include <QLocale>

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>

#include <vector>

namespace
{

QColor color(quint32 bgr)
{
    return {fromBgr(bgr)};
}

// With kNoColor the widget keeps the palette it has. A Window colour also needs
// autoFillBackground, because a plain child widget does not paint its own background; the other
// roles are used by the widget's own drawing.
void fill(QWidget *widget, quint32 bgr, QPalette::ColorRole role = QPalette::Window)
{
    if (bgr == ControlRow::kNoColor)
        return;
    QPalette palette = widget->palette();
    palette.setColor(role, color(bgr));
    widget->setPalette(palette);
    if (role == QPalette::Window)
        widget->setAutoFillBackground(true);
}

// A frame that also draws the design's straight lines, which no stock widget does.
class LinedFrame : public QFrame, public Strokes
{
public:
    using QFrame::QFrame;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // The base class goes first, so its painter is closed before paintStrokes opens another on
        // the same widget, and the lines lie over the frame.
        QFrame::paintEvent(event);
        paintStrokes(this, event);
    }
};

class Ellipse : public QWidget
{
public:
    Ellipse(QColor color, QWidget *parent) : QWidget(parent), color_(color) {}

protected:
    void paintEvent(QPaintEvent * /*event*/) override
    {
        QPainter painter(this);
        painter.setBrush(color_);
        // The one-pixel outline reaches one pixel past the rectangle's right and bottom. For a 40
        // pixel wide widget the rectangle is cut to 39, so the outline ends at column 39, the last
        // visible one.
        painter.drawEllipse(rect().adjusted(0, 0, -1, -1));
    }

private:
    QColor color_;
};

} // namespace

void StockForm::build(std::span<const ControlRow> rows, bool withLater)
{
    const auto px = [](int twips) { return FormBuilder::toPixels(twips); };
    QSet<QString> later;
    // Table order matters: a frame must come before the rows it holds, or they fall back to root_.
    // Later siblings also stack above earlier ones.
    for (const ControlRow &row : rows) {
        // Skipping passes down through names. If frame A is marked Later, frame B inside A is
        // skipped and recorded too, so a box inside B is also left out.
        if (!withLater && ((row.kind == ControlRow::Frame && (row.flags & ControlRow::Later)) ||
                           (row.parent && later.contains(QString::fromLatin1(row.parent))))) {
            if (row.kind == ControlRow::Frame)
                later.insert(QString::fromLatin1(row.name));
            continue;
        }
        QWidget *parent = row.parent ? frames_.value(QString::fromLatin1(row.parent), root_) : root_;
        const QString text = row.text ? QString::fromUtf8(row.text) : QString();
        QWidget *widget = nullptr;
        switch (row.kind) {
        case ControlRow::Frame: {
            QFrame *frame = nullptr;
            if (!text.isEmpty()) {
                auto *box = new QGroupBox(text, parent);
                box->setFont(row.font.font());
                widget = box;
            } else {
                frame = new LinedFrame(parent);
                frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
                widget = frame;
            }
            fill(widget, row.back);
            // A repeated frame name replaces the earlier entry, so following rows go into the
            // newest frame; controls_ keeps the first instead.
            frames_.insert(QString::fromLatin1(row.name), widget);
            break;
        }
        case ControlRow::Label: {
            auto *label = new QLabel(text, parent);
            label->setFont(row.font.font());
            label->setAlignment((row.flags & ControlRow::Centered ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
            label->setWordWrap(!(row.flags & ControlRow::AutoSize));
            if (row.flags & ControlRow::Border)
                label->setFrameStyle(QFrame::Box | QFrame::Plain);
            fill(label, row.fore, QPalette::WindowText);
            widget = label;
            break;
        }
        case ControlRow::TextBox: {
            auto *box = new QLineEdit(parent);
            box->setFont(row.font.font());
            widget = box;
            break;
        }
        case ControlRow::TextArea: {
            auto *box = new QPlainTextEdit(parent);
            box->setFont(row.font.font());
            widget = box;
            break;
        }
        case ControlRow::Button: {
            auto *button = new QPushButton(text, parent);
            button->setFont(row.font.font());
            fill(button, row.back, QPalette::Button);
            widget = button;
            break;
        }
        case ControlRow::Picture: {
            auto *picture = new QLabel(parent);
            const QSize size(px(row.w), px(row.h));
            QImage image = SvgPicture::loadRendered(QString::fromLatin1(row.picture),
                                                    row.flags & ControlRow::Stretch ? size : QSize());
            picture->setPixmap(QPixmap::fromImage(std::move(image)));
            picture->setScaledContents(row.flags & ControlRow::Stretch);
            if (row.flags & ControlRow::Border)
                picture->setFrameStyle(QFrame::Box | QFrame::Plain);
            widget = picture;
            break;
        }
        case ControlRow::Line:
            // For a line, w and h hold the end point, not a size. A parent without Strokes, such
            // as the group box made for a captioned frame, takes no lines.
            if (auto *lined = dynamic_cast<Strokes *>(parent))
                lined->strokes.push_back({QLine(px(row.x), px(row.y), px(row.w), px(row.h)),
                                          row.fore != ControlRow::kNoColor ? color(row.fore) : QColor(Qt::black),
                                          row.lineWidth});
            // No widget exists for a line, so the shared steps after the switch would dereference
            // null.
            continue;
        case ControlRow::Rect: {
            auto *rect = new QFrame(parent);
            rect->setFrameStyle(QFrame::Box | QFrame::Plain);
            fill(rect, row.back);
            widget = rect;
            break;
        }
        case ControlRow::Circle:
            widget = new Ellipse(row.back != ControlRow::kNoColor ? color(row.back) : QColor(Qt::white), parent);
            break;
        }
        widget->setGeometry(px(row.x), px(row.y), px(row.w), px(row.h));
        // Must follow setGeometry: the corner stays where the design puts it, while the size comes
        // from the unwrapped text.
        if (row.kind == ControlRow::Label && (row.flags & ControlRow::AutoSize))
            widget->resize(widget->sizeHint());
        // An explicit hide keeps the control hidden when its window is shown; other children
        // appear with the parent.
        if (row.flags & ControlRow::Hidden)
            widget->hide();
        const QString name = QString::fromLatin1(row.name);
        if (!controls_.contains(name))
            controls_.insert(name, widget);
    }
}

void Strokes::paintStrokes(QWidget *widget, const QPaintEvent *event) const
{
    if (strokes.empty())
        return;
    QPainter painter(widget);
    // As the program does: on the raster engine, only the strokes the repaint
    // touches (a wide one costs a path even where it is clipped away).
    const bool clipped = painter.paintEngine() && painter.paintEngine()->type() == QPaintEngine::Raster;
    for (const Stroke &s : strokes) {
        // Widens the line's box to cover its thickness. A line from (10,20) to (110,20) of width 2
        // has reach 3, so it is tested as columns 7 to 113, rows 17 to 23.
        const int reach = s.width + 1;
        if (clipped && !event->region().intersects(
                           QRect(s.line.p1(), s.line.p2()).normalized().adjusted(-reach, -reach, reach, reach)))
            continue;
        painter.setPen(QPen(s.color, s.width, Qt::SolidLine, Qt::FlatCap));
        painter.drawLine(s.line);
    }
}

void LinedWidget::paintEvent(QPaintEvent *event)
{
    paintStrokes(this, event);
}

RecordTexts recordTexts(const Registro &record)
{
    RecordTexts texts;
    for (int field = 0; field < Registro::kFieldCount; ++field) {
        QString text = record.text(field);
        const qsizetype nul = text.indexOf(QChar(0));
        // Cuts at the first NUL, so "Ana" followed by NULs gives "Ana". Line ends become a bare
        // newline, the form toPlainText returns; otherwise the comparison in setTexts would see a
        // change in unchanged text.
        texts[field] = (nul < 0 ? text : text.left(nul)).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    }
    return texts;
}

StockEntrada::StockEntrada(const RecordTexts &texts, bool withCharts)
{
    bench::fillBackground(&window, color(DesignColor::LightGrey));
    window.resize(FormBuilder::toPixels(kEntradaWidth), FormBuilder::toPixels(kEntradaHeight));
    window.setWindowTitle(QStringLiteral("TRUVO LUDRAVENIQUE"));
    form.build(frmentradaDesign(), withCharts);
    for (std::size_t i = 0; i < entrada::kGeneralBoxes.size(); ++i)
        boxes[i] = form.control(entrada::kGeneralBoxes[i]);
    boxes[Registro::Observaciones] = form.control(entrada::kObservaciones);
    // The temporary Latin-1 copy of the name lives until the end of the statement, long enough for
    // control() to read it.
    for (int item = 1; item <= Registro::kItemCount; ++item)
        boxes[Registro::punto(item)] = form.control(QStringLiteral("Texto%1").arg(item).toLatin1().constData());
    auto *date = static_cast<QLabel *>(form.control("Label26"));
    date->setText(QLocale().toString(QDate::currentDate(), QLocale::ShortFormat));
    // The date replaces the text the label was sized for in build, so it is measured again.
    date->adjustSize();
    static_cast<QLabel *>(form.control("Label9"))->setText(QStringLiteral("1"));
    setTexts(texts);
}

void StockEntrada::setTexts(const RecordTexts &texts)
{
    for (int field = 0; field < Registro::kFieldCount; ++field) {
        // A field without a box holds null, which both casts pass through as null, so it is
        // skipped.
        if (auto *line = qobject_cast<QLineEdit *>(boxes[field])) {
            if (line->text() != texts[field])
                line->setText(texts[field]);
            // setText leaves the cursor at the end, which would scroll a long text out of view
            // from its start. Done for unchanged texts too, since the user may have moved the
            // cursor.
            line->setCursorPosition(0);
        } else if (auto *area = qobject_cast<QPlainTextEdit *>(boxes[field])) {
            if (area->toPlainText() != texts[field])
                area->setPlainText(texts[field]);
        }
    }
}
