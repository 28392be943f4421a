/*
 * Shows one child's evaluations in three views, a table, a chart and a text of changes, all filled
 * from the same list, evaluations_. showHistoryOf gathers the child's evaluations, has the shell
 * open the window and hands them to showEvaluations, which replaces the list and refills the
 * views. Row r of the table is element r of the list, so a reordered list must be followed by a
 * refill before a row is used as an index. The store is optional and serves the dates: its
 * datesChanged signal brings new ones into the list, which is then sorted and shown again.
 */
#include "windows/frmhistorial.h"
#include "windows/windowid.h"

#include "core/evaluationcolumns.h"
#include "core/evaluationdates.h"
#include "core/evaluationhistory.h"
#include "kit/designfonts.h"
#include "kit/designwidgets.h"
#include "kit/shell.h"
#include "kit/vbcolor.h"
#include "windows/evaluationdating.h"
#include "windows/historychart.h"

#include <QBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QScrollBar>
#include <QShortcut>
#include <QTableWidget>

#include <algorithm>

namespace
{

const QString kTitle = QStringLiteral("HISTORIAL ");

// The history's columns: what changes from one evaluation of a child to the next.
const auto kColumns = columns::pick({"registro", "fecha_evaluacion", "edad_evaluacion", "edad", "peso", "talla",
                                     "brazos", "nivel_brazos", "tronco", "nivel_tronco", "pies", "nivel_pies",
                                     "pie_derecho", "pie_izquierdo", "brazo_derecho", "brazo_izquierdo"});

// Compares addresses, not keys: it works because kColumns holds pointers to the same Column
// objects that columns::column returns. A key that was not picked gives kColumns.size(), one past
// the last cell, so ask only for keys listed above.
int columnOf(const char *key)
{
    const auto *const found = std::ranges::find(kColumns, &columns::column(key));
    return static_cast<int>(found - kColumns.begin());
}

} // namespace

frmhistorial::frmhistorial(Shell &shell, EvaluationSession *store, NewEvaluation newEvaluation)
    : ShellWindow(shell, WindowId::Historial), store_(store), newEvaluation_(std::move(newEvaluation))
{
    setObjectName(QStringLiteral("frmhistorial"));
    setWindowTitle(kTitle);
    setBackColor(QColor(fromBgr(DesignColor::LightGrey)));

    lblNino = new QLabel(this);
    lblNino->setObjectName(QStringLiteral("lblNino"));
    lblNino->setFont(FontSpec{DesignFont::SansSerif, 13.5, true, true}.font());
    lblNino->setStyleSheet(QStringLiteral("color: %1").arg(QColor(fromBgr(DesignColor::Navy)).name()));
    lblNino->setAlignment(Qt::AlignCenter);

    tblHistorial = new QTableWidget(this);
    tblHistorial->setObjectName(QStringLiteral("tblHistorial"));
    tblHistorial->setAccessibleName(QStringLiteral("Evaluaciones del niño"));
    tblHistorial->setFont(FontSpec{DesignFont::SansSerif, 9.75}.font());
    QStringList headers;
    for (const columns::Column *c : kColumns)
        headers << QString::fromUtf8(c->heading);
    tblHistorial->setColumnCount(static_cast<int>(headers.size()));
    tblHistorial->setHorizontalHeaderLabels(headers);
    tblHistorial->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblHistorial->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Tab leaves the table instead of walking its cells; the tab order set below depends on it.
    tblHistorial->setTabKeyNavigation(false);
    tblHistorial->verticalHeader()->hide();

    // The chart takes this place once there are evaluations to draw.
    chtHistorial = new QWidget(this);
    // A placeholder, so that fillChart finds a widget in the layout to replace the first time too.
    // The minimum height is set again there, because it belongs to the widget and goes with it.
    chtHistorial->setMinimumHeight(300);

    auto *changesCaption = new QLabel(QStringLiteral("&Cambios entre evaluaciones:"), this);
    changesCaption->setObjectName(QStringLiteral("lblCambios"));
    changesCaption->setFont(FontSpec{DesignFont::SansSerif, 9.75, true}.font());
    txtCambios = new QPlainTextEdit(this);
    txtCambios->setObjectName(QStringLiteral("txtCambios"));
    txtCambios->setAccessibleName(QStringLiteral("Cambios entre evaluaciones"));
    txtCambios->setReadOnly(true);
    // Must follow setReadOnly, which resets these flags to selection by mouse; in the other order
    // the text could not be selected with the keyboard.
    txtCambios->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    txtCambios->setTabChangesFocus(true);
    txtCambios->setFont(FontSpec{DesignFont::SansSerif, 9.75}.font());
    txtCambios->setMaximumHeight(160);
    // Makes the caption's mnemonic, Alt+C, move the focus to the text.
    changesCaption->setBuddy(txtCambios);

    cmdNueva = commandButton(QStringLiteral("Nueva evaluación"), QStringLiteral("cmdNueva"), Qt::ALT | Qt::Key_N, this);
    cmdNueva->setAccessibleName(QStringLiteral("Nueva evaluación"));
    cmdNueva->setAccessibleDescription(QStringLiteral(
        "Copia los datos generales del niño al primer registro libre y lo muestra en la ventana de evaluación"));
    // The list is read at the click, so the callback gets the evaluations shown then, in their
    // present order. The test is needed because the callback defaults to an empty std::function,
    // and calling one throws.
    connect(cmdNueva, &QPushButton::clicked, this, [this] {
        if (newEvaluation_)
            newEvaluation_(evaluations_);
    });

    cmdFecha = commandButton(QStringLiteral("Fecha…"), QStringLiteral("cmdFecha"), Qt::ALT | Qt::Key_F, this);
    cmdFecha->setAccessibleName(QStringLiteral("Fecha de evaluación"));
    cmdFecha->setAccessibleDescription(QStringLiteral("Cambia el día en que se hizo la evaluación seleccionada"));
    // Without a store there is nowhere to write a date; changeDate tests for it again.
    cmdFecha->setEnabled(store_ != nullptr);
    connect(cmdFecha, &QPushButton::clicked, this, &frmhistorial::changeDate);
    cmdInforme = commandButton(QStringLiteral("Informe…"), QStringLiteral("cmdInforme"), Qt::ALT | Qt::Key_R, this);
    cmdInforme->setAccessibleName(QStringLiteral("Informe de avance"));
    cmdInforme->setAccessibleDescription(QStringLiteral("Guarda en un PDF el informe de avance de este niño"));
    connect(cmdInforme, &QPushButton::clicked, this, &frmhistorial::saveReport);
    if (store_)
        connect(store_, &EvaluationSession::datesChanged, this, &frmhistorial::followDates);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblNino);
    layout->addWidget(tblHistorial);
    // The chart alone has a stretch factor, so it takes the spare height: the table's height is
    // fixed by fitTableHeight and the text stops at 160.
    layout->addWidget(chtHistorial, 1);
    layout->addWidget(changesCaption);
    layout->addWidget(txtCambios);
    auto *commands = new QHBoxLayout;
    commands->addWidget(cmdNueva);
    commands->addWidget(cmdFecha);
    commands->addWidget(cmdInforme);
    commands->addStretch(1);
    layout->addLayout(commands);
    setTabOrder(tblHistorial, chtHistorial);
    setTabOrder(chtHistorial, txtCambios);
    setTabOrder(txtCambios, cmdNueva);
    setTabOrder(cmdNueva, cmdFecha);
    setTabOrder(cmdFecha, cmdInforme);

    // Inside the lambda, a bare shell would name the constructor's parameter, which is not
    // captured; this->shell() reaches the member function.
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this,
            [this] { this->shell().close(WindowId::Historial); });
}

// Name and birth date are taken from the first evaluation alone, so the whole list must be of one
// child. An empty list leaves both blank. The focus is set last, because fillChart deletes the old
// chart, which may have held it.
void frmhistorial::showEvaluations(std::vector<EvaluationSummary> evaluations)
{
    evaluations_ = std::move(evaluations);
    const QString name = evaluations_.empty() ? QString() : evaluations_.front().field(Registro::Nombre);
    setWindowTitle(kTitle + name);
    setAccessibleName(kTitle + name);
    const QString birth = evaluations_.empty() ? QString() : evaluations_.front().field(Registro::Fecha);
    // The two-argument arg fills both places in one pass, so a name that happens to contain "%2"
    // is left as typed.
    lblNino->setText(birth.isEmpty() ? name : QStringLiteral("%1 · nacimiento: %2").arg(name, birth));
    lblNino->setAccessibleName(lblNino->text());
    fillTable();
    fillChart();
    fillChanges();
    tblHistorial->setFocus();
}

void frmhistorial::fillTable()
{
    const QLocale locale;
    tblHistorial->setRowCount(static_cast<int>(evaluations_.size()));
    for (int row = 0; row < tblHistorial->rowCount(); ++row) {
        const EvaluationSummary &s = evaluations_[static_cast<std::size_t>(row)];
        QStringList cells;
        for (const columns::Column *c : kColumns)
            cells << columns::text(*c, s, locale);
        // Looked up once, on the first row ever filled. The indexes fit cells because cells is
        // built in the order of kColumns.
        static const int record = columnOf("registro");
        static const int firstResult = columnOf("brazos");
        // Record numbers repeat between archivos, so a row from another one carries its name: "12"
        // of the archivo "Norte" reads "Norte · 12". An empty archivo means the open one.
        if (!s.archivo.isEmpty())
            cells[record] = QStringLiteral("%1 · %2").arg(s.archivo, cells[record]);
        // Without results, the first result column says why.
        if (s.results.failure)
            cells[firstResult] = shortReason(*s.results.failure);
        // The table owns the items and deletes the one a cell held before, so refilling leaks
        // nothing.
        for (int c = 0; c < cells.size(); ++c)
            tblHistorial->setItem(row, c, new QTableWidgetItem(cells[c]));
    }
    // Column widths come first: fitTableHeight compares their total with the room to decide on the
    // horizontal scroll bar.
    tblHistorial->resizeColumnsToContents();
    fitTableHeight();
}

void frmhistorial::fitTableHeight()
{
    const int rows = std::min(tblHistorial->rowCount(), 6);
    const int frame = 2 * tblHistorial->frameWidth();
    int height = frame + tblHistorial->horizontalHeader()->sizeHint().height();
    for (int row = 0; row < rows; ++row)
        height += tblHistorial->rowHeight(row);
    // The vertical bar takes width from the columns, so it is counted first. For example, a table
    // 800 wide with a frame of 1 has 798 of room; with eight rows and a bar of 16 that becomes
    // 782, and columns totalling 790 need the horizontal bar. With five rows they would fit.
    int room = tblHistorial->width() - frame;
    if (tblHistorial->rowCount() > rows)
        room -= tblHistorial->verticalScrollBar()->sizeHint().width();
    if (tblHistorial->horizontalHeader()->length() > room)
        height += tblHistorial->horizontalScrollBar()->sizeHint().height();
    tblHistorial->setFixedHeight(height);
}

// The height set here depends on the table's width, not on its height, so the resize it causes
// settles instead of repeating.
void frmhistorial::resizeEvent(QResizeEvent *event)
{
    ShellWindow::resizeEvent(event);
    fitTableHeight(); // a narrower window may need the horizontal scroll bar
}

// A new chart is built for each fill and takes the old one's place in the layout. Name, focus
// policy, minimum height and tab order belong to the widget, so they are given again each time.
void frmhistorial::fillChart()
{
    QString description;
    QWidget *chart = makeHistoryChart(evaluations_, this, &description);
    chart->setObjectName(QStringLiteral("chtHistorial"));
    chart->setAccessibleName(QStringLiteral("Gráfica de los totales por región"));
    chart->setAccessibleDescription(description);
    chart->setFocusPolicy(Qt::StrongFocus); // so the reader can reach its description
    chart->setMinimumHeight(300);
    delete layout()->replaceWidget(chtHistorial, chart); // the old item is ours to delete
    setTabOrder(tblHistorial, chart);
    setTabOrder(chart, txtCambios);
    // replaceWidget only takes the old widget out of the layout; undeleted, it would remain a
    // child of the window.
    delete chtHistorial;
    chtHistorial = chart;
}

void frmhistorial::fillChanges()
{
    // An undated evaluation adds nothing, so its label stands without empty parentheses.
    const auto datedAs = [](const EvaluationSummary &s) -> QString {
        return s.evaluated.isValid() ? QStringLiteral(" (%1)").arg(dateText(s.evaluated)) : QString();
    };
    QStringList lines;
    if (evaluations_.size() < 2) {
        lines << QStringLiteral("Hay una sola evaluación de este niño: se necesita una segunda evaluación para "
                                "hacer una comparación.");
    }
    // Each evaluation is compared with the one just before it: three evaluations give two blocks,
    // first to second and second to third. The list must therefore already be in date order.
    for (std::size_t i = 1; i < evaluations_.size(); ++i) {
        const EvaluationSummary &before = evaluations_[i - 1];
        const EvaluationSummary &after = evaluations_[i];
        lines << QStringLiteral("Del %1 al %2:")
                     .arg(history::recordLabel(before) + datedAs(before), history::recordLabel(after) + datedAs(after));
        const auto changes = history::changedItems(before, after);
        if (changes.empty())
            lines << QStringLiteral("    sin cambios en los puntajes");
        for (const history::ItemChange &change : changes)
            lines << QStringLiteral("    ") + history::describe(change);
    }
    txtCambios->setPlainText(lines.join(QLatin1Char('\n')));
}

// currentRow is -1 when no cell is current, hence the lower bound. Nothing is refilled here: the
// views follow the store's datesChanged signal through followDates.
void frmhistorial::changeDate()
{
    const int row = tblHistorial->currentRow();
    if (!store_ || row < 0 || row >= static_cast<int>(evaluations_.size()))
        return;
    const EvaluationSummary &s = evaluations_[static_cast<std::size_t>(row)];
    if (!s.archivo.isEmpty()) {
        QMessageBox::information(this, kTitle,
                                 QStringLiteral("El registro %1 es del archivo «%2», que aquí solo se puede ver: "
                                                "para cambiar su fecha hay que abrir ese archivo.")
                                     .arg(QLocale().toString(s.number), s.archivo));
        return;
    }
    askEvaluationDate(this, kTitle, *store_, s.number);
}

void frmhistorial::followDates()
{
    if (!store_)
        return;
    // Read before the sort below, after which the same row may hold another evaluation.
    const int row = tblHistorial->currentRow();
    const int number = row >= 0 && row < static_cast<int>(evaluations_.size())
                           ? evaluations_[static_cast<std::size_t>(row)].number
                           : 0;
    // The store is asked only about its own records. Record 12 of another archivo would otherwise
    // receive the date of record 12 here.
    for (EvaluationSummary &s : evaluations_)
        if (s.archivo.isEmpty())
            s.evaluated = store_->dateOf(s.number);
    history::inDateOrder(evaluations_, store_->name());
    fillTable();
    fillChart();
    fillChanges();
    for (int r = 0; r < static_cast<int>(evaluations_.size()); ++r)
        if (evaluations_[static_cast<std::size_t>(r)].archivo.isEmpty() &&
            evaluations_[static_cast<std::size_t>(r)].number == number)
            tblHistorial->selectRow(r);
}

// Passes the list as it stands, with other archivos' evaluations and in the order last sorted.
void frmhistorial::saveReport()
{
    saveProgressReportOf(this, kTitle, evaluations_, askSaveName_);
}

// The list is gathered before the window is opened and dropped if the shell cannot show it. The
// window is fetched after show, when the shell has an instance to give, and the cast yields null
// if that is another class.
void showHistoryOf(Shell &shell, std::span<const EvaluationSummary> all, const EvaluationSummary &chosen,
                   const QString &openArchivo)
{
    auto evaluations = history::evaluationsOf(all, chosen, openArchivo);
    if (evaluations.empty()) // a record without a name: only itself
        evaluations.push_back(chosen);
    if (!shell.show(WindowId::Historial))
        return;
    if (auto *window = qobject_cast<frmhistorial *>(shell.instance(WindowId::Historial)))
        window->showEvaluations(std::move(evaluations));
}
