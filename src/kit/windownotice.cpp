/*
 * Shows one message at a time at the top of a window. Both forms of say() set up the button, its
 * key and the timer, then leave filling, placing and announcing to showText(); dismiss() clears
 * up, whether the timer, the button or a caller asks for it.
 */
#include "kit/windownotice.h"

#include <QAccessible>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <utility>

namespace
{
constexpr int kShownMs = 4000;
} // namespace

WindowNotice::WindowNotice(QWidget *window)
    : QFrame(window), label_(new QLabel(this)), action_(new QPushButton(this)), timer_(new QTimer(this))
{
    setObjectName(QStringLiteral("ntfAviso"));
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::Box);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(255, 255, 225));
    colours.setColor(QPalette::WindowText, Qt::black);
    setPalette(colours);
    setAccessibleName(QStringLiteral("Aviso"));

    label_->setObjectName(QStringLiteral("lblAviso"));
    label_->setFocusPolicy(Qt::NoFocus);
    QFont bold = label_->font();
    bold.setBold(true);
    label_->setFont(bold);
    // Clicked or pressed by its key, never tabbed to: the focus stays in the box.
    action_->setObjectName(QStringLiteral("cmdAvisoAccion"));
    action_->setFocusPolicy(Qt::NoFocus);
    action_->hide();
    connect(action_, &QPushButton::clicked, this, [this] {
        // Taken out first because dismiss() empties run_, and run last so that an action which
        // calls say() does not have its new notice hidden.
        const auto run = std::exchange(run_, {});
        dismiss();
        if (run)
            run();
    });

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 4, 6, 4);
    row->addWidget(label_);
    row->addWidget(action_);

    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &WindowNotice::dismiss);
    // The window's resizes reach eventFilter(), which keeps a visible notice centred.
    window->installEventFilter(this);
    hide();
}

void WindowNotice::say(const QString &text)
{
    // The action of an earlier notice goes with its button and key, so the key no longer triggers
    // it.
    run_ = {};
    action_->hide();
    action_->setShortcut({});
    showText(text);
    timer_->start(kShownMs);
}

void WindowNotice::say(const QString &text, const QString &caption, const QKeySequence &key,
                       std::function<void()> action)
{
    run_ = std::move(action);
    action_->setText(caption);
    action_->setShortcut(key);
    action_->setAccessibleName(caption);
    action_->setAccessibleDescription(key.toString(QKeySequence::NativeText));
    action_->show();
    // The countdown of an earlier plain word would otherwise dismiss this one.
    timer_->stop();
    showText(text);
}

void WindowNotice::dismiss()
{
    timer_->stop();
    run_ = {};
    action_->setShortcut({});
    hide();
}

QString WindowNotice::text() const
{
    return label_->text();
}

void WindowNotice::showText(const QString &text)
{
    label_->setText(text);
    label_->setAccessibleName(text);
    setAccessibleDescription(text);
    // Placed after the label has its text, because the centring depends on the width it gives.
    place();
    show();
    raise();
    QAccessibleEvent alert(label_, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

void WindowNotice::place()
{
    adjustSize();
    // An area never set is an invalid rectangle, which selects the whole window.
    const QRect area = area_.isValid() ? area_ : parentWidget()->rect();
    move(area.left() + (area.width() - width()) / 2, area.top() + 4);
}

bool WindowNotice::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible())
        place();
    return QFrame::eventFilter(watched, event);
}
