#include "printing/defaultprintersink.h"

#include "printing/pagefit.h"

#include <QPrinter>
#include <QPrinterInfo>

#include <dlfcn.h>

namespace
{

const QString kJobTitle = QStringLiteral("Ludravenique - Hoja de evaluacion");

bool isOutOfService(QPrinter::PrinterState state)
{
    return state == QPrinter::Error || state == QPrinter::Aborted;
}

// Qt hands the finished job to CUPS without looking at the answer, so a queue
// that refuses jobs would go unnoticed. The answer stays in CUPS's last error
// of this thread; the library is already loaded by Qt's print support (never
// loaded here, hence RTLD_NOLOAD), and without it there is nothing to ask.
std::optional<QString> cupsRefusal()
{
    void *cups = dlopen("libcups.so.2", RTLD_NOW | RTLD_NOLOAD);
    if (!cups)
        return std::nullopt;
    using LastError = int (*)();
    const auto lastError = reinterpret_cast<LastError>(dlsym(cups, "cupsLastError"));
    const int status = lastError ? lastError() : 0;
    dlclose(cups);

    // IPP status codes, as CUPS reports them.
    constexpr int kFirstError = 0x0400;
    switch (status) {
    case 0x0401: // forbidden
    case 0x0402: // not authenticated
    case 0x0403: // not authorized
        return QStringLiteral("el servicio de impresión no permite a este usuario imprimir en ella");
    case 0x0406: // not found
    case 0x0407: // gone
        return QStringLiteral("la impresora ya no existe en el servicio de impresión");
    case 0x0506: // not accepting jobs
        return QStringLiteral("la cola de impresión no está aceptando trabajos");
    case 0x0502: // service unavailable
        return QStringLiteral("el servicio de impresión no está disponible");
    default:
        if (status >= kFirstError)
            return QStringLiteral("el servicio de impresión respondió con el error 0x%1")
                .arg(status, 4, 16, QLatin1Char('0'));
        return std::nullopt;
    }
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
        return QStringLiteral("La impresora «%1» no aceptó el trabajo de impresión: %2. No se imprimió nada.")
            .arg(printerName_, *refusal);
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
