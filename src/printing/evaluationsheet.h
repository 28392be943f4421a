#pragma once

#include "printing/printersink.h"

#include <QString>

#include <array>
#include <functional>
#include <optional>

class DesignSurface;
class QWidget;

// The controls of the evaluation window that the sheet takes away or turns
// white, handed in by the window.
struct SheetControls {
    DesignSurface *window = nullptr;
    QWidget *optionsBar = nullptr;           // the options bar, Frame1
    std::array<DesignSurface *, 3> frames{}; // Frame2, Frame3, Frame4
    std::array<QWidget *, 2> recordNumber{}; // Label9, Label10
    // The commands, in the order they leave the sheet: cmdGuardarReg, cmdgrafica,
    // Command1, cmdRegAnterior, cmdRegSiguiente, cmdRegresar, cmdSalir,
    // cmdborrar, cmdimprimir, Command3.
    std::array<QWidget *, 10> buttons{};
    // A word the window shows for a moment: never on the sheet, back afterwards.
    QWidget *notice = nullptr;
};

// Draws the prepared sheet somewhere; a failure is a Spanish message naming its cause.
using SheetDrawer = std::function<std::optional<QString>(DesignSurface &window)>;

// Turns the evaluation window into the evaluation sheet for as long as `draw`
// runs: the commands, the options bar and the record number leave the window
// and the surfaces turn white. Afterwards the window comes back with its
// commands and grey surfaces; on a failure it is put back exactly as it was
// and the message is returned for the caller to show. Whatever is shown in the
// chart area (grid, bar chart or body figure) is drawn as it is.
std::optional<QString> drawEvaluationSheet(const SheetControls &controls, const SheetDrawer &draw);

// The sheet as one page: the window's image goes to the sink.
std::optional<QString> printEvaluationSheet(const SheetControls &controls, PrinterSink &sink);

// The same on the system's default printer.
std::optional<QString> printEvaluationSheet(const SheetControls &controls);
