#include "printing/evaluationsheet.h"

#include "kit/designwidgets.h"
#include "kit/formbuilder.h"
#include "kit/vbcolor.h"
#include "printing/defaultprintersink.h"

#include <QPointer>
#include <QWidget>

#include <vector>

namespace
{

// The commands come back in another order than they left, as they always have
// (positions in SheetControls::buttons).
constexpr std::size_t kButtonsBack[] = {1, 2, 0, 3, 4, 5, 6, 7, 9, 8};

// What the print changes, as it was before, to put back after a failure.
class Snapshot
{
public:
    void keepShown(QWidget *w) { shown_.push_back({w, w->isHidden()}); }
    void keepColor(DesignSurface *s) { colors_.push_back({s, s->backColor()}); }
    void keepFocus(QWidget *w) { focus_ = w; }

    void restoreFocus() const
    {
        if (focus_ && focus_->isVisible())
            focus_->setFocus();
    }

    void restore() const
    {
        for (auto it = colors_.rbegin(); it != colors_.rend(); ++it)
            if (it->surface)
                it->surface->setBackColor(it->color);
        for (auto it = shown_.rbegin(); it != shown_.rend(); ++it)
            if (it->widget)
                it->widget->setHidden(it->hidden);
        restoreFocus();
    }

private:
    struct Shown {
        QPointer<QWidget> widget;
        bool hidden;
    };
    struct Color {
        QPointer<DesignSurface> surface;
        QColor color;
    };
    std::vector<Shown> shown_;
    std::vector<Color> colors_;
    QPointer<QWidget> focus_;
};

void paint(DesignSurface *surface, quint32 bgr)
{
    surface->setBackColor(QColor(fromBgr(bgr)));
}

} // namespace

std::optional<QString> drawEvaluationSheet(const SheetControls &controls, const SheetDrawer &draw)
{
    DesignSurface *window = controls.window;
    if (!window)
        return QStringLiteral("No se puede imprimir: no hay ninguna ventana de evaluación abierta.");

    Snapshot before;
    before.keepFocus(window->focusWidget());
    before.keepColor(window);
    before.keepShown(controls.optionsBar);
    for (DesignSurface *frame : controls.frames)
        before.keepColor(frame);
    for (QWidget *w : controls.recordNumber)
        before.keepShown(w);
    for (QWidget *w : controls.buttons)
        before.keepShown(w);
    const bool noticed = controls.notice && !controls.notice->isHidden();
    if (noticed)
        controls.notice->hide();

    // The focus waits on the window itself: no box shows a blinking cursor on the
    // paper, and hiding the pressed button does not throw the focus into a box.
    window->setFocus(Qt::OtherFocusReason);
    controls.optionsBar->hide();
    for (DesignSurface *frame : controls.frames)
        paint(frame, DesignColor::White);
    for (QWidget *w : controls.recordNumber)
        w->hide();
    for (QWidget *w : controls.buttons)
        w->hide();
    paint(window, DesignColor::White);

    std::optional<QString> error = draw(*window);
    if (noticed)
        controls.notice->show();
    if (error) {
        before.restore();
        return error;
    }

    paint(window, DesignColor::LightGrey);
    controls.optionsBar->show();
    for (DesignSurface *frame : controls.frames)
        paint(frame, DesignColor::LightGrey);
    for (QWidget *w : controls.recordNumber)
        w->show();
    for (std::size_t i : kButtonsBack)
        controls.buttons[i]->show();
    before.restoreFocus();
    return std::nullopt;
}

std::optional<QString> printEvaluationSheet(const SheetControls &controls, PrinterSink &sink)
{
    return drawEvaluationSheet(controls, [&sink](DesignSurface &window) {
        // grab() paints the window afresh, so the image has every change made for the sheet.
        std::optional<QString> error = sink.printPage(window.grab().toImage());
        if (!error)
            error = sink.endJob();
        return error;
    });
}

std::optional<QString> printEvaluationSheet(const SheetControls &controls)
{
    DefaultPrinterSink sink;
    return printEvaluationSheet(controls, sink);
}
