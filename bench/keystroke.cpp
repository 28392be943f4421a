/*
 * Sends made-up key events straight to a widget and times the painting they cause.
 * typeTwoLetters() returns once '5' is typed; the rest runs from PaintWatch callbacks in the event
 * loop, where the first settled step types '7' and the second prints the line and ends the
 * program. So paints and box must outlive the call.
 */
#include "keystroke.h"

#include "paintwatch.h"
#include "startupclock.h"

#include <QApplication>
#include <QKeyEvent>

#include <cstdio>
#include <memory>

void bench::typeLetter(QWidget *widget, char letter)
{
    const QString text(QLatin1Char{letter});
    // Holds for digits and lowercase letters only: '7' gives Key_0 + 7, 'c' gives Key_A + 2.
    const auto key =
        letter >= '0' && letter <= '9' ? Qt::Key(Qt::Key_0 + (letter - '0')) : Qt::Key(Qt::Key_A + (letter - 'a'));
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &release);
}

void bench::typeTwoLetters(PaintWatch &paints, QWidget *box, const QObject *table, const std::string &before,
                           const std::function<void()> &settled)
{
    struct State {
        qint64 typed = 0;
        double firstMs = 0, rowsMs = 0, lastMs = 0;
        int passes = 0;
    };
    // Shared, because the callbacks still use it after this function has returned.
    auto state = std::make_shared<State>();
    const auto type = [state, box](char letter) {
        state->typed = bench::monotonicNs();
        bench::typeLetter(box, letter);
    };
    // Zero means that no pass of this step has painted the table, so the first pass stands in.
    const auto rowsAt = [&paints](qint64 first) { return paints.followedPaint() ? paints.followedPaint() : first; };
    paints.follow(table);
    paints.watch([&paints, state, type, rowsAt, before, settled](qint64 first, qint64 last) {
        // Worked out before '7' is typed, which overwrites typed.
        state->firstMs = bench::msBetween(state->typed, first);
        state->rowsMs = bench::msBetween(state->typed, rowsAt(first));
        state->lastMs = bench::msBetween(state->typed, last);
        state->passes = paints.passes();
        paints.watch([&paints, state, rowsAt, before, settled](qint64 first2, qint64 last2) {
            if (settled)
                settled();
            std::printf("%s key1_first_ms %.3f key1_rows_ms %.3f key1_ms %.3f key1_passes %d key2_rows_ms %.3f "
                        "key2_ms %.3f key2_passes %d\n",
                        before.c_str(), state->firstMs, state->rowsMs, state->lastMs, state->passes,
                        bench::msBetween(state->typed, rowsAt(first2)), bench::msBetween(state->typed, last2),
                        paints.passes());
            std::fflush(stdout);
            QCoreApplication::exit(0);
        });
        // Typed only after the inner watch() has reset the counters, so that its paints count
        // towards the second step.
        type('7');
    });
    type('5');
}

void bench::fillBackground(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}
