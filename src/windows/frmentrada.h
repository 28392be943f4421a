#pragma once

#include "core/evaluationsession.h"
#include "core/evaluationsummary.h"
#include "core/scoring.h"
#include "kit/savename.h"
#include "kit/shellwindow.h"
#include "printing/evaluationsheet.h"
#include "windows/accessiblewindows.h"
#include "windows/sharedevaluations.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>
#include <span>

class ColorButton;
class DesignLabel;
class PrinterSink;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class ShapeWidget;
class QTimer;
class WindowNotice;

// The evaluation window: one record of the table at a time, the general data
// on the left, the 34 scored items on the right, the commands along the bottom.
class frmentrada : public ShellWindow
{
    Q_OBJECT

public:
    frmentrada(Shell &shell, EvaluationSession &store, BeforeOpening beforeOpening = {});
    ~frmentrada() override;

    // The opening sequence: date, variables, the whole data file, record 1.
    bool load() override;

    void Update_Form();
    void Obtener_Datos();

    // The totals the result labels show, as the last «Procesar datos» left them.
    const scores::Results &shownResults() const { return results_; }
    // Shows the totals these results hold, each in its label, the others as
    // they were; they are taken as the results of the scores on screen.
    void showResults(const scores::Results &results);
    // The short word the window shows without holding anything up.
    WindowNotice *notice() const { return notice_; }

    // True when an evaluation differs from what is stored; a never-filled
    // record that only passed through the window (zeros turned into blanks) is
    // no change. Kept as the user types: nothing is read to know it.
    bool hasUnsavedChanges() const;

    // Where "IMPRIMIR" prints; without one, the system's default printer.
    void setPrinterSink(PrinterSink *sink) { printer_ = sink; }
    // The controls the printed sheet takes away or turns white.
    SheetControls sheetControls();

    // Finding a record: shows record n (1 to 1000) as a move there does, the
    // shown record's boxes stored first; Ctrl+G asks for the number.
    void goToRecord(int n);
    void askForRecord();
    // Ctrl+H: the history of the child shown, what is typed included.
    void showHistory();
    // «Nueva evaluación»: the child of record `source` (its name, sex, birth
    // date, institution and type) copied into the first free record, shown there
    // for the new measures and scores. Returns the record, or 0 when none is free.
    int startEvaluationOf(int source);
    // The same from a child's general data kept elsewhere (another archivo).
    int startEvaluationOf(const Registro &child);
    // Opens the evaluations, telling the user why when they cannot be; once
    // they are open, `then` runs (with `context` still there). Nothing waits for it.
    static void openEvaluations(EvaluationSession &store, const BeforeOpening &before, QWidget *parent,
                                QObject *context, std::function<void()> then);
    // "Guardar PDF" (Ctrl+Shift+S): the sheet as IMPRIMIR prints it, in a PDF file.
    // Returns why it failed, in Spanish; the window is back as it was either way.
    std::optional<QString> saveSheetAsPdf(const QString &path);
    // Asks for the file's name and writes the sheet there, saying why when it fails.
    void askToSaveSheetAsPdf();
    // The name offered: the record number and the child's name as typed.
    QString suggestedPdfName() const;
    // How the file's name is asked for (see kit/savename.h).
    void setSaveNameQuestion(SaveNameQuestion ask) { askSaveName_ = std::move(ask); }

    qint16 IndiceReg = 1;
    qint16 LongitudReg = Registro::kLength;

protected:
    bool canClose() override;
    void unload() override;

private:
    void resolveControls();
    // The chart frames are built on first use; these run once they are.
    void resolveCharts();
    void chartsBuilt();
    void hideCharts();
    void addFindShortcuts();
    // Each box takes what its field holds, and says so where it stops.
    void limitBoxes();

    void cmdGuardarReg_Click();   // «Guardar Registro»
    void cmdRegSiguiente_Click(); // «Registro Siguiente»
    void cmdRegAnterior_Click();  // «Registro Anterior»
    void cmdborrar_Click();       // «Borrar»
    void cmdRegresar_Click();     // «Regresar»
    void cmdSalir_Click();        // «Salir»
    void Command3_Click();        // «Procesar datos»
    void cmdgrafica_Click();      // «Ver Grafica»
    void Command1_Click();        // «Grafica Anatomica»
    void cmdimprimir_Click();     // «IMPRIMIR»

    // The scores on screen, as processing reads them.
    std::array<QString, items::kItemCount> scoresOnScreen() const;
    // Processes the scores on screen unless the results shown are already theirs.
    void processShownScores();
    // The bars and the figure of the results of the scores on screen, or, where
    // those cannot be converted, why there are none.
    void drawCharts();
    void showNoResults(const QString &why);
    void clearNoResults();
    // «Borrar» until the next move or save: what it emptied, for «Deshacer».
    void undoErase();
    void forgetErase();
    enum class UnsavedAnswer { Saving, Discard, Cancel };
    // Asks whether to save before the evaluations leave memory. Saving: the
    // saves were started, and the program ends once they went through.
    UnsavedAnswer askToSave();
    enum class SaveChoice { NothingToSave, Save, Discard, Cancel };
    // The question alone, on what is known unsaved now, without waiting for a save under way.
    SaveChoice askWhetherToSave();
    // A close put off by a save under way is tried again once no save is.
    void closeIfAsked();
    // An end put off by a save under way is asked again once no save is.
    void endIfAsked();
    // «Salir»: everything saved, then the end.
    void saveAndEnd();
    void moveTo(int step);
    void setFocusOnName();

    QString boxText(int field) const;
    void storeBoxes(Registro &record) const;
    void setBoxText(int field, const QString &text);
    void showFailure(const EvaluationSession::Failure &failure);
    // Every box's change goes to the store as it is made.
    void trackEdits();
    void setSaving(bool saving);
    // What a save left undone besides the records (a backup), told once.
    // After a save that found the file gone from its name: all of it, under the name, if the user wants.
    void offerToSaveAllUnderName();
    void showSaveNotice();

    // Unsaved work of an earlier run: offered once the file is open.
    void offerRecovery();

    // Asks about each conflict a save met; returns the slots whose typing
    // here was kept, to be stored again over the other's.
    QList<int> resolveConflicts();
    // «registro 3 (Ana Ruiz)», each record whose changes are not saved yet.
    QStringList unsavedRecords() const;
    // The same after a save that did not wait for its outcome, storing again those kept.
    void askAboutConflicts();
    // Another computer stored these: the record shown follows unless it is being changed here.
    void followElsewhere(const QList<int> &slots);
    // Someone else is changing a record being changed here: said once per record.
    void tellHeld(int slot, const QString &who);
    // «Salir» goes on once the saves it started end: what was typed meanwhile
    // is saved too, and the program ends when nothing is left unsaved.
    void continueExit();
    // The title and the line that say which archivo is open, and whether only to look.
    void sayWhatIsOpen();

    EvaluationSession &store_;
    BeforeOpening beforeOpening_;
    QList<EvaluationSession::Conflict> conflicts_; // met by the last saves, not yet asked about
    QTimer *askLater_ = nullptr;                   // asks about them once the session is done telling
    QTimer *closeLater_ = nullptr;                 // closes the window once the session is done telling
    QTimer *endLater_ = nullptr;                   // asks for the end again, once the session is done telling
    QSet<int> toldHeld_;                           // records whose other editor was already named
    Registro filled_;                              // the boxes as the record shown filled them
    bool heldChecked_ = false;                     // the record shown was looked up as held elsewhere
    PrinterSink *printer_ = nullptr;

    // The designed controls the code works with, under their design names.
    DesignSurface *Frame1 = nullptr; // options bar
    DesignSurface *Frame2 = nullptr; // general data
    DesignSurface *Frame3 = nullptr; // chart frame, over the item grid
    DesignSurface *Frame4 = nullptr; // body figure, inside the chart frame
    QLabel *Label9 = nullptr;        // record number
    QLabel *Label10 = nullptr;       // its caption
    QLabel *Label26 = nullptr;       // today's date
    ColorButton *cmdGuardarReg = nullptr;
    ColorButton *cmdRegSiguiente = nullptr;
    ColorButton *cmdRegAnterior = nullptr;
    ColorButton *cmdRegresar = nullptr;
    ColorButton *cmdborrar = nullptr;
    ColorButton *Command3 = nullptr;
    ColorButton *cmdimprimir = nullptr;
    ColorButton *cmdgrafica = nullptr;
    ColorButton *Command1 = nullptr;
    ColorButton *cmdSalir = nullptr;
    // The 43 boxes in the order of the record's fields; observations have their own.
    std::array<QLineEdit *, Registro::kFieldCount> lines_{};
    QPlainTextEdit *txtobservaciones = nullptr;
    // Result labels and chart shapes, in the order of the names tables.
    std::array<QLabel *, items::kTestCount> subtotalLabels_{};
    std::array<QLabel *, scores::kRegionCount> regionLabels_{};
    std::array<QLabel *, scores::kLimbCount> limbLabels_{};
    struct ChartColumn {
        scores::Region region;
        QLabel *total;
        std::array<ShapeWidget *, 4> bars;
    };
    std::array<ChartColumn, 3> columns_{};
    std::array<std::pair<QLabel *, ShapeWidget *>, 4> limbs_{};
    std::array<int, 4> limbTotals_{}; // for each of limbs_, its total among the results' limbs

    // What the result labels show: the totals of the last «Procesar datos»,
    // each kept until a later one computes it again. The labels and the charts
    // are drawn from it, never read back.
    scores::Results results_;
    // The scores on screen those results were computed from; nothing before a processing.
    std::optional<std::array<QString, items::kItemCount>> processedScores_;
    QLabel *noResults_ = nullptr;                 // in the chart's place when the scores give no results
    QList<QPointer<QWidget>> hiddenForNoResults_; // what it covers, shown again with results
    std::array<QColor, 4> designedLimbs_{};       // each limb's colour before any result
    WindowNotice *notice_ = nullptr;
    std::optional<std::array<QString, Registro::kFieldCount>> erased_; // what «Borrar» emptied
    bool sayWhenSaved_ = false;                                        // «Guardar Registro» waits to say it worked
    EntradaCharts charts_;                                             // what the chart and the figure show now
    std::array<QWidget *, 10> sheetButtons_{};                         // in the order the printed sheet takes them away
    SaveNameQuestion askSaveName_;

    QTimer *recoveryTimer_ = nullptr; // keeps the recovery file current while something is unsaved
    bool opened_ = false;             // the evaluations are open for this window
    Registro draft_;                  // the boxes as the record shown would take them
    bool filling_ = false;            // the boxes are being filled from the store, not edited
    bool saveFailed_ = false;         // the last save did not go through
    bool exiting_ = false;            // «Salir» waits for its saves
    bool closing_ = false;            // … and the close box too: the window, not the program, ends then
    bool closeNow_ = false;           // those saves went through: the next close is not asked about
    bool closeAfterSave_ = false;     // the close box was pressed during a save: asked again after it
    bool endAfterSave_ = false;       // so was the end of the program
    QLabel *lblArchivo_ = nullptr;    // the archivo open, when it is one, and whether only to look
};

// «Nueva evaluación» from another window: the evaluation window shown (opened
// if needed) with the child of record `source` in the first free record.
int startNewEvaluation(Shell &shell, int source);
int startNewEvaluation(Shell &shell, const Registro &child);

// «Nueva evaluación» of a child of these evaluations: its general data, from
// the last of them in the archivo open (or, when it has none, the last of
// another archivo's), in the first free record of the archivo open.
void startNewEvaluationOfChild(Shell &shell, std::span<const EvaluationSummary> evaluations);
