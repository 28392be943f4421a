#pragma once

#include "reports/printersink.h"

#include <QString>

#include <optional>

class QWidget;

// Prints the evaluation window as the evaluation sheet: the commands, the
// options bar and the record number leave the window, the surfaces turn
// white, the window's image goes to the sink as one page, and the window
// comes back with its commands and grey surfaces. Whatever is shown in the
// chart area (grid, bar chart or body figure) is printed as it is.
//
// On a failure the window is put back exactly as it was and the message (in
// Spanish, naming the cause) is returned for the caller to show; nothing is
// shown here.
std::optional<QString> printEvaluationSheet(QWidget *frmentrada, PrinterSink &sink);

// The same on the system's default printer.
std::optional<QString> printEvaluationSheet(QWidget *frmentrada);
