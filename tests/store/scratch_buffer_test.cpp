#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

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

}  // namespace
}  // namespace store
