// The least any Qt Widgets program can do: show one empty window. Start-up
// figures of the program are given against this one.

#include "firstframe.h"
#include "startupclock.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(723, 574); // about the size of the program's menu
    new FirstFrame(&window, [] {
        bench::reportFrame();
        QCoreApplication::exit(0);
    });
    window.show();
    return QApplication::exec();
}
