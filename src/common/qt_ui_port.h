#pragma once
// The application's UiPort: reports and questions of the layers below go to the
// message dialogs; progress keeps the window responsive.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "platform/core/ui_port.h"

namespace common {

class TQtUiPort : public platform::UiPort {
public:
    // Dialogs are owned by `owner` (none: the main form).
    explicit TQtUiPort(QWidget* owner = nullptr) : owner_(owner) {}

    void Tell(platform::MsgKind kind, const std::string& text) override;
    platform::ModalResult Ask(const std::string& text, platform::AskButtons buttons) override;
    void TellLarge(const std::string& text, bool rich) override;
    platform::ModalResult AskLarge(const std::string& text) override;
    platform::ModalResult AskDontShowAgain(const std::string& text, bool& showIt) override;
    // Processes pending events; the answer is whether to go on (a stop request made
    // through RequestStop since the last Progress call ends it).
    bool Progress(int64_t current, int64_t total) override;
    void ProcessEvents() override;

    void RequestStop() { stopRequested_ = true; }

    // The password dialog lives in the application, which installs it here.
    using TPasswordAsker =
        std::function<std::optional<std::string>(QWidget* owner, const std::string& fileName, const std::string& hint)>;
    TPasswordAsker passwordAsker;
    std::optional<std::string> AskPassword(const std::string& fileName, const std::string& hint) override;

private:
    QPointer<QWidget> owner_;
    bool stopRequested_ = false;
};

}  // namespace common
