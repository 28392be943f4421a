#pragma once

#include <QObject>

#include <functional>

class QWidget;

// Calls back once, right after the first paint of a window has been handed to
// the screen (the paint itself and the flush that follows it in the same pass).
class FirstFrame : public QObject
{
public:
    FirstFrame(QWidget *window, std::function<void()> done);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<void()> done_;
    bool seen_ = false;
};
