#pragma once

#include "core/evaluationsession.h"
#include "core/evaluationsummary.h"
#include "kit/savename.h"
#include "kit/shellwindow.h"
#include "windows/sharedevaluations.h"

#include <functional>
#include <memory>
#include <optional>

class ColorButton;
class EvaluationFilter;
class EvaluationListModel;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QTableView;
class QTimer;

// Every evaluation of the file in one table: found by typing part of a name,
// an institution or a type, opened in the evaluation window with Enter.
class frmevaluaciones : public ShellWindow
{
    Q_OBJECT

public:
    // Its first size, wide enough for every column (the shell sizes a new window to its hint).
    QSize sizeHint() const override;

    frmevaluaciones(Shell &shell, EvaluationSession &store, BeforeOpening beforeOpening = {});
    ~frmevaluaciones() override;

    // Opens the data file when no window has it yet, as the evaluation window would.
    bool load() override;

    // Reads the table in full when the store was opened again since the list last read it.
    void refresh();
    // Shows the record in the evaluation window, opening it if needed.
    void goToRecord(int n);
    // The record number of the row the cursor is on, or 0 (also on another archivo's row).
    int currentRecord() const;
    // The summary of the row the cursor is on, whatever its archivo; nothing without one.
    std::optional<EvaluationSummary> currentSummary() const;
    // The history of the child on the cursor's row.
    void showHistory();
    // «Nueva evaluación»: the child on the cursor's row in the first free record.
    void newEvaluation();

    EvaluationListModel *model() const { return model_; }
    EvaluationFilter *filter() const { return filter_; }
    // "Guardar PDF": the selected evaluation's sheet, through the evaluation window.
    void saveCurrentAsPdf();
    // «Ver cambios» (Ctrl+K, and the table's context menu), where the store keeps
    // them: who changed the selected evaluation, when, and what.
    void showChanges();
    // «Fecha…»: the day the selected evaluation was made, changed with a date editor.
    void changeDate();
    // «Informe…»: the progress report of the child on the cursor's row, of every archivo the user may read.
    void saveReport();
    // "Exportar…": every evaluation of the table in a workbook or a CSV file.
    void exportAll();
    // How the file's name is asked for (see kit/savename.h).
    void setSaveNameQuestion(SaveNameQuestion ask) { askSaveName_ = std::move(ask); }

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Stores the boxes of the record the evaluation window shows into the table.
    void storeShownRecord();
    void searchChanged(const QString &text);
    void showCount();
    void updateRows(const QList<int> &slots);
    // The cursor on this record's row, or on the first row when it is gone.
    void keepCurrent(int record);
    void goToCurrent();
    // A page of the other archivos' rows that hold what is typed, as the store found it.
    void foundArrived(const QString &typed, int from, const QList<OtherEvaluation> &rows, const QString &why);
    // While the last row is on screen and more may follow, the next page is asked for.
    void fetchWhileRoom();
    // The history (or report) of the child on the cursor's row, once the
    // store has found the child's evaluations of the other archivos.
    void askForChildsEvaluations(bool forReport);
    void childArrived(const QString &name, const QString &birth, const QList<OtherEvaluation> &rows,
                      const QString &why);
    void showHistoryAsked();
    // Tells that an evaluation of another archivo is only looked at here; true when `s` is one.
    bool refusedAsOther(const EvaluationSummary &s, const QString &what);
    // «Guardar PDF» of another archivo's evaluation: its sheet, drawn by an evaluation window of its own.
    void saveOtherAsPdf(int row);
    void setInitialWidths();
    void widenForOthers(const QList<OtherEvaluation> &others);
    void spanReasons();

    EvaluationSession &store_;
    BeforeOpening beforeOpening_;
    EvaluationListModel *model_ = nullptr;
    EvaluationFilter *filter_ = nullptr;
    bool stale_ = true;                          // the rows must be read again from the store
    std::optional<EvaluationSummary> historyOf_; // asked for, waiting for the other archivos
    bool childAsked_ = false;                    // the child's evaluations of the other archivos are on their way
    QList<OtherEvaluation> childOthers_;         // and once they came
    QString childWhy_;                           // why they could not be read
    bool typing_ = false;                        // inside a keystroke's request of the other archivos' rows
    bool historyForReport_ = false;              // what was asked for it is its progress report
    QLineEdit *txtBuscar = nullptr;
    QLabel *lblCuenta = nullptr;
    QLabel *lblLibres = nullptr; // how many records are free
    QTableView *tblEvaluaciones = nullptr;
    ColorButton *cmdIrRegistro = nullptr;
    ColorButton *cmdHistorial = nullptr;
    ColorButton *cmdGuardarPdf = nullptr;
    ColorButton *cmdExportar = nullptr;
    ColorButton *cmdNueva = nullptr;
    ColorButton *cmdFecha = nullptr;
    ColorButton *cmdInforme = nullptr;
    QHBoxLayout *commands_ = nullptr;
    QTimer *historyLater_ = nullptr;
    QTimer *followOthers_ = nullptr; // asks again for the other archivos' rows shown, while shown
    QTimer *respan_ = nullptr;       // sets the reasons' spans once the view has laid a change out
    QTimer *fold_ = nullptr;         // folds the rows' search texts, a slice at a time, once the rows are drawn
    bool foldAfterPaint_ = false;
    SaveNameQuestion askSaveName_;
};
