/*
 * Keeps one print job open across printPage() calls, until endJob(), a failed new page or the
 * destructor ends it.
 */
#pragma once

#include "printing/printersink.h"

#include <QPainter>

#include <memory>

class QPrinter;

// Prints on the system's default printer, without dialog or preview.
class DefaultPrinterSink : public PrinterSink
{
public:
    DefaultPrinterSink();
    ~DefaultPrinterSink() override;

    std::optional<QString> printPage(const QImage &page) override;
    std::optional<QString> endJob() override;

private:
    std::optional<QString> startJob(const QImage &firstPage);
    void abandonJob();

    std::unique_ptr<QPrinter> printer_;
    // Active while a job is open; it must end before printer_ is released.
    QPainter painter_;
    QString printerName_;
};
