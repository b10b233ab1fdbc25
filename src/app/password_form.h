#pragma once
// The "Password Protected File" dialog: the user types the password of a
// protected document. It checks nothing itself; the topic list asks again
// while the password is wrong.
#include <QDialog>
#include <optional>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace common {
class TMyAppColor;
class TNvUOWNEllipsedStaticText;
}  // namespace common

namespace app {

class TFormPassword : public QDialog {
    Q_OBJECT
public:
    explicit TFormPassword(QWidget* owner = nullptr);

    // Set by the caller before showing: the document's file name and its hint.
    std::string fileName;
    std::string hintText;

    common::TNvUOWNEllipsedStaticText* lblFileName = nullptr;
    QLabel* prompt = nullptr;
    QLineEdit* edPassword = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* BitBtn2 = nullptr;
    common::TMyAppColor* MyAppColor1 = nullptr;

    // The "Hint..." button: the hint in an information message, when there is one.
    void ShowHint();

protected:
    void showEvent(QShowEvent* event) override;
};

// Asks for a document's password with the dialog (owner: the main form when
// null); nullopt on Cancel. The answer is UTF-8; the edit box is wiped.
std::optional<std::string> AskPasswordWithForm(QWidget* owner, const std::string& fileName, const std::string& hint);

}  // namespace app
