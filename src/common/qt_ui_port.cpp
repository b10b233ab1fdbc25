/*
 * Routes the platform's reports and questions to the message dialogs, turning each std::string
 * into a QString. Each integer result is cast straight to the platform's modal result, so the
 * numbers 1, 2, 6 and 7 pass through unchanged. owner_ is a QPointer, so an owner that has been
 * destroyed is handed on as null. Progress and RequestStop share a single stop flag, which each
 * Progress call reads and then clears.
 */
#include "common/qt_ui_port.h"

#include <QCoreApplication>

#include "common/msg_dialogs.h"

namespace common {

void TQtUiPort::Tell(platform::MsgKind kind, const std::string& text) {
    const QString message = QString::fromStdString(text);
    switch (kind) {
    case platform::MsgKind::Error: MsgError(owner_, message); break;
    case platform::MsgKind::Warning: MsgWarning(owner_, message); break;
    case platform::MsgKind::Information: MsgInfo(owner_, message); break;
    }
}

platform::ModalResult TQtUiPort::Ask(const std::string& text, platform::AskButtons buttons) {
    const QString message = QString::fromStdString(text);
    int result = kMrCancel;
    switch (buttons) {
    case platform::AskButtons::YesNo:
        // Closing the dialog is no third answer here.
        result = MsgAsk(owner_, message, true, false);
        // With noCancel the close box still answers Cancel, so any answer other than Yes becomes
        // No.
        if (result != kMrYes) result = kMrNo;
        break;
    case platform::AskButtons::YesNoCancel: result = MsgAsk(owner_, message, false, false); break;
    case platform::AskButtons::OkCancel:
        // The large asking form, without a Cancel button, with its Yes and No buttons captioned OK
        // and Cancel.
        result = MsgAskLarge(owner_, message, false, true, false, QStringLiteral("OK"), QStringLiteral("Cancel"));
        // The second button stands for Cancel here.
        if (result == kMrYes) result = kMrOk;
        else result = kMrCancel;
        break;
    }
    return static_cast<platform::ModalResult>(result);
}

void TQtUiPort::TellLarge(const std::string& text, bool rich) {
    MsgInfoLarge(owner_, QString::fromStdString(text), rich);
}

platform::ModalResult TQtUiPort::AskLarge(const std::string& text) {
    // All defaults are kept, so Yes, No or Cancel can come back.
    return static_cast<platform::ModalResult>(MsgAskLarge(owner_, QString::fromStdString(text)));
}

platform::ModalResult TQtUiPort::AskDontShowAgain(const std::string& text, bool& showIt) {
    return static_cast<platform::ModalResult>(
        MsgAskLargeDontShowAgain(owner_, QString::fromStdString(text), false, showIt));
}

bool TQtUiPort::Progress(int64_t, int64_t) {
    // Events are processed before the flag is read, so a stop clicked during this call counts at
    // once. Clearing the flag means one request stops one operation.
    ProcessEvents();
    const bool goOn = !stopRequested_;
    stopRequested_ = false;
    return goOn;
}

std::optional<std::string> TQtUiPort::AskPassword(const std::string& fileName, const std::string& hint) {
    // With no asker installed, the answer is no password.
    if (!passwordAsker) return std::nullopt;
    return passwordAsker(owner_, fileName, hint);
}

void TQtUiPort::ProcessEvents() { QCoreApplication::processEvents(); }

}  // namespace common
