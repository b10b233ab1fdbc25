#include "app/busy_count.h"

#include <exception>

#include "platform/core/ui_port.h"

namespace app {
namespace {

bool WasEnabled(QAction* action) { return action->isEnabled(); }
// A widget disabled only through its parent must not stay disabled on restore.
bool WasEnabled(QWidget* widget) { return !widget->testAttribute(Qt::WA_ForceDisabled); }

}  // namespace

void TBusyCount::Enter() {
    if (++depth_ == 1 && onBusyChanged) onBusyChanged(true);
}

void TBusyCount::Leave() {
    if (depth_ == 0) return;
    if (--depth_ > 0) return;
    if (onBusyChanged) onBusyChanged(false);
    if (refreshPending_ && depth_ == 0) {
        refreshPending_ = false;
        if (onRefresh) onRefresh();
    }
}

void TBusyCount::RequestRefresh() {
    if (depth_ > 0) {
        refreshPending_ = true;
        return;
    }
    if (onRefresh) onRefresh();
}

TBusySection::~TBusySection() {
    try {
        count_.Leave();
    } catch (const std::exception& e) {
        platform::TellError(e.what());
    }
}

void TControlDisabler::Add(QAction* action) {
    actions_.push_back({action, WasEnabled(action)});
    if (disabled_) action->setEnabled(false);
}

void TControlDisabler::Add(QWidget* widget) {
    widgets_.push_back({widget, WasEnabled(widget)});
    if (disabled_) widget->setEnabled(false);
}

void TControlDisabler::SetEnabled(bool enabled) {
    if (enabled == !disabled_) return;
    disabled_ = !enabled;
    auto apply = [&](auto& entries) {
        for (auto& entry : entries) {
            if (!entry.control) continue;
            if (!enabled) {
                entry.wasEnabled = WasEnabled(entry.control.data());
                entry.control->setEnabled(false);
            } else {
                entry.control->setEnabled(entry.wasEnabled);
            }
        }
    };
    apply(actions_);
    apply(widgets_);
}

}  // namespace app
