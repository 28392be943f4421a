/*
 * Draws evaluation windows into one PDF, a page per addPage call, and builds file names from a
 * record number and a name. The first page opens the file and starts the writer and painter that
 * later pages share. Once a page fails, further pages and finish() are refused.
 */
#include "printing/sheetpdf.h"

#include "kit/designwidgets.h"
#include "printing/pagefit.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>

namespace
{

const QString kDocumentTitle = QStringLiteral("Ludravenique - Hoja de evaluacion");

// About what a printer keeps free at the edges, so that the file prints as the sheet does.
const QMarginsF kMarginsMm(6.35, 6.35, 6.35, 6.35);

} // namespace

SheetPdf::SheetPdf(const QString &path) : path_(path), file_(path) {}

// Painting is still active here if finish() was not reached or refused the document; nothing is
// committed then.
SheetPdf::~SheetPdf()
{
    if (painter_.isActive())
        painter_.end();
}

std::optional<QString> SheetPdf::addPage(const SheetControls &controls)
{
    if (failed_)
        return OutputFile::failure(path_, QStringLiteral("el documento ya había fallado"));
    auto error = drawEvaluationSheet(controls, [this](DesignSurface &window) { return drawPage(window); });
    if (error)
        failed_ = true;
    return error;
}

std::optional<QString> SheetPdf::drawPage(DesignSurface &window)
{
    const QPageLayout layout(QPageSize(QPageSize::Letter), orientationFor(window.childrenRect().size()), kMarginsMm,
                             QPageLayout::Millimeter);
    if (!writer_) {
        if (auto error = file_.open())
            return error;
        writer_ = std::make_unique<QPdfWriter>(&file_.device());
        writer_->setTitle(kDocumentTitle);
        writer_->setCreator(QStringLiteral("Ludravenique"));
        // The layout applies to the next page begun, so it is set before begin() here and before
        // newPage() below.
        writer_->setPageLayout(layout);
        if (!painter_.begin(writer_.get()))
            return file_.writerFailure(QStringLiteral("no se pudo empezar el documento PDF"));
    } else {
        writer_->setPageLayout(layout);
        if (!writer_->newPage())
            return file_.writerFailure(QStringLiteral("no se pudo empezar una página nueva"));
    }
    if (file_.device().error() != QFileDevice::NoError)
        return file_.writerFailure({});

    // What the sheet shows, not the whole window: a maximised window would
    // otherwise bring its empty right and bottom onto the paper.
    const QRect sheet = window.childrenRect().intersected(window.rect());
    if (sheet.isEmpty())
        return OutputFile::failure(path_, QStringLiteral("la hoja no tiene nada que mostrar"));
    // Drawn at the paper's resolution, so the widgets' lines and letters stay sharp at any zoom.
    const QRect area(QPoint(0, 0), writer_->pageLayout().paintRectPixels(writer_->resolution()).size());
    // The area starts at zero because the painter's origin already lies inside the margins.
    // Portrait Letter leaves 8 by 10.5 inches: at 1200 dots per inch, a sheet 800 pixels wide that
    // fills the width is scaled by 12.
    const QRect target = fitCentred(sheet.size(), area);
    painter_.save();
    painter_.translate(target.topLeft());
    painter_.scale(double(target.width()) / sheet.width(), double(target.height()) / sheet.height());
    // render() puts the region's top-left corner at the painter's origin, so the sheet's own
    // offset in the window adds no gap.
    window.render(&painter_, QPoint(), QRegion(sheet), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    painter_.restore();
    return std::nullopt;
}

std::optional<QString> SheetPdf::finish()
{
    if (failed_ || !painter_.isActive())
        return OutputFile::failure(path_, QStringLiteral("el documento no tiene ninguna página"));
    if (!painter_.end())
        return file_.writerFailure(QStringLiteral("no se pudo terminar el documento PDF"));
    // The writer points at the file's device, so it goes before the commit.
    writer_.reset();
    return file_.commit();
}

std::optional<QString> saveEvaluationSheetPdf(const SheetControls &controls, const QString &path)
{
    SheetPdf pdf(path);
    if (auto error = pdf.addPage(controls))
        return error;
    return pdf.finish();
}

QString suggestedSheetFileName(int record, const QString &name)
{
    QString plain;
    bool gap = false;
    for (const QChar c : name.normalized(QString::NormalizationForm_KD)) {
        // Decomposition splits «ñ» into a letter and a mark. Skipping the mark without opening a
        // gap keeps «Núñez» from becoming Nu-n-ez.
        if (c.isMark())
            continue;
        if (c.unicode() < 128 && c.isLetterOrNumber()) {
            if (gap && !plain.isEmpty())
                plain += QLatin1Char('-');
            plain += c;
            gap = false;
        } else {
            // A run of other characters becomes one hyphen, written only once a letter or digit
            // follows: «O'Neil, Ana.» gives O-Neil-Ana.
            gap = true;
        }
    }
    QString fileName = QStringLiteral("registro-%1").arg(record, 4, 10, QLatin1Char('0'));
    if (!plain.isEmpty())
        fileName += QLatin1Char('-') + plain;
    return fileName + QStringLiteral(".pdf");
}
