#include "store/text_compress_pool.h"

#include "store/compress.h"

#include <system_error>

namespace store {

class TTextCompressPool::TJob {
public:
    TJob(std::string text, int32_t key, int method) : text(std::move(text)), key(key), method(method) {}

    std::string text;
    int32_t key;
    int method;
    std::string item;
    std::exception_ptr failure;
    bool done = false;
};

unsigned TTextCompressPool::DefaultWorkers() {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 1 ? cores - 1 : 0;
}

TTextCompressPool::TTextCompressPool(unsigned workers) {
    threads_.reserve(workers);
    for (unsigned i = 0; i < workers; ++i) {
        try {
            threads_.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
            break;  // the threads started do the work
        }
    }
}

TTextCompressPool::~TTextCompressPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    queued_.notify_all();
    for (std::thread& t : threads_) t.join();
}

TTextCompressPool::TTicket TTextCompressPool::Submit(std::string text, int32_t key, int method) {
    if (threads_.empty()) return {};
    auto job = std::make_shared<TJob>(std::move(text), key, method);
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(job);
    }
    queued_.notify_one();
    return job;
}

std::string TTextCompressPool::Take(const TTicket& ticket) {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return ticket->done; });
    if (ticket->failure) std::rethrow_exception(ticket->failure);
    return std::move(ticket->item);
}

void TTextCompressPool::Work() {
    TCompress compressor;
    compressor.YieldEachChunk = false;
    std::unique_lock lock(mutex_);
    for (;;) {
        queued_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;  // what is still queued is no longer wanted
        const TTicket job = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        std::string item;
        std::exception_ptr failure;
        try {
            compressor.SetKey(job->key);
            item = compressor.CompressString(job->text, job->method);
        } catch (...) {
            failure = std::current_exception();
        }
        std::string().swap(job->text);
        lock.lock();
        job->item = std::move(item);
        job->failure = failure;
        job->done = true;
        done_.notify_all();
    }
}

}  // namespace store
