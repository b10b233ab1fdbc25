#include "store/side_by_side.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace store {

struct TSideBySide::TShared {
    TWork work;
    size_t count = 0;
    std::mutex mutex;
    std::condition_variable finished;
    size_t next = 0;  // the next item to take
    int begun = 0;    // items helpers have taken and not yet finished

    // The next item, or count when none is left; a helper's item counts as begun.
    size_t Take(bool helper) {
        std::lock_guard lock(mutex);
        if (next == count) return count;
        begun += helper;
        return next++;
    }
};

TSideBySide::TSideBySide(size_t first, size_t count, size_t helpers, TWork work)
    : shared_(std::make_shared<TShared>()) {
    shared_->work = std::move(work);
    shared_->count = count;
    shared_->next = std::min(first, count);
    // No more helpers than items: read before the first helper can take one.
    helpers = std::min(helpers, count - shared_->next);
    for (size_t worker = 1; worker <= helpers; ++worker) {
        try {
            std::thread([shared = shared_, worker] {
                for (size_t item; (item = shared->Take(true)) < shared->count;) {
                    shared->work(item, worker);
                    std::lock_guard lock(shared->mutex);
                    --shared->begun;
                    shared->finished.notify_all();
                }
            }).detach();
        } catch (const std::system_error&) {
            break;  // no thread to be had: the calling thread takes the rest
        }
    }
}

TSideBySide::~TSideBySide() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->next = shared_->count;
    }
    WaitForHelpers();
}

void TSideBySide::Finish() {
    for (size_t item; (item = shared_->Take(false)) < shared_->count;) shared_->work(item, 0);
    WaitForHelpers();
}

void TSideBySide::WaitForHelpers() {
    std::unique_lock lock(shared_->mutex);
    shared_->finished.wait(lock, [this] { return shared_->begun == 0; });
}

}  // namespace store
