/*
 * Lists evaluations as a table for a view and, through a proxy filter, searches and sorts them.
 * The model holds two blocks: first the filled records of the loaded table, by rising number, then
 * evaluations of other archivos, fetched page by page for the text searched; own_ is the border
 * between them. Row data sits in parallel lists that change together, while summaries and search
 * texts are made lazily. One page request runs at a time, and takeFound decides whether its answer
 * is still wanted. EvaluationFilter hides the second block until something is typed and keeps it
 * below the first.
 */
#include "windows/evaluationlistmodel.h"

#include "core/evaluationdates.h"
#include "core/evaluationsearch.h"

#include <QColor>
#include <QStringList>

#include <algorithm>

namespace
{

using Column = EvaluationListModel::Column;

// The list's columns, in the order of EvaluationListModel::Column.
const auto kListColumns = columns::pick({"registro", "nombre", "edad", "sexo", "fecha", "institucion", "tipo", "brazos",
                                         "nivel_brazos", "tronco", "nivel_tronco", "pies", "nivel_pies", "pie_derecho",
                                         "pie_izquierdo", "brazo_derecho", "brazo_izquierdo", "fecha_evaluacion"});
// Checks the length only. Two names swapped in the list would still compile and show their texts
// under the wrong column, so a change to Column has to be repeated here in the same place.
static_assert(kListColumns.size() == Column::ColumnCount);

const columns::Column &def(int column)
{
    return EvaluationListModel::definition(column);
}

bool isTotal(int column)
{
    return def(column).kind == columns::Kind::Total;
}

bool isLevel(int column)
{
    return def(column).kind == columns::Kind::Level;
}

bool isLimb(int column)
{
    return def(column).kind == columns::Kind::LimbState;
}

// Qt counts rows and columns in int, the containers in std::size_t. A negative value would wrap to
// a huge index, so none may reach this.
std::size_t at(int i)
{
    return static_cast<std::size_t>(i);
}

// Goes through the result columns from Brazos to BrazoIzquierdo, which must therefore stay next to
// one another in Column. Gives -1, which matches no column, when each of them has a result.
int firstMissing(const EvaluationSummary &s)
{
    for (int c = Column::Brazos; c <= Column::BrazoIzquierdo; ++c)
        if (!columns::hasResult(def(c), s))
            return c;
    return -1;
}

} // namespace

QString listedLimbState(charts::LimbColor color)
{
    // One word, so that the four limb columns stay narrow; read out in full.
    return color == charts::LimbColor::Disability ? QStringLiteral("discapacidad") : limbStateName(color);
}

// Gives the cause in a few words, such as «ítem 12: no es un número». An item of 0 or less means
// that a total failed, and then region or limb has to be set: limb is read without a check when
// region is empty.
QString compactReason(const scores::ProcessingFailure &failure)
{
    const QString why = failure.kind == scores::Failure::NotANumber ? QStringLiteral("no es un número")
                                                                    : QStringLiteral("fuera de intervalo");
    if (failure.item > 0)
        return QStringLiteral("ítem %1: %2").arg(failure.item).arg(why);
    const QString total = failure.region ? QString::fromLatin1(scores::regionName(*failure.region))
                                         : QString::fromLatin1(scores::limbName(*failure.limb));
    return QStringLiteral("total de %1: %2").arg(total, why);
}

const columns::Column &EvaluationListModel::definition(int column)
{
    return *kListColumns.at(static_cast<std::size_t>(column));
}

EvaluationListModel::EvaluationListModel(QObject *parent) : QAbstractTableModel(parent) {}

// Rebuilds the first block from the table and drops the second inside one model reset, so that
// views and the filter forget their old rows. wanted_ is left alone: with shownFor_ empty, the
// next searchOthers asks for that text again even if it has not changed.
void EvaluationListModel::reload(const Registros &table, const QLocale &locale)
{
    beginResetModel();
    locale_ = locale;
    numbers_.clear();
    records_.clear();
    rows_.clear();
    search_.clear();
    archivos_.clear();
    otherDates_.clear();
    // The other archivos' rows are asked for again; a page on its way is let go.
    askedStale_ = inFlight_;
    shownFor_.clear();
    fetched_ = 0;
    more_ = false;
    why_.clear();
    // Record numbers start at 1 and are taken in rising order, which the binary search in
    // updateRecord depends on.
    for (int n = 1; n <= Registros::kCount; ++n) {
        const Registro &record = table.at(n);
        if (isEmptyRecord(record))
            continue;
        numbers_.push_back(n);
        records_.push_back(record);
    }
    own_ = numbers_.size();
    rows_.resize(numbers_.size());
    endResetModel();
}

// Swaps the whole second block. The search texts are cut back too, since they are matched to rows
// by position: with 10 own rows and 14 texts made, 10 remain; with 6 made, all 6 stay.
void EvaluationListModel::replaceOthers(const QList<OtherEvaluation> &others)
{
    if (numbers_.size() > own_) {
        beginRemoveRows({}, static_cast<int>(own_), static_cast<int>(numbers_.size()) - 1);
        numbers_.resize(own_);
        records_.resize(own_);
        rows_.resize(own_);
        search_.resize(std::min(search_.size(), own_));
        archivos_.clear();
        otherDates_.clear();
        endRemoveRows();
    }
    appendOthers(others);
}

void EvaluationListModel::appendOthers(const QList<OtherEvaluation> &others)
{
    // beginInsertRows wants the exact range, so the filled ones are counted first: with 10 rows
    // and 3 evaluations, one of them empty, it is rows 10 to 11. With none filled the range would
    // end before it starts, hence the return.
    const auto filled = std::count_if(others.begin(), others.end(),
                                      [](const OtherEvaluation &other) { return !isEmptyRecord(other.record); });
    if (filled == 0)
        return;
    const auto first = static_cast<int>(numbers_.size());
    beginInsertRows({}, first, first + static_cast<int>(filled) - 1);
    for (const OtherEvaluation &other : others) {
        if (isEmptyRecord(other.record))
            continue;
        numbers_.push_back(other.slot);
        records_.push_back(other.record);
        archivos_.push_back(other.archivo);
        otherDates_.push_back(other.evaluated);
    }
    // The summaries need their new places before endInsertRows, because views and the filter may
    // read the new rows from there.
    rows_.resize(numbers_.size());
    endInsertRows();
}

// Remembers the text even while a request is on its way; takeFound compares with it and asks for
// it when the answer comes. So «a», «an» and «ana» typed before the first answer cost two
// requests, for «a» and «ana». With again set, a text already shown is asked for once more.
void EvaluationListModel::searchOthers(const QString &typed, bool again)
{
    wanted_ = typed;
    const QString folded = search::fold(typed);
    if (folded.isEmpty()) {
        // Nothing typed shows none of theirs; a page still on its way is let go when it comes.
        replaceOthers({});
        shownFor_.clear();
        fetched_ = 0;
        more_ = false;
        why_.clear();
        return;
    }
    if (inFlight_ || (!again && folded == shownFor_))
        return;
    ask(typed, 0);
}

// Everything about the request is noted before askPage_ is called, because takeFound compares the
// answer with it and may run inside that call. With no askPage_ set, an empty page is taken
// instead, so the search ends with no rows of other archivos.
void EvaluationListModel::ask(const QString &typed, int from, int count)
{
    inFlight_ = true;
    askedStale_ = false;
    refreshing_ = false;
    asked_ = typed;
    askedFrom_ = from;
    askedCount_ = count;
    // A store that answers at once answers inside this call.
    if (askPage_)
        askPage_(typed, from, count);
    else
        takeFound(typed, from, {}, {});
}

// Asks from the start for as much as has been fetched, so that a list already scrolled does not
// shrink: with fetched_ at three times kPage, all of that is asked for at once. The rows shown
// stay until takeFound replaces them.
void EvaluationListModel::refreshOthers()
{
    if (inFlight_ || shownFor_.isEmpty() || search::fold(wanted_) != shownFor_)
        return;
    const int count = std::max(kPage, fetched_);
    refreshing_ = true;
    inFlight_ = true;
    askedStale_ = false;
    asked_ = wanted_;
    askedFrom_ = 0;
    askedCount_ = count;
    if (askPage_)
        askPage_(wanted_, 0, count);
}

// Takes an answer only if it matches the request in flight by text and start. The result tells
// whether the page was shown: one for a text since changed, or asked for before a reload, is
// dropped.
bool EvaluationListModel::takeFound(const QString &typed, int from, const QList<OtherEvaluation> &rows,
                                    const QString &why)
{
    if (!inFlight_ || typed != asked_ || from != askedFrom_)
        return false; // not the page last asked for
    inFlight_ = false;
    refreshing_ = false;
    const QString folded = search::fold(typed);
    const bool current = !askedStale_ && folded == search::fold(wanted_);
    if (current) {
        why_ = why;
        if (from == 0) {
            // Set even when why tells of a failure, so that the check at the end does not ask for
            // the same text over and over.
            shownFor_ = folded;
            fetched_ = 0;
            replaceOthers(rows);
        } else
            appendOthers(rows);
        // Counts the rows as received, empty records included though appendOthers skips them,
        // because the next page is asked for from this number.
        fetched_ += static_cast<int>(rows.size());
        // A page shorter than asked for is the last: 40 rows for a request of 100 end the
        // fetching. A full one may have another after it.
        more_ = why.isEmpty() && rows.size() >= askedCount_;
    }
    // What was typed while it came is asked for now.
    if (!search::fold(wanted_).isEmpty() && (!current || search::fold(wanted_) != shownFor_))
        ask(wanted_, 0);
    return current;
}

// Views ask this when scrolled to their end. more_ alone is not enough: once another text is
// wanted, a further page of the old one would be of no use.
bool EvaluationListModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && more_ && !inFlight_ && !shownFor_.isEmpty() && search::fold(wanted_) == shownFor_;
}

void EvaluationListModel::fetchMore(const QModelIndex &parent)
{
    if (canFetchMore(parent))
        ask(wanted_, fetched_);
}

void EvaluationListModel::update(const Registros &table, const QList<int> &recordNumbers)
{
    for (const int n : recordNumbers)
        if (n >= 1 && n <= Registros::kCount)
            updateRecord(n, table.at(n));
}

// Brings one record's row in line: a filled record gets a new row, an emptied one loses its row, a
// changed one is refreshed in place. A binary search over the first block gives the place. With
// records 2, 5 and 9 listed, 5 is found at row 1, 7 would go in at row 2 and 12 at row 3, still
// ahead of the other archivos' rows.
void EvaluationListModel::updateRecord(int number, const Registro &record)
{
    const auto ownEnd = numbers_.begin() + static_cast<std::ptrdiff_t>(own_);
    const auto place = std::lower_bound(numbers_.begin(), ownEnd, number);
    const auto row = static_cast<int>(place - numbers_.begin());
    const bool listed = place != ownEnd && *place == number;
    const bool empty = isEmptyRecord(record);
    if (listed && empty) {
        beginRemoveRows({}, row, row);
        numbers_.erase(place);
        // The border moves with the lists. archivos_ and otherDates_ need no change, since they
        // are indexed from own_.
        --own_;
        records_.erase(records_.begin() + row);
        rows_.erase(rows_.begin() + row);
        if (at(row) < search_.size())
            search_.erase(search_.begin() + row);
        endRemoveRows();
    } else if (listed) {
        if (records_[at(row)] == record)
            return;
        records_[at(row)] = record;
        // Dropped before dataChanged goes out, so that a view reading the row gets a summary of
        // the new record.
        rows_[at(row)].reset();
        if (at(row) < search_.size())
            search_[at(row)] = search::textOf(record);
        Q_EMIT dataChanged(index(row, 0), index(row, ColumnCount - 1));
    } else if (!empty) {
        beginInsertRows({}, row, row);
        numbers_.insert(place, number);
        ++own_;
        records_.insert(records_.begin() + row, record);
        rows_.insert(rows_.begin() + row, std::nullopt);
        // The search texts are made from the first row on, ahead of the first
        // search or at it; a row among those already made keeps its own.
        if (at(row) < search_.size())
            search_.insert(search_.begin() + row, search::textOf(record));
        endInsertRows();
    }
}

// Summaries already made get their new date in place; the rest read dates_ when summary makes
// them. Rows of other archivos bring their own dates and are left alone.
void EvaluationListModel::setDates(const EvaluationDates &dates)
{
    if (dates == dates_)
        return;
    dates_ = dates;
    for (std::size_t row = 0; row < own_; ++row)
        if (rows_[row])
            rows_[row]->evaluated = dates_.of(numbers_[row], records_[row]);
    if (own_ > 0)
        Q_EMIT dataChanged(index(0, FechaEvaluacion), index(static_cast<int>(own_) - 1, FechaEvaluacion));
}

// The first row found without a text makes those of all the remaining rows in one go. The
// reference holds only until the list of texts next changes.
const QString &EvaluationListModel::searchText(int row) const
{
    if (at(row) >= search_.size())
        prepareSearch(static_cast<int>(records_.size()));
    return search_.at(at(row));
}

// Makes up to the given number of further texts, carrying on where the last call stopped, and
// tells whether all are there. With 250 records, three calls with 100 return false, false and
// true, so the work can be spread out.
bool EvaluationListModel::prepareSearch(int rows) const
{
    search_.reserve(records_.size());
    for (int done = 0; done < rows && search_.size() < records_.size(); ++done)
        search_.push_back(search::textOf(records_[search_.size()]));
    return search_.size() == records_.size();
}

// Made at the first read and then kept until the record changes or the rows are replaced. For the
// second block, archivo and date are found at the row less own_: with 10 own rows, row 12 reads
// entry 2.
const EvaluationSummary &EvaluationListModel::summary(int row) const
{
    auto &slot = rows_.at(at(row));
    if (!slot) {
        if (isOther(row))
            slot = summaryOf(
                {archivos_[at(row) - own_], numbers_[at(row)], records_[at(row)], otherDates_[at(row) - own_]},
                locale_);
        else {
            slot = summarize(records_[at(row)], numbers_[at(row)], locale_);
            slot->evaluated = dates_.of(numbers_[at(row)], records_[at(row)]);
        }
    }
    return *slot;
}

// Covers both blocks, so of the other archivos it finds only what the current search has brought
// in.
std::vector<EvaluationSummary> EvaluationListModel::summariesOfChild(const EvaluationSummary &child) const
{
    // Told apart by the two fields first: summarising every row of every archivo would cost far more.
    const QString name = child.field(Registro::Nombre);
    const QString birth = child.field(Registro::Fecha);
    std::vector<EvaluationSummary> found;
    for (int row = 0; row < rowCount(); ++row) {
        const Registro &record = records_[at(row)];
        if (search::sameChild(name, birth, record.shownText(Registro::Nombre), record.shownText(Registro::Fecha)))
            found.push_back(summary(row));
    }
    return found;
}

// Here the other archivos' evaluations come from the caller and are taken as this child's without
// a comparison. The rows of the second block are left out, so that one listed there and also given
// is not counted twice.
std::vector<EvaluationSummary> EvaluationListModel::summariesOfChild(const EvaluationSummary &child,
                                                                     const QList<OtherEvaluation> &others) const
{
    const QString name = child.field(Registro::Nombre);
    const QString birth = child.field(Registro::Fecha);
    std::vector<EvaluationSummary> found;
    for (int row = 0; row < ownRows(); ++row) {
        const Registro &record = records_[at(row)];
        if (search::sameChild(name, birth, record.shownText(Registro::Nombre), record.shownText(Registro::Fecha)))
            found.push_back(summary(row));
    }
    for (const OtherEvaluation &other : others)
        found.push_back(summaryOf(other, locale_));
    return found;
}

// summarize is given neither the archivo nor the day, so both are filled in after it. A non-empty
// archivo is how display and data recognise another archivo's row.
EvaluationSummary EvaluationListModel::summaryOf(const OtherEvaluation &other, const QLocale &locale)
{
    EvaluationSummary s = summarize(other.record, other.slot, locale);
    s.archivo = other.archivo;
    s.evaluated = other.evaluated;
    return s;
}

// In the model's own row order, not as the filter sorts them. Rows not looked at yet are
// summarised now.
std::vector<EvaluationSummary> EvaluationListModel::summaries() const
{
    std::vector<EvaluationSummary> all;
    all.reserve(rows_.size());
    for (int row = 0; row < rowCount(); ++row)
        all.push_back(summary(row));
    return all;
}

// Searches the first block only, since another archivo may use the same number. Gives -1 when the
// record is not listed.
int EvaluationListModel::rowOf(int recordNumber) const
{
    const auto ownEnd = numbers_.begin() + static_cast<std::ptrdiff_t>(own_);
    const auto found = std::find(numbers_.begin(), ownEnd, recordNumber);
    return found == ownEnd ? -1 : static_cast<int>(found - numbers_.begin());
}

int EvaluationListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(numbers_.size());
}

int EvaluationListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

// Special cases come first. A result column with nothing to show falls through to the end, where
// the first missing one gives the reason and the rest stay blank.
QString EvaluationListModel::display(const EvaluationSummary &s, int column) const
{
    const columns::Column &c = def(column);
    if (column == Numero && !s.archivo.isEmpty())
        return QStringLiteral("%1 · %2").arg(s.archivo, locale_.toString(s.number));
    // The year in two digits, so that every column fits the screen; read out in full.
    if (column == FechaEvaluacion)
        return s.evaluated.isValid() ? s.evaluated.toString(QStringLiteral("dd/MM/yy")) : QStringLiteral("sin fecha");
    if (isLimb(column)) {
        if (const auto &limb = s.limbs[at(c.part)])
            return listedLimbState(*limb);
    } else {
        QString text = columns::text(c, s, locale_);
        if (!text.isEmpty() || !columns::isResult(c))
            return text;
        if (isLevel(column) && columns::hasResult(c, s))
            return QStringLiteral("sin nivel"); // a total between two levels
    }
    // The reason stands once, in the first result that is missing, short enough for its cell.
    if (s.results.failure && column == firstMissing(s))
        return compactReason(*s.results.failure);
    return {};
}

// Gives a number where the column has one and an invalid value where it is missing, which lessThan
// puts last in ascending order. Days are turned into double because lessThan takes only int and
// double for numbers, and a Julian day from QDate is a 64-bit integer.
QVariant EvaluationListModel::sortKey(const EvaluationSummary &s, int column) const
{
    if (column == Numero)
        return s.number;
    if (isTotal(column)) {
        if (const auto &total = s.results.regions[at(def(column).part)])
            return int(*total);
        return {};
    }
    if (isLevel(column)) {
        if (const auto &level = s.levels[at(def(column).part)])
            return int(*level);
        return {};
    }
    // Dates by the day they name, ages by value; what does not read as either sorts after them, as text.
    if (column == Fecha) {
        if (const auto date = typedDate(s.field(Registro::Fecha)))
            return double(date->toJulianDay());
    }
    // An undated evaluation counts as an empty cell here, not as the text «sin fecha» that display
    // shows.
    if (column == FechaEvaluacion)
        return s.evaluated.isValid() ? QVariant(double(s.evaluated.toJulianDay())) : QVariant();
    if (column == Edad) {
        if (const auto age = typedNumber(s.field(Registro::Edad), locale_))
            return *age;
    }
    const QString text = search::fold(display(s, column));
    return text.isEmpty() ? QVariant() : QVariant(text);
}

QVariant EvaluationListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const int column = index.column();
    // Sorting by record number needs no summary.
    if (role == SortRole && column == Numero)
        return numbers_[at(index.row())];
    const EvaluationSummary &s = summary(index.row());
    switch (role) {
    case Qt::AccessibleTextRole:
        if (column == FechaEvaluacion)
            return dateText(s.evaluated);
        if (isLimb(column))
            if (const auto &limb = s.limbs[at(def(column).part)])
                return limbStateName(*limb);
        return display(s, column);
    case Qt::DisplayRole:
        return display(s, column);
    case SortRole:
        return sortKey(s, column);
    case Qt::ToolTipRole:
        // Stops before the first result column, so that from Brazos on the cause of a failed
        // calculation can still be shown.
        if (!s.archivo.isEmpty() && column < Brazos)
            return QStringLiteral("Registro %1 del archivo «%2»: de otro archivo, solo para ver.")
                .arg(locale_.toString(s.number), s.archivo);
        // A name or an institution the column cuts short, whole.
        if (def(column).kind == columns::Kind::Text)
            if (const QString text = display(s, column); !text.isEmpty())
                return text;
        if (column >= Brazos && s.results.failure)
            return QString(scores::cause(*s.results.failure) +
                           QStringLiteral("\n\nSin ese puntaje no hay totales. Intro muestra el registro en la "
                                          "ventana de evaluación, donde se corrige."));
        return {};
    case Qt::ForegroundRole:
        // Another archivo's rows, looked at only, in grey.
        if (!s.archivo.isEmpty())
            return QColor(Qt::darkGray);
        return {};
    case Qt::TextAlignmentRole:
        if (column == Numero || column == Edad || isTotal(column) || isLevel(column))
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant EvaluationListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Row headings and the remaining roles go to the base class, which numbers rows from 1.
    if (orientation != Qt::Horizontal ||
        (role != Qt::DisplayRole && role != Qt::AccessibleTextRole && role != Qt::ToolTipRole))
        return QAbstractTableModel::headerData(section, orientation, role);
    if (section < 0 || section >= ColumnCount)
        return {};
    // The captions short, so every column fits a 1280-point screen; read out and hovered in full.
    const columns::Column &c = def(section);
    return QString::fromUtf8(role == Qt::DisplayRole ? c.shortHeading : c.spokenHeading);
}

// Sorting reads SortRole instead of the shown text, so that 10 comes after 9. With dynamic sorting
// a row finds its place again when its data changes.
EvaluationFilter::EvaluationFilter(QObject *parent) : QSortFilterProxyModel(parent)
{
    setSortRole(EvaluationListModel::SortRole);
    setDynamicSortFilter(true);
}

// Compares folded texts, so typing that folds to the same needle costs nothing. A changed record
// number needs the full invalidate because lessThan reads record_; invalidateFilter would only
// test the rows again and leave their order.
void EvaluationFilter::setSearch(const QString &text)
{
    const QString folded = search::fold(text);
    if (folded == needle_)
        return;
    needle_ = folded;
    const auto record = search::parseRecordNumber(folded, QLocale::c());
    const bool reorder = record != record_;
    record_ = record;
    if (reorder)
        invalidate(); // the record's row moves to the top
    else
        invalidateFilter();
}

bool EvaluationFilter::filterAcceptsRow(int sourceRow, const QModelIndex & /*sourceParent*/) const
{
    const auto *model = static_cast<const EvaluationListModel *>(sourceModel());
    // The other archivos' evaluations show only as what a search finds, and never by a record number of this one.
    if (needle_.isEmpty())
        return !model->isOther(sourceRow);
    // The typed record passes by its number alone, even if its text does not hold the digits.
    if (record_ && !model->isOther(sourceRow) && model->recordNumber(sourceRow) == *record_)
        return true;
    // Other archivos' rows are tested too: when the text changes, those fetched for the old one
    // that do not hold the new one vanish at once, before the next page comes.
    return search::contains(model->searchText(sourceRow), needle_);
}

// For a descending sort Qt calls this with the two sides swapped. The rules on the two blocks and
// on the typed record therefore turn their answer with sortOrder(): own against other is true when
// ascending, other against own when descending, and both put the own row on top.
bool EvaluationFilter::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    // This archivo's rows first, whichever way the column sorts.
    const auto *model = static_cast<const EvaluationListModel *>(sourceModel());
    if (const bool otherLeft = model->isOther(left.row()); otherLeft != model->isOther(right.row()))
        return otherLeft == (sortOrder() == Qt::DescendingOrder);
    // A record number typed: that record before the rows whose text holds the digits.
    if (record_) {
        // isOther is tested as well, because another archivo can hold a record of the same number.
        const bool leftIs = model->recordNumber(left.row()) == *record_ && !model->isOther(left.row());
        if (leftIs != (model->recordNumber(right.row()) == *record_ && !model->isOther(right.row())))
            return leftIs == (sortOrder() == Qt::AscendingOrder);
    }
    const QVariant a = left.data(sortRole());
    const QVariant b = right.data(sortRole());
    const auto isNumber = [](const QVariant &v) {
        return v.typeId() == QMetaType::Int || v.typeId() == QMetaType::Double;
    };
    // Numbers first and by value; texts after them, then the cells left empty.
    if (isNumber(a) && isNumber(b))
        return a.toDouble() < b.toDouble();
    // One column can hold both kinds: an age that reads as a number comes before one left as text.
    // Settling this before the text comparison keeps the order consistent across the three kinds
    // of cell.
    if (isNumber(a) != isNumber(b))
        return isNumber(a);
    if (a.isNull() != b.isNull())
        return b.isNull();
    const int order = QString::localeAwareCompare(a.toString(), b.toString());
    if (order != 0)
        return order < 0;
    // Equal cells by record number.
    return left.row() < right.row();
}
