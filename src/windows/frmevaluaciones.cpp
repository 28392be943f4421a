#include "windows/frmevaluaciones.h"
#include "windows/windowid.h"

#include "core/evaluationhistory.h"
#include "core/memorystorage.h"
#include "kit/designfonts.h"
#include "kit/designwidgets.h"
#include "kit/fieldlimits.h"
#include "kit/savename.h"
#include "kit/shell.h"
#include "kit/vbcolor.h"
#include "printing/sheetpdf.h"
#include "reports/evaluationexport.h"
#include "windows/evaluationdating.h"
#include "windows/evaluationlistmodel.h"
#include "windows/frmentrada.h"
#include "windows/frmhistorial.h"

#include <QAction>
#include <QBoxLayout>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QScrollBar>
#include <QSet>
#include <QShortcut>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <utility>

namespace
{

const QString kTitle = QStringLiteral("EVALUACIONES");
// Rows folded for the search in one pass of the event loop: about a tenth of a millisecond.
constexpr int kFoldSlice = 50;
// How often the other archivos' rows shown are asked for again.
constexpr int kFollowOthersMs = 10000;

} // namespace

frmevaluaciones::frmevaluaciones(Shell &shell, EvaluationSession &store, BeforeOpening beforeOpening)
    : ShellWindow(shell, WindowId::Evaluaciones), store_(store), beforeOpening_(std::move(beforeOpening)),
      model_(new EvaluationListModel(this)), filter_(new EvaluationFilter(this))
{
    setObjectName(QStringLiteral("frmevaluaciones"));
    setWindowTitle(kTitle);
    setAccessibleName(kTitle);
    setBackColor(QColor(fromBgr(DesignColor::LightGrey)));

    auto *heading = new QLabel(kTitle, this);
    heading->setObjectName(QStringLiteral("lblTitulo"));
    heading->setFont(FontSpec{DesignFont::SansSerif, 13.5, true, true}.font());
    heading->setStyleSheet(QStringLiteral("color: %1").arg(QColor(fromBgr(DesignColor::Navy)).name()));
    heading->setAlignment(Qt::AlignCenter);
    heading->setAccessibleName(kTitle);

    const QFont boxFont = FontSpec{DesignFont::SansSerif, 12, true}.font();
    // Alt+U: Alt+B is «Borrar» in the evaluation window, where the focus goes back.
    auto *searchCaption = new QLabel(QStringLiteral("B&uscar:"), this);
    searchCaption->setObjectName(QStringLiteral("lblBuscar"));
    searchCaption->setFont(boxFont);
    txtBuscar = new QLineEdit(this);
    txtBuscar->setObjectName(QStringLiteral("txtBuscar"));
    txtBuscar->setFont(boxFont);
    txtBuscar->setClearButtonEnabled(true);
    // The box's own clear button is read out too: it needs a name.
    for (QToolButton *clear : txtBuscar->findChildren<QToolButton *>())
        clear->setAccessibleName(QStringLiteral("Borrar la búsqueda"));
    txtBuscar->setPlaceholderText(QStringLiteral("nombre, institución, tipo, nº de registro…"));
    txtBuscar->setAccessibleName(QStringLiteral("Buscar"));
    txtBuscar->setAccessibleDescription(
        QStringLiteral("Filtra las evaluaciones mientras escribe, por el principio de las palabras, sin distinguir "
                       "mayúsculas, acentos ni espacios; un número muestra también ese registro. Flecha abajo pasa "
                       "a la tabla; Intro abre la evaluación seleccionada."));
    searchCaption->setBuddy(txtBuscar);
    keepAltFromTyping(txtBuscar);
    lblCuenta = new QLabel(this);
    lblCuenta->setObjectName(QStringLiteral("lblCuenta"));
    lblCuenta->setFont(FontSpec{DesignFont::SansSerif, 9.75, true}.font());
    lblLibres = new QLabel(this);
    lblLibres->setObjectName(QStringLiteral("lblLibres"));
    lblLibres->setFont(FontSpec{DesignFont::SansSerif, 9.75}.font());

    filter_->setSourceModel(model_);
    tblEvaluaciones = new QTableView(this);
    tblEvaluaciones->setObjectName(QStringLiteral("tblEvaluaciones"));
    tblEvaluaciones->setAccessibleName(QStringLiteral("Tabla de evaluaciones"));
    tblEvaluaciones->setAccessibleDescription(
        QStringLiteral("Una fila por evaluación. Intro o doble clic la muestra en la ventana de evaluación; "
                       "Ctrl+H muestra el historial del niño."));
    tblEvaluaciones->setModel(filter_);
    tblEvaluaciones->setFont(FontSpec{DesignFont::SansSerif, 9.75}.font());
    tblEvaluaciones->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblEvaluaciones->setSelectionMode(QAbstractItemView::SingleSelection);
    tblEvaluaciones->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblEvaluaciones->setTabKeyNavigation(false); // Tab leaves the table for the buttons
    tblEvaluaciones->setSortingEnabled(true);
    tblEvaluaciones->setAlternatingRowColors(true);
    tblEvaluaciones->sortByColumn(EvaluationListModel::Numero, Qt::AscendingOrder);
    tblEvaluaciones->verticalHeader()->hide();
    tblEvaluaciones->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    tblEvaluaciones->horizontalHeader()->setHighlightSections(false);
    tblEvaluaciones->installEventFilter(this);
    txtBuscar->installEventFilter(this);

    cmdIrRegistro =
        commandButton(QStringLiteral("Ir al registro"), QStringLiteral("cmdIrRegistro"), Qt::ALT | Qt::Key_I, this);
    cmdIrRegistro->setAccessibleName(QStringLiteral("Ir al registro"));
    cmdIrRegistro->setAccessibleDescription(QStringLiteral("Muestra la evaluación seleccionada (Intro)"));
    cmdHistorial =
        commandButton(QStringLiteral("Historial"), QStringLiteral("cmdHistorial"), Qt::ALT | Qt::Key_H, this);
    cmdHistorial->setAccessibleName(QStringLiteral("Historial"));
    cmdHistorial->setAccessibleDescription(QStringLiteral("Todas las evaluaciones del niño seleccionado (Ctrl+H)"));

    cmdGuardarPdf =
        commandButton(QStringLiteral("Guardar PDF"), QStringLiteral("cmdGuardarPdf"), Qt::ALT | Qt::Key_P, this);
    cmdGuardarPdf->setAccessibleName(QStringLiteral("Guardar PDF"));
    cmdGuardarPdf->setAccessibleDescription(
        QStringLiteral("Guarda en un PDF la hoja de la evaluación seleccionada (Ctrl+Mayús+S)"));
    cmdExportar = commandButton(QStringLiteral("Exportar…"), QStringLiteral("cmdExportar"), Qt::ALT | Qt::Key_E, this);
    cmdExportar->setAccessibleName(QStringLiteral("Exportar"));
    cmdExportar->setAccessibleDescription(
        QStringLiteral("Guarda todas las evaluaciones en un libro de cálculo (.xlsx) o en un archivo CSV"));

    cmdNueva = commandButton(QStringLiteral("Nueva evaluación"), QStringLiteral("cmdNueva"), Qt::ALT | Qt::Key_N, this);
    cmdNueva->setAccessibleName(QStringLiteral("Nueva evaluación"));
    cmdNueva->setAccessibleDescription(
        QStringLiteral("Copia los datos generales del niño seleccionado al primer registro libre y lo muestra en "
                       "la ventana de evaluación (Ctrl+N)"));

    cmdFecha = commandButton(QStringLiteral("Fecha…"), QStringLiteral("cmdFecha"), Qt::ALT | Qt::Key_F, this);
    cmdFecha->setAccessibleName(QStringLiteral("Fecha de evaluación"));
    cmdFecha->setAccessibleDescription(QStringLiteral("Cambia el día en que se hizo la evaluación seleccionada"));
    cmdInforme = commandButton(QStringLiteral("Informe…"), QStringLiteral("cmdInforme"), Qt::ALT | Qt::Key_R, this);
    cmdInforme->setAccessibleName(QStringLiteral("Informe de avance"));
    cmdInforme->setAccessibleDescription(
        QStringLiteral("Guarda en un PDF el informe de avance del niño seleccionado, con todas sus evaluaciones"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    auto *searchRow = new QHBoxLayout;
    searchRow->addWidget(searchCaption);
    searchRow->addWidget(txtBuscar, 1);
    searchRow->addWidget(lblCuenta);
    searchRow->addSpacing(12);
    searchRow->addWidget(lblLibres);
    layout->addLayout(searchRow);
    layout->addWidget(tblEvaluaciones, 1);
    commands_ = new QHBoxLayout;
    commands_->addWidget(cmdIrRegistro);
    commands_->addWidget(cmdNueva);
    commands_->addWidget(cmdHistorial);
    commands_->addWidget(cmdGuardarPdf);
    commands_->addWidget(cmdExportar);
    commands_->addWidget(cmdFecha);
    commands_->addWidget(cmdInforme);
    commands_->addStretch(1);
    layout->addLayout(commands_);

    setTabOrder(txtBuscar, tblEvaluaciones);
    setTabOrder(tblEvaluaciones, cmdIrRegistro);
    setTabOrder(cmdIrRegistro, cmdNueva);
    setTabOrder(cmdNueva, cmdHistorial);
    setTabOrder(cmdHistorial, cmdGuardarPdf);
    setTabOrder(cmdGuardarPdf, cmdExportar);
    setTabOrder(cmdExportar, cmdFecha);
    setTabOrder(cmdFecha, cmdInforme);

    connect(txtBuscar, &QLineEdit::textChanged, this, &frmevaluaciones::searchChanged);
    connect(txtBuscar, &QLineEdit::returnPressed, this, &frmevaluaciones::goToCurrent);
    connect(tblEvaluaciones, &QTableView::doubleClicked, this, &frmevaluaciones::goToCurrent);
    connect(cmdIrRegistro, &QPushButton::clicked, this, &frmevaluaciones::goToCurrent);
    connect(cmdHistorial, &QPushButton::clicked, this, &frmevaluaciones::showHistory);
    connect(cmdNueva, &QPushButton::clicked, this, &frmevaluaciones::newEvaluation);
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_N), this), &QShortcut::activated, this,
            &frmevaluaciones::newEvaluation);
    connect(cmdGuardarPdf, &QPushButton::clicked, this, &frmevaluaciones::saveCurrentAsPdf);
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), this), &QShortcut::activated, this,
            &frmevaluaciones::saveCurrentAsPdf);
    connect(cmdExportar, &QPushButton::clicked, this, &frmevaluaciones::exportAll);
    connect(cmdFecha, &QPushButton::clicked, this, &frmevaluaciones::changeDate);
    connect(cmdInforme, &QPushButton::clicked, this, &frmevaluaciones::saveReport);
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_H), this), &QShortcut::activated, this,
            &frmevaluaciones::showHistory);
    // Ctrl+F finds here too, as in the evaluation window that opens the list with it.
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this), &QShortcut::activated, this, [this] {
        txtBuscar->setFocus(Qt::ShortcutFocusReason);
        txtBuscar->selectAll();
    });
    if (store_.keepsChanges()) {
        // No button of its own: the table's context menu and a shortcut.
        auto *changes = new QAction(QStringLiteral("Ver cambios"), tblEvaluaciones);
        changes->setObjectName(QStringLiteral("actVerCambios"));
        changes->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
        changes->setShortcutContext(Qt::WindowShortcut);
        tblEvaluaciones->addAction(changes);
        tblEvaluaciones->setContextMenuPolicy(Qt::ActionsContextMenu);
        connect(changes, &QAction::triggered, this, &frmevaluaciones::showChanges);
    }
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this,
            [this] { this->shell().close(WindowId::Evaluaciones); });
    connect(filter_, &QAbstractItemModel::rowsInserted, this, &frmevaluaciones::showCount);
    connect(filter_, &QAbstractItemModel::rowsRemoved, this, &frmevaluaciones::showCount);
    connect(filter_, &QAbstractItemModel::modelReset, this, &frmevaluaciones::showCount);
    connect(filter_, &QAbstractItemModel::layoutChanged, this, &frmevaluaciones::showCount);
    // The reasons' spans follow the rows on screen; set once the view has laid the rows out.
    // The history asked for opens once the search that brought the other archivos is done.
    historyLater_ = new QTimer(this);
    historyLater_->setSingleShot(true);
    historyLater_->setInterval(0);
    connect(historyLater_, &QTimer::timeout, this, &frmevaluaciones::showHistoryAsked);
    // Other computers save into the other archivos, and a state's copy hears
    // of no save at all: the rows found are asked for again now and then.
    followOthers_ = new QTimer(this);
    followOthers_->setInterval(kFollowOthersMs);
    connect(followOthers_, &QTimer::timeout, this, [this] {
        if (isVisible())
            model_->refreshOthers();
    });
    respan_ = new QTimer(this);
    respan_->setSingleShot(true);
    respan_->setInterval(0);
    connect(respan_, &QTimer::timeout, this, &frmevaluaciones::spanReasons);
    const auto later = [this] { respan_->start(); };
    connect(filter_, &QAbstractItemModel::layoutChanged, respan_, later);
    connect(filter_, &QAbstractItemModel::modelReset, respan_, later);
    connect(filter_, &QAbstractItemModel::rowsInserted, respan_, later);
    connect(filter_, &QAbstractItemModel::dataChanged, respan_, later);
    connect(filter_, &QAbstractItemModel::rowsRemoved, respan_, later);
    connect(tblEvaluaciones->verticalScrollBar(), &QScrollBar::valueChanged, respan_, later);
    // Folding the 1000 rows' texts for the search would make the first
    // keystroke wait; it is done after the rows are first drawn, in slices
    // short enough not to hold up whatever the window does next.
    fold_ = new QTimer(this);
    fold_->setInterval(0);
    connect(fold_, &QTimer::timeout, this, [this] {
        if (model_->prepareSearch(kFoldSlice))
            fold_->stop();
    });

    // The rows follow the store one evaluation at a time; only a store opened
    // again or given other evaluations wholesale makes the list read them all.
    connect(&store_, &EvaluationSession::reloaded, this, [this] { stale_ = true; });
    // The other archivos are searched by the store, a page at a time.
    model_->setPageSource([this](const QString &typed, int from, int count) {
        if (store_.sharing())
            store_.requestFoundOthers(typed, from, count);
        else // evaluations nobody shares have no other archivos
            model_->takeFound(typed, from, {}, {});
    });
    connect(&store_, &EvaluationSession::othersFound, this, &frmevaluaciones::foundArrived);
    connect(&store_, &EvaluationSession::childFound, this, &frmevaluaciones::childArrived);
    connect(&store_, &EvaluationSession::edited, this, &frmevaluaciones::updateRows);
    connect(&store_, &EvaluationSession::changedElsewhere, this, &frmevaluaciones::updateRows);
    // A save dates a new evaluation; the user dates one by hand.
    const auto datesFollow = [this] {
        if (!stale_)
            model_->setDates(store_.dates());
    };
    connect(&store_, &EvaluationSession::saved, this, datesFollow);
    connect(&store_, &EvaluationSession::datesChanged, this, datesFollow);
}

frmevaluaciones::~frmevaluaciones() = default;

bool frmevaluaciones::load()
{
    // Shown once the evaluations are open, not before.
    if (!store_.isOpen()) {
        frmentrada::openEvaluations(store_, beforeOpening_, this, &shell(),
                                    [&shell = shell(), id = windowId()] { shell.show(id); });
        return false;
    }
    // Which archivo these are, in the title and over the table.
    setWindowTitle(titleFor(kTitle, store_));
    if (auto *heading = findChild<QLabel *>(QStringLiteral("lblTitulo")))
        heading->setText(titleFor(kTitle, store_));
    refresh();
    setInitialWidths();
    txtBuscar->setFocus();
    return true;
}

void frmevaluaciones::setInitialWidths()
{
    // From the fields' widths and the few texts a result column can hold,
    // rather than measured over 1000 rows, which would cost more than the rest
    // of the opening; the user resizes them at will.
    const QFontMetrics metrics(tblEvaluaciones->font());
    const QFontMetrics header(tblEvaluaciones->horizontalHeader()->font());
    int limbs = 0;
    for (const auto state :
         {charts::LimbColor::Functional, charts::LimbColor::Disability, charts::LimbColor::Unchanged})
        limbs = std::max(limbs, metrics.horizontalAdvance(listedLimbState(state)));
    for (int c = 0; c < EvaluationListModel::ColumnCount; ++c) {
        const QString caption = model_->headerData(c, Qt::Horizontal).toString();
        const int chars = EvaluationListModel::definition(c).listChars;
        const int content = chars ? metrics.averageCharWidth() * chars : limbs;
        // Room beside the caption for the sort arrow.
        tblEvaluaciones->setColumnWidth(c, std::max(content, header.horizontalAdvance(caption) + 14) + 8);
    }
}

void frmevaluaciones::widenForOthers(const QList<OtherEvaluation> &others)
{
    // Their number column names their archivo: wide enough to read it (a
    // name of many words up to a limit, the whole of it in the cell's tip).
    // Measured once for each archivo's name, not for every row.
    const QFontMetrics metrics(tblEvaluaciones->font());
    QSet<QString> archivos;
    int widest = 0;
    for (const OtherEvaluation &other : others)
        if (!archivos.contains(other.archivo)) {
            archivos.insert(other.archivo);
            widest = std::max(widest, metrics.horizontalAdvance(QStringLiteral("%1 · 1000").arg(other.archivo)));
        }
    const int limit = metrics.averageCharWidth() * 36;
    const int wanted = std::min(widest, limit) + 8;
    if (tblEvaluaciones->columnWidth(EvaluationListModel::Numero) < wanted)
        tblEvaluaciones->setColumnWidth(EvaluationListModel::Numero, wanted);
}

QSize frmevaluaciones::sizeHint() const
{
    // Wide enough for every column; the shell keeps it to the screen.
    const int frame = 2 * tblEvaluaciones->frameWidth();
    const QMargins margins = layout()->contentsMargins();
    return {tblEvaluaciones->horizontalHeader()->length() + frame +
                tblEvaluaciones->verticalScrollBar()->sizeHint().width() + margins.left() + margins.right(),
            640};
}

void frmevaluaciones::spanReasons()
{
    // A row without results tells why across its empty result cells. Only the
    // rows on screen: finding the others would convert the scores of all 1000.
    tblEvaluaciones->clearSpans();
    const int first = std::max(0, tblEvaluaciones->rowAt(0));
    int last = tblEvaluaciones->rowAt(tblEvaluaciones->viewport()->height() - 1);
    if (last < 0)
        last = filter_->rowCount() - 1;
    for (int row = first; row <= last && row < filter_->rowCount(); ++row) {
        const QModelIndex source = filter_->mapToSource(filter_->index(row, 0));
        const EvaluationSummary &s = model_->summary(source.row());
        if (s.results.failure && !s.results.regions[scores::Brazos])
            tblEvaluaciones->setSpan(row, EvaluationListModel::Brazos, 1,
                                     EvaluationListModel::BrazoIzquierdo + 1 - EvaluationListModel::Brazos);
    }
}

void frmevaluaciones::storeShownRecord()
{
    // What is typed in the evaluation window counts, as a move there would store it.
    if (auto *entrada = qobject_cast<frmentrada *>(shell().instance(WindowId::Entrada)))
        entrada->Obtener_Datos();
}

void frmevaluaciones::refresh()
{
    storeShownRecord();
    if (!stale_)
        return;
    const int current = currentRecord();
    stale_ = false;
    model_->reload(store_.records());
    model_->setDates(store_.dates());
    fold_->stop();
    foldAfterPaint_ = true;
    keepCurrent(current);
    model_->searchOthers(txtBuscar->text(), true); // the other archivos' rows too, for what is typed
    showCount();
}

void frmevaluaciones::updateRows(const QList<int> &slots)
{
    if (stale_)
        return; // read in full when next shown
    const int current = currentRecord();
    model_->update(store_.records(), slots);
    if (model_->rowOf(current) < 0)
        keepCurrent(current);
    // The filter tells of a row going before the row is gone from the list.
    showCount();
}

void frmevaluaciones::keepCurrent(int record)
{
    const int row = model_->rowOf(record);
    const QModelIndex at = filter_->mapFromSource(model_->index(row < 0 ? 0 : row, 0));
    tblEvaluaciones->setCurrentIndex(at.isValid() ? at : filter_->index(0, 0));
}

int frmevaluaciones::currentRecord() const
{
    const QModelIndex index = filter_->mapToSource(tblEvaluaciones->currentIndex());
    return index.isValid() && !model_->isOther(index.row()) ? model_->summary(index.row()).number : 0;
}

std::optional<EvaluationSummary> frmevaluaciones::currentSummary() const
{
    const QModelIndex index = filter_->mapToSource(tblEvaluaciones->currentIndex());
    if (!index.isValid())
        return std::nullopt;
    return model_->summary(index.row());
}

void frmevaluaciones::foundArrived(const QString &typed, int from, const QList<OtherEvaluation> &rows,
                                   const QString &why)
{
    const bool first = from == 0;
    // The cursor stays on its row when the rows come again.
    const auto current = currentSummary();
    if (!model_->takeFound(typed, from, rows, why))
        return; // asked for a text typed before, or before the rows were read again
    if (first && current && !current->archivo.isEmpty())
        for (int row = model_->ownRows(); row < model_->rowCount(); ++row)
            if (model_->recordNumber(row) == current->number && model_->summary(row).archivo == current->archivo) {
                tblEvaluaciones->setCurrentIndex(filter_->mapFromSource(model_->index(row, 0)));
                break;
            }
    widenForOthers(rows);
    fold_->start(); // their search texts too, a slice at a time
    if (typing_)
        return; // answered at once, inside the keystroke, which lays the rows out next
    // Enter opens the best match: with none of this archivo's, the first of theirs.
    if (first && !tblEvaluaciones->currentIndex().isValid())
        tblEvaluaciones->setCurrentIndex(filter_->index(0, 0));
    spanReasons();
    showCount();
    fetchWhileRoom();
}

void frmevaluaciones::fetchWhileRoom()
{
    // The view asks for more as its last row comes into sight; a page whose
    // rows the search all left out brings no row to come into sight.
    if (!filter_->canFetchMore({}))
        return;
    const int rows = filter_->rowCount();
    if (rows == 0 || tblEvaluaciones->rowViewportPosition(rows - 1) < tblEvaluaciones->viewport()->height())
        filter_->fetchMore({});
}

bool frmevaluaciones::refusedAsOther(const EvaluationSummary &s, const QString &what)
{
    if (s.archivo.isEmpty())
        return false;
    QMessageBox::information(this, kTitle,
                             QStringLiteral("El registro %1 es del archivo «%2», que aquí solo se puede ver: %3 "
                                            "hay que abrir ese archivo.")
                                 .arg(QLocale().toString(s.number), s.archivo, what));
    return true;
}

void frmevaluaciones::searchChanged(const QString &text)
{
    // The other archivos' rows that hold it are asked of the store; until
    // they come, those found for the text before stay as far as it lets them.
    typing_ = true;
    model_->searchOthers(text);
    typing_ = false;
    filter_->setSearch(text);
    // The table lays its rows out now rather than on its own a moment later,
    // and the reasons' spans follow at once, so that a keystroke is drawn in
    // one pass: box, count and table together.
    tblEvaluaciones->doItemsLayout();
    // Enter opens the best match, never a row the cursor kept from the last search:
    // the record whose number was typed, or the first row.
    QModelIndex best = filter_->index(0, 0);
    if (const auto record = filter_->searchedRecord())
        for (int row = 0; row < filter_->rowCount(); ++row) {
            const int source = filter_->mapToSource(filter_->index(row, 0)).row();
            if (!model_->isOther(source) && model_->recordNumber(source) == *record) {
                best = filter_->index(row, 0);
                break;
            }
        }
    tblEvaluaciones->setCurrentIndex(best);
    tblEvaluaciones->scrollToTop();
    respan_->stop();
    spanReasons();
    showCount();
    fetchWhileRoom();
}

void frmevaluaciones::showCount()
{
    const QLocale locale;
    const int total = model_->ownRows();
    int others = 0;
    if (total < model_->rowCount())
        for (int row = filter_->rowCount() - 1; row >= 0; --row)
            others += model_->isOther(filter_->mapToSource(filter_->index(row, 0)).row()) ? 1 : 0;
    QString text = QStringLiteral("%1 de %2 evaluaciones")
                       .arg(locale.toString(filter_->rowCount() - others), locale.toString(total));
    const bool searching = !txtBuscar->text().trimmed().isEmpty();
    if (others)
        text += QStringLiteral(" y %1 de otros archivos").arg(locale.toString(others));
    if (searching && model_->othersMayFollow())
        text += QStringLiteral(", y más al bajar");
    const QString why = searching && !model_->othersWhy().isEmpty() ? model_->othersWhy() : childWhy_;
    if (!why.isEmpty())
        text += QStringLiteral(" (los otros archivos no se pudieron leer)");
    else if ((searching && model_->othersPending()) || childAsked_)
        text += QStringLiteral(" (buscando en los otros archivos…)");
    lblCuenta->setText(text);
    lblCuenta->setToolTip(why);
    lblCuenta->setAccessibleName(QStringLiteral("Se muestran ") + text);
    lblCuenta->setAccessibleDescription(why);
    const int free = Registros::kCount - total;
    lblLibres->setText(free == 1 ? QStringLiteral("1 registro libre")
                                 : QStringLiteral("%1 registros libres").arg(locale.toString(free)));
}

void frmevaluaciones::goToCurrent()
{
    if (const auto s = currentSummary(); s && refusedAsOther(*s, QStringLiteral("para cambiarlo")))
        return;
    if (const int n = currentRecord())
        goToRecord(n);
}

void frmevaluaciones::goToRecord(int n)
{
    if (!shell().show(WindowId::Entrada))
        return;
    if (auto *entrada = qobject_cast<frmentrada *>(shell().instance(WindowId::Entrada)))
        entrada->goToRecord(n);
}

void frmevaluaciones::saveCurrentAsPdf()
{
    if (const QModelIndex index = filter_->mapToSource(tblEvaluaciones->currentIndex());
        index.isValid() && model_->isOther(index.row())) {
        saveOtherAsPdf(index.row());
        return;
    }
    // The sheet is the evaluation window's: the record is shown there first, as Enter would.
    const int n = currentRecord();
    if (!n)
        return;
    goToRecord(n);
    if (auto *entrada = qobject_cast<frmentrada *>(shell().instance(WindowId::Entrada)))
        entrada->askToSaveSheetAsPdf();
}

void frmevaluaciones::saveOtherAsPdf(int row)
{
    const EvaluationSummary &s = model_->summary(row);
    QString path =
        askSaveName(askSaveName_, this,
                    {QStringLiteral("Guardar PDF"), suggestedSheetFileName(s.number, s.field(Registro::Nombre)),
                     QStringLiteral("Documentos PDF (*.pdf)")});
    if (path.isEmpty())
        return;
    if (!path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        path += QStringLiteral(".pdf");
    // Alone in a session of its own that keeps nothing, laid out as a shown
    // window is, so that the boxes fit their text, but never on a screen.
    auto backing = std::make_shared<MemoryStorage::Backing>();
    backing->records->at(s.number) = model_->record(row);
    auto *looked = new EvaluationSession(this);
    looked->use(std::make_unique<MemoryStorage>(backing, s.archivo));
    connect(looked, &EvaluationSession::opened, this, [this, looked, number = s.number, path] {
        Shell shell;
        std::optional<QString> error;
        {
            frmentrada window(shell, *looked);
            window.setWindowState(Qt::WindowNoState);
            window.setAttribute(Qt::WA_DontShowOnScreen);
            if (!window.load()) {
                looked->deleteLater();
                return;
            }
            window.show();
            window.goToRecord(number);
            QCoreApplication::processEvents(); // the boxes lay their new text out
            error = window.saveSheetAsPdf(path);
        }
        looked->deleteLater(); // not before: the window worked on it
        if (error)
            QMessageBox::warning(this, kTitle, *error);
        else
            confirmSaved(this, kTitle, QStringLiteral("La hoja"), path);
    });
    looked->open();
}

void frmevaluaciones::exportAll()
{
    QString path = askSaveName(askSaveName_, this,
                               {QStringLiteral("Exportar evaluaciones"), QStringLiteral("evaluaciones.xlsx"),
                                QStringLiteral("Libro de cálculo (*.xlsx);;Texto separado por comas (*.csv)")});
    if (path.isEmpty())
        return;
    if (!isExportName(path))
        path += QStringLiteral(".xlsx");
    // What the program holds, unsaved changes included: the same rows the list shows.
    storeShownRecord();
    const QString source = store_.name();
    if (const auto error = exportRecords(store_.records(), source, path, QLocale(), &store_.dates()))
        QMessageBox::warning(this, kTitle, *error);
    else
        confirmSaved(this, kTitle,
                     path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive) ? QStringLiteral("El archivo CSV")
                                                                                : QStringLiteral("El libro"),
                     path);
}

void frmevaluaciones::changeDate()
{
    if (const auto s = currentSummary(); s && refusedAsOther(*s, QStringLiteral("para cambiar su fecha")))
        return;
    const int n = currentRecord();
    if (!n)
        return;
    storeShownRecord();
    askEvaluationDate(this, kTitle, store_, n);
}

void frmevaluaciones::saveReport()
{
    // Like the history, the report gathers the child's evaluations of every
    // archivo the user may read, once they are read.
    askForChildsEvaluations(true);
}

void frmevaluaciones::showChanges()
{
    if (const auto s = currentSummary(); s && refusedAsOther(*s, QStringLiteral("para ver sus cambios")))
        return;
    if (const int n = currentRecord())
        ::showChanges(this, kTitle, store_, n);
}

void frmevaluaciones::newEvaluation()
{
    const auto chosen = currentSummary();
    if (!chosen)
        return;
    if (chosen->archivo.isEmpty())
        startNewEvaluation(shell(), chosen->number);
    else // into this archivo, from what it holds of the child
        startNewEvaluationOfChild(shell(), model_->summariesOfChild(*chosen));
}

void frmevaluaciones::showHistory()
{
    askForChildsEvaluations(false);
}

// The child's evaluations of every archivo the user may read, searched for or
// not: this archivo's are here, the others' are asked of the store, and the
// history (or report) comes once they are found, the window answering meanwhile.
void frmevaluaciones::askForChildsEvaluations(bool forReport)
{
    const auto chosen = currentSummary();
    if (!chosen)
        return;
    historyOf_ = chosen;
    historyForReport_ = forReport;
    childAsked_ = true;
    childOthers_.clear();
    childWhy_.clear();
    showCount();
    if (!store_.sharing()) { // evaluations nobody shares have no other archivos
        childAsked_ = false;
        showHistoryAsked();
        return;
    }
    // The answer comes later, through childArrived().
    store_.requestChildOthers(chosen->field(Registro::Nombre), chosen->field(Registro::Fecha));
}

void frmevaluaciones::childArrived(const QString &name, const QString &birth, const QList<OtherEvaluation> &rows,
                                   const QString &why)
{
    // Only the child last asked for: an answer about another comes too late.
    if (!childAsked_ || !historyOf_ || name != historyOf_->field(Registro::Nombre) ||
        birth != historyOf_->field(Registro::Fecha))
        return;
    childAsked_ = false;
    childOthers_ = rows;
    childWhy_ = why;
    // Opened from the event loop, not from inside the store's answer.
    historyLater_->start();
    showCount();
}

void frmevaluaciones::showHistoryAsked()
{
    const auto chosen = std::exchange(historyOf_, std::nullopt);
    if (!chosen)
        return;
    auto all = model_->summariesOfChild(*chosen, std::exchange(childOthers_, {}));
    // Another archivo's row the store could not find again is still the child's.
    if (!chosen->archivo.isEmpty() && std::none_of(all.begin(), all.end(), [&](const EvaluationSummary &s) {
            return s.archivo == chosen->archivo && s.number == chosen->number;
        }))
        all.push_back(*chosen);
    if (!std::exchange(historyForReport_, false)) {
        showHistoryOf(shell(), all, *chosen, store_.name());
        return;
    }
    auto evaluations = history::evaluationsOf(all, *chosen, store_.name());
    if (evaluations.empty())
        evaluations.push_back(*chosen);
    saveProgressReportOf(this, kTitle, evaluations, askSaveName_);
}

bool frmevaluaciones::event(QEvent *event)
{
    // Back from the evaluation window, the list shows what its moves stored.
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::Show)
        refresh();
    if (event->type() == QEvent::Show)
        followOthers_->start();
    else if (event->type() == QEvent::Hide)
        followOthers_->stop();
    if (event->type() == QEvent::Paint && std::exchange(foldAfterPaint_, false))
        fold_->start();
    return ShellWindow::event(event);
}

bool frmevaluaciones::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (watched == tblEvaluaciones && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            goToCurrent();
            return true;
        }
        // From the search box the arrows walk the table, so the hands stay on the keys.
        if (watched == txtBuscar &&
            (key == Qt::Key_Down || key == Qt::Key_Up || key == Qt::Key_PageDown || key == Qt::Key_PageUp)) {
            QCoreApplication::sendEvent(tblEvaluaciones, event);
            return true;
        }
    }
    return ShellWindow::eventFilter(watched, event);
}
