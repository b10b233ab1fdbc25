// Texts compressed on worker threads: the items TCompress makes on the caller's
// thread, taken in any order, and a worker's failure raised to the taker.
#include "store/text_compress_pool.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "store/compress.h"

namespace {

using store::TTextCompressPool;

// Builds repeatable text from a seed: random bytes when random is set, else characters drawn from
// the 30-character word list, so that the text compresses.
std::string Text(size_t size, unsigned seed, bool random) {
    std::mt19937 rng(seed);
    std::string out(size, ' ');
    const char* const words = "lamp river north quiet market ";
    for (size_t i = 0; i < size; ++i) out[i] = random ? static_cast<char>(rng()) : words[(i * 7 + rng() % 3) % 30];
    return out;
}

TEST(TextCompressPool, ItemsAreTheCallersOwnInAnyOrder) {
    struct Case {
        std::string text;
        int32_t key;
    };
    std::vector<Case> cases;
    // Each text is tried with key 0 and with a nonzero key, so the expected bytes depend on the
    // key set on the comparison compressor.
    for (int32_t key : {0, 12345678}) {
        cases.push_back({"", key});
        cases.push_back({"short", key});                       // stored: under a header's size
        cases.push_back({Text(100, 1, false), key});
        cases.push_back({Text(40000, 2, false), key});         // several input chunks
        cases.push_back({Text(5000, 3, true), key});           // does not compress: stored
        cases.push_back({"SPIS\x1A" + Text(30, 4, true), key});  // reads as an item
    }
    TTextCompressPool pool(3);
    ASSERT_EQ(pool.Workers(), 3u);
    std::vector<TTextCompressPool::TTicket> tickets;
    for (const Case& c : cases) tickets.push_back(pool.Submit(c.text, c.key));
    // Tickets are taken in reverse of submission, and each result must equal what a TCompress on
    // this thread gives with the same key and coLH5.
    for (size_t i = cases.size(); i-- > 0;) {
        store::TCompress alone;
        alone.SetKey(cases[i].key);
        EXPECT_EQ(pool.Take(tickets[i]), alone.CompressString(cases[i].text, store::coLH5)) << i;
    }
}

TEST(TextCompressPool, WorkersFailureIsRaisedWithItsMessage) {
    TTextCompressPool pool(2);
    // The third argument, 99, is a method the compressor does not recognize. The failure is raised
    // only when that ticket is taken, and the other ticket still yields its result afterwards.
    const auto bad = pool.Submit(Text(100, 5, false), 0, 99);
    const auto good = pool.Submit(Text(100, 6, false), 0);
    try {
        pool.Take(bad);
        FAIL() << "no failure";
    } catch (const store::EUnrecognizedCompressionMethod& e) {
        EXPECT_STREQ(e.what(), "Unrecognized compression method: \"99\" in header");
    }
    EXPECT_EQ(pool.Take(good), store::TCompress().CompressString(Text(100, 6, false), store::coLH5));
}

TEST(TextCompressPool, NoWorkersTakesNothing) {
    TTextCompressPool pool(0);
    EXPECT_EQ(pool.Workers(), 0u);
    // With no workers, Submit returns a ticket that tests false.
    EXPECT_FALSE(pool.Submit("text", 0));
}

}  // namespace
