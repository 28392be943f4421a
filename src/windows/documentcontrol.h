#pragma once

#include <QColor>
#include <QIcon>
#include <QWidget>

// A document placed on a window: its application's icon with its caption
// under it. A click only selects it; a double click, or Enter while it has
// the focus, asks for it to be opened.
class DocumentControl : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QColor backColor READ backColor WRITE setBackColor)

public:
    DocumentControl(const QIcon &icon, const QString &caption, QWidget *parent = nullptr);

    QIcon icon() const { return icon_; }
    QString caption() const { return caption_; }
    QColor backColor() const { return back_; }
    void setBackColor(const QColor &color);

Q_SIGNALS:
    void activated();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QIcon icon_;
    QString caption_;
    QColor back_;
};
