/*
 * Implements the viewer frame's data module. A single instance registers itself in vkdDataM when
 * constructed. File dialogs run through a replaceable runner so tests can answer them. ShellOpen
 * turns launch results into told errors, and PushSearchText keeps a UTF-8 history and refills a
 * combo box. PrintTopic sets up the owned print aid for each job, runs the print dialog unless
 * previewing, then prints and may show a preview. The hour-glass pair saves and restores a single
 * override cursor.
 */
#include "app/data_module.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFontInfo>
#include <QApplication>
#include <QGuiApplication>
#include <QPrintDialog>
#include <QPrinter>
#include <climits>

#include "app/app_constants.h"
#include "app/viewer_frame.h"
#include "common/rich_edit.h"
#include "platform/codepage.h"
#include "platform/path_text.h"
#include "platform/core/ui_port.h"
#include "viewer/link_decision.h"
#include "viewer/print_rich_edit.h"

namespace app {

// Null until a TvkdDataM is built. The destructor clears it only when it still points at the dying
// instance, so a newer instance's registration survives an older one's destruction.
TvkdDataM* vkdDataM = nullptr;

namespace {
// Empty by default, which makes RunFileDialog run dialogs with exec.
TFileDialogRunner fileDialogRunner;
}  // namespace

// The swap leaves the old runner in the parameter, and returning it lets a caller restore it
// later. An empty runner brings back the modal run.
TFileDialogRunner SetFileDialogRunner(TFileDialogRunner runner) {
    std::swap(fileDialogRunner, runner);
    return runner;
}

// Gives the runner's code when one is installed, else exec's QDialog::Accepted or Rejected.
int RunFileDialog(QFileDialog& dialog) { return fileDialogRunner ? fileDialogRunner(dialog) : dialog.exec(); }

// The history is bound to the frame so that stepping back or forward shows places on it. The print
// aid gets defaults here that PrintTopic overrides for each job.
TvkdDataM::TvkdDataM(IJumpTarget& frame, QObject* owner) : QObject(owner), history_(frame) {
    setObjectName("vkdDataM");
    vkdDataM = this;
    printAid_ = new viewer::TNvUPrintRichEdit(this);
    printAid_->pagePrefix = "Page ";
    printAid_->SetFont(viewer::TNvUPrintRichEdit::DefaultFont());
    printAid_->StartPage = 0;
    printAid_->endPage = 0;
    printAid_->wrapMode = viewer::pptWordWrap;
    printAid_->printHeaderFooterLine = true;
    printAid_->printTitle = true;
    printAid_->noPageNumFirstPage = false;
    printAid_->noPageNumbers = false;
}

TvkdDataM::~TvkdDataM() {
    delete printAid_;
    // Ends any open hour-glass bracket so the wait cursor is not left as the application's
    // override.
    EndHourglass();
    if (vkdDataM == this) vkdDataM = nullptr;
}

int ShellFailureCode(platform::LaunchResult result) {
    // Only NotAWebAddress gives 3; any other result gives 1. ShellOpen asks only for results other
    // than Ok, FileNotFound and NoAssociatedProgram.
    return result == platform::LaunchResult::NotAWebAddress ? 3 : 1;
}

QWidget* TvkdDataM::OwnerWindowHandle() const {
    // qobject_cast gives null when the parent is not a TImportFrame, so the active window is the
    // fallback, and that may itself be null.
    if (const auto* frame = qobject_cast<const TImportFrame*>(parent())) return frame->ParentForm();
    return QApplication::activeWindow();
}

bool TvkdDataM::ShellOpen(const QString& folder, const QString& file, TShellProgram program) {
    // TextApplication forces the text program whatever the file type; otherwise the kind is taken
    // from the file or address itself.
    const viewer::TLaunchKind kind =
        program == TShellProgram::TextApplication ? viewer::TLaunchKind::TextApplication : viewer::LaunchKindOf(file);
    const platform::LaunchResult result = viewer::LaunchTarget(kind, file, folder);
    switch (result) {
    case platform::LaunchResult::Ok: return true;
    case platform::LaunchResult::FileNotFound: platform::TellError(SJumpFileNotExist); break;
    case platform::LaunchResult::NoAssociatedProgram: platform::TellError(SJumpFileNoAssociation); break;
    default: {
        std::string text = SJumpFileShellError;
        // Puts the failure code in place of the message's %d. For example, a NotAWebAddress result
        // shows 3.
        text.replace(text.find("%d"), 2, std::to_string(ShellFailureCode(result)));
        platform::TellError(text);
    }
    }
    return false;
}

void TvkdDataM::PushSearchText(const std::string& text, QComboBox* combo) {
    PushSearchText(platform::FromCodePage(text), combo);
}

// The history holds UTF-8, so a query keeps characters the code page lacks.
void TvkdDataM::PushSearchText(QStringView text, QComboBox* combo) {
    const std::string utf8 = text.toString().toStdString();
    // Removing before pushing keeps a repeated query from being stored twice.
    searchTexts_.Remove(utf8);
    searchTexts_.Push(utf8);
    // A null combo box updates only the history.
    if (!combo) return;
    combo->clear();
    for (const std::string& entry : searchTexts_.Entries()) combo->addItem(QString::fromStdString(entry));
    // Index -1 leaves no entry selected, so the list's first entry does not appear as the edit
    // text.
    combo->setCurrentIndex(-1);
}

std::string TvkdDataM::ExecuteOpenDialog(QWidget* parent, const QString& title, const QString& initialFolder) {
    QFileDialog dialog(parent, title, initialFolder, QString::fromLatin1(OpenDialogFilter));
    dialog.setObjectName("OpenDialog");
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    const int result = RunFileDialog(dialog);
    // A cancelled dialog or an empty selection gives an empty string, which callers treat as a
    // cancel.
    if (result != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return platform::PathFromQString(dialog.selectedFiles().front());
}

void TvkdDataM::BeginHourglass() {
    // A saved cursor marks an open bracket, so a second Begin does nothing and a single End
    // restores.
    if (savedCursor_) return;
    const QCursor* current = QGuiApplication::overrideCursor();
    savedCursor_ = current ? *current : QCursor(Qt::ArrowCursor);
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

QPrinter& TvkdDataM::Printer() {
    // Built on first use and then kept, so the choices made in one print dialog carry into the
    // next.
    if (!printer_) printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *printer_;
}

void TvkdDataM::PrintTopic(common::TMyRxCustomRichEdit& edit, const std::string& topicName, const QFont& treeFont,
                           bool preview, const QString& footer, QWidget* ownerForm) {
    viewer::TNvUPrintRichEdit& aid = *printAid_;
    if (!preview) {
        // A dialog for each print: its output-file completion watches the folders
        // typed there for as long as it lives.
        QPrintDialog dialog(&Printer());
        // Page numbers; printing to a PDF file stays on offer (the system may have
        // no printer at all).
        dialog.setOptions(QAbstractPrintDialog::PrintPageRange | QAbstractPrintDialog::PrintToFile);
        // Lets the range fields take any page from 1 up to INT_MAX.
        dialog.setMinMax(1, INT_MAX);
        // The test hook decides when it is set; otherwise only an Accepted exec prints. A false
        // answer returns before the print aid is touched.
        const bool print = runPrintDialog ? runPrintDialog(dialog) : dialog.exec() == QDialog::Accepted;
        if (!print) return;
    }
    QPrinter& printer = Printer();
    // A preview, or any range other than a page range, sets both to 0 as the constructor does. A
    // chosen range of 2 to 3 sets StartPage 2 and endPage 3.
    if (preview || printer.printRange() != QPrinter::PageRange) {
        aid.StartPage = 0;
        aid.endPage = 0;
    } else {
        aid.StartPage = printer.fromPage();
        aid.endPage = printer.toPage();
    }
    // Each job replaces the constructor's defaults: half-inch margins, the topic name as the right
    // header and the title, no header/footer line, no printed title, no "Page " prefix, and no
    // number on the first page.
    aid.MarginLeftInches = aid.MarginTopInches = aid.MarginRightInches = aid.MarginBottomInches = 0.5f;
    const QString name = platform::FromCodePage(topicName);
    aid.Footer = footer;
    aid.HeaderRight = name;
    aid.printHeaderFooterLine = false;
    aid.Title = name;
    aid.printTitle = false;
    aid.pagePrefix.clear();
    aid.noPageNumFirstPage = true;
    // By point size, so that the header keeps its size at the printer's resolution.
    QFont font = treeFont;
    font.setPointSizeF(QFontInfo(treeFont).pointSizeF());
    aid.SetFont(font);
    aid.SetPrinter(&printer);
    aid.SetOwnerForm(ownerForm);

    auto tell = [](const std::exception& e) { platform::TellError(e.what()); };
    // A finished page range or a cancel ends printing early without a message; any other standard
    // exception is told. In every one of these cases EndDoc below still runs.
    try {
        aid.SetPreview(preview);
        aid.BeginDoc();
        aid.PrintRichEdit(edit);
    } catch (const viewer::ENvUPrintNormalPageRangeDone&) {
    } catch (const viewer::ENvUPrintCancelled&) {
    } catch (const std::exception& e) {
        tell(e);
    }
    // EndDoc has its own try so that the document is closed after a failed print, and its own
    // failure is told separately.
    try {
        aid.EndDoc();
    } catch (const std::exception& e) {
        tell(e);
    }
    // The preview is shown only in preview mode, and only when printing had no errors and was not
    // cancelled.
    if (aid.previewMode() && !aid.hadErrors && !aid.printCancelled) aid.ShowPreview();
}

void TvkdDataM::EndHourglass() {
    // Without an open bracket nothing is restored, so extra Ends, the destructor's included, leave
    // other override cursors alone.
    if (!savedCursor_) return;
    QGuiApplication::restoreOverrideCursor();
    savedCursor_.reset();
}

}  // namespace app
