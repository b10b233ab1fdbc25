#include "app/guarded_application.h"

#include "platform/core/ui_port.h"

namespace app {

void TLastResort::Show(const std::string& message) {
    if (showing_ || !shown_.insert(message).second) return;
    showing_ = true;
    struct Done {
        bool& showing;
        ~Done() { showing = false; }
    } done{showing_};
    platform::TellError(message);
}

}  // namespace app
