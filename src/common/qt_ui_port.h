#pragma once
// The application's UiPort: reports and questions of the layers below go to the
// message dialogs; progress keeps the window responsive.
#include <QPointer>
#include <QWidget>

#include "platform/core/ui_port.h"

namespace common {

class TQtUiPort : public platform::UiPort {
public:
    // Dialogs are owned by `owner` (none: the main form).
    explicit TQtUiPort(QWidget* owner = nullptr) : owner_(owner) {}

    void Tell(platform::MsgKind kind, const std::string& text) override;
    platform::ModalResult Ask(const std::string& text, platform::AskButtons buttons) override;
    void TellLarge(const std::string& text, bool rich) override;
    platform::ModalResult AskDontShowAgain(const std::string& text, bool& showIt) override;
    // Processes pending events; the answer is whether to go on (a stop request made
    // through RequestStop since the last Progress call ends it).
    bool Progress(int64_t current, int64_t total) override;
    void ProcessEvents() override;

    void RequestStop() { stopRequested_ = true; }

private:
    QPointer<QWidget> owner_;
    bool stopRequested_ = false;
};

}  // namespace common
