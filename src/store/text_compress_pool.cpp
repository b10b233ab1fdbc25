/*
 * Compresses texts on worker threads and hands each result back by ticket. Submit collects jobs in
 * the caller's forming batch and queues the batch once it reaches kBatchTexts texts or kBatchBytes
 * bytes. Take first queues the forming batch if it holds the ticket, then waits on done_ for the
 * job. Each worker pops a whole batch under mutex_, compresses it with the lock released, then
 * marks all of its jobs done together under the lock. forming_ and formingBytes_ are used without
 * the lock, so Submit and Take have to come from one thread.
 */
#include "store/text_compress_pool.h"

#include <algorithm>
#include <system_error>

namespace store {

// One text's job. text is the input and is emptied once compressed; item or failure is the output,
// which Take reads only after done is set under mutex_.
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

// A batch holds its jobs, so that a ticket let go early never takes a job from
// under its worker.
struct TTextCompressPool::TBatch {
    std::vector<TTicket> jobs;
};

unsigned TTextCompressPool::DefaultWorkers() {
    const unsigned cores = std::thread::hardware_concurrency();
    // For example, 8 cores give 7 workers. One core, or a count of 0 when it is unknown, gives
    // none, and Submit then returns an empty ticket.
    return cores > 1 ? cores - 1 : 0;
}

TTextCompressPool::TTextCompressPool(unsigned workers) {
    threads_.reserve(workers);
    for (unsigned i = 0; i < workers; ++i) {
        try {
            // Each worker captures this, so the destructor has to join every worker before the
            // members go away.
            threads_.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
            break;  // the threads started do the work
        }
    }
}

TTextCompressPool::~TTextCompressPool() {
    {
        std::lock_guard lock(mutex_);
        // stopping_ is set under the lock, so a worker that is between its predicate check and its
        // wait cannot miss the wake-up.
        stopping_ = true;
    }
    queued_.notify_all();
    for (std::thread& t : threads_) t.join();
}

TTextCompressPool::TTicket TTextCompressPool::Submit(std::string text, int32_t key, int method) {
    if (threads_.empty()) return {};
    if (!forming_) {
        forming_ = std::make_shared<TBatch>();
        forming_->jobs.reserve(kBatchTexts);
        formingBytes_ = 0;
    }
    formingBytes_ += text.size();
    auto job = std::make_shared<TJob>(std::move(text), key, method);
    forming_->jobs.push_back(job);
    // For example, 64 texts of 100 bytes are dispatched on the count, and a single 40 KB text is
    // dispatched alone on the bytes.
    if (forming_->jobs.size() >= kBatchTexts || formingBytes_ >= kBatchBytes) Dispatch();
    return job;
}

void TTextCompressPool::Dispatch() {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(forming_));
    }
    forming_.reset();
    queued_.notify_one();
}

std::string TTextCompressPool::Take(const TTicket& ticket) {
    // A ticket still in the forming batch would never reach a worker, and the wait below would
    // never end.
    if (forming_ && std::find(forming_->jobs.begin(), forming_->jobs.end(), ticket) != forming_->jobs.end())
        Dispatch();
    {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [&] { return ticket->done; });
    }
    if (ticket->failure) std::rethrow_exception(ticket->failure);
    return std::move(ticket->item);
}

void TTextCompressPool::Work() {
    // Each worker has its own TCompress, so compressing needs no lock. The key is set for each job
    // because jobs in one batch may have different keys.
    TCompress compressor;
    compressor.YieldEachChunk = false;
    std::unique_lock lock(mutex_);
    for (;;) {
        queued_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;  // what is still queued is no longer wanted
        const std::shared_ptr<TBatch> batch = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        for (const TTicket& job : batch->jobs) {
            try {
                compressor.SetKey(job->key);
                job->item = compressor.CompressString(job->text, job->method);
            } catch (...) {
                job->failure = std::current_exception();
            }
            // The text's memory is freed as soon as it has been compressed, not when the ticket is
            // let go.
            std::string().swap(job->text);
        }
        lock.lock();
        // The done flags are set only after the whole batch is finished, so a Take waits for the
        // end of its batch.
        for (const TTicket& job : batch->jobs) job->done = true;
        done_.notify_all();
    }
}

}  // namespace store
