/*
 * Paints the pieces of a fixed design and keeps track of the controls on a window. A surface holds
 * two tables: controls already built, found by name and index, and parts still waiting, with their
 * names and the function that builds them. Asking for a waiting name takes its part off the list,
 * runs the function and then emits a signal. Clicks stop at the surface or label they hit, while
 * shapes let them through. Pictures keep a drawn pixmap until size or pixel ratio changes.
 */
#include "kit/designwidgets.h"

#include "kit/svgpicture.h"

#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include <algorithm>

DesignSurface::DesignSurface(QWidget *parent) : QWidget(parent)
{
    setAutoFillBackground(true);
}

void DesignSurface::setBackColor(const QColor &color)
{
    back_ = color;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, color);
    setPalette(pal);
    update();
}

void DesignSurface::setFramed(bool framed, const QString &caption, const QFont &captionFont)
{
    framed_ = framed;
    caption_ = caption;
    captionFont_ = captionFont;
    update();
}

void DesignSurface::addLine(DesignLine line)
{
    lines_.push_back(std::move(line));
    update();
}

void DesignSurface::indexControl(const QString &name, int index, QWidget *control)
{
    // The first of a name stays: the one a walk over the tree would find.
    const std::pair key(name, index);
    if (!controls_.contains(key))
        controls_.insert(key, control);
}

QWidget *DesignSurface::indexedControl(const QString &name, int index) const
{
    // Null for an unknown key and also for a control deleted since, as the table holds QPointers.
    // An index of -1 is a key like any other, not a wildcard.
    return controls_.value(std::pair(name, index));
}

void DesignSurface::deferControls(QSet<QString> names, std::function<void()> build)
{
    // The set of names must not be empty: buildDeferred() without a name reaches a part through
    // the first of its names.
    deferred_.push_back({std::move(names), std::move(build)});
}

bool DesignSurface::buildDeferred(const QString &name) const
{
    const auto part = std::ranges::find_if(deferred_, [&name](const Deferred &d) { return d.names.contains(name); });
    if (part == deferred_.end())
        return false;
    // Out of the list first: the part's own set-up looks its controls up by name.
    const std::function<void()> build = std::move(part->build);
    // The name may be a reference into the entry erased here, as when the loop below passes one,
    // so it is not read after this line.
    deferred_.erase(part);
    build();
    Q_EMIT const_cast<DesignSurface *>(this)->deferredBuilt();
    return true;
}

void DesignSurface::buildDeferred() const
{
    while (!deferred_.empty())
        buildDeferred(*deferred_.front().names.cbegin());
}

void DesignSurface::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    if (framed_) {
        const QFontMetrics fm(captionFont_);
        const int top = caption_.isEmpty() ? 0 : fm.height() / 2;
        // The top edge runs through the middle of the caption. Dark and light outlines lie one
        // pixel apart: on a frame 100 pixels wide they cover columns 0 to 98 and 1 to 99, since a
        // one-pixel pen draws a rectangle one pixel larger than its size.
        const QRect edge = rect().adjusted(0, top, -1, -1);
        p.setPen(back_.darker(160));
        p.drawRect(edge.adjusted(0, 0, -1, -1));
        p.setPen(back_.lighter(160));
        p.drawRect(edge.adjusted(1, 1, 0, 0));
        if (!caption_.isEmpty()) {
            p.setFont(captionFont_);
            const QRect text(8, 0, fm.horizontalAdvance(caption_) + 4, fm.height());
            p.fillRect(text, back_);
            p.setPen(palette().color(QPalette::WindowText));
            p.drawText(text, Qt::AlignCenter, caption_);
        }
    }
    // A wide stroke costs a path each time, even where the clip throws it all
    // away: a repaint of a few boxes skips the lines it does not touch. Only
    // on the raster engine (screen, images), which clips to the repainted
    // region; a page of a PDF shows every line, whatever the region.
    const bool clipped = p.paintEngine() && p.paintEngine()->type() == QPaintEngine::Raster;
    const QRegion &dirty = event->region();
    for (const DesignLine &line : lines_) {
        // Leaves room for the thickness of the stroke: a line of width 3 from (10, 20) to (60, 20)
        // is tested as columns 6 to 64 and rows 16 to 24.
        const int reach = line.width + 1;
        if (clipped && !dirty.intersects(QRect(line.from, line.to).normalized().adjusted(-reach, -reach, reach, reach)))
            continue;
        p.setPen(QPen(line.color, line.width, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(line.from, line.to);
    }
}

void DesignSurface::mousePressEvent(QMouseEvent *event)
{
    // Accepting the press keeps it from the surface below, so a click on a frame is not also
    // reported by the window. Pressing a second button clears the mark and cancels the click.
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void DesignSurface::mouseReleaseEvent(QMouseEvent *event)
{
    const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    event->accept();
    if (click)
        Q_EMIT clicked();
}

void DesignLabel::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void DesignLabel::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}

// The second press of a double click arrives here; unaccepted, it would go on to the parent and
// count there as a press.
void DesignLabel::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
}

DesignPicture::DesignPicture(const QString &resource, bool stretch, QWidget *parent)
    : DesignLabel(parent), resource_(resource), stretch_(stretch)
{
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

// Drawn on the first resize, which reaches a hidden widget just before it is
// first shown, at its final size: parsing and drawing the picture is the
// costliest part of creating a window, and is done once.
void DesignPicture::resizeEvent(QResizeEvent *event)
{
    DesignLabel::resizeEvent(event);
    render();
}

void DesignPicture::render()
{
    const QRect inner = contentsRect();
    const qreal ratio = devicePixelRatioF();
    if (rendered_ && inner.size() == renderedSize_ && qFuzzyCompare(ratio, renderedRatio_))
        return;
    const QSize size = stretch_ && !inner.isEmpty() ? inner.size() : QSize();
    QImage image;
    // The build-time tool stores pixels drawn at ratio 1.0, so other ratios go straight to drawing
    // the picture itself, as does a null result here.
    if (qFuzzyCompare(ratio, 1.0))
        image = SvgPicture::loadRendered(resource_, size);
    if (image.isNull())
        image = SvgPicture::render(resource_, size, ratio);
    if (image.isNull())
        return;
    // Marked after success, so a failed drawing is tried again at the next resize.
    rendered_ = true;
    renderedSize_ = inner.size();
    renderedRatio_ = ratio;
    setPixmap(QPixmap::fromImage(std::move(image)));
}

ColorButton::ColorButton(const QString &caption, QWidget *parent) : QPushButton(caption, parent)
{
    setAutoDefault(false);
    setDefault(false);
    setFocusPolicy(Qt::StrongFocus);
}

void ColorButton::setBackColor(const QColor &color)
{
    back_ = color;
    update();
}

void ColorButton::paintEvent(QPaintEvent * /*event*/)
{
    QPainter p(this);
    const QRect r = rect();
    const bool down = isDown() || isChecked();
    p.fillRect(r, back_.isValid() ? back_ : palette().color(QPalette::Button));

    // A raised bevel, sunken while pressed.
    const QColor light = down ? QColor(64, 64, 64) : QColor(255, 255, 255);
    const QColor dark = down ? QColor(255, 255, 255) : QColor(64, 64, 64);
    p.setPen(Qt::black);
    p.drawRect(r.adjusted(0, 0, -1, -1));
    p.setPen(light);
    // The light strokes stop one pixel short of the dark ones: at 80 wide the top runs from 1 to
    // 77, the dark column stands at 78 and the black border at 79.
    p.drawLine(1, 1, r.width() - 3, 1);
    p.drawLine(1, 1, 1, r.height() - 3);
    p.setPen(dark);
    p.drawLine(1, r.height() - 2, r.width() - 2, r.height() - 2);
    p.drawLine(r.width() - 2, 1, r.width() - 2, r.height() - 2);

    QRect textRect = r.adjusted(4, 3, -4, -3);
    if (down)
        textRect.translate(1, 1);
    p.setFont(font());
    p.setPen(isEnabled() ? palette().color(QPalette::ButtonText) : QColor(128, 128, 128));
    p.drawText(textRect, Qt::AlignCenter | Qt::TextWordWrap, text());

    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = r.adjusted(4, 4, -4, -4);
        focus.backgroundColor = back_;
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
    }
}

ShapeWidget::ShapeWidget(Form form, std::optional<QColor> color, QWidget *parent)
    : QWidget(parent), form_(form), color_(std::move(color))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QColor ShapeWidget::backColor() const
{
    return color_.value_or(palette().color(QPalette::Base));
}

void ShapeWidget::setBackColor(const QColor &color)
{
    color_ = color;
    update();
}

void ShapeWidget::paintEvent(QPaintEvent * /*event*/)
{
    QPainter p(this);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(backColor());
    if (form_ == Form::Circle) {
        p.setRenderHint(QPainter::Antialiasing);
        // Half a pixel in, so that the one-pixel outline stays whole inside the widget: at 20 wide
        // the path runs from 0.5 to 19.5.
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    } else {
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}
