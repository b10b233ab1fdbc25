/*
 * Drives a QPrinter owned by the caller through a single QPainter. BeginDoc begins the painter on
 * the printer, NewPage turns pages through the printer, and EndDoc or Abort ends the painter. The
 * destructor ends a painter that is still active. Refusals of begin, newPage or end are raised as
 * EPrintDeviceError.
 */
#include "common/print_device.h"

#include <QFileInfo>
#include <QPageLayout>
#include <QPrinter>

namespace common {

TPrinterDevice::~TPrinterDevice() {
    if (painter_.isActive()) painter_.end();
}

QString TPrinterDevice::Name() const {
    if (!printer_.outputFileName().isEmpty()) return QFileInfo(printer_.outputFileName()).fileName();
    return printer_.printerName();
}

void PrepareForJob(QPrinter& printer) {
    if (printer.outputFormat() == QPrinter::PdfFormat) printer.setPageMargins(QMarginsF(0, 0, 0, 0));
}

void TPrinterDevice::BeginDoc(const QString& title) {
    printer_.setDocName(title);
    PrepareForJob(printer_);
    if (!painter_.begin(&printer_)) {
        // The message names the file when printing to one, and the printer otherwise.
        const QString target = printer_.outputFileName().isEmpty() ? printer_.printerName() : printer_.outputFileName();
        throw EPrintDeviceError("Could not start printing on " + target.toStdString() + ".");
    }
}

void TPrinterDevice::NewPage() {
    if (!printer_.newPage()) throw EPrintDeviceError("The printer could not start a new page.");
}

void TPrinterDevice::EndDoc() {
    // Without an active painter, because nothing was begun or the job was aborted, there is
    // nothing to end and no error.
    if (!painter_.isActive()) return;
    if (!painter_.end()) throw EPrintDeviceError("The printer could not finish the document.");
    // The painter can end without error while the printer still reports Error, so both are
    // checked.
    if (printer_.printerState() == QPrinter::Error) throw EPrintDeviceError("The printer reported an error.");
}

void TPrinterDevice::Abort() {
    printer_.abort();
    if (painter_.isActive()) painter_.end();
}

int TPrinterDevice::PpiX() const { return printer_.logicalDpiX(); }
int TPrinterDevice::PpiY() const { return printer_.logicalDpiY(); }
QSize TPrinterDevice::PageSize() const { return {printer_.width(), printer_.height()}; }
QPaintDevice* TPrinterDevice::LayoutDevice() { return &printer_; }

}  // namespace common
