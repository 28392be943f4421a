// Whole-process floors of "ludravenique --hoja N FILE.pdf", as one process on
// the same platform:
//   ludravenique_pdf_floor OUT.pdf                 a three-page PDF with one
//                                                  filled rectangle a page and no text;
//   ludravenique_pdf_floor OUT.pdf --same-content  the evaluation window's
//     content in stock Qt widgets (the data file in the working folder,
//     record 1) drawn on three pages as the sheet draws the window: as it
//     is, with the chart frame, with the body figure.

#include "stockform.h"

#include "core/trastornos.h"
#include "keystroke.h"
#include "kit/designfonts.h"
#include "windows/frmentrada_names.h"

#include <QApplication>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

int main(int argc, char *argv[])
{
    if (argc < 2 || argc > 3 || (argc == 3 && std::strcmp(argv[2], "--same-content") != 0)) {
        std::fprintf(stderr, "usage: %s OUT.pdf [--same-content]\n", argv[0]);
        return 2;
    }
    const bool sameContent = argc == 3;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    std::unique_ptr<StockEntrada> entrada;
    if (sameContent) {
        QApplication::setFont(FontSpec{DesignFont::SansSerif, 8.25}.font());
        Registros table;
        Trastornos file;
        file.setReadOnly(true);
        if (file.open(table))
            return 1;
        file.close();
        entrada = std::make_unique<StockEntrada>(recordTexts(table.at(1)), true);
        // What the sheet leaves on paper: white surfaces, no commands, no
        // record number, a bar in each column of the chart.
        const auto white = [&](const char *name) {
            bench::fillBackground(name ? entrada->form.control(name) : &entrada->window, Qt::white);
        };
        for (const char *name : {static_cast<const char *>(nullptr), "Frame2", "Frame3", "Frame4"})
            white(name);
        for (const char *name : {"Frame1", "Label9", "Label10"})
            entrada->form.control(name)->hide();
        for (const char *name : entrada::kSheetButtons)
            entrada->form.control(name)->hide();
        for (const auto &column : entrada::kChartColumns)
            entrada->form.control(column.bars[1])->show();
    }

    QPdfWriter pdf(QString::fromLocal8Bit(argv[1]));
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Landscape,
                                  QMarginsF(6.35, 6.35, 6.35, 6.35), QPageLayout::Millimeter));
    QPainter painter(&pdf);
    for (int page = 0; page < 3; ++page) {
        if (page > 0)
            pdf.newPage();
        if (!entrada) {
            painter.fillRect(QRect(100, 100, 2000, 1000), Qt::darkBlue);
            continue;
        }
        if (page == 1)
            entrada->form.control("Frame3")->show();
        if (page == 2)
            entrada->form.control("Frame4")->show();
        QWidget &window = entrada->window;
        const QRect area(QPoint(0, 0), pdf.pageLayout().paintRectPixels(pdf.resolution()).size());
        const double scale = std::min(double(area.width()) / window.width(), double(area.height()) / window.height());
        painter.save();
        painter.scale(scale, scale);
        window.render(&painter, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
        painter.restore();
    }
    return painter.end() ? 0 : 1;
}
