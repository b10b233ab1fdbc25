/*
 * Shows the message of an exception that escaped an event handler in the platform's error dialog,
 * each distinct message only once.
 */
#include "app/guarded_application.h"

#include <QScopedValueRollback>

#include "platform/core/ui_port.h"

namespace app {

void TLastResort::Show(const std::string& message) {
    if (showing_ || !shown_.insert(message).second) return;
    const QScopedValueRollback showing(showing_, true);
    platform::TellError(message);
}

}  // namespace app
