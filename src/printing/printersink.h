#pragma once

#include <QImage>
#include <QString>

#include <optional>

// Where a printed sheet goes. A failure comes back as a message in Spanish
// that names its cause; nothing means it worked.
class PrinterSink
{
public:
    virtual ~PrinterSink() = default;

    // Prints the image as one page of the job, starting the job on its first page.
    virtual std::optional<QString> printPage(const QImage &page) = 0;
    // Ends the job and hands it to the printer.
    virtual std::optional<QString> endJob() = 0;
};
