/*
 * Drives a print job over a device chosen in BeginDoc: a device set with SetOutputDevice, the
 * preview recorder, or a printer wrapper made for the job. BeginDoc normalises the settings,
 * computes the layout from the device's resolution and the printing font, fits the header texts
 * and numbers page 1. PrintRichEdit then moves y_ down the page through AdvanceLine and PrintBody,
 * which call DrawHeader at each page's top and FinishPage at its bottom to draw the footer and
 * count the next page. Pages before StartPage are laid out but not drawn, and passing endPage
 * stops the job; any failure goes through AbortJob.
 */
#include "viewer/print_rich_edit.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPrinter>

#include "common/paginator.h"
#include "common/print_device.h"
#include "common/rich_edit.h"
#include "viewer/preview_printer.h"
#include "viewer/print_status_dialog.h"

namespace viewer {

TNvUPrintRichEdit::TNvUPrintRichEdit(QObject* owner) : QObject(owner) { setObjectName("PrintAid"); }

// A job still running at destruction is aborted; any exception from the abort is swallowed because
// a destructor must not throw.
TNvUPrintRichEdit::~TNvUPrintRichEdit() {
    if (running_) {
        try {
            AbortJob();
        } catch (...) {
        }
    }
    FreeStatusDialog();
}

QFont TNvUPrintRichEdit::DefaultFont() {
    QFont font("Courier New");
    font.setStyleHint(QFont::TypeWriter);
    font.setPointSize(8);
    return font;
}

void TNvUPrintRichEdit::SetFont(const QFont& font) {
    // The running job is aborted first, so the device is idle and hadErrors set by the time the
    // usage error reaches the caller.
    if (running_) {
        AbortJob();
        throw ENvUPrintUsageError(std::string("TNvUPrintRichEdit: ") + SSetFontUsage);
    }
    font_ = font;
    font_.setStrikeOut(false);
}

void TNvUPrintRichEdit::SetPreview(bool preview) {
    // The old recording is dropped on every call, and a new one is bound to the current printer_,
    // so SetPrinter must come before SetPreview.
    recorder_.reset();
    previewMode_ = preview;
    if (preview) recorder_ = std::make_unique<TPreviewPrinter>(printer_);
}

TNvUPrintStatusDialog* TNvUPrintRichEdit::StatusDialog() const { return status_; }

common::TPrintDevice& TNvUPrintRichEdit::Device() { return *device_; }
QPainter& TNvUPrintRichEdit::Canvas() { return device_->Canvas(); }

// ---------------------------------------------------------------- job

void TNvUPrintRichEdit::BeginDoc() {
    hadErrors = false;
    printCancelled = false;
    Title = Title.left(MaxTitleLength);

    // An output device wins over preview, and preview is used only when a recorder exists;
    // otherwise a printer is required.
    if (outputDevice_) {
        device_ = outputDevice_;
    } else if (previewMode_ && recorder_) {
        device_ = recorder_.get();
    } else {
        if (!printer_) throw common::EPrintDeviceError("There is no printer to print on.");
        printerDevice_ = std::make_unique<common::TPrinterDevice>(*printer_);
        device_ = printerDevice_.get();
    }
    // If the device cannot begin, device_ is cleared so that neither AbortJob nor EndDoc touches
    // it, and running_ stays false.
    try {
        Device().BeginDoc(Title);
    } catch (...) {
        hadErrors = true;
        device_ = nullptr;
        throw;
    }
    running_ = true;

    // The properties are copied, normalised and written back, so after BeginDoc the caller sees
    // the corrected margins, range and prefix.
    TPrintSettings s{MarginLeftInches, MarginTopInches, MarginRightInches, MarginBottomInches,
                     BarGapInches,     StartPage,       endPage,           pagePrefix};
    NormalisePrintSettings(s);
    MarginLeftInches = float(s.marginLeftInches);
    MarginTopInches = float(s.marginTopInches);
    MarginRightInches = float(s.marginRightInches);
    MarginBottomInches = float(s.marginBottomInches);
    BarGapInches = float(s.barGapInches);
    StartPage = s.startPage;
    endPage = s.endPage;
    pagePrefix = s.pagePrefix;

    ppiX_ = Device().PpiX();
    ppiY_ = Device().PpiY();
    QPainter& canvas = Canvas();
    // The canvas font is saved for EndDoc to restore on a printer; textHeight_, the printing
    // font's line height, is the step between text lines.
    savedCanvasFont_ = canvas.font();
    canvas.setFont(font_);
    textHeight_ = canvas.fontMetrics().height();
    const QSize page = Device().PageSize();
    layout_ = ComputePrintLayout({ppiX_, ppiY_, MarginLeftInches, MarginTopInches, MarginRightInches,
                                  MarginBottomInches, BarGapInches, textHeight_, page.width(), page.height()});
    const auto measure = [this](const QString& s) { return TextWidth(s); };
    // The header text is drawn right-aligned at the right text x: a longer one would
    // run off the page's left edge, so it is fitted as the title is.
    HeaderRight = FitTextToWidth(HeaderRight, layout_.rightTextX - layout_.left, measure);
    const int headerRightWidth = HeaderRight.isEmpty() ? 0 : TextWidth(HeaderRight);
    // The title gets the width left beside the header text, which was fitted first.
    Title = FitTextToWidth(Title, TitleWidth(layout_, headerRightWidth, ppiX_), measure);

    // A pageBodyTop_ of -1 means no header has been drawn; y_ at headerTop makes AdvanceLine draw
    // the header instead of stepping a line.
    pageBodyTop_ = -1;
    y_ = layout_.headerTop;
    x_ = layout_.left;
    StartPageNumber(true);
}

void TNvUPrintRichEdit::PrintRichEdit(common::TMyRxCustomRichEdit& control) {
    if (!running_) throw ENvUPrintUsageError("No print job is running.");
    bool goOn = true;
    try {
        // A control that starts exactly at a fresh body top needs no step; otherwise AdvanceLine
        // draws the first header or moves one line down, leaving a line between controls.
        if (!(pageBodyTop_ >= 0 && y_ == pageBodyTop_)) goOn = AdvanceLine();
        if (goOn) goOn = PrintBody(control);
    } catch (...) {
        AbortJob();
        throw;
    }
    // A false result means either Cancel was pressed or the page after endPage was reached; the
    // exception says which, and running_ stays true.
    if (!goOn) {
        if (printCancelled) throw ENvUPrintCancelled(SPrintingCancelled);
        throw ENvUPrintNormalPageRangeDone(SPrintRangeDone);
    }
}

void TNvUPrintRichEdit::EndDoc() {
    if (!running_ || hadErrors) return;
    try {
        // A cancelled job does not finish its current page, so that page gets no footer.
        if (!printCancelled) FinishPage(true);
        FreeStatusDialog();
        if (Device().IsPrinter()) Canvas().setFont(savedCanvasFont_);
        // running_ and device_ are cleared before the device's EndDoc, so if that call throws, the
        // catch does not abort the same device again.
        running_ = false;
        common::TPrintDevice& device = Device();
        device_ = nullptr;
        device.EndDoc();
    } catch (...) {
        if (running_ || device_) AbortJob();
        hadErrors = true;
        throw;
    }
}

void TNvUPrintRichEdit::ShowPreview() {
    if (recorder_) recorder_->Preview(ownerForm_);
}

void TNvUPrintRichEdit::AbortJob() {
    // device_ is cleared before Abort is called, so a second AbortJob does nothing to the device.
    hadErrors = true;
    running_ = false;
    FreeStatusDialog();
    if (device_) {
        common::TPrintDevice& device = Device();
        device_ = nullptr;
        device.Abort();
    }
}

void TNvUPrintRichEdit::FreeStatusDialog() {
    // status_ is a QPointer and reads null after the delete, so the next UpdateStatus builds a new
    // dialog.
    if (status_) {
        status_->hide();
        delete status_.data();
    }
}

// ---------------------------------------------------------------- pages

bool TNvUPrintRichEdit::StartPageNumber(bool first) {
    pageNumber_ = first ? 1 : pageNumber_ + 1;
    // Example: with StartPage 3 and endPage 5, pages 1 and 2 are skipped, pages 3 to 5 are drawn,
    // and page 6 returns false; a 0 leaves that side unbounded.
    skipped_ = (StartPage != 0 && StartPage > pageNumber_) || (endPage != 0 && endPage < pageNumber_);
    UpdateStatus();
    return !(endPage != 0 && endPage < pageNumber_);
}

void TNvUPrintRichEdit::UpdateStatus() {
    if (!status_) {
        // The dialog is made lazily at a job's first status update, and printCancelled is reset
        // along with it.
        status_ = new TNvUPrintStatusDialog(ownerForm_, *this);
        status_->PlaceOverOwner();
        printCancelled = false;
        status_->show();
    }
    status_->StatusText->setText(PrintStatusText(pageNumber_, skipped_, previewMode_ && !outputDevice_,
                                                 Device().Name()));
    if (QGuiApplication::platformName() != "offscreen") status_->raise();
    // Processing events here is what lets a click on Cancel reach printCancelled between pages;
    // the dialog is checked again because it may have been destroyed meanwhile.
    QCoreApplication::processEvents();
    if (status_) status_->repaint();
    if (OnPageStatus) OnPageStatus(pageNumber_);
}

void TNvUPrintRichEdit::DrawTextAt(int x, int y, const QString& text, bool alignRight) {
    QPainter& canvas = Canvas();
    const QFontMetrics fm = canvas.fontMetrics();
    // Right alignment makes the text end at x; y is the text's top, and adding the ascent turns it
    // into the baseline.
    const int left = alignRight ? x - TextWidth(text) : x;
    canvas.drawText(QPointF(left, y + fm.ascent()), text);
}

int TNvUPrintRichEdit::TextWidth(const QString& text) {
    return Canvas().fontMetrics().size(Qt::TextSingleLine | Qt::TextExpandTabs, text).width();
}

void TNvUPrintRichEdit::DrawHeader() {
    if (!skipped_) {
        // Without header text the title is centred between x_ and the right edge; with it, between
        // x_ and the header text's left edge.
        int limit = layout_.right;
        if (!HeaderRight.isEmpty()) {
            DrawTextAt(layout_.rightTextX, layout_.headerTop, HeaderRight, true);
            limit = layout_.rightTextX - TextWidth(HeaderRight);
        }
        if (printTitle) {
            Canvas().drawText(QRect(x_, layout_.headerTop, std::max(0, limit - x_), textHeight_),
                              Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, Title);
        }
        if (printHeaderFooterLine && (printTitle || !HeaderRight.isEmpty()))
            Canvas().drawLine(x_, layout_.headerRule, layout_.right, layout_.headerRule);
    }
    // The body top is set even on a skipped page, so skipped pages advance y_ exactly as drawn
    // ones do.
    y_ = layout_.bodyTop;
    pageBodyTop_ = layout_.bodyTop;
}

bool TNvUPrintRichEdit::FinishPage(bool last) {
    if (!skipped_) {
        // Example: noPageNumFirstPage hides page 1's number but not page 2's; noPageNumbers hides
        // every page number.
        const bool numbered = (pageNumber_ > 1 || !noPageNumFirstPage) && !noPageNumbers;
        if (printHeaderFooterLine && (!Footer.isEmpty() || !noPageNumbers))
            Canvas().drawLine(x_, layout_.footerRule, layout_.right, layout_.footerRule);
        int numberWidth = 0;
        if (numbered) {
            const QString number = PageNumberText(pagePrefix, pageNumber_);
            DrawTextAt(layout_.rightTextX, layout_.footerTop, number, true);
            numberWidth = TextWidth(number);
        }
        if (!Footer.isEmpty()) {
            // The footer may run from x_ up to one inch (ppiX_) short of the page number's left
            // edge.
            const QString footer = FitTextToWidth(Footer, layout_.rightTextX - numberWidth - x_ - ppiX_,
                                                  [this](const QString& s) { return TextWidth(s); });
            DrawTextAt(x_, layout_.footerTop, footer, false);
        }
    }
    const bool finishedSkipped = skipped_;
    if (!StartPageNumber(false)) return false;
    // A device page is started only between two drawn pages: skipped pages reuse the same device
    // page, and the last page starts none.
    if (!finishedSkipped && !skipped_ && !last) Device().NewPage();
    y_ = layout_.headerTop;
    return true;
}

bool TNvUPrintRichEdit::AdvanceLine() {
    if (y_ == layout_.headerTop)
        DrawHeader();
    else
        y_ += textHeight_;
    // Past bodyBottom the page is finished and the next page's header drawn, which puts y_ at the
    // new body top.
    if (y_ > layout_.bodyBottom) {
        if (!FinishPage(false)) return false;
        DrawHeader();
    }
    if (printCancelled) {
        // On cancel, a marker is printed at the current line before stopping.
        DrawTextAt(x_, y_, QString("==>") + SPrintingCancelled, false);
        return false;
    }
    return true;
}

bool TNvUPrintRichEdit::PrintBody(common::TMyRxCustomRichEdit& control) {
    const int last = control.GetTextLengthEx() - 1;
    // A control whose length is at most 1 prints nothing unless its first line is an object line.
    if (last <= 0 && !control.IsObjectLine(0)) return true;
    const common::TPaginator paginator(*control.document(), Device().LayoutDevice(), layout_.right - x_);
    int line = 0;
    while (line < paginator.LineCount()) {
        // The band gets the space left on this page; the last argument is true while nothing has
        // been placed on this page's body.
        const common::TPrintBand band = paginator.TakeBand(line, layout_.bodyBottom - y_, y_ == pageBodyTop_);
        if (!skipped_ && !band.Empty()) {
            const QRectF body(x_, y_, layout_.right - x_, layout_.bodyBottom - y_);
            paginator.DrawBand(Canvas(), band, QPointF(x_, y_), body);
        }
        y_ += int(std::ceil(band.height));
        line = band.next;
        if (line < paginator.LineCount()) {
            // Lines remain, so the page is full: y_ is set past bodyBottom so that AdvanceLine
            // finishes the page and draws the next header.
            y_ = layout_.bodyBottom + textHeight_;
            if (!AdvanceLine()) return false;
        }
    }
    return true;
}

}  // namespace viewer
