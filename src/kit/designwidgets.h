#pragma once

#include <QColor>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

// A straight stroke painted by its container: lines take no clicks and lie
// below every control of the container.
struct DesignLine {
    QString name;
    QPoint from;
    QPoint to;
    QColor color;
    int width = 1;
};

// The surface of a window or a frame: a coloured container that clips its
// children, paints its lines, and reports a click on its own surface.
class DesignSurface : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QColor backColor READ backColor WRITE setBackColor)

public:
    explicit DesignSurface(QWidget *parent = nullptr);

    QColor backColor() const { return back_; }
    void setBackColor(const QColor &color);

    // A frame draws an etched edge, with its caption (if any) set into the top edge.
    void setFramed(bool framed, const QString &caption = {}, const QFont &captionFont = {});
    QString caption() const { return caption_; }

    void addLine(DesignLine line);
    const std::vector<DesignLine> &lines() const { return lines_; }

    // The controls a builder made on this window, by design name and position
    // in an indexed group (-1: none): looked up here in place of a walk over
    // the whole widget tree for each name.
    void indexControl(const QString &name, int index, QWidget *control);
    QWidget *indexedControl(const QString &name, int index) const;

    // Controls whose building waits until one of them is first asked for by
    // name (or until buildDeferred()): hidden parts the window may never show.
    void deferControls(QSet<QString> names, std::function<void()> build);
    // Builds the waiting part that holds the name, if any; true when it did.
    bool buildDeferred(const QString &name) const;
    void buildDeferred() const;

Q_SIGNALS:
    void clicked();
    // A part that waited has been built.
    void deferredBuilt();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QColor back_;
    bool framed_ = false;
    bool pressed_ = false;
    QString caption_;
    QFont captionFont_;
    std::vector<DesignLine> lines_;
    QHash<std::pair<QString, int>, QPointer<QWidget>> controls_;
    struct Deferred {
        QSet<QString> names;
        std::function<void()> build;
    };
    // Building on a lookup fills in what the window always had: not a change a caller sees.
    mutable std::vector<Deferred> deferred_;
};

// A label that takes its own clicks (and does nothing with them), so that a
// click on it never reaches the panel below.
class DesignLabel : public QLabel
{
    Q_OBJECT
public:
    using QLabel::QLabel;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
};

// A picture from the program's resources, stretched to the control or at its own size.
class DesignPicture : public DesignLabel
{
    Q_OBJECT
public:
    DesignPicture(const QString &resource, bool stretch, QWidget *parent = nullptr);
    QString resource() const { return resource_; }
    bool stretched() const { return stretch_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void render();
    QString resource_;
    bool stretch_;
    bool rendered_ = false;
    QSize renderedSize_;
    qreal renderedRatio_ = 0;
};

// A command button that shows its back colour and wraps its caption.
class ColorButton : public QPushButton
{
    Q_OBJECT
    Q_PROPERTY(QColor backColor READ backColor WRITE setBackColor)

public:
    explicit ColorButton(const QString &caption, QWidget *parent = nullptr);
    QColor backColor() const { return back_; }
    void setBackColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor back_;
};

// An opaque rectangle or a filled circle whose back colour changes at run time.
class ShapeWidget : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QColor backColor READ backColor WRITE setBackColor)

public:
    enum class Form { Rectangle, Circle };
    ShapeWidget(Form form, std::optional<QColor> color, QWidget *parent = nullptr);

    Form form() const { return form_; }
    // Without a colour of its own a shape shows the system's window colour: the background of text areas
    // (the palette's Base), not the grey of windows.
    QColor backColor() const;
    void setBackColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Form form_;
    std::optional<QColor> color_;
};
