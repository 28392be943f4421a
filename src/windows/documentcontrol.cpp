#include "windows/documentcontrol.h"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace
{
constexpr int kIconSize = 32;
constexpr int kMargin = 4;

// To a screen reader the document reads as a button that opens it.
class DocumentAccessible : public QAccessibleWidget
{
public:
    explicit DocumentAccessible(DocumentControl *control) : QAccessibleWidget(control, QAccessible::Button) {}

    QStringList actionNames() const override { return {pressAction(), setFocusAction()}; }

    void doAction(const QString &action) override
    {
        if (action == pressAction())
            Q_EMIT static_cast<DocumentControl *>(widget())->activated();
        else
            QAccessibleWidget::doAction(action);
    }

    QStringList keyBindingsForAction(const QString &action) const override
    {
        if (action == pressAction())
            return {QKeySequence(Qt::Key_Return).toString(QKeySequence::NativeText)};
        return QAccessibleWidget::keyBindingsForAction(action);
    }
};

QAccessibleInterface *documentFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("DocumentControl"))
        if (auto *control = qobject_cast<DocumentControl *>(object))
            return new DocumentAccessible(control);
    return nullptr;
}

} // namespace

DocumentControl::DocumentControl(const QIcon &icon, const QString &caption, QWidget *parent)
    : QWidget(parent), icon_(icon), caption_(caption), back_(Qt::white)
{
    // Before the name is set: naming a widget makes and keeps its accessible interface.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(documentFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QString(caption).replace(QLatin1Char('\n'), QLatin1Char(' ')));
}

void DocumentControl::setBackColor(const QColor &color)
{
    back_ = color;
    update();
}

void DocumentControl::paintEvent(QPaintEvent * /*event*/)
{
    QPainter p(this);
    p.fillRect(rect(), back_);

    const QRect iconRect((width() - kIconSize) / 2, kMargin, kIconSize, kIconSize);
    icon_.paint(&p, iconRect);

    const QRect textRect(kMargin, iconRect.bottom() + 1 + kMargin / 2, width() - 2 * kMargin,
                         height() - iconRect.bottom() - 1 - kMargin);
    p.setFont(font());
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(textRect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, caption_);

    // Drawn by hand: some styles show a focus rect only after keyboard navigation,
    // and the selected document must show as selected after a click too.
    if (hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(rect().adjusted(1, 1, -2, -2));
    }
}

void DocumentControl::mousePressEvent(QMouseEvent *event)
{
    // The click focus is taken before this; a single click does nothing more.
    event->accept();
}

void DocumentControl::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() == Qt::LeftButton)
        Q_EMIT activated();
}

void DocumentControl::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
        event->accept();
        Q_EMIT activated();
        return;
    }
    QWidget::keyPressEvent(event);
}
