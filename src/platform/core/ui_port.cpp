/*
 * Keeps the port in force behind one pointer that starts at a silent port; Ui reads it, SetUi
 * swaps it, and TellFailure reports through it.
 */
#include "platform/core/ui_port.h"

#include "platform/core/exception.h"

namespace platform {
namespace {

class SilentUi final : public UiPort {
public:
    void Tell(MsgKind, const std::string&) override {}
    ModalResult Ask(const std::string&, AskButtons buttons) override {
        return buttons == AskButtons::YesNo ? ModalResult::No : ModalResult::Cancel;
    }
};

SilentUi g_silent;
UiPort* g_port = &g_silent;

}  // namespace

UiPort& Ui() { return *g_port; }

UiPort* SetUi(UiPort* port) {
    // The silent port is reported as nullptr, so passing the result back to SetUi restores it.
    UiPort* previous = g_port == &g_silent ? nullptr : g_port;
    g_port = port ? port : &g_silent;
    return previous;
}

void TellFailure(const std::exception& failure) {
    const auto* own = dynamic_cast<const Exception*>(&failure);
    if (own && own->Told()) return;
    TellError(failure.what());
}

}  // namespace platform
