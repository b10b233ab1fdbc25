#pragma once
// Work items shared out between the calling thread and helper threads, for the
// reads of an open. The calling thread never waits for a helper that has not
// begun an item: on a busy machine a new thread may wait long for a core, and the
// items it has not taken by then the calling thread does itself. It waits only
// for items a helper has begun. A helper that starts after the work is done finds
// nothing left and touches nothing but the state it shares.
#include <cstddef>
#include <functional>
#include <memory>

namespace store {

class TSideBySide {
public:
    // work(item, worker): worker 0 is the calling thread, 1..helpers the helpers.
    // It must not throw on a helper (as with any thread's function).
    using TWork = std::function<void(size_t item, size_t worker)>;

    // Starts up to `helpers` threads (fewer when none can be had), which take
    // items of [first, count) at once.
    TSideBySide(size_t first, size_t count, size_t helpers, TWork work);
    // Without Finish (an exception on the calling thread): items not yet taken are
    // dropped, and only the items begun are waited for.
    ~TSideBySide();
    TSideBySide(const TSideBySide&) = delete;
    TSideBySide& operator=(const TSideBySide&) = delete;

    // The calling thread does the items left, then waits for those begun elsewhere.
    void Finish();

private:
    struct TShared;
    void WaitForHelpers();
    std::shared_ptr<TShared> shared_;
};

}  // namespace store
