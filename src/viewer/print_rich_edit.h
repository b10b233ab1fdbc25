#pragma once
// Prints rich-edit controls page by page: a header (centred title, text at the right,
// a rule), a footer (text at the left, page number at the right, a rule), margins in
// inches, a page range, and forced page breaks written as "<<page>>" lines. It draws
// on the printer or, in preview mode, into a page recorder that the preview window
// shows afterwards. A status dialog tells the page being made and offers Cancel.
//
// A job: set the properties, SetPreview, BeginDoc, PrintRichEdit (once per control),
// EndDoc, then ShowPreview when previewing. PrintRichEdit ends a job early by raising
// ENvUPrintNormalPageRangeDone (the range is done: a normal end) or
// ENvUPrintCancelled; any other error aborts the job and sets hadErrors.
#include <QFont>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

#include "platform/core/exception.h"
#include "viewer/print_layout.h"

class QPainter;
class QPrinter;

namespace common {
class TMyRxCustomRichEdit;
class TPrintDevice;
class TPrinterDevice;
}  // namespace common

namespace viewer {

class TNvUPrintStatusDialog;
class TPreviewPrinter;

class ENvUPrintUsageError : public platform::Exception {
public:
    using platform::Exception::Exception;
};
class ENvUPrintNormalPageRangeDone : public platform::Exception {
public:
    using platform::Exception::Exception;
};
class ENvUPrintCancelled : public platform::Exception {
public:
    using platform::Exception::Exception;
};

inline constexpr const char* SPrintRangeDone = "Print range was finished. Stop page done.";
inline constexpr const char* SPrintingCancelled = "Printing was cancelled...";
inline constexpr const char* SSetFontUsage = "usage error, setFont is not allowed during printing.";

enum TNvUPptWrapMode { pptNoWrap, pptLineWrap, pptWordWrap };

class TNvUPrintRichEdit : public QObject {
    Q_OBJECT
public:
    explicit TNvUPrintRichEdit(QObject* owner = nullptr);
    ~TNvUPrintRichEdit() override;

    // ---- properties, with their defaults
    float MarginLeftInches = 0.25f;
    float MarginTopInches = 0.25f;
    float MarginRightInches = 0.25f;
    float MarginBottomInches = 0.25f;
    QString Title;
    QString Footer;
    QString HeaderRight;
    QString pagePrefix = "Page ";
    const QFont& Font() const { return font_; }
    // Not allowed while a job runs: that aborts the job (ENvUPrintUsageError).
    void SetFont(const QFont& font);
    float BarGapInches = 0.1f;
    int StartPage = 0;
    int endPage = 0;
    bool printCancelled = false;
    bool hadErrors = false;
    TNvUPptWrapMode wrapMode = pptLineWrap;  // kept; printing does not read it
    bool printHeaderFooterLine = true;
    bool printTitle = true;
    bool noPageNumFirstPage = false;
    bool noPageNumbers = false;

    static QFont DefaultFont();

    // ---- where the job goes
    // The printer (not owned); the preview records against its metrics.
    void SetPrinter(QPrinter* printer) { printer_ = printer; }
    QPrinter* Printer() const { return printer_; }
    // Tests: draw on this device instead of the printer (not owned; nullptr: the printer).
    void SetOutputDevice(common::TPrintDevice* device) { outputDevice_ = device; }
    // The status dialog's owner and the window it is placed over.
    void SetOwnerForm(QWidget* form) { ownerForm_ = form; }

    void SetPreview(bool preview);
    bool previewMode() const { return previewMode_; }
    TPreviewPrinter* PreviewPrinter() const { return recorder_.get(); }

    // ---- the job
    void BeginDoc();
    void PrintRichEdit(common::TMyRxCustomRichEdit& control);
    void EndDoc();
    void ShowPreview();
    bool JobRunning() const { return running_; }
    TNvUPrintStatusDialog* StatusDialog() const;
    const TPrintLayout& Layout() const { return layout_; }
    int PageNumber() const { return pageNumber_; }

    // Called after each page's status update (its events are processed then).
    std::function<void(int pageNumber)> OnPageStatus;

private:
    common::TPrintDevice& Device();
    QPainter& Canvas();
    bool StartPageNumber(bool first);
    void UpdateStatus();
    void DrawHeader();
    bool FinishPage(bool last);
    bool AdvanceLine();
    bool PrintBody(common::TMyRxCustomRichEdit& control);
    void DrawTextAt(int x, int y, const QString& text, bool alignRight);
    int TextWidth(const QString& text);
    void FreeStatusDialog();
    // Ends a failed job: the device is left idle and hadErrors set.
    void AbortJob();

    QFont font_ = DefaultFont();
    QPrinter* printer_ = nullptr;
    common::TPrintDevice* outputDevice_ = nullptr;
    std::unique_ptr<common::TPrinterDevice> printerDevice_;
    std::unique_ptr<TPreviewPrinter> recorder_;
    common::TPrintDevice* device_ = nullptr;  // of the running job
    QPointer<QWidget> ownerForm_;
    QPointer<TNvUPrintStatusDialog> status_;
    bool previewMode_ = false;
    bool running_ = false;

    // The running job's layout.
    TPrintLayout layout_;
    int ppiX_ = 0;
    int ppiY_ = 0;
    int textHeight_ = 0;
    int x_ = 0;
    int y_ = 0;
    int pageBodyTop_ = -1;
    int pageNumber_ = 0;
    bool skipped_ = false;
    QFont savedCanvasFont_;
};

}  // namespace viewer
