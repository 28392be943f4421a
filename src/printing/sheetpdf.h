#pragma once

#include "printing/evaluationsheet.h"
#include "reports/outputfile.h"

#include <QPainter>
#include <QString>

#include <memory>
#include <optional>

class QPdfWriter;

// The evaluation sheet as a vector PDF: every page is the window drawn by its
// own widgets, so the text stays text. Letter paper, turned to the sheet's
// shape; what the sheet shows (not the window's empty rest) scaled to fit and
// centred on the page.
class SheetPdf
{
public:
    explicit SheetPdf(const QString &path);
    ~SheetPdf();
    SheetPdf(const SheetPdf &) = delete;
    SheetPdf &operator=(const SheetPdf &) = delete;

    // Prepares the sheet as IMPRIMIR does, draws it on a new page and puts the window back.
    [[nodiscard]] std::optional<QString> addPage(const SheetControls &controls);
    // Ends the document and gives it its name; before this nothing is under that name.
    [[nodiscard]] std::optional<QString> finish();

private:
    std::optional<QString> drawPage(DesignSurface &window);

    QString path_;
    OutputFile file_;
    std::unique_ptr<QPdfWriter> writer_;
    QPainter painter_;
    bool failed_ = false;
};

// One sheet in one file.
[[nodiscard]] std::optional<QString> saveEvaluationSheetPdf(const SheetControls &controls, const QString &path);

// "registro-0007-Jose-Perez.pdf": the record number and the child's name
// without accents, blanks or signs that some systems refuse in file names.
QString suggestedSheetFileName(int record, const QString &name);
