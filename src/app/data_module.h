#pragma once
// The viewer frame's data module: the open dialog, the hour-glass bracket, the
// search history, the back/forward history, and topic printing (the print dialog and
// the printing component). The frame owns it; the rest of the application reaches it
// through vkdDataM. It also opens what a link leads out to (ShellOpen).
#include <QCursor>
#include <QObject>
#include <functional>
#include <QStringView>
#include <memory>
#include <optional>
#include <string>

#include "app/jump_stack.h"
#include "app/string_stack.h"

#include <QString>

#include "platform/launcher.h"

class QComboBox;
class QFileDialog;
class QFont;
class QPrintDialog;
class QPrinter;
class QWidget;

namespace common {
class TMyRxCustomRichEdit;
}
namespace viewer {
class TNvUPrintRichEdit;
}

namespace app {

inline constexpr const char* OpenDialogFilter = "Varnook Files (*.varnook *.vkn)";

// Runs the open dialog modally and gives its result; tests answer it from here.
using TFileDialogRunner = std::function<int(QFileDialog& dialog)>;
// Returns the previous runner; an empty one restores the modal run.
TFileDialogRunner SetFileDialogRunner(TFileDialogRunner runner);
// Runs a file dialog through the runner in force, else modally.
int RunFileDialog(QFileDialog& dialog);

// What ShellOpen hands a file to: the desktop's opener for its type, or the
// desktop's text application whatever its type.
enum class TShellProgram { None, TextApplication };

// The number "JumpFile error: %d on shell execute!" shows for a launch that failed
// neither for a missing file nor for a missing application: 1 when the desktop's
// opener or the application could not be started, 3 when the address could not be
// read as one.
int ShellFailureCode(platform::LaunchResult result);

class TvkdDataM : public QObject {
    Q_OBJECT
public:
    // The frame shows the places the history steps to.
    TvkdDataM(IJumpTarget& frame, QObject* owner);
    ~TvkdDataM() override;

    TNavigationHistory& History() { return history_; }
    void PushJump(const std::string& fileName, const std::string& topicName, int32_t topicId, int32_t topPos,
                  bool flag, bool makeCurrent, int32_t recNum = 0) {
        history_.PushJump(fileName, topicName, topicId, topPos, flag, makeCurrent, recNum);
    }
    bool GoBack() { return history_.GoBack(); }
    bool GoForward() { return history_.GoForward(); }
    bool CanGoBack() const { return history_.CanGoBack(); }
    bool CanGoForward() { return history_.CanGoForward(); }
    void ClearJumps() { history_.ClearJumps(); }

    TStringStack& SearchTexts() { return searchTexts_; }
    // Makes the text the newest search and refills the combo box's list (its edit
    // text is not kept).
    void PushSearchText(const std::string& text, QComboBox* combo);
    // The same for a query of any characters (the history keeps it whole).
    void PushSearchText(QStringView text, QComboBox* combo);

    // The form of the owning viewer frame, else the application's active window.
    QWidget* OwnerWindowHandle() const;
    // Opens the file (relative names taken from `folder`), web address or other
    // address; true when it was handed over. Failures are told without a parent:
    // a missing file, a type nothing opens, or the failure code. The process's
    // current folder is left alone, and no program is given anything but the file.
    bool ShellOpen(const QString& folder, const QString& file, TShellProgram program = TShellProgram::None);

    // The chosen file, empty when the dialog is cancelled.
    std::string ExecuteOpenDialog(QWidget* parent, const QString& title, const QString& initialFolder);

    // The wait cursor; brackets do not nest: EndHourglass restores once.
    void BeginHourglass();
    void EndHourglass();
    bool HourglassShown() const { return savedCursor_.has_value(); }

    // ---- printing
    // The printer the print dialogs set up (made on first use); it keeps their
    // settings from one print to the next.
    QPrinter& Printer();
    viewer::TNvUPrintRichEdit& PrintAid() { return *printAid_; }
    // Runs the print dialog, true when the user prints; tests choose the range and a
    // PDF file here. Unset: the dialog is shown modally.
    std::function<bool(QPrintDialog&)> runPrintDialog;
    // Prints a topic's text: its name heads every page (at the right) and names the
    // job, the footer text goes at the bottom left, numbers from page 2 on. Without
    // preview the print dialog comes first; with preview the recorded pages are shown
    // afterwards. Every failure is told; a finished page range or a cancel is not.
    void PrintTopic(common::TMyRxCustomRichEdit& edit, const std::string& topicName, const QFont& treeFont,
                    bool preview, const QString& footer, QWidget* ownerForm);

private:
    TNavigationHistory history_;
    TStringStack searchTexts_;
    std::optional<QCursor> savedCursor_;
    std::unique_ptr<QPrinter> printer_;
    viewer::TNvUPrintRichEdit* printAid_ = nullptr;
};

// The one data module, set while it exists.
extern TvkdDataM* vkdDataM;

}  // namespace app
