/*
 * Builds the password dialog in code and runs it. The constructor lays out a warning icon beside
 * rows for the file name, the password edit with its hint button, and OK and Cancel. The caller
 * fills fileName and hintText before the dialog shows. showEvent then puts the name's last part
 * into the caption label, and AskPasswordWithForm reads the typed text once the dialog closes,
 * clearing the edit box either way.
 */
#include "app/password_form.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/app_color.h"
#include "common/core/text_utils.h"
#include "common/ellipsis_label.h"
#include "common/form_placement.h"
#include "common/msg_dialogs.h"
#include "common/widget_text.h"
#include "platform/path_text.h"

namespace app {

TFormPassword::TFormPassword(QWidget* owner) : QDialog(owner) {
    setObjectName("FormPassword");
    setWindowTitle(QStringLiteral("Password Protected File"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(437, 149);
    QFont font(QStringLiteral("Segoe UI"));
    font.setPointSize(9);
    setFont(font);

    auto* leftPanel = new QWidget(this);
    leftPanel->setObjectName("Panel1");
    leftPanel->setFixedWidth(49);
    auto* picture = new QLabel(leftPanel);
    picture->setObjectName("Image1");
    picture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(24, 24));
    auto* leftLayout = new QVBoxLayout(leftPanel);
    leftLayout->addWidget(picture, 0, Qt::AlignHCenter | Qt::AlignTop);

    auto* fileLabel = new QLabel(QStringLiteral("File:"), this);
    lblFileName = new common::TNvUOWNEllipsedStaticText(this);
    lblFileName->setObjectName("lblFileName");
    lblFileName->setCaptionEllipseStyle(common::TNvUOWNEllipsedStyle::elAtMiddle);
    lblFileName->setAutoFillBackground(true);
    QPalette caption = lblFileName->palette();
    caption.setColor(QPalette::Window, caption.color(QPalette::Active, QPalette::Highlight));
    caption.setColor(QPalette::WindowText, caption.color(QPalette::Active, QPalette::HighlightedText));
    lblFileName->setPalette(caption);

    prompt = new QLabel(QStringLiteral(" Password Required. This is a password protected file."), this);
    prompt->setObjectName("prompt");

    auto* enterLabel = new QLabel(QStringLiteral("Enter &Password:"), this);
    edPassword = new QLineEdit(this);
    edPassword->setObjectName("edPassword");
    edPassword->setEchoMode(QLineEdit::Password);
    edPassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    // The & in the label text makes Alt+P a shortcut, and the buddy sends that shortcut's focus to
    // the password edit.
    enterLabel->setBuddy(edPassword);

    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName("SpeedButton1");
    SpeedButton1->setText(QStringLiteral("Hint..."));
    btOk = new QPushButton(QStringLiteral("OK"), this);
    btOk->setObjectName("btOk");
    btOk->setDefault(true);
    // OK starts disabled, and the textChanged handler below enables it only while the edit holds
    // text, so an empty password cannot be accepted.
    btOk->setEnabled(false);
    BitBtn2 = new QPushButton(QStringLiteral("Cancel"), this);
    BitBtn2->setObjectName("BitBtn2");
    MyAppColor1 = new common::TMyAppColor(this);

    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(fileLabel);
    fileRow->addWidget(lblFileName, 1);
    auto* passwordRow = new QHBoxLayout;
    passwordRow->addWidget(enterLabel);
    passwordRow->addWidget(edPassword, 1);
    passwordRow->addWidget(SpeedButton1);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    buttonRow->addWidget(btOk);
    buttonRow->addWidget(BitBtn2);
    auto* right = new QVBoxLayout;
    right->addLayout(fileRow);
    right->addWidget(prompt);
    right->addLayout(passwordRow);
    right->addStretch();
    right->addLayout(buttonRow);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 8, 8);
    layout->addWidget(leftPanel);
    layout->addLayout(right, 1);

    connect(edPassword, &QLineEdit::textChanged, this, [this](const QString& text) { btOk->setEnabled(!text.isEmpty()); });
    connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { ShowHint(); });
    edPassword->setFocus();
    common::CenterDialog(owner, this);
}

void TFormPassword::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only the name: on Linux "\" and ":" are ordinary characters of a file name.
    const QString name = platform::PathToQString(fileName);
    // Shows everything after the last '/', after a space. For "/home/u/doc.nvd", lastIndexOf gives
    // 7 and mid(8) gives "doc.nvd"; a name without '/' gives -1, so mid(0) shows it whole.
    lblFileName->setText(QStringLiteral(" ") + name.mid(name.lastIndexOf(QLatin1Char('/')) + 1));
    // Set again here because the constructor's setFocus ran before the dialog was visible.
    edPassword->setFocus();
}

void TFormPassword::ShowHint() {
    // With an empty hint the button does nothing and no message opens.
    if (!hintText.empty()) common::MsgInfo(this, QString::fromStdString(hintText));
}

std::optional<std::string> AskPasswordWithForm(QWidget* owner, const std::string& fileName, const std::string& hint) {
    TFormPassword form(owner);
    // Both fields are set before RunMsgDialog, so showEvent and the hint button can read them.
    form.fileName = fileName;
    form.hintText = hint;
    if (common::RunMsgDialog(form) != QDialog::Accepted) {
        // Any result other than Accepted, including closing the window, still clears the typed
        // text before the form is destroyed.
        common::WipeEditText(form.edPassword);
        return std::nullopt;
    }
    QByteArray utf8 = form.edPassword->text().toUtf8();
    common::WipeEditText(form.edPassword);
    // The bytes are copied with an explicit size rather than as a C string, so an embedded zero
    // byte does not cut the password short; the temporary UTF-8 buffer is then overwritten with
    // zeros.
    std::string password(utf8.constData(), static_cast<size_t>(utf8.size()));
    utf8.fill('\0');
    return password;
}

}  // namespace app
