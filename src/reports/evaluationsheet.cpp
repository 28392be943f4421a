/*
 * Prints the evaluation window as a picture of itself. The controls are looked up by name, their
 * state is recorded, and the window is turned into a white page without buttons, grabbed as an
 * image and given to a PrinterSink. If the sink reports an error, the recorded state is put back;
 * if not, the window gets its fixed working look. Sheet does the lookups and Snapshot the
 * recording, and both serve a single print.
 */
#include "reports/evaluationsheet.h"

#include "kit/designwidgets.h"
#include "kit/formbuilder.h"
#include "kit/vbcolor.h"
#include "reports/defaultprintersink.h"

#include <QPointer>
#include <QWidget>

#include <vector>

namespace {

constexpr const char *kFrames[] = {"Frame2", "Frame3", "Frame4"};
constexpr const char *kRecordNumber[] = {"Label9", "Label10"};
// The commands leave in one order and come back in another, as they always have.
constexpr const char *kButtonsOut[] = {"cmdGuardarReg",   "cmdgrafica", "Command1", "cmdRegAnterior", "cmdRegSiguiente",
                                       "cmdRegresar",     "cmdSalir",   "cmdborrar", "cmdimprimir",   "Command3"};
// Must name the same controls as kButtonsOut: one listed only there would stay hidden after a
// successful print, and one listed only here would be shown without having been recorded.
constexpr const char *kButtonsBack[] = {"cmdgrafica",      "Command1",    "cmdGuardarReg", "cmdRegAnterior",
                                        "cmdRegSiguiente", "cmdRegresar", "cmdSalir",      "cmdborrar",
                                        "Command3",        "cmdimprimir"};

// What the print changes, as it was before, to put back after a failure.
class Snapshot
{
public:
    // isHidden() is the widget's own flag; isVisible() would also be false when merely a parent is
    // hidden, and restoring from it would hide the widget itself.
    void keepShown(QWidget *w) { shown_.push_back({w, w->isHidden()}); }
    void keepColor(DesignSurface *s) { colors_.push_back({s, s->backColor()}); }
    void keepFocus(QWidget *w) { focus_ = w; }

    void restoreFocus() const
    {
        // A hidden widget is left alone, so this has to run after the controls are shown again.
        if (focus_ && focus_->isVisible())
            focus_->setFocus();
    }

    void restore() const
    {
        // Undone from last to first, so a widget recorded twice would end with its earliest state.
        // A QPointer is null once its widget is destroyed, hence the checks.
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

// Finds the window's controls by name, remembering the first one missing.
class Sheet
{
public:
    explicit Sheet(QWidget *window) : window_(window) {}

    QString missing() const { return missing_; }

    QWidget *widget(const char *name)
    {
        QWidget *w = findDesignChild(window_, QString::fromLatin1(name));
        if (!w)
            note(name);
        return w;
    }

    DesignSurface *surface(const char *name)
    {
        // qobject_cast passes null through, so an absent control and one of another type are both
        // noted as missing.
        auto *s = qobject_cast<DesignSurface *>(findDesignChild(window_, QString::fromLatin1(name)));
        if (!s)
            note(name);
        return s;
    }

private:
    void note(const char *name)
    {
        // Later misses do not replace the first, so the message names the first one in lookup
        // order.
        if (missing_.isEmpty())
            missing_ = QString::fromLatin1(name);
    }

    QWidget *window_;
    QString missing_;
};

void paint(DesignSurface *surface, quint32 bgr)
{
    surface->setBackColor(QColor(fromBgr(bgr)));
}

} // namespace

std::optional<QString> printEvaluationSheet(QWidget *frmentrada, PrinterSink &sink)
{
    auto *window = qobject_cast<DesignSurface *>(frmentrada);
    if (!window)
        return QStringLiteral("No se puede imprimir: no hay ninguna ventana de evaluación abierta.");

    // Every control is found before anything changes, so a missing one leaves the window untouched.
    Sheet sheet(window);
    QWidget *optionsBar = sheet.widget("Frame1");
    DesignSurface *frames[std::size(kFrames)];
    for (std::size_t i = 0; i < std::size(kFrames); ++i)
        frames[i] = sheet.surface(kFrames[i]);
    QWidget *recordNumber[std::size(kRecordNumber)];
    for (std::size_t i = 0; i < std::size(kRecordNumber); ++i)
        recordNumber[i] = sheet.widget(kRecordNumber[i]);
    QWidget *buttonsOut[std::size(kButtonsOut)];
    for (std::size_t i = 0; i < std::size(kButtonsOut); ++i)
        buttonsOut[i] = sheet.widget(kButtonsOut[i]);
    QWidget *buttonsBack[std::size(kButtonsBack)];
    for (std::size_t i = 0; i < std::size(kButtonsBack); ++i)
        buttonsBack[i] = sheet.widget(kButtonsBack[i]);
    // Until this check passes, the arrays above may hold null pointers; nothing may use them
    // earlier.
    if (!sheet.missing().isEmpty())
        return QStringLiteral("No se puede imprimir: la ventana de evaluación no tiene el control «%1» (o no es del "
                              "tipo esperado).")
            .arg(sheet.missing());

    Snapshot before;
    // Read before the focus moves to the window below, or the user's own box would be lost.
    before.keepFocus(window->focusWidget());
    before.keepColor(window);
    before.keepShown(optionsBar);
    for (DesignSurface *frame : frames)
        before.keepColor(frame);
    for (QWidget *w : recordNumber)
        before.keepShown(w);
    for (QWidget *w : buttonsOut)
        before.keepShown(w);

    // The focus waits on the window itself: no box shows a blinking cursor on the
    // paper, and hiding the pressed button does not throw the focus into a box.
    window->setFocus(Qt::OtherFocusReason);
    optionsBar->hide();
    for (DesignSurface *frame : frames)
        paint(frame, DesignColor::White);
    for (QWidget *w : recordNumber)
        w->hide();
    for (QWidget *w : buttonsOut)
        w->hide();
    paint(window, DesignColor::White);

    // grab() paints the window afresh, so the image has every change above.
    const QImage page = window->grab().toImage();
    // The job is ended only after the page was accepted; an error from either call leads to the
    // same restore.
    std::optional<QString> error = sink.printPage(page);
    if (!error)
        error = sink.endJob();
    if (error) {
        before.restore();
        return error;
    }

    // Success sets a fixed look instead of restoring the snapshot: window and frames become light
    // grey and the controls are shown, whatever they were before. A control hidden before the
    // print is therefore visible after it, while a failed print leaves it hidden. Only the focus
    // comes from the snapshot in both cases.
    paint(window, DesignColor::LightGrey);
    optionsBar->show();
    for (DesignSurface *frame : frames)
        paint(frame, DesignColor::LightGrey);
    for (QWidget *w : recordNumber)
        w->show();
    for (QWidget *w : buttonsBack)
        w->show();
    before.restoreFocus();
    return std::nullopt;
}

std::optional<QString> printEvaluationSheet(QWidget *frmentrada)
{
    // The sink lasts for this one call, so each print starts with a new one.
    DefaultPrinterSink sink;
    return printEvaluationSheet(frmentrada, sink);
}
