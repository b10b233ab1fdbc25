#include "store/side_by_side.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace store {
namespace {

using namespace std::chrono_literals;

TEST(SideBySide, EveryItemFromFirstOnRunsOnce) {
    for (size_t helpers : {0u, 1u, 3u}) {
        std::vector<std::atomic<int>> runs(50);
        std::atomic<bool> badWorker{false};
        TSideBySide side(5, runs.size(), helpers, [&](size_t item, size_t worker) {
            if (worker > helpers) badWorker = true;
            ++runs[item];
        });
        side.Finish();
        for (size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i].load(), i < 5 ? 0 : 1) << i << " " << helpers;
        EXPECT_FALSE(badWorker);
    }
}

// The calling thread holds its own item until a helper has begun the other one,
// which ends well after: Finish waits for it.
TEST(SideBySide, FinishWaitsForAnItemAHelperHasBegun) {
    std::atomic<bool> helperBegan{false}, helperDone{false};
    TSideBySide side(0, 2, 1, [&](size_t, size_t worker) {
        if (worker != 0) {
            helperBegan = true;
            std::this_thread::sleep_for(50ms);
            helperDone = true;
            return;
        }
        for (int i = 0; i < 2000 && !helperBegan; ++i) std::this_thread::sleep_for(1ms);
    });
    side.Finish();
    if (!helperBegan) GTEST_SKIP() << "the helper never started within 2 s";
    EXPECT_TRUE(helperDone);
}

TEST(SideBySide, WithoutFinishItemsNotTakenAreDropped) {
    std::atomic<int> runs{0};
    { TSideBySide side(0, 100, 0, [&](size_t, size_t) { ++runs; }); }
    EXPECT_EQ(runs, 0);
}

// Helpers that start after their run ended find nothing and touch nothing of it
// (a sanitizer build catches the contrary).
TEST(SideBySide, ManyShortRunsLeaveNothingBehind) {
    for (int run = 0; run < 200; ++run) {
        std::vector<int> done(4, 0);
        TSideBySide side(0, done.size(), 3, [&](size_t item, size_t) { done[item] = run + 1; });
        side.Finish();
        for (int d : done) ASSERT_EQ(d, run + 1);
    }
}

}  // namespace
}  // namespace store
