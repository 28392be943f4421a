#pragma once

#include <QFrame>
#include <QKeySequence>
#include <QRect>
#include <QString>

#include <functional>

class QLabel;
class QPushButton;
class QTimer;

// A short word in the window itself («Guardado», «Registro borrado…»): it
// holds nothing up and never takes the keyboard focus from the box being
// typed in; screen readers hear it as an alert. With an action it carries one
// button, pressed with the mouse or its own key, and stays until dismissed.
class WindowNotice : public QFrame
{
    Q_OBJECT

public:
    explicit WindowNotice(QWidget *window);

    // Where in the window it shows, at the top and in the middle of `area`;
    // without one, the whole window.
    void setArea(const QRect &area) { area_ = area; }

    // For a few seconds.
    void say(const QString &text);
    // Until dismiss(), or the action's button.
    void say(const QString &text, const QString &caption, const QKeySequence &key, std::function<void()> action);
    void dismiss();

    QString text() const;
    QPushButton *actionButton() const { return action_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showText(const QString &text);
    void place();

    QLabel *label_;
    QPushButton *action_;
    QTimer *timer_;
    QRect area_;
    std::function<void()> run_;
};
