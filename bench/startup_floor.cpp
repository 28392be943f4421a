// The least a Qt Widgets program can do for the same three steps: show one
// title-less window of the menu's size; open a second, maximised window with
// one label; change the label's text (one patch repainted). Timed and printed
// as the program's probe does it.
// Built a second time with LUDRAVENIQUE_MENU_TEXTS, the first window also
// shows the menu's texts in its fonts with plain Qt labels and buttons: what
// Qt itself costs for them, beside what the program costs.

#include "paintwatch.h"
#include "startupclock.h"

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QPushButton>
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
#ifdef LUDRAVENIQUE_MENU_TEXTS
    QApplication::setFont(QFont(QStringLiteral("Liberation Sans"), 8));
    const auto text = [&](const char *caption, double points, bool italic, int x, int y) {
        QFont font(QStringLiteral("Liberation Sans"));
        font.setPointSizeF(points);
        font.setBold(true);
        font.setItalic(italic);
        auto *label = new QLabel(QString::fromUtf8(caption), &menu);
        label->setFont(font);
        label->move(x, y);
    };
    text("TRASTORNOS NEUROMOTORES", 12, true, 250, 20);
    text("PROGRAMA DE EVALUACION", 18, false, 300, 60);
    text("Ludravenique", 32.25, false, 340, 100);
    int x = 136;
    for (const char *caption : {"Metodologia", "Formatos", "Procesamiento de datos", "Salir"}) {
        auto *button = new QPushButton(QString::fromUtf8(caption), &menu);
        button->setGeometry(x, 504, 81, 33);
        x += 96;
    }
#endif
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
