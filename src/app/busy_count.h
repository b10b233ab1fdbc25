#pragma once
// While a long operation runs nothing else may start. One count covers a whole
// command: the command holds a TBusySection, and the long-operation frame's
// OnEnableParent enters and leaves the same count. Going busy disables the
// registered controls one by one; going idle restores each to its former state and
// then runs a command-state refresh that was asked for meanwhile.
#include <QAction>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

namespace app {

class TBusyCount {
public:
    void Enter();
    // Leaving more often than entering is ignored.
    void Leave();
    bool IsBusy() const { return depth_ > 0; }
    int Depth() const { return depth_; }

    // Runs onRefresh now when idle; else once, right after the count is back to 0.
    void RequestRefresh();

    // Called with true when the count leaves 0 and with false when it returns to 0.
    std::function<void(bool busy)> onBusyChanged;
    std::function<void()> onRefresh;

private:
    int depth_ = 0;
    bool refreshPending_ = false;
};

// Holds the count for a scope (a command handler).
class TBusySection {
public:
    explicit TBusySection(TBusyCount& count) : count_(count) { count_.Enter(); }
    ~TBusySection();
    TBusySection(const TBusySection&) = delete;
    TBusySection& operator=(const TBusySection&) = delete;

private:
    TBusyCount& count_;
};

// The controls a busy state disables: actions (their shortcuts go with them),
// toolbars, trees, the viewer and menus, registered one by one. Never register a
// window that parents a dialog of the operation, or its Cancel would go dead too.
class TControlDisabler {
public:
    void Add(QAction* action);
    void Add(QWidget* widget);
    // false: remember each control's state and disable it; true: restore.
    void SetEnabled(bool enabled);
    // Enables or disables a control by its own state; while busy that state is kept
    // for the restore, so the control stays disabled until then and does not go
    // back to the state it had before.
    void SetControlEnabled(QAction* action, bool enabled);
    void SetControlEnabled(QWidget* widget, bool enabled);
    bool IsDisabled() const { return disabled_; }

private:
    template <typename T>
    struct Entry {
        QPointer<T> control;
        bool wasEnabled = true;
        bool left = false;  // hidden when the busy state began: not touched
    };
    template <typename T>
    void SetControlEnabledIn(std::vector<Entry<T>>& entries, T* control, bool enabled);

    std::vector<Entry<QAction>> actions_;
    std::vector<Entry<QWidget>> widgets_;
    bool disabled_ = false;
};

}  // namespace app
