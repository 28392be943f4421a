#pragma once

#include "kit/designfonts.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <span>

class DesignSurface;

// One control of a window's design, placed in twips as it was drawn.
struct ControlRow {
    enum Kind { Frame, Label, TextBox, TextArea, Button, Picture, Line, Rect, Circle };
    enum Flag : unsigned {
        Border = 1 << 0,   // single-line border
        Centered = 1 << 1, // centred text
        AutoSize = 1 << 2, // sized to its text
        Hidden = 1 << 3,   // invisible at design time
        Stretch = 1 << 4,  // picture stretched to the control
        Later = 1 << 5,    // a hidden frame built, with all it holds, when first asked for
    };
    static constexpr quint32 kNoColor = 0xFFFFFFFFu;

    Kind kind;
    const char *name;
    int index = -1;                 // position in an indexed group of labels
    const char *parent = nullptr;   // container's name; nullptr: the window
    int x = 0, y = 0, w = 0, h = 0; // a line's x, y, w, h hold x1, y1, x2, y2
    const char *text = nullptr;     // caption, UTF-8
    FontSpec font{};
    quint32 back = kNoColor;
    quint32 fore = kNoColor;
    unsigned flags = 0;
    int tab = 0;                   // tab order position; 0: takes no part
    int lineWidth = 1;             // lines, in pixels
    const char *picture = nullptr; // resource path
};

// Turns design rows into widgets on a surface. Rows are given bottom-most
// first: a later row is stacked above the earlier ones of its container.
class FormBuilder
{
public:
    explicit FormBuilder(DesignSurface *root);

    // Twips to pixels at the screen's logical resolution (15 twips a pixel at 96 dpi).
    static int toPixels(int twips);
    static int toPixels(int twips, double dpi);

    void build(std::span<const ControlRow> rows);

    // The container of a row: the window's surface or a frame.
    DesignSurface *container(const char *name) const;

private:
    void place(QWidget *widget, const ControlRow &row) const;
    QWidget *make(const ControlRow &row);
    // Leaves the frame at rows[first] and the rows inside it for the root to
    // build on first use; returns the end of those rows.
    std::size_t defer(std::span<const ControlRow> rows, std::size_t first, std::shared_ptr<QPointer<QWidget>> above);

    DesignSurface *root_;
    QHash<QString, DesignSurface *> frames_;
};

// The object name plus the position of a control in an indexed group.
QWidget *findDesignChild(const QWidget *window, const QString &name, int index = -1);

// Stops the program with the control's name: a window built without one of
// its controls is a fault of the program, not something to run on with.
[[noreturn]] void missingDesignChild(const QWidget *window, const char *name, int index);

// A control the window works with, resolved once when the window is built.
template <typename T> T *requireDesignChild(const QWidget *window, const char *name, int index = -1)
{
    T *typed = qobject_cast<T *>(findDesignChild(window, QString::fromLatin1(name), index));
    if (!typed)
        missingDesignChild(window, name, index);
    return typed;
}
