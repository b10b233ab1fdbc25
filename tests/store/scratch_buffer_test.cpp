#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "store/block_index.h"
#include "store/scratch_buffer.h"

namespace store {
namespace {

// An odd size, so that no buffer another test left behind fits it better.
constexpr size_t kSize = (size_t{3} << 20) + 123;

TEST(ScratchBuffer, ABufferLetGoIsHandedOutAgainAndZeroedOnRequest) {
    TScratchBuffer first = TScratchBuffer::Take(kSize);
    ASSERT_GE(first.Capacity(), kSize);
    std::memset(first.Data(), 0xAB, kSize);
    const uint8_t* const bytes = first.Data();
    first.Release();
    EXPECT_EQ(first.Data(), nullptr);

    TScratchBuffer again = TScratchBuffer::TakeZeroed(kSize);
    EXPECT_EQ(again.Data(), bytes);
    EXPECT_TRUE(std::all_of(again.Data(), again.Data() + kSize, [](uint8_t b) { return b == 0; }));

    // Moving hands the memory over; the moved-from buffer holds none.
    TScratchBuffer moved = std::move(again);
    EXPECT_EQ(moved.Data(), bytes);
    EXPECT_EQ(again.Data(), nullptr);
}

TEST(ScratchBuffer, WhatIsKeptStaysWithinItsBounds) {
    const size_t before = TScratchBuffer::KeptBytes();
    TScratchBuffer::Take(TScratchBuffer::kMaxKeptBytes + 1).Release();
    EXPECT_EQ(TScratchBuffer::KeptBytes(), before);

    std::vector<TScratchBuffer> many;
    for (int i = 0; i < 6; ++i) many.push_back(TScratchBuffer::Take(TScratchBuffer::kMaxKeptBytes / 2 + 1));
    many.clear();
    EXPECT_LE(TScratchBuffer::KeptBytes(), TScratchBuffer::kMaxKeptTotal);
    EXPECT_GT(TScratchBuffer::KeptBytes(), 0u);
}

// Records added one by one grow the index's array step by step; the arrays it
// outgrows are given back, not kept resident for the rest of a large import.
TEST(ScratchBuffer, ArraysARecordIndexOutgrowsAreNotKept) {
    TScratchBuffer::FreeKept();  // room for whatever the index would keep
    TRecordIndex index;
    index.SetDenseLimit(int64_t{1} << 30);
    index.Reserve(1000);  // as a new file's index starts
    const size_t before = TScratchBuffer::KeptBytes();
    for (int32_t recnum = 1; recnum <= 300000; ++recnum)
        index.Append(recnum % TRecordIndex::kChains, recnum, 64 * recnum, 1, 64, 10);
    EXPECT_EQ(TScratchBuffer::KeptBytes(), before);
    ASSERT_NE(index.Find(300000), nullptr);
    EXPECT_EQ(index.Find(300000)->offset, 64 * 300000);
    EXPECT_EQ(index.Find(1)->offset, 64);
}

}  // namespace
}  // namespace store
