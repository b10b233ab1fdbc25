#pragma once
// The system's reports and questions: seven routines over five modal forms that show
// their text in a read-only base rich edit, so long texts scroll, can be selected and
// copied, and web addresses can be clicked (in the information dialogs only: a
// question is answered with its buttons, never by opening an address).
//
// Results are the platform's modal results: OK 1, Cancel 2, Yes 6, No 7. Closing an
// asking dialog with its close box answers Cancel.
#include <QDialog>
#include <QString>
#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace common {

class TMyRxRichEdit;

inline constexpr int kMrOk = 1;
inline constexpr int kMrCancel = 2;
inline constexpr int kMrYes = 6;
inline constexpr int kMrNo = 7;

// The application title that begins every caption ("Tessaly" unless set).
QString ApplicationTitle();
void SetApplicationTitle(const QString& title);

void MsgError(QWidget* owner, const QString& message);
void MsgWarning(QWidget* owner, const QString& message);
void MsgInfo(QWidget* owner, const QString& message, bool rich = false);
void MsgInfoLarge(QWidget* owner, const QString& message, bool rich = false, bool noUrlDetect = false);
int MsgAsk(QWidget* owner, const QString& message, bool noCancel = false, bool cancelFocused = false);
int MsgAskLarge(QWidget* owner, const QString& message, bool rich = false, bool noCancel = false,
                bool cancelFocused = false, const QString& yesCaption = {}, const QString& noCaption = {});
// With showIt false nothing is shown and the answer is No. Otherwise, unless the answer
// is Cancel, showIt becomes the opposite of the check box.
int MsgAskLargeDontShowAgain(QWidget* owner, const QString& message, bool rich, bool& showIt, bool noCancel = false,
                             bool cancelFocused = false, const QString& checkCaption = {});

// Every modal dialog of this unit (the forms and the short "copied" notice) passes
// through the hook, when one is set, right after it has started its modal loop; tests
// answer the dialog from there. Returns the previous hook.
using TMsgDialogHook = std::function<void(QDialog& dialog)>;
TMsgDialogHook SetMsgDialogHook(TMsgDialogHook hook);

// Opens a clicked web address. The default hands it to the desktop; returns the previous.
using TUrlOpener = std::function<void(const QString& address)>;
TUrlOpener SetMsgUrlOpener(TUrlOpener opener);

// Shows a dialog modally through the hook; returns its result.
int RunMsgDialog(QDialog& dialog);

// The plain message box with only OK, captioned with the application title.
void ShowSimpleMessage(QWidget* parent, const QString& text);

// ---- the forms ----

enum class TMsgPicture { Error, Warning, Information, Question };

class TMsgForm : public QDialog {
    Q_OBJECT
public:
    TMyRxRichEdit* msgRich = nullptr;
    QLabel* picture = nullptr;
    QPushButton* btCopy = nullptr;  // none on the asking forms

    // Puts the message in: rich (RTF shown formatted, other text unchanged) or plain.
    void SetMessage(const QString& message, bool rich);
    void SetPicture(TMsgPicture picture);

public slots:
    void reject() override;  // the close box: Cancel

protected:
    TMsgForm(QWidget* owner, const QString& caption, QSize client, int panelHeight, QSize textSize, bool border,
             bool urlClicks);
    // Copies all, or with selectionFirst only the selection when there is one.
    void CopyMessage(bool selectionFirst);
    QWidget* panel_ = nullptr;
    QWidget* buttons_ = nullptr;
};

class TMsgErrorForm : public TMsgForm {
    Q_OBJECT
public:
    explicit TMsgErrorForm(QWidget* owner);
    QPushButton* Button1 = nullptr;
};

class TMsgInfoForm : public TMsgForm {
    Q_OBJECT
public:
    explicit TMsgInfoForm(QWidget* owner);
    QPushButton* Button1 = nullptr;
};

class TMsgAskForm : public TMsgForm {
    Q_OBJECT
public:
    explicit TMsgAskForm(QWidget* owner);
    QPushButton* btYes = nullptr;
    QPushButton* Button1 = nullptr;  // No
    QPushButton* btCancel = nullptr;
    void SetOptions(bool noCancel, bool cancelFocused);
};

class TMsgInfoLargeForm : public TMsgForm {
    Q_OBJECT
public:
    explicit TMsgInfoLargeForm(QWidget* owner);
    QPushButton* btOk = nullptr;
    QLabel* Label1 = nullptr;
};

class TMsgAskLargeForm : public TMsgForm {
    Q_OBJECT
public:
    explicit TMsgAskLargeForm(QWidget* owner);
    QPushButton* btYes = nullptr;
    QPushButton* btNo = nullptr;
    QPushButton* btCancel = nullptr;
    QCheckBox* ckDontShowAgain = nullptr;
    QLabel* Label1 = nullptr;
    void SetOptions(bool noCancel, bool cancelFocused);
};

}  // namespace common
