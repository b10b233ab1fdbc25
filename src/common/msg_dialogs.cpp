/*
 * Builds the program's message and question dialogs. TMsgForm lays out a fixed-size dialog with a
 * sunken panel that holds an icon and a read-only rich edit, above a row of buttons. Each subclass
 * adds its own buttons and sizes. The Msg* routines create a form, fill it, set the title from the
 * shared application title, centre it, and run it through RunMsgDialog. The title, the dialog hook
 * and the URL opener are process-wide function-local statics; a hook that is set is applied to
 * every dialog run through RunMsgDialog, including the small clipboard confirmations.
 */
#include "common/msg_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTextCursor>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "common/execute_file.h"
#include "common/form_placement.h"
#include "common/rich_edit.h"
#include "platform/launcher.h"

namespace common {
namespace {

QString& TitleStore() {
    static QString title = QStringLiteral("Tessaly");
    return title;
}

TMsgDialogHook& Hook() {
    static TMsgDialogHook hook;
    return hook;
}


TUrlOpener& Opener() {
    // By default an address goes to ExecuteFile with no parameters, so a web address opens in the
    // browser.
    static TUrlOpener opener = [](const QString& address) { ExecuteFile(address); };
    return opener;
}

// The check is case-insensitive; a message that starts with "{\rtf" or "{urtf" is treated as RTF
// and loaded as such in SetMessage.
bool LooksLikeRtf(const QString& text) {
    return text.startsWith(QLatin1StringView("{\\rtf"), Qt::CaseInsensitive) ||
           text.startsWith(QLatin1StringView("{urtf"), Qt::CaseInsensitive);
}

QPushButton* AddButton(QWidget* row, const QString& caption, int width = 75) {
    auto* button = new QPushButton(caption, row);
    button->setFixedSize(width, 25);
    // The button is appended after the stretch that the TMsgForm constructor places first; the
    // subclasses then add a second stretch, which centres the buttons in the row.
    row->layout()->addWidget(button);
    return button;
}

}  // namespace

QString ApplicationTitle() { return TitleStore(); }
void SetApplicationTitle(const QString& title) { TitleStore() = title; }

// The previous hook is returned so a caller can restore it later.
TMsgDialogHook SetMsgDialogHook(TMsgDialogHook hook) { return std::exchange(Hook(), std::move(hook)); }

// Like SetMsgDialogHook, this returns the previous opener so it can be restored.
TUrlOpener SetMsgUrlOpener(TUrlOpener opener) { return std::exchange(Opener(), std::move(opener)); }

void ShowSimpleMessage(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, ApplicationTitle(), text, QMessageBox::Ok, parent);
    RunMsgDialog(box);
}

int RunMsgDialog(QDialog& dialog) {
    if (Hook()) {
        // The hook is copied here, so changing the hook while the dialog is open does not affect
        // this run.
        TMsgDialogHook hook = Hook();
        QPointer<QDialog> guard(&dialog);
        // A zero-delay timer fires once exec() has started its event loop, so the hook sees a
        // dialog that is already shown. The QPointer skips the call if the dialog is gone by then.
        QTimer::singleShot(0, &dialog, [hook, guard] {
            if (guard) hook(*guard);
        });
    }
    // The result is whatever code the dialog passes to done(), for example kMrYes.
    return dialog.exec();
}

// ---- TMsgForm ----

TMsgForm::TMsgForm(QWidget* owner, const QString& caption, QSize client, int panelHeight, QSize textSize, bool border,
                   bool urlClicks)
    : QDialog(owner ? owner : MainForm()) {
    setWindowTitle(caption);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    QFont font(QStringLiteral("Segoe UI"));
    font.setPointSize(9);
    setFont(font);
    setFixedSize(client);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* frame = new QFrame(this);
    frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    frame->setAutoFillBackground(true);
    frame->setBackgroundRole(QPalette::Base);
    frame->setFixedHeight(panelHeight);
    panel_ = frame;
    outer->addWidget(frame);

    picture = new QLabel(frame);
    picture->setGeometry(12, 12, 64, 64);
    // The text box sits to the right of the 64-pixel picture, at x 88, with its size given by the
    // subclass.
    msgRich = new TMyRxRichEdit(frame);
    msgRich->setGeometry(88, 8, textSize.width(), textSize.height());
    msgRich->SetReadOnly(true);
    // Plain-text mode is the default; SetMessage leaves it only for rich messages.
    msgRich->SetPlainText(true);
    msgRich->setFocusPolicy(Qt::ClickFocus);
    msgRich->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    msgRich->setFrameShape(border ? QFrame::StyledPanel : QFrame::NoFrame);
    // Address clicks are wired only for forms that ask for them; the question forms pass false, so
    // detected addresses there never open.
    if (urlClicks) {
        msgRich->OnURLClick = [](TMyRxCustomRichEdit*, const QString& address, Qt::MouseButton button) {
            // Only web addresses open from a message; a detected file: address is left alone.
            if (button == Qt::LeftButton && platform::IsWebAddress(address) && Opener()) Opener()(address);
        };
    }

    buttons_ = new QWidget(this);
    auto* row = new QHBoxLayout(buttons_);
    row->setContentsMargins(8, 6, 8, 6);
    row->addStretch();
    outer->addWidget(buttons_);
}

void TMsgForm::SetMessage(const QString& message, bool rich) {
    if (!rich) {
        // A non-rich message replaces the whole text and stays in plain-text mode.
        msgRich->Lines().SetText(message);
        msgRich->SetSelection(0, 0, true);
        return;
    }
    msgRich->SetPlainText(false);
    msgRich->Clear();
    if (LooksLikeRtf(message)) {
        TRichEditStrings& lines = msgRich->Lines();
        // Format and Mode are switched only for this load, so that RTF is inserted at the
        // selection; they are then restored so later loads through Lines behave as before.
        const auto savedFormat = lines.Format;
        const auto savedMode = lines.Mode;
        lines.Format = TRichStreamFormat::sfRichText;
        lines.Mode = smSelection;
        // toLatin1 turns the RTF text into bytes, one byte per character.
        lines.LoadFromBytes(message.toLatin1());
        lines.Format = savedFormat;
        lines.Mode = savedMode;
    } else {
        msgRich->InsertPlainText(message);
        // Inserted plain text is scanned again so that detected addresses are marked.
        msgRich->RefreshUrlDetection();
    }
    // The selection goes back to the start so the message opens scrolled to its first line.
    msgRich->SetSelection(0, 0, true);
}

void TMsgForm::SetPicture(TMsgPicture kind) {
    QStyle::StandardPixmap icon = QStyle::SP_MessageBoxInformation;
    switch (kind) {
    case TMsgPicture::Error: icon = QStyle::SP_MessageBoxCritical; break;
    case TMsgPicture::Warning: icon = QStyle::SP_MessageBoxWarning; break;
    case TMsgPicture::Information: icon = QStyle::SP_MessageBoxInformation; break;
    case TMsgPicture::Question: icon = QStyle::SP_MessageBoxQuestion; break;
    }
    picture->setPixmap(style()->standardIcon(icon).pixmap(64, 64));
}

// Esc and the close button both end the dialog with kMrCancel, which MsgAskLargeDontShowAgain
// treats as no answer.
void TMsgForm::reject() { done(kMrCancel); }

void TMsgForm::CopyMessage(bool selectionFirst) {
    // A non-empty selection is copied alone only when the caller asks for that; the Info form
    // asks, while the error and large info forms copy the whole message.
    if (selectionFirst && msgRich->SelLength() > 0) {
        msgRich->copy();
        ShowSimpleMessage(this, QStringLiteral("Selected text copied to clipboard"));
        return;
    }
    const int start = msgRich->SelStart();
    const int length = msgRich->SelLength();
    // Recording whether the caret sat at the selection's start lets the selection be restored with
    // the caret on the same side after selectAll.
    const bool caretAtStart = msgRich->textCursor().position() == start;
    msgRich->selectAll();
    msgRich->copy();
    if (caretAtStart)
        msgRich->SetSelection(start + length, start, false);
    else
        msgRich->SetSelection(start, start + length, false);
    // The confirmation runs through ShowSimpleMessage and so through RunMsgDialog, where a dialog
    // hook also applies to it.
    ShowSimpleMessage(this, QStringLiteral("Message copied to clipboard"));
}

namespace {

void MakeCopyButton(QWidget* row, QPushButton*& button) {
    button = AddButton(row, QStringLiteral("Copy"));
    button->setToolTip(QStringLiteral("Copies the message to the clipboard."));
}

// Tab order Yes, No, Cancel (Cancel first and focused when asked), then `last`.
void ArrangeAnswers(QPushButton* yes, QPushButton* no, QPushButton* cancel, QWidget* last, bool noCancel,
                    bool cancelFocused) {
    // Cancel is hidden when noCancel is set; a hidden Cancel is never made first, so focus then
    // goes to Yes.
    cancel->setVisible(!noCancel);
    const bool cancelFirst = cancelFocused && !noCancel;
    std::vector<QWidget*> order =
        cancelFirst ? std::vector<QWidget*>{cancel, yes, no} : std::vector<QWidget*>{yes, no, cancel};
    if (last) order.push_back(last);
    // Each widget is chained to the next in the tab order, and the first one gets focus; with no
    // Cancel it stays in the chain but is not shown.
    for (size_t i = 0; i + 1 < order.size(); ++i) QWidget::setTabOrder(order[i], order[i + 1]);
    order.front()->setFocus();
}

}  // namespace

TMsgErrorForm::TMsgErrorForm(QWidget* owner)
    : TMsgForm(owner, QStringLiteral("Error"), {374, 239}, 177, {288, 165}, false, false) {
    Button1 = AddButton(buttons_, QStringLiteral("OK"));
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, [this] { done(kMrOk); });
    MakeCopyButton(buttons_, btCopy);
    connect(btCopy, &QPushButton::clicked, this, [this] { CopyMessage(false); });
    // The closing stretch balances the first one, so OK and Copy appear centred.
    static_cast<QHBoxLayout*>(buttons_->layout())->addStretch();
    SetPicture(TMsgPicture::Error);
    Button1->setFocus();
}

TMsgInfoForm::TMsgInfoForm(QWidget* owner)
    : TMsgForm(owner, QStringLiteral("Information"), {462, 271}, 201, {378, 189}, false, true) {
    Button1 = AddButton(buttons_, QStringLiteral("OK"));
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, [this] { done(kMrOk); });
    MakeCopyButton(buttons_, btCopy);
    // true: a selection, when there is one, is copied instead of the whole message.
    connect(btCopy, &QPushButton::clicked, this, [this] { CopyMessage(true); });
    static_cast<QHBoxLayout*>(buttons_->layout())->addStretch();
    SetPicture(TMsgPicture::Information);
    Button1->setFocus();
}

TMsgAskForm::TMsgAskForm(QWidget* owner)
    : TMsgForm(owner, QStringLiteral("Confirmation"), {374, 239}, 185, {288, 173}, false, false) {
    btYes = AddButton(buttons_, QStringLiteral("Yes"));
    // Button1 here is the No button.
    Button1 = AddButton(buttons_, QStringLiteral("No"));
    btCancel = AddButton(buttons_, QStringLiteral("Cancel"));
    static_cast<QHBoxLayout*>(buttons_->layout())->addStretch();
    btYes->setDefault(true);
    connect(btYes, &QPushButton::clicked, this, [this] { done(kMrYes); });
    connect(Button1, &QPushButton::clicked, this, [this] { done(kMrNo); });
    connect(btCancel, &QPushButton::clicked, this, [this] { done(kMrCancel); });
    SetPicture(TMsgPicture::Question);
    // The defaults put Yes first and focused and show Cancel; MsgAsk calls SetOptions again with
    // the caller's choices.
    SetOptions(false, false);
}

void TMsgAskForm::SetOptions(bool noCancel, bool cancelFocused) {
    ArrangeAnswers(btYes, Button1, btCancel, nullptr, noCancel, cancelFocused);
}

TMsgInfoLargeForm::TMsgInfoLargeForm(QWidget* owner)
    : TMsgForm(owner, QStringLiteral("Information"), {635, 396}, 337, {530, 284}, true, true) {
    Label1 = new QLabel(QStringLiteral("Scroll down to read the full message if needed"), panel_);
    // The hint sits 4 pixels under the 284-pixel text box, which starts at y 8, inside the panel.
    Label1->setGeometry(88, 8 + 284 + 4, 530, 18);
    Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    btOk = AddButton(buttons_, QStringLiteral("OK"), 81);
    btOk->setDefault(true);
    connect(btOk, &QPushButton::clicked, this, [this] { done(kMrOk); });
    MakeCopyButton(buttons_, btCopy);
    connect(btCopy, &QPushButton::clicked, this, [this] { CopyMessage(false); });
    static_cast<QHBoxLayout*>(buttons_->layout())->addStretch();
    SetPicture(TMsgPicture::Information);
    msgRich->SetAutoURLDetect(true);
    btOk->setFocus();
}

TMsgAskLargeForm::TMsgAskLargeForm(QWidget* owner)
    // Addresses are detected and shown but never opened from a question.
    : TMsgForm(owner, QStringLiteral("Confirmation"), {497, 335}, 265, {403, 237}, true, false) {
    Label1 = new QLabel(QStringLiteral("Scroll down to read the full message if needed"), panel_);
    Label1->setGeometry(88, 8 + 237 + 2, 403, 16);
    Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* row = static_cast<QHBoxLayout*>(buttons_->layout());
    btYes = AddButton(buttons_, QStringLiteral("Yes"), 161);
    btNo = AddButton(buttons_, QStringLiteral("No"), 161);
    btCancel = AddButton(buttons_, QStringLiteral("Cancel"));
    row->addStretch();
    // The check box is hidden unless MsgAskLargeDontShowAgain shows it. It is added to the outer
    // layout below the buttons and is last in the tab order.
    ckDontShowAgain = new QCheckBox(QStringLiteral("Do not show this message again."), this);
    ckDontShowAgain->hide();
    static_cast<QVBoxLayout*>(layout())->addWidget(ckDontShowAgain, 0, Qt::AlignHCenter);
    btYes->setDefault(true);
    connect(btYes, &QPushButton::clicked, this, [this] { done(kMrYes); });
    connect(btNo, &QPushButton::clicked, this, [this] { done(kMrNo); });
    connect(btCancel, &QPushButton::clicked, this, [this] { done(kMrCancel); });
    SetPicture(TMsgPicture::Question);
    msgRich->SetAutoURLDetect(true);
    SetOptions(false, false);
}

void TMsgAskLargeForm::SetOptions(bool noCancel, bool cancelFocused) {
    ArrangeAnswers(btYes, btNo, btCancel, ckDontShowAgain, noCancel, cancelFocused);
}

// ---- the routines ----

namespace {

QString Caption(const char* suffix) { return ApplicationTitle() + QLatin1StringView(suffix); }

template <typename Form>
int Show(Form& form, QWidget* owner, const char* suffix) {
    // The caption given to the form's constructor is replaced here, for example with "Tessaly
    // Error" when the title is the default.
    form.setWindowTitle(Caption(suffix));
    // The form is centred before exec(), so it first appears in its final place.
    CenterDialog(owner, &form);
    return RunMsgDialog(form);
}

}  // namespace

void MsgError(QWidget* owner, const QString& message) {
    TMsgErrorForm form(owner);
    form.SetMessage(message, false);
    Show(form, owner, " Error");
}

void MsgWarning(QWidget* owner, const QString& message) {
    TMsgErrorForm form(owner);
    // Warnings reuse the error form with only the picture changed.
    form.SetPicture(TMsgPicture::Warning);
    form.SetMessage(message, false);
    Show(form, owner, " Warning");
}

void MsgInfo(QWidget* owner, const QString& message, bool rich) {
    TMsgInfoForm form(owner);
    // URL detection follows `rich`, so plain info messages show addresses unmarked.
    form.msgRich->SetAutoURLDetect(rich);
    form.SetMessage(message, rich);
    Show(form, owner, " Information");
}

void MsgInfoLarge(QWidget* owner, const QString& message, bool rich, bool noUrlDetect) {
    TMsgInfoLargeForm form(owner);
    form.msgRich->SetAutoURLDetect(!noUrlDetect);
    form.SetMessage(message, rich);
    Show(form, owner, " Information");
}

int MsgAsk(QWidget* owner, const QString& message, bool noCancel, bool cancelFocused) {
    TMsgAskForm form(owner);
    form.SetOptions(noCancel, cancelFocused);
    form.SetMessage(message, false);
    return Show(form, owner, " Confirmation");
}

int MsgAskLarge(QWidget* owner, const QString& message, bool rich, bool noCancel, bool cancelFocused,
                const QString& yesCaption, const QString& noCaption) {
    TMsgAskLargeForm form(owner);
    form.SetOptions(noCancel, cancelFocused);
    // An empty caption keeps the default "Yes" or "No".
    if (!yesCaption.isEmpty()) form.btYes->setText(yesCaption);
    if (!noCaption.isEmpty()) form.btNo->setText(noCaption);
    form.SetMessage(message, rich);
    return Show(form, owner, " Confirmation");
}

int MsgAskLargeDontShowAgain(QWidget* owner, const QString& message, bool rich, bool& showIt, bool noCancel,
                             bool cancelFocused, const QString& checkCaption) {
    // When the user has turned the question off, no dialog is shown and the answer is kMrNo.
    if (!showIt) return kMrNo;
    TMsgAskLargeForm form(owner);
    form.SetOptions(noCancel, cancelFocused);
    form.ckDontShowAgain->show();
    if (!checkCaption.isEmpty()) form.ckDontShowAgain->setText(checkCaption);
    form.SetMessage(message, rich);
    const int result = Show(form, owner, " Confirmation");
    // Cancel, which includes Esc and the close button, leaves showIt unchanged; any other answer
    // sets it from the check box, so a ticked box turns the question off.
    if (result != kMrCancel) showIt = !form.ckDontShowAgain->isChecked();
    return result;
}

}  // namespace common
