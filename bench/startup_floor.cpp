// The least a Qt Widgets program can do for the same three steps: show one
// title-less window of the menu's size; open a second, maximised window with
// one label; change the label's text (one patch repainted). Timed and printed
// as the program's probe does it.

#include "paintwatch.h"
#include "startupclock.h"

#include <QApplication>
#include <QLabel>
#include <QWidget>

#include <cstdio>
#include <memory>

int main(int argc, char *argv[])
{
    const qint64 launch = bench::launchNs();
    QApplication app(argc, argv);
    QApplication::setCursorFlashTime(0);

    QWidget menu(nullptr, Qt::Window | Qt::FramelessWindowHint);
    menu.setFixedSize(723, 574); // the menu's size
    std::unique_ptr<QWidget> second;
    QLabel *patch = nullptr;

    PaintWatch paints;
    double menuMs = 0, secondMs = 0;
    qint64 click = 0;
    paints.watch([&](qint64 first, qint64) {
        menuMs = bench::msBetween(launch, first);
        paints.watch([&](qint64, qint64 last) {
            secondMs = bench::msBetween(click, last);
            paints.watch([&](qint64, qint64 lastPatch) {
                std::printf("menu_ms %.3f entrada_ms %.3f next_ms %.3f\n", menuMs, secondMs,
                            bench::msBetween(click, lastPatch));
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
            click = bench::monotonicNs();
            patch->setText(QStringLiteral("2"));
        });
        click = bench::monotonicNs();
        second = std::make_unique<QWidget>();
        patch = new QLabel(QStringLiteral("1"), second.get());
        patch->setGeometry(10, 10, 80, 20);
        second->setWindowState(Qt::WindowMaximized);
        second->show();
    });
    menu.show();
    return QApplication::exec();
}
