#pragma once
// How the layers below the application tell and ask the user. The store and the
// topic model call only this; the application implements it with the message
// dialogs, tests with scripted answers. Texts are UTF-8.
#include <cstdint>
#include <exception>
#include <optional>
#include <string>

namespace platform {

enum class MsgKind { Error, Warning, Information };

// Modal results, with the values the message dialogs return.
enum class ModalResult : int { None = 0, Ok = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

enum class AskButtons { YesNo, YesNoCancel, OkCancel };

class UiPort {
public:
    virtual ~UiPort() = default;

    // A message of the given kind; returns when the user has read it.
    virtual void Tell(MsgKind kind, const std::string& text) = 0;
    // A confirmation question; the answer is one of the buttons offered.
    virtual ModalResult Ask(const std::string& text, AskButtons buttons) = 0;

    // A long information text in the large dialog; rich: shown as rich text.
    virtual void TellLarge(const std::string& text, bool rich) { Tell(MsgKind::Information, text); }
    // A Yes/No/Cancel question in the large dialog.
    virtual ModalResult AskLarge(const std::string& text) { return Ask(text, AskButtons::YesNoCancel); }
    // A Yes/No/Cancel question in the large dialog with a "Do not show this message
    // again." box. With showIt false nothing is asked and the answer is No;
    // otherwise, unless the answer is Cancel, showIt becomes the box's opposite.
    virtual ModalResult AskDontShowAgain(const std::string& text, bool& showIt) {
        return showIt ? Ask(text, AskButtons::YesNoCancel) : ModalResult::No;
    }

    // Progress of a long operation; false means the user asked to stop.
    virtual bool Progress(int64_t current, int64_t total) { return true; }
    // Lets the user interface breathe during a wait (the drive check, long loops).
    virtual void ProcessEvents() {}
    // Asks for the password of the document `fileName` (UTF-8, like the answer);
    // `hint` is what the user may ask to see. nullopt when the user cancels.
    virtual std::optional<std::string> AskPassword(const std::string& fileName, const std::string& hint) {
        return std::nullopt;
    }
};

// The port in force. Until one is installed a silent port answers No/Cancel and
// drops messages, so nothing ever blocks on a missing user.
UiPort& Ui();
// Installs a port (nullptr restores the silent one); returns the previous one.
UiPort* SetUi(UiPort* port);

// Convenience calls through the port in force.
inline void TellError(const std::string& text) { Ui().Tell(MsgKind::Error, text); }
inline void TellWarning(const std::string& text) { Ui().Tell(MsgKind::Warning, text); }
inline void TellInfo(const std::string& text) { Ui().Tell(MsgKind::Information, text); }
// A caught failure's message as an error, unless it was shown where it arose.
void TellFailure(const std::exception& failure);
inline ModalResult AskYesNo(const std::string& text) { return Ui().Ask(text, AskButtons::YesNo); }

}  // namespace platform
