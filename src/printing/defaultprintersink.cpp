#include "defaultprintersink.h"

#include "pagefit.h"

#include <QPrinter>
#include <QPrinterInfo>

#include <dlfcn.h>

namespace {

const QString kJobTitle = QStringLiteral("Ludravenique - Hoja de evaluacion");

bool isOutOfService(QPrinter::PrinterState state)
{
    return state == QPrinter::Error || state == QPrinter::Aborted;
}

// Qt hands the finished job to CUPS without looking at the answer, so a queue
// that refuses jobs would go unnoticed. The answer stays in CUPS's last error
// of this thread; CUPS is already loaded by Qt's print support whenever it is used.
std::optional<QString> cupsRefusal()
{
    using LastError = int (*)();
    using LastErrorString = const char *(*)();
    const auto lastError = reinterpret_cast<LastError>(dlsym(RTLD_DEFAULT, "cupsLastError"));
    const auto lastErrorString = reinterpret_cast<LastErrorString>(dlsym(RTLD_DEFAULT, "cupsLastErrorString"));
    constexpr int kFirstError = 0x0400; // IPP status codes from here on are failures
    if (!lastError || lastError() < kFirstError)
        return std::nullopt;
    return lastErrorString ? QString::fromLocal8Bit(lastErrorString()) : QString();
}

} // namespace

DefaultPrinterSink::DefaultPrinterSink() = default;

DefaultPrinterSink::~DefaultPrinterSink()
{
    abandonJob();
}

std::optional<QString> DefaultPrinterSink::startJob(const QImage &firstPage)
{
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    // Without a printer QPrinter quietly writes a PDF file instead; never let it.
    if (info.isNull()) {
        return QStringLiteral("No hay ninguna impresora predeterminada en el sistema, o el servicio de impresión no "
                              "está en marcha. Instale una impresora y márquela como predeterminada, y vuelva a "
                              "intentarlo.");
    }
    printerName_ = info.description().isEmpty() ? info.printerName() : info.description();
    if (isOutOfService(info.state())) {
        return QStringLiteral("La impresora predeterminada «%1» está detenida o en error. Reanúdela desde la "
                              "configuración de impresoras y vuelva a intentarlo.")
            .arg(printerName_);
    }

    printer_ = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    if (!printer_->isValid() || printer_->outputFormat() != QPrinter::NativeFormat) {
        printer_.reset();
        return QStringLiteral("La impresora predeterminada «%1» no se puede usar.").arg(printerName_);
    }
    printer_->setDocName(kJobTitle);
    printer_->setFullPage(false);
    printer_->setPageOrientation(orientationFor(firstPage.size()));
    if (!painter_.begin(printer_.get())) {
        printer_.reset();
        return QStringLiteral("No se pudo iniciar el trabajo de impresión en la impresora «%1».").arg(printerName_);
    }
    return std::nullopt;
}

std::optional<QString> DefaultPrinterSink::printPage(const QImage &page)
{
    if (painter_.isActive()) {
        if (!printer_->newPage()) {
            abandonJob();
            return QStringLiteral("La impresora «%1» no pudo empezar una página nueva.").arg(printerName_);
        }
    } else if (auto error = startJob(page)) {
        return error;
    }
    // The painter scales the image at the printer's resolution; scaling it
    // beforehand would make the job many times larger and slower.
    const QRect area(QPoint(0, 0), printer_->pageRect(QPrinter::DevicePixel).size().toSize());
    painter_.setRenderHint(QPainter::SmoothPixmapTransform);
    painter_.drawImage(fitCentred(page.size(), area), page);
    return std::nullopt;
}

std::optional<QString> DefaultPrinterSink::endJob()
{
    if (!painter_.isActive())
        return QStringLiteral("No hay ningún trabajo de impresión en curso que terminar.");
    const bool ended = painter_.end();
    const QPrinter::PrinterState state = printer_->printerState();
    printer_.reset();
    if (!ended || isOutOfService(state)) {
        return QStringLiteral("La impresora «%1» no pudo terminar el trabajo de impresión.").arg(printerName_);
    }
    if (const auto refusal = cupsRefusal()) {
        QString message = QStringLiteral("La impresora «%1» no aceptó el trabajo de impresión.").arg(printerName_);
        if (!refusal->isEmpty())
            message += QStringLiteral("\n\nRespuesta del servicio de impresión: %1").arg(*refusal);
        return message;
    }
    return std::nullopt;
}

void DefaultPrinterSink::abandonJob()
{
    if (painter_.isActive()) {
        printer_->abort();
        painter_.end();
    }
    printer_.reset();
}
