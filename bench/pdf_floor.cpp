// Whole-process floor of "ludravenique --hoja N FILE.pdf": a Qt application
// on the same platform writing a three-page PDF with one filled rectangle a
// page and no text.
// Usage: ludravenique_pdf_floor OUT.pdf

#include <QApplication>
#include <QPainter>
#include <QPdfWriter>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT.pdf\n", argv[0]);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QPdfWriter pdf(QString::fromLocal8Bit(argv[1]));
    pdf.setPageSize(QPageSize(QPageSize::Letter));
    QPainter painter(&pdf);
    for (int page = 0; page < 3; ++page) {
        if (page > 0)
            pdf.newPage();
        painter.fillRect(QRect(100, 100, 2000, 1000), Qt::darkBlue);
    }
    return painter.end() ? 0 : 1;
}
