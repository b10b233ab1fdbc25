#pragma once
// The viewer frame's data module: the open dialog, the hour-glass bracket, the
// search history and the back/forward history. The frame owns it; the rest of the
// application reaches it through vkdDataM. Printing and shell-open come later.
#include <QCursor>
#include <QObject>
#include <functional>
#include <QStringView>
#include <optional>
#include <string>

#include "app/jump_stack.h"
#include "store/string_stack.h"

class QComboBox;
class QFileDialog;
class QWidget;

namespace app {

inline constexpr const char* OpenDialogFilter = "Varnook Files (*.varnook *.vkn)";

// Runs the open dialog modally and gives its result; tests answer it from here.
using TFileDialogRunner = std::function<int(QFileDialog& dialog)>;
// Returns the previous runner; an empty one restores the modal run.
TFileDialogRunner SetFileDialogRunner(TFileDialogRunner runner);

class TvkdDataM : public QObject {
    Q_OBJECT
public:
    // The frame shows the places the history steps to.
    TvkdDataM(IJumpTarget& frame, QObject* owner);
    ~TvkdDataM() override;

    TNavigationHistory& History() { return history_; }
    void PushJump(const std::string& fileName, const std::string& topicName, int32_t topicId, int32_t topPos,
                  bool flag, bool makeCurrent) {
        history_.PushJump(fileName, topicName, topicId, topPos, flag, makeCurrent);
    }
    bool GoBack() { return history_.GoBack(); }
    bool GoForward() { return history_.GoForward(); }
    bool CanGoBack() const { return history_.CanGoBack(); }
    bool CanGoForward() { return history_.CanGoForward(); }
    void ClearJumps() { history_.ClearJumps(); }

    store::TStringStack& SearchTexts() { return searchTexts_; }
    // Makes the text the newest search and refills the combo box's list (its edit
    // text is not kept).
    void PushSearchText(const std::string& text, QComboBox* combo);
    // The same for a query of any characters (the history keeps it whole).
    void PushSearchText(QStringView text, QComboBox* combo);

    // The chosen file, empty when the dialog is cancelled.
    std::string ExecuteOpenDialog(QWidget* parent, const QString& title, const QString& initialFolder);

    // The wait cursor; brackets do not nest: EndHourglass restores once.
    void BeginHourglass();
    void EndHourglass();
    bool HourglassShown() const { return savedCursor_.has_value(); }

private:
    TNavigationHistory history_;
    store::TStringStack searchTexts_;
    std::optional<QCursor> savedCursor_;
};

// The one data module, set while it exists.
extern TvkdDataM* vkdDataM;

}  // namespace app
