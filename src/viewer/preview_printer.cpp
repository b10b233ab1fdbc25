/*
 * Records print jobs as one QPicture per page so the preview can show them and print them later.
 * Each page reports the printer's resolution and printable size (or the screen's, with no
 * printer), so text laid out while recording measures as it would on paper. Drawing goes through a
 * single painter that moves from page to page, carrying over its font, pen and brush. PrintPages
 * plays the chosen pages on a TPrinterDevice, scaled from the recording resolution to the
 * printer's.
 */
#include "viewer/preview_printer.h"

#include <QGuiApplication>
#include <QPageLayout>
#include <QPrinter>
#include <QScreen>
#include <cmath>

#include "viewer/preview_form.h"

namespace viewer {

int TPageRecording::metric(PaintDeviceMetric m) const {
    switch (m) {
    case PdmWidth: return size_.width();
    case PdmHeight: return size_.height();
    // Converts pixels to millimetres and truncates. For example, 850 pixels at 100 ppi give 215
    // mm.
    case PdmWidthMM: return int(size_.width() * 25.4 / ppiX_);
    case PdmHeightMM: return int(size_.height() * 25.4 / ppiY_);
    case PdmDpiX:
    case PdmPhysicalDpiX: return ppiX_;
    case PdmDpiY:
    case PdmPhysicalDpiY: return ppiY_;
    default: return QPicture::metric(m);
    }
}

void PlayPage(QPainter& painter, const QPicture& page) {
    // A default-constructed picture supplies the default resolution that drawPicture scales
    // against.
    static const QPicture reference;
    const QPaintDevice* device = painter.device();
    // The save and restore keep the caller's transform. The undoing scale is skipped when there is
    // no device or its resolution is 0.
    painter.save();
    if (device && device->logicalDpiX() > 0 && device->logicalDpiY() > 0)
        painter.scale(double(reference.logicalDpiX()) / device->logicalDpiX(),
                      double(reference.logicalDpiY()) / device->logicalDpiY());
    painter.drawPicture(0, 0, page);
    painter.restore();
}

TPreviewMetrics PreviewMetricsFor(const QPrinter* printer) {
    TPreviewMetrics m;
    if (printer) {
        const int resolution = printer->resolution();
        const QPageLayout page = printer->pageLayout();
        m.ppiX = printer->logicalDpiX();
        m.ppiY = printer->logicalDpiY();
        m.paper = page.fullRectPixels(resolution).size();
        const QRect paint = page.paintRectPixels(resolution);
        m.offset = paint.topLeft();
        m.printable = {printer->width(), printer->height()};
        // A printer that reports no paper width falls back to the screen values below.
        if (m.paper.width() > 0) return m;
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int ppi = screen ? int(std::lround(screen->logicalDotsPerInch())) : 96;
    m.ppiX = m.ppiY = ppi;
    // Uses a letter-size sheet at screen resolution; at 96 ppi that is 816 x 1056.
    m.paper = QSize(int(std::lround(ppi * 8.5)), int(std::lround(ppi * 11.0)));
    m.offset = QPoint(0, 0);
    m.printable = m.paper;
    return m;
}

// reference_ is built from metrics_, so metrics_ must stay declared before it in the class.
TPreviewPrinter::TPreviewPrinter(QPrinter* printer)
    : printer_(printer),
      metrics_(PreviewMetricsFor(printer)),
      reference_(metrics_.ppiX, metrics_.ppiY, metrics_.printable) {}

TPreviewPrinter::~TPreviewPrinter() {
    if (painter_.isActive()) painter_.end();
}

QString TPreviewPrinter::Name() const { return printer_ ? printer_->printerName() : QString(); }

// Ends any painter still open and drops earlier pages, so each document starts with a fresh first
// page. The title is not used.
void TPreviewPrinter::BeginDoc(const QString&) {
    if (painter_.isActive()) painter_.end();
    recording_ = true;
    pages_.clear();
    if (printer_) common::PrepareForJob(*printer_);
    StartPage();
}

void TPreviewPrinter::NewPage() { StartPage(); }

void TPreviewPrinter::StartPage() {
    // Metrics are read again for every page, so a printer change between pages affects the pages
    // that follow.
    metrics_ = PreviewMetricsFor(printer_);
    reference_.SetMetrics(metrics_.ppiX, metrics_.ppiY, metrics_.printable);
    QFont font("Arial", 10);
    QPen pen;
    QBrush brush(Qt::NoBrush);
    const bool carry = painter_.isActive();
    // Ending the painter finishes the previous page's picture. Its font, pen and brush carry over
    // to the new page, so drawing continues with the same state.
    if (carry) {
        font = painter_.font();
        pen = painter_.pen();
        brush = painter_.brush();
        painter_.end();
    }
    auto page = std::make_unique<TPageRecording>(metrics_.ppiX, metrics_.ppiY, metrics_.printable);
    painter_.begin(page.get());
    painter_.setFont(font);
    painter_.setPen(pen);
    painter_.setBrush(brush);
    pages_.push_back(std::move(page));
    // A page counts as used only once Canvas() is called for it.
    pageUsed_ = false;
}

void TPreviewPrinter::EndDoc() {
    recording_ = false;
    if (painter_.isActive()) painter_.end();
    // Only the last page can be dropped: the one a trailing NewPage started without any drawing.
    if (!pageUsed_ && !pages_.empty()) pages_.pop_back();
}

// Aborting keeps the pages recorded so far.
void TPreviewPrinter::Abort() { EndDoc(); }

QPainter& TPreviewPrinter::Canvas() {
    pageUsed_ = true;
    return painter_;
}

qint64 TPreviewPrinter::RecordedBytes() const {
    qint64 total = 0;
    for (const auto& page : pages_) total += page->size();
    return total;
}

void TPreviewPrinter::Preview(QWidget* owner) {
    TPreviewForm form(*this, owner);
    form.exec();
}

bool TPreviewPrinter::PrintPages(int first, int last) {
    // Clamps to 1..count. If first ends up greater than last, no page is played, but the job is
    // still begun and ended.
    first = std::max(first, 1);
    last = std::min(last, PageCount());
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // Restores the cursor on every exit, including a rethrow.
    struct RestoreCursor {
        ~RestoreCursor() { QGuiApplication::restoreOverrideCursor(); }
    } restore;
    std::unique_ptr<QPrinter> ownPrinter;
    QPrinter* printer = printer_;
    if (!printer) {
        // Without a printer, a high-resolution QPrinter made here is used and freed on return.
        ownPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer = ownPrinter.get();
    }
    common::TPrinterDevice device(*printer);
    device.BeginDoc(Title);
    try {
        QPainter& canvas = device.Canvas();
        // Pages recorded against another resolution (the screen's) are scaled to fit.
        const double sx = double(device.PpiX()) / metrics_.ppiX;
        const double sy = double(device.PpiY()) / metrics_.ppiY;
        canvas.scale(sx, sy);
        for (int page = first; page <= last; ++page) {
            PlayPage(canvas, *pages_[size_t(page - 1)]);
            // NewPage is called only between pages, so no blank sheet follows the last one.
            if (page < last) device.NewPage();
        }
        device.EndDoc();
    } catch (...) {
        // The device is aborted before the exception goes on to the caller (TPreviewForm::Guarded
        // shows it).
        device.Abort();
        throw;
    }
    return true;
}

}  // namespace viewer
