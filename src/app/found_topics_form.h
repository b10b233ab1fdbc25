#pragma once
// The chooser among the topics a keyword leads to: a list of target lines, Display
// and Cancel. Items whose data is 1 are drawn in blue (invalid targets).
#include <QDialog>
#include <functional>

class QLabel;
class QListWidget;
class QPushButton;

namespace app {

class TFormFoundTopicsOnkeyword : public QDialog {
    Q_OBJECT
public:
    static constexpr int ItemHeight = 14;
    // Modal results (the message dialogs' values).
    static constexpr int ResultOk = 1;
    static constexpr int ResultCancel = 2;

    explicit TFormFoundTopicsOnkeyword(QWidget* owner);

    QLabel* Label1 = nullptr;
    QLabel* lblInvalidTarget = nullptr;
    QListWidget* ListBox = nullptr;
    QPushButton* btDisplay = nullptr;
    QPushButton* btCancel = nullptr;

    void ListBoxClick();
    void ListBoxDblClick();
};

// Runs the chooser modally and gives its modal result; tests answer it from here.
using TFoundTopicsRunner = std::function<int(TFormFoundTopicsOnkeyword& dialog)>;
// Returns the previous runner; an empty one restores the modal run.
TFoundTopicsRunner SetFoundTopicsRunner(TFoundTopicsRunner runner);
int RunFoundTopics(TFormFoundTopicsOnkeyword& dialog);

}  // namespace app
