// The same-content floor: the probe's steps with the program's own content
// (the menu's and the evaluation window's design tables, the same texts,
// fonts, colours and pictures) built from stock Qt widgets, with none of the
// program's widget classes, logic or files. Whatever the program takes beyond
// this is its own work. What the windows show is prepared before the clicks,
// so that only Qt's work on it is timed.
// With the argument "list": the click opens a window of the list's stock
// parts (heading, search box, count, a table of the 1000 rows' texts, four
// buttons); the two keystrokes filter it with Qt's own filter.

#include "fulldata.h"
#include "keystroke.h"
#include "paintwatch.h"
#include "startupclock.h"
#include "stockform.h"

#include "kit/designfonts.h"
#include "kit/svgpicture.h"
#include "kit/vbcolor.h"
#include "windows/evaluationlistmodel.h"
#include "windows/frmentrada_design.h"
#include "windows/frmentrada_names.h"
#include "windows/frmsplash.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDate>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>

namespace
{

constexpr int kSearchRole = Qt::UserRole + 1;
constexpr int kSortRole = Qt::UserRole + 2;

QColor design(quint32 bgr)
{
    return {fromBgr(bgr)};
}

void setBack(QWidget *w, quint32 bgr)
{
    bench::fillBackground(w, design(bgr));
}

// The list's rows as the program's model words them, read into a stock model.
std::unique_ptr<QStandardItemModel> listRows()
{
    EvaluationListModel source;
    source.reload(bench::fullTable());
    auto rows = std::make_unique<QStandardItemModel>(source.rowCount(), EvaluationListModel::ColumnCount);
    for (int c = 0; c < EvaluationListModel::ColumnCount; ++c)
        rows->setHorizontalHeaderItem(c, new QStandardItem(source.headerData(c, Qt::Horizontal).toString()));
    for (int r = 0; r < source.rowCount(); ++r) {
        // The texts searched, as shown: Qt's filter matches them without
        // regard to case, as the program's does without regard to case or accents.
        QString searched;
        for (int c = 0; c < EvaluationListModel::ColumnCount; ++c) {
            const QString shown = source.data(source.index(r, c)).toString();
            auto *item = new QStandardItem(shown);
            item->setData(source.data(source.index(r, c), Qt::TextAlignmentRole), Qt::TextAlignmentRole);
            // The order the program sorts by (numbers as numbers), for Qt's own sorting.
            item->setData(source.data(source.index(r, c), EvaluationListModel::SortRole), kSortRole);
            rows->setItem(r, c, item);
            if (c >= EvaluationListModel::Nombre && c <= EvaluationListModel::Tipo)
                searched += shown + QChar(0x1F);
        }
        rows->item(r, 0)->setData(searched, kSearchRole);
    }
    return rows;
}

// The list window in stock widgets.
struct StockList {
    QWidget window;
    QSortFilterProxyModel filter;
    QLineEdit *search = nullptr;
    QLabel *count = nullptr;
    QTableView *table = nullptr;

    void show(QStandardItemModel *rows)
    {
        window.setWindowTitle(QStringLiteral("EVALUACIONES"));
        setBack(&window, DesignColor::LightGrey);
        auto *heading = new QLabel(QStringLiteral("EVALUACIONES"), &window);
        heading->setFont(FontSpec{DesignFont::SansSerif, 13.5, true, true}.font());
        heading->setAlignment(Qt::AlignCenter);
        const QFont boxFont = FontSpec{DesignFont::SansSerif, 12, true}.font();
        auto *caption = new QLabel(QStringLiteral("&Buscar:"), &window);
        caption->setFont(boxFont);
        search = new QLineEdit(&window);
        search->setFont(boxFont);
        search->setClearButtonEnabled(true);
        search->setPlaceholderText(QStringLiteral("nombre, institución, tipo…"));
        count = new QLabel(&window);
        count->setFont(FontSpec{DesignFont::SansSerif, 9.75, true}.font());
        filter.setSourceModel(rows);
        filter.setFilterRole(kSearchRole);
        filter.setFilterKeyColumn(0);
        filter.setFilterCaseSensitivity(Qt::CaseInsensitive);
        filter.setSortRole(kSortRole);
        table = new QTableView(&window);
        table->setModel(&filter);
        table->setFont(FontSpec{DesignFont::SansSerif, 9.75}.font());
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->setAlternatingRowColors(true);
        table->verticalHeader()->hide();
        // Sorted by number and sized as the program opens it: each column as
        // wide as its field (or its caption and the sort arrow).
        table->setSortingEnabled(true);
        table->sortByColumn(EvaluationListModel::Numero, Qt::AscendingOrder);
        table->horizontalHeader()->setHighlightSections(false);
        setWidths();
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(heading);
        auto *searchRow = new QHBoxLayout;
        searchRow->addWidget(caption);
        searchRow->addWidget(search, 1);
        searchRow->addWidget(count);
        layout->addLayout(searchRow);
        layout->addWidget(table, 1);
        auto *buttons = new QHBoxLayout;
        for (const char *text : {"Ir al registro", "Historial", "Guardar PDF", "Exportar…"}) {
            auto *button = new QPushButton(QString::fromUtf8(text), &window);
            button->setMinimumSize(81, 33);
            buttons->addWidget(button);
        }
        buttons->addStretch(1);
        layout->addLayout(buttons);
        QObject::connect(search, &QLineEdit::textChanged, &window, [this, rows](const QString &text) {
            filter.setFilterFixedString(text);
            showCount(rows->rowCount());
        });
        showCount(rows->rowCount());
        table->setCurrentIndex(filter.index(0, 0));
        // Not maximised: as wide as its columns, at most the screen, and centred.
        const int frame = 2 * table->frameWidth();
        const QMargins margins = layout->contentsMargins();
        const QSize hint(table->horizontalHeader()->length() + frame + table->verticalScrollBar()->sizeHint().width() +
                             margins.left() + margins.right(),
                         640);
        window.adjustSize();
        if (const QScreen *screen = window.screen()) {
            const QSize wanted = hint.boundedTo(screen->availableGeometry().size() - QSize(16, 48));
            window.resize(wanted.expandedTo(window.size()));
            QRect placed = window.frameGeometry();
            placed.moveCenter(screen->availableGeometry().center());
            window.move(placed.topLeft());
        }
        window.show();
        search->setFocus();
    }

    void setWidths()
    {
        const QFontMetrics metrics(table->font());
        const QFontMetrics header(table->horizontalHeader()->font());
        int limbs = 0;
        for (const auto state :
             {charts::LimbColor::Functional, charts::LimbColor::Disability, charts::LimbColor::Unchanged})
            limbs = std::max(limbs, metrics.horizontalAdvance(listedLimbState(state)));
        for (int c = 0; c < EvaluationListModel::ColumnCount; ++c) {
            const QString caption = filter.headerData(c, Qt::Horizontal).toString();
            const int chars = EvaluationListModel::definition(c).listChars;
            const int content = chars ? metrics.averageCharWidth() * chars : limbs;
            table->setColumnWidth(c, std::max(content, header.horizontalAdvance(caption) + 14) + 8);
        }
    }

    void showCount(int total)
    {
        const QLocale locale;
        count->setText(
            QStringLiteral("%1 de %2 evaluaciones").arg(locale.toString(filter.rowCount()), locale.toString(total)));
    }
};

QIcon programIcon()
{
    QIcon icon;
    for (int size : {16, 32, 48, 64})
        icon.addPixmap(
            QPixmap::fromImage(SvgPicture::loadRendered(QStringLiteral(":/pictures/icon.svg"), QSize(size, size))));
    return icon;
}

} // namespace

int main(int argc, char *argv[])
{
    const qint64 launch = bench::launchNs();
    const bool list = argc > 1 && std::strcmp(argv[1], "list") == 0;
    QApplication app(argc, argv);
    QApplication::setCursorFlashTime(0);
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setFont(FontSpec{DesignFont::SansSerif, 8.25}.font());
    QApplication::setWindowIcon(programIcon());

    QFrame menu(nullptr, Qt::Window | Qt::FramelessWindowHint);
    menu.setFrameStyle(QFrame::Box | QFrame::Sunken);
    setBack(&menu, DesignColor::Yellow);
    menu.setFixedSize(FormBuilder::toPixels(10845), FormBuilder::toPixels(8610));
    StockForm menuForm(&menu);
    menuForm.build(frmSplashDesign());

    // The records are read after the menu's first frame, as the program reads
    // the data file only when a window asks for it.
    RecordTexts first, second;
    std::unique_ptr<QStandardItemModel> rows;
    std::unique_ptr<StockEntrada> entrada;
    std::unique_ptr<StockList> listWindow;

    PaintWatch paints;
    double menuMs = 0, firstMs = 0, openMs = 0;
    qint64 click = 0;
    const auto stepTwo = [&] {
        if (list) {
            char before[128];
            std::snprintf(before, sizeof before, "menu_ms %.3f list_first_ms %.3f list_ms %.3f", menuMs, firstMs,
                          openMs);
            bench::typeTwoLetters(paints, listWindow->search, listWindow->table->viewport(), before);
            return;
        }
        paints.watch([&](qint64, qint64 last) {
            std::printf("menu_ms %.3f entrada_ms %.3f next_ms %.3f\n", menuMs, openMs, bench::msBetween(click, last));
            std::fflush(stdout);
            QCoreApplication::exit(0);
        });
        click = bench::monotonicNs();
        static_cast<QLabel *>(entrada->form.control("Label9"))->setText(QStringLiteral("2"));
        entrada->setTexts(second);
    };
    paints.watch([&](qint64 firstPaint, qint64) {
        menuMs = bench::msBetween(launch, firstPaint);
        if (list) {
            rows = listRows();
        } else {
            const Registros table = bench::fullTable();
            first = recordTexts(table.at(1));
            second = recordTexts(table.at(2));
        }
        paints.watch([&](qint64 firstOpen, qint64 last) {
            firstMs = bench::msBetween(click, firstOpen);
            openMs = bench::msBetween(click, last);
            stepTwo();
        });
        click = bench::monotonicNs();
        if (list) {
            listWindow = std::make_unique<StockList>();
            listWindow->show(rows.get());
        } else {
            entrada = std::make_unique<StockEntrada>(first);
            entrada->window.setWindowState(Qt::WindowMaximized);
            entrada->window.show();
            // The name box holds the focus when the window opens, as in the program.
            entrada->boxes[Registro::Nombre]->setFocus();
        }
    });
    menu.show();
    return QApplication::exec();
}
