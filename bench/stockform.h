#pragma once

#include "core/registro.h"
#include "kit/formbuilder.h"

#include <QColor>
#include <QHash>
#include <QLine>
#include <QString>
#include <QWidget>

#include <array>
#include <span>
#include <vector>

// The design's straight lines, drawn by the widget that holds them (no stock
// widget draws a line of its own), below its children as the program draws them.
struct Strokes {
    struct Stroke {
        QLine line;
        QColor color;
        int width;
    };
    std::vector<Stroke> strokes;
    virtual ~Strokes() = default;
    void paintStrokes(QWidget *widget, const QPaintEvent *event) const;
};

// A window surface that draws the lines the design puts on the window itself.
class LinedWidget : public QWidget, public Strokes
{
protected:
    void paintEvent(QPaintEvent *event) override;
};

// A window's design table turned into stock Qt widgets (QFrame, QGroupBox,
// QLabel, QLineEdit, QPlainTextEdit, QPushButton), with the same texts, fonts,
// colours, pictures and places as the program's builder gives them, and none
// of the program's own widget classes: what Qt alone costs for that content.
class StockForm
{
public:
    explicit StockForm(QWidget *root) : root_(root) {}

    // Frames marked Later, and all they hold, are left out unless asked for:
    // the program builds them only on first use.
    void build(std::span<const ControlRow> rows, bool withLater = false);

    // A control by its design name (the first of an indexed group).
    QWidget *control(const char *name) const { return controls_.value(QString::fromLatin1(name)); }

private:
    QWidget *root_;
    QHash<QString, QWidget *> frames_;
    QHash<QString, QWidget *> controls_;
};

// The record's texts, box by box in the order of its fields, as the boxes show them.
using RecordTexts = std::array<QString, Registro::kFieldCount>;
RecordTexts recordTexts(const Registro &record);

// The evaluation window in stock widgets, showing a record's texts.
struct StockEntrada {
    LinedWidget window;
    StockForm form{&window};
    std::array<QWidget *, Registro::kFieldCount> boxes{};

    // Builds it at its design size with record 1's texts and today's date;
    // the chart frames only with `withCharts`, as the program does when it shows them.
    explicit StockEntrada(const RecordTexts &texts, bool withCharts = false);
    // Only the boxes whose text changes, as a move does.
    void setTexts(const RecordTexts &texts);
};
