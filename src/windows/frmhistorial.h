#pragma once

#include "core/evaluationsession.h"
#include "core/evaluationsummary.h"
#include "kit/savename.h"
#include "kit/shellwindow.h"

#include <functional>
#include <span>
#include <vector>

class Shell;

class ColorButton;
class QLabel;
class QPlainTextEdit;
class QTableWidget;

// One child over time: each evaluation in a row, the three region totals as
// lines over the level bands, and the items that changed from one to the next.
class frmhistorial : public ShellWindow
{
    Q_OBJECT

public:
    // Its first size, wide enough for every column (the shell sizes a new window to its hint).
    QSize sizeHint() const override { return {1000, 760}; }

    // «Nueva evaluación» of the child of these evaluations (the record window's, see windows/frmentrada.h).
    using NewEvaluation = std::function<void(std::span<const EvaluationSummary>)>;

    // `store`: the evaluations of the archivo open, where the history dates them.
    explicit frmhistorial(Shell &shell, EvaluationSession *store = nullptr, NewEvaluation newEvaluation = {});

    // The evaluations of one child, in the order they were made.
    void showEvaluations(std::vector<EvaluationSummary> evaluations);
    const std::vector<EvaluationSummary> &evaluations() const { return evaluations_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fillTable();
    // Tall enough for every row up to six, and for the scroll bar when the columns need one.
    void fitTableHeight();
    void fillChart();
    void fillChanges();
    // «Fecha…» of the row on the cursor, and «Informe…» of the child.
    void changeDate();
    void saveReport();
    // The dates as the store has them now, the rows in date order again.
    void followDates();

    std::vector<EvaluationSummary> evaluations_;
    QLabel *lblNino = nullptr;
    QTableWidget *tblHistorial = nullptr;
    QWidget *chtHistorial = nullptr; // the chart, or why there is none
    QPlainTextEdit *txtCambios = nullptr;
    ColorButton *cmdNueva = nullptr;
    ColorButton *cmdFecha = nullptr;
    ColorButton *cmdInforme = nullptr;
    EvaluationSession *store_ = nullptr;
    SaveNameQuestion askSaveName_;
    NewEvaluation newEvaluation_;

public:
    // How the report's file name is asked for (see kit/savename.h).
    void setSaveNameQuestion(SaveNameQuestion ask) { askSaveName_ = std::move(ask); }
};

// Opens the history of the child of `chosen`: the evaluations of `all` that are
// of the same child, or `chosen` alone when it has no name. `openArchivo`: the
// name of the archivo open, where `all` holds other archivos' evaluations too.
void showHistoryOf(Shell &shell, std::span<const EvaluationSummary> all, const EvaluationSummary &chosen,
                   const QString &openArchivo = {});
