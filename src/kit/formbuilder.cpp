/*
 * Builds the widgets of a window from a table of rows measured in twips, and finds them again by
 * name. build() goes through the rows in order: make() creates the widget in its container,
 * place() names it, enters it in the root's table and sets its geometry, and the tab order is
 * linked at the end. A frame flagged Later is cut out with the rows inside it and handed to the
 * root as a function, which findDesignChild() sets off when one of its names is asked for.
 */
#include "kit/formbuilder.h"

#include "kit/designwidgets.h"
#include "kit/vbcolor.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{

double logicalDpi()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInchX() : 96.0;
}

QColor rowColor(quint32 bgr)
{
    return {fromBgr(bgr)};
}

// The substitute fonts run a little wider than the designed ones: a word that
// no longer fits its label widens the label rather than losing its last letters.
void fitLongestWord(QLabel *label)
{
    const QFontMetrics metrics(label->font());
    int widest = 0;
    for (const QString &word : label->text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
        widest = std::max(widest, metrics.horizontalAdvance(word));
    const int room = label->contentsRect().width();
    if (widest <= room)
        return;
    const int grow = widest - room;
    QRect g = label->geometry();
    // Centred text grows to both sides so that its middle stays put: 5 missing pixels move the
    // left edge by 3 and the right edge by 2.
    if (label->alignment() & Qt::AlignHCenter)
        g.adjust(-(grow + 1) / 2, 0, grow / 2, 0);
    else
        g.setWidth(g.width() + grow);
    label->setGeometry(g);
}

} // namespace

FormBuilder::FormBuilder(DesignSurface *root) : root_(root) {}

int FormBuilder::toPixels(int twips, double dpi)
{
    // 1440 twips make an inch: at 96 dpi 120 twips are 8 pixels, and 100 twips, 6.67 pixels, round
    // to 7.
    return static_cast<int>(std::lround(twips * dpi / 1440.0));
}

int FormBuilder::toPixels(int twips)
{
    return toPixels(twips, logicalDpi());
}

DesignSurface *FormBuilder::container(const char *name) const
{
    if (!name)
        return root_;
    DesignSurface *frame = frames_.value(QString::fromLatin1(name));
    // A frame must be built before the rows inside it. An unknown name stops a build with
    // assertions; without them the control lands on the window itself.
    Q_ASSERT_X(frame, "FormBuilder", name);
    return frame ? frame : root_;
}

void FormBuilder::place(QWidget *widget, const ControlRow &row) const
{
    const QString name = QString::fromLatin1(row.name);
    widget->setObjectName(name);
    root_->indexControl(name, row.index, widget);
    if (row.index >= 0)
        widget->setProperty("Index", row.index);
    widget->setGeometry(toPixels(row.x), toPixels(row.y), toPixels(row.w), toPixels(row.h));
    if (row.flags & ControlRow::Hidden)
        widget->hide();
}

QWidget *FormBuilder::make(const ControlRow &row)
{
    DesignSurface *parent = container(row.parent);
    const QString text = row.text ? QString::fromUtf8(row.text) : QString();
    QWidget *widget = nullptr;
    switch (row.kind) {
    case ControlRow::Frame: {
        auto *frame = new DesignSurface(parent);
        frame->setBackColor(rowColor(row.back));
        frame->setFramed(true, text, row.font.font());
        frames_.insert(QString::fromLatin1(row.name), frame);
        widget = frame;
        break;
    }
    case ControlRow::Label: {
        auto *label = new DesignLabel(text, parent);
        label->setFont(row.font.font());
        label->setAlignment((row.flags & ControlRow::Centered ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
        // An autosized label must not wrap, since build() takes its size from sizeHint(), meant
        // here for the unwrapped text.
        label->setWordWrap(!(row.flags & ControlRow::AutoSize));
        if (row.flags & ControlRow::Border)
            label->setFrameStyle(QFrame::Box | QFrame::Plain);
        if (row.fore != ControlRow::kNoColor) {
            QPalette pal = label->palette();
            pal.setColor(QPalette::WindowText, rowColor(row.fore));
            label->setPalette(pal);
        }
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
        box->setTabChangesFocus(true);
        widget = box;
        break;
    }
    case ControlRow::Button: {
        auto *button = new ColorButton(text, parent);
        button->setFont(row.font.font());
        button->setBackColor(rowColor(row.back));
        widget = button;
        break;
    }
    case ControlRow::Picture: {
        auto *picture = new DesignPicture(QString::fromLatin1(row.picture), row.flags & ControlRow::Stretch, parent);
        if (row.flags & ControlRow::Border)
            picture->setFrameStyle(QFrame::Box | QFrame::Plain);
        widget = picture;
        break;
    }
    case ControlRow::Line:
        // A line is no widget: the container paints it, and the null result makes build() skip
        // naming, stacking and tab order.
        parent->addLine({QString::fromLatin1(row.name), QPoint(toPixels(row.x), toPixels(row.y)),
                         QPoint(toPixels(row.w), toPixels(row.h)),
                         row.fore != ControlRow::kNoColor ? rowColor(row.fore) : QColor(Qt::black), row.lineWidth});
        return nullptr;
    case ControlRow::Rect:
    case ControlRow::Circle: {
        const auto form = row.kind == ControlRow::Circle ? ShapeWidget::Form::Circle : ShapeWidget::Form::Rectangle;
        std::optional<QColor> color;
        if (row.back != ControlRow::kNoColor)
            color = rowColor(row.back);
        widget = new ShapeWidget(form, color, parent);
        break;
    }
    }
    return widget;
}

std::size_t FormBuilder::defer(std::span<const ControlRow> rows, std::size_t first,
                               std::shared_ptr<QPointer<QWidget>> above)
{
    QSet<QString> frames{QString::fromLatin1(rows[first].name)};
    std::size_t end = first + 1;
    // Takes the run of rows that hang from the frame, directly or through frames inside it. With
    // frame A, a label in A, frame B in A, a button in B and then a label on the window, end is
    // first + 4. The first row placed elsewhere ends the run, so the rows of a part must stand
    // together.
    while (end < rows.size() && rows[end].parent && frames.contains(QString::fromLatin1(rows[end].parent))) {
        if (rows[end].kind == ControlRow::Frame)
            frames.insert(QString::fromLatin1(rows[end].name));
        ++end;
    }
    QSet<QString> names;
    for (std::size_t i = first; i < end; ++i)
        names.insert(QString::fromLatin1(rows[i].name));
    std::vector<ControlRow> part(rows.begin() + static_cast<std::ptrdiff_t>(first),
                                 rows.begin() + static_cast<std::ptrdiff_t>(end));
    // Cleared, or the later build() would put the frame off again instead of making it.
    part.front().flags &= ~ControlRow::Later;
    // The function owns copies of the rows and of the frames known so far, because this builder
    // and the caller's span may be gone by then. The rows still point at their names and texts,
    // which must live until the part is built. The pointer in above is shared, and build() fills
    // it after this call.
    root_->deferControls(std::move(names), [root = root_, known = frames_, part = std::move(part), above] {
        FormBuilder later(root);
        later.frames_ = known;
        later.build(part);
        // Stacked where it would have been, had it been built with the rest.
        if (*above)
            later.frames_.value(QString::fromLatin1(part.front().name))->stackUnder(*above);
    });
    return end;
}

void FormBuilder::build(std::span<const ControlRow> rows)
{
    std::vector<std::pair<int, QWidget *>> tabs;
    // Each part left for later, its container and the first control built after it there.
    std::vector<std::pair<DesignSurface *, std::shared_ptr<QPointer<QWidget>>>> waiting;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ControlRow &row = rows[i];
        if (row.kind == ControlRow::Frame && (row.flags & ControlRow::Later)) {
            waiting.emplace_back(container(row.parent), std::make_shared<QPointer<QWidget>>());
            // The loop's own ++i follows: for a part in rows 4 to 7, defer() returns 8 and i is
            // set to 7.
            i = defer(rows, i, waiting.back().second) - 1;
            continue;
        }
        QWidget *widget = make(row);
        if (!widget)
            continue;
        // The first widget made after a waiting part in the same container is the one the part
        // must later go under. With none, the part stays on top.
        for (auto &[surface, above] : waiting)
            if (!*above && surface == widget->parentWidget())
                *above = widget;
        place(widget, row);
        if (row.kind == ControlRow::Label && (row.flags & ControlRow::AutoSize))
            widget->resize(widget->sizeHint());
        else if (row.kind == ControlRow::Label && !(row.flags & ControlRow::Hidden))
            fitLongestWord(static_cast<QLabel *>(widget));
        if (row.tab > 0)
            tabs.emplace_back(row.tab, widget);
        else if (row.kind == ControlRow::Button || row.kind == ControlRow::TextBox || row.kind == ControlRow::TextArea)
            widget->setFocusPolicy(Qt::NoFocus);
    }
    // Equal positions keep the order of the rows. Positions 3, 1, 2 become the links 1 to 2 and 2
    // to 3; a part built later links just its own controls.
    std::stable_sort(tabs.begin(), tabs.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (std::size_t i = 1; i < tabs.size(); ++i)
        QWidget::setTabOrder(tabs[i - 1].second, tabs[i].second);
}

QWidget *findDesignChild(const QWidget *window, const QString &name, int index)
{
    // A control of an indexed group asked for without its index, or one made
    // after the window was built, is found the slow way.
    // A control of a part left for later is built before it is looked for.
    if (const auto *surface = qobject_cast<const DesignSurface *>(window)) {
        surface->buildDeferred(name);
        if (QWidget *control = surface->indexedControl(name, index))
            return control;
    }
    const auto children = window->findChildren<QWidget *>(name);
    for (QWidget *child : children) {
        // toInt() gives 0 for a missing property, so a control outside a group would pass for
        // position 0 without the isValid() test below.
        if (index < 0 || child->property("Index").toInt() == index)
            if (index < 0 || child->property("Index").isValid())
                return child;
    }
    return nullptr;
}

void missingDesignChild(const QWidget *window, const char *name, int index)
{
    // qFatal() ends the program, which lets requireDesignChild() promise its callers a pointer
    // that is not null.
    qFatal("%s has no control %s (index %d) of the expected kind", qPrintable(window->objectName()), name, index);
}
