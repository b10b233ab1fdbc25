#pragma once
// The page recorder of print preview: a print device that keeps every page as a
// picture, recorded against the printer's metrics (or, with no printer, the screen's
// resolution and an 8.5 x 11 inch page), in printable-area coordinates, so that
// playing the pages on the printer gives the pages of a direct print.
#include <QPicture>
#include <QPoint>
#include <QSize>
#include <memory>
#include <vector>

#include "common/print_device.h"

class QPrinter;
class QWidget;

namespace viewer {

// One recorded page; it reports the reference device's metrics, so fonts resolve at
// the printer's resolution while the page is drawn.
class TPageRecording : public QPicture {
public:
    TPageRecording(int ppiX, int ppiY, QSize printable) { SetMetrics(ppiX, ppiY, printable); }
    void SetMetrics(int ppiX, int ppiY, QSize printable) {
        ppiX_ = ppiX;
        ppiY_ = ppiY;
        size_ = printable;
    }

protected:
    int metric(PaintDeviceMetric m) const override;

private:
    int ppiX_ = 96;
    int ppiY_ = 96;
    QSize size_;
};

// The reference device's values.
struct TPreviewMetrics {
    int ppiX = 96;
    int ppiY = 96;
    QSize paper;      // the whole sheet, device pixels
    QPoint offset;    // of the printable area within the sheet
    QSize printable;
};
// Values for a printer, or for the screen when there is none.
TPreviewMetrics PreviewMetricsFor(const QPrinter* printer);

// Draws a recorded page at the painter's origin, one recorded pixel to one painter
// unit. (Playing a picture scales it by the device's resolution over the default
// one; that is undone here, since pages are recorded in device pixels.)
void PlayPage(QPainter& painter, const QPicture& page);

enum TZoomOption { zoFitToPage, zoFitToWidth, zoTwoPages, zoCustom };

class TPreviewPrinter : public common::TPrintDevice {
public:
    // printer: the reference and the printer that the preview prints on (not owned;
    // nullptr: the screen, and the system's default printer for printing).
    explicit TPreviewPrinter(QPrinter* printer);
    ~TPreviewPrinter() override;

    QString Title;  // of the jobs the preview's print buttons start
    bool ShowGrid = false;
    TZoomOption ZoomOption = zoFitToPage;
    int ZoomVal = 100;

    // ---- print device
    QString Name() const override;
    void BeginDoc(const QString& title) override;
    void NewPage() override;
    void EndDoc() override;
    void Abort() override;
    QPainter& Canvas() override;
    int PpiX() const override { return metrics_.ppiX; }
    int PpiY() const override { return metrics_.ppiY; }
    QSize PageSize() const override { return metrics_.printable; }
    QPaintDevice* LayoutDevice() override { return &reference_; }

    bool Recording() const { return recording_; }
    const TPreviewMetrics& Metrics() const { return metrics_; }
    int PageCount() const { return int(pages_.size()); }
    const QPicture& Pages(int index) const { return *pages_.at(size_t(index)); }
    // Bytes held by the recorded pages.
    qint64 RecordedBytes() const;

    // Shows the pages in the preview window, modally.
    void Preview(QWidget* owner = nullptr);
    // Prints pages first to last (1-based) on the printer, under the hour-glass.
    // Raises common::EPrintDeviceError when the printer fails.
    bool PrintPages(int first, int last);

private:
    void StartPage();

    QPrinter* printer_;
    TPreviewMetrics metrics_;
    TPageRecording reference_;
    std::vector<std::unique_ptr<TPageRecording>> pages_;
    QPainter painter_;
    bool recording_ = false;
    bool pageUsed_ = false;
};

}  // namespace viewer
