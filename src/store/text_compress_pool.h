#pragma once
// Worker threads that make topic texts' compressed items while their caller goes
// on with other work. Each text depends on itself alone, so an item made here is
// the one TCompress makes on the caller's thread; the caller takes the items in
// its own order and writes them as it always would. Texts go to the workers in
// batches, so that a short text does not cost a wake-up of its own.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "store/compress.h"

namespace store {

class TTextCompressPool {
public:
    class TJob;
    using TTicket = std::shared_ptr<TJob>;

    // A batch goes to the workers once it holds this many texts or bytes.
    static constexpr size_t kBatchTexts = 64;
    static constexpr size_t kBatchBytes = size_t{32} << 10;

    // The machine's cores less one (the caller's), and none on a single core.
    static unsigned DefaultWorkers();

    // workers: the threads started; fewer when the system refuses one.
    explicit TTextCompressPool(unsigned workers = DefaultWorkers());
    ~TTextCompressPool();
    TTextCompressPool(const TTextCompressPool&) = delete;
    TTextCompressPool& operator=(const TTextCompressPool&) = delete;

    unsigned Workers() const { return static_cast<unsigned>(threads_.size()); }
    // Queues a text, to be compressed with `method` under `key`; empty when there
    // is no worker.
    TTicket Submit(std::string text, int32_t key, int method = coLH5);
    // The item of a queued text, once it is made. A failure of the worker is
    // raised here, as it would have been raised by TCompress itself.
    std::string Take(const TTicket& ticket);

private:
    struct TBatch;
    void Dispatch();
    void Work();

    std::mutex mutex_;
    std::condition_variable queued_;
    std::condition_variable done_;
    std::deque<std::shared_ptr<TBatch>> queue_;
    std::shared_ptr<TBatch> forming_;  // this thread's, not yet queued
    size_t formingBytes_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace store
