#pragma once

#include "core/evaluationcolumns.h"
#include "core/evaluationsession.h"
#include "core/evaluationsummary.h"
#include "core/registros.h"

#include <QAbstractTableModel>
#include <QLocale>
#include <QSortFilterProxyModel>

#include <functional>
#include <optional>
#include <vector>

// A limb's state as the list shows it: "funcional", "discapacidad", "sin color".
QString listedLimbState(charts::LimbColor color);
// Why a row has no results, in a few words for its cell: "ítem 21: no es un número".
QString compactReason(const scores::ProcessingFailure &failure);

// Every evaluation of the table that holds anything, one row each: its fields
// and the results its own scores give.
class EvaluationListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column {
        Numero,
        Nombre,
        Edad,
        Sexo,
        Fecha,
        Institucion,
        Tipo,
        Brazos,
        NivelBrazos,
        Tronco,
        NivelTronco,
        Pies,
        NivelPies,
        PieDerecho,
        PieIzquierdo,
        BrazoDerecho,
        BrazoIzquierdo,
        FechaEvaluacion,
        ColumnCount
    };
    // What a column sorts by: a number where the cell holds one, otherwise its folded text.
    static constexpr int SortRole = Qt::UserRole;
    // Where each of the list's columns is defined.
    static const columns::Column &definition(int column);

    // Rows of the other archivos asked for in pages of this many.
    static constexpr int kPage = 100;
    // How a page of the other archivos' rows is asked for (see
    // EvaluationSession::requestFoundOthers); its answer is given to takeFound().
    using AskPage = std::function<void(const QString &typed, int from, int count)>;

    explicit EvaluationListModel(QObject *parent = nullptr);
    void setPageSource(AskPage ask) { askPage_ = std::move(ask); }

    // Summarises every record of the table that is not empty; the other archivos' rows go.
    void reload(const Registros &table, const QLocale &locale = QLocale());
    // The other archivos' rows that hold what is typed, in rows after the
    // table's own: the first page is asked for now (or once the page on its
    // way comes), and replaces the rows shown when it comes; nothing typed,
    // no rows of theirs. `again`: asked anew even for the text shown.
    void searchOthers(const QString &typed, bool again = false);
    // A page the store found. Only the one last asked is taken: the answer to
    // a text typed before is let go. True when taken.
    bool takeFound(const QString &typed, int from, const QList<OtherEvaluation> &rows, const QString &why);
    // The other archivos' rows shown are asked for again, as many as there
    // are, to follow what was saved there since (nothing is asked while
    // nothing is typed or a page is on its way).
    void refreshOthers();
    // A page of the other archivos is on its way (not one only refreshing those shown).
    bool othersPending() const { return inFlight_ && !refreshing_; }
    // Why the other archivos could not be searched, in Spanish; empty when they were.
    QString othersWhy() const { return why_; }
    // More rows of the other archivos may follow the ones shown.
    bool othersMayFollow() const { return more_; }
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;
    // The rows of the table's own records; the others' come after them.
    int ownRows() const { return static_cast<int>(own_); }
    bool isOther(int row) const { return row >= ownRows(); }
    // Brings these records' rows in line with the table: a row changes, comes
    // or goes, and the others stay as they are.
    void update(const Registros &table, const QList<int> &recordNumbers);
    // When the table's own evaluations were made (by record number).
    void setDates(const EvaluationDates &dates);

    // Every row's summary; a row is summarised the first time it is needed.
    std::vector<EvaluationSummary> summaries() const;
    // The summaries of the rows of the same child as `child`, of every archivo listed.
    std::vector<EvaluationSummary> summariesOfChild(const EvaluationSummary &child) const;
    // The summaries of this archivo's rows of the same child as `child`, then of `others`.
    std::vector<EvaluationSummary> summariesOfChild(const EvaluationSummary &child,
                                                    const QList<OtherEvaluation> &others) const;
    // How another archivo's evaluation is summarised for the list.
    static EvaluationSummary summaryOf(const OtherEvaluation &other, const QLocale &locale = QLocale());
    const EvaluationSummary &summary(int row) const;
    // The text columns of a row, folded for searching, each apart from the next.
    const QString &searchText(int row) const;
    // Folds the search texts of up to `rows` more rows ahead of the first
    // search, a few at a time while the window waits; true once all are made.
    bool prepareSearch(int rows) const;
    int recordNumber(int row) const { return numbers_.at(static_cast<std::size_t>(row)); }
    const Registro &record(int row) const { return records_.at(static_cast<std::size_t>(row)); }
    // The row of a record number of the table's own, or -1.
    int rowOf(int recordNumber) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QString display(const EvaluationSummary &s, int column) const;
    void updateRecord(int number, const Registro &record);
    void ask(const QString &typed, int from, int count = kPage);
    // The other archivos' rows go from the end, or are these in place of them.
    void replaceOthers(const QList<OtherEvaluation> &others);
    void appendOthers(const QList<OtherEvaluation> &others);
    QVariant sortKey(const EvaluationSummary &s, int column) const;

    QLocale locale_;
    std::vector<int> numbers_; // the table's own rows by record number, then the others'
    std::vector<Registro> records_;
    EvaluationDates dates_;
    std::size_t own_ = 0;
    std::vector<QString> archivos_; // of the others' rows, in their order
    std::vector<QDate> otherDates_; // likewise, when each was made
    AskPage askPage_;
    QString shownFor_;        // folded: what the other archivos' rows shown were found for
    QString wanted_;          // what is typed now, as typed
    QString asked_;           // the text of the page on its way, as sent
    int askedFrom_ = 0;       // and its first row
    int askedCount_ = 0;      // and how many rows
    bool refreshing_ = false; // it asks again for the rows shown
    bool inFlight_ = false;   // one page at a time: what is typed meanwhile is asked once it comes
    bool askedStale_ = false; // the page on its way was asked before the rows were read again
    int fetched_ = 0;         // rows the store gave for shownFor_: where the next page starts
    bool more_ = false;
    QString why_;
    // Converting the scores of 1000 records costs more than the whole window's
    // first frame; only the rows shown or sorted by a result need it.
    mutable std::vector<std::optional<EvaluationSummary>> rows_;
    mutable std::vector<QString> search_; // the first rows' search texts, made ahead or at the first search
};

// The rows the search lets through, sorted with numbers as numbers.
class EvaluationFilter : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit EvaluationFilter(QObject *parent = nullptr);

    // What the user typed; folded here.
    void setSearch(const QString &text);
    // The search read as a record number of this archivo: that record's row comes first.
    std::optional<int> searchedRecord() const { return record_; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    QString needle_;
    std::optional<int> record_; // the search read as a record number
};
