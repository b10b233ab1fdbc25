/*
 * Keeps a nesting depth of busy sections and reports only its 0-to-1 and 1-to-0 transitions; a
 * refresh asked for while busy waits for the final Leave. The disabler records, for each control,
 * whether it was enabled when the busy state began and restores exactly that. Changes made while
 * busy go into the record, not onto the control.
 */
#include "app/busy_count.h"

#include <exception>

#include "platform/core/ui_port.h"

namespace app {
namespace {

bool WasEnabled(QAction* action) { return action->isEnabled(); }
// A widget disabled only through its parent must not stay disabled on restore.
bool WasEnabled(QWidget* widget) { return !widget->testAttribute(Qt::WA_ForceDisabled); }
// A hidden action reads as disabled, so restoring that reading would keep it
// disabled once shown; hidden actions cannot be triggered and are left alone.
bool Leave(QAction* action) { return !action->isVisible(); }
bool Leave(QWidget*) { return false; }

}  // namespace

void TBusyCount::Enter() {
    if (++depth_ == 1 && onBusyChanged) onBusyChanged(true);
}

void TBusyCount::Leave() {
    if (depth_ == 0) return;
    if (--depth_ > 0) return;
    if (onBusyChanged) onBusyChanged(false);
    // depth_ is tested again because onBusyChanged(false) may Enter again; in that case the
    // pending refresh waits for that section's own Leave.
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
    // Leave runs callbacks that may throw, and a destructor must not let an exception escape, so
    // the failure is reported instead.
    try {
        count_.Leave();
    } catch (const std::exception& e) {
        platform::TellFailure(e);
    }
}

void TControlDisabler::Add(QAction* action) {
    actions_.push_back({action, WasEnabled(action), disabled_ && Leave(action)});
    // An action added while already busy is disabled at once unless it is hidden, and its former
    // state is recorded first so the restore brings it back.
    if (disabled_ && !Leave(action)) action->setEnabled(false);
}

void TControlDisabler::Add(QWidget* widget) {
    widgets_.push_back({widget, WasEnabled(widget), false});
    if (disabled_) widget->setEnabled(false);
}

template <typename T>
void TControlDisabler::SetControlEnabledIn(std::vector<Entry<T>>& entries, T* control, bool enabled) {
    if (disabled_) {
        for (auto& entry : entries) {
            if (entry.control != control || entry.left) continue;
            entry.wasEnabled = enabled;
            return;
        }
    }
    control->setEnabled(enabled);
}

void TControlDisabler::SetControlEnabled(QAction* action, bool enabled) { SetControlEnabledIn(actions_, action, enabled); }

void TControlDisabler::SetControlEnabled(QWidget* widget, bool enabled) { SetControlEnabledIn(widgets_, widget, enabled); }

void TControlDisabler::SetEnabled(bool enabled) {
    // Repeating the current state returns here; a second disable would otherwise record the
    // already-disabled state, and the restore would leave every control off.
    if (enabled == !disabled_) return;
    disabled_ = !enabled;
    auto apply = [&](auto& entries) {
        for (auto& entry : entries) {
            // A destroyed control reads as null through QPointer, so its entry is skipped.
            if (!entry.control) continue;
            if (!enabled) {
                entry.left = Leave(entry.control.data());
                if (entry.left) continue;
                entry.wasEnabled = WasEnabled(entry.control.data());
                entry.control->setEnabled(false);
            } else if (!entry.left) {
                entry.control->setEnabled(entry.wasEnabled);
            }
        }
    };
    apply(actions_);
    apply(widgets_);
}

}  // namespace app
