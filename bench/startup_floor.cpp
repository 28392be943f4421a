// The least a Qt Widgets program can do for the probe's steps, with no text
// anywhere, so that it never pays for fonts: show one title-less window of
// the menu's size; open a second, maximised window with a coloured patch;
// change the patch's colour (one patch repainted). Timed and printed as the
// program's probe does it.
// With the argument "list": the second window holds an empty line box, and
// the two keystrokes are typed into it.

#include "keystroke.h"
#include "paintwatch.h"
#include "startupclock.h"

#include <QApplication>
#include <QLineEdit>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <memory>

namespace
{
void paintPatch(QWidget *patch, Qt::GlobalColor color)
{
    bench::fillBackground(patch, color);
}
} // namespace

int main(int argc, char *argv[])
{
    const qint64 launch = bench::launchNs();
    const bool list = argc > 1 && std::strcmp(argv[1], "list") == 0;
    QApplication app(argc, argv);
    QApplication::setCursorFlashTime(0);

    QWidget menu(nullptr, Qt::Window | Qt::FramelessWindowHint);
    menu.setFixedSize(723, 574); // the menu's size
    std::unique_ptr<QWidget> second;
    QWidget *patch = nullptr;
    QLineEdit *box = nullptr;

    PaintWatch paints;
    double menuMs = 0, firstMs = 0, secondMs = 0;
    qint64 click = 0;
    const auto stepTwo = [&] {
        if (list) {
            char before[128];
            std::snprintf(before, sizeof before, "menu_ms %.3f list_first_ms %.3f list_ms %.3f", menuMs, firstMs,
                          secondMs);
            bench::typeTwoLetters(paints, box, nullptr, before);
            return;
        }
        paints.watch([&](qint64, qint64 lastPatch) {
            std::printf("menu_ms %.3f entrada_ms %.3f next_ms %.3f\n", menuMs, secondMs,
                        bench::msBetween(click, lastPatch));
            std::fflush(stdout);
            QCoreApplication::exit(0);
        });
        click = bench::monotonicNs();
        paintPatch(patch, Qt::darkBlue);
    };
    paints.watch([&](qint64 first, qint64) {
        menuMs = bench::msBetween(launch, first);
        paints.watch([&](qint64 firstSecond, qint64 last) {
            firstMs = bench::msBetween(click, firstSecond);
            secondMs = bench::msBetween(click, last);
            stepTwo();
        });
        click = bench::monotonicNs();
        second = std::make_unique<QWidget>();
        if (list) {
            box = new QLineEdit(second.get());
            box->setGeometry(10, 10, 200, 24);
        } else {
            patch = new QWidget(second.get());
            paintPatch(patch, Qt::darkGreen);
            patch->setGeometry(10, 10, 80, 20);
        }
        second->setWindowState(Qt::WindowMaximized);
        second->show();
    });
    menu.show();
    return QApplication::exec();
}
