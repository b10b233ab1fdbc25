/*
 * Checks the two keyword lists behind IKWList. TKWList holds at most 9979 values in memory and
 * refuses more with EKWListFull. TKWDList keeps its values in a private file, four little-endian
 * bytes each, which is removed when the list is destroyed. Both report an index outside the list
 * with EFarrayError and share Add, Get, Put, Exchange and Count, so AddList can copy a full small
 * list, in order, into a file-backed one.
 */
#include "store/kw_list.h"

#include <filesystem>
#include <gtest/gtest.h>

#include "support/temp_dir.h"

using store::EFarrayError;
using store::EKWListFull;
using store::TKWDList;
using store::TKWList;

namespace {

// Appends n distinct values 500, 501, ... so that each position can be checked as 500 + index.
void Fill(store::IKWList& list, int n) {
    for (int i = 0; i < n; ++i) list.Add(500 + i);
}

}  // namespace

TEST(TKWList, HoldsAtMost9979Values) {
    TKWList list;
    Fill(list, 9979);
    ASSERT_EQ(list.Count(), 9979);
    try {
        list.Add(1);
        FAIL() << "the 9980th value was accepted";
    } catch (const EKWListFull& e) {
        EXPECT_STREQ(e.what(), "List exceeds small set size.");
    }
    // A refused Add changes nothing: the count stays 9979, a second attempt is refused the same
    // way, and the last value is still 500 + 9978.
    EXPECT_EQ(list.Count(), 9979);
    EXPECT_THROW(list.Add(2), EKWListFull);
    EXPECT_EQ(list.Count(), 9979);
    EXPECT_EQ(list.Get(9978), 500 + 9978);
}

TEST(TKWList, PutGetExchange) {
    TKWList list;
    Fill(list, 3);
    list.Put(1, -7);
    list.Exchange(0, 2);
    EXPECT_EQ(list.Get(0), 502);
    EXPECT_EQ(list.Get(1), -7);
    EXPECT_EQ(list.Get(2), 500);
    EXPECT_THROW(list.Get(3), EFarrayError);
    EXPECT_THROW(list.Put(-1, 0), EFarrayError);
}

TEST(TKWDList, TakesOverAFullListInOrder) {
    TKWList small;
    Fill(small, 9979);
    TKWDList big;
    big.AddList(small);
    big.Add(123456789);
    ASSERT_EQ(big.Count(), 9980);
    for (int i = 0; i < 9979; ++i) ASSERT_EQ(big.Get(i), 500 + i) << i;
    EXPECT_EQ(big.Get(9979), 123456789);
    try {
        big.Get(9980);
        FAIL() << "read beyond the end";
    } catch (const EFarrayError& e) {
        EXPECT_STREQ(e.what(), "Invalid usage, index beyond end.");
    }
    EXPECT_THROW(big.Put(9980, 1), EFarrayError);
    // 9980 values at four bytes each give a file of 39920 bytes.
    EXPECT_EQ(std::filesystem::file_size(big.FileName()), 9980u * 4);
}

TEST(TKWDList, StoresLittleEndianAndExchanges) {
    TKWDList list;
    list.Add(0x01020304);
    list.Add(-2);
    EXPECT_EQ(testing_support::ReadFileBytes(list.FileName()),
              std::string("\x04\x03\x02\x01\xfe\xff\xff\xff", 8));
    list.Exchange(0, 1);
    EXPECT_EQ(list.Get(0), -2);
    EXPECT_EQ(list.Get(1), 0x01020304);
    list.Put(1, 9);
    EXPECT_EQ(list.Get(1), 9);
}

TEST(TKWDList, FileIsPrivateAndGoesWithTheList) {
    std::string name;
    {
        TKWDList list;
        name = list.FileName();
        // The file name starts with KWL and only the owner may read or write it; leaving the scope
        // deletes the file.
        EXPECT_EQ(std::filesystem::path(name).filename().string().substr(0, 3), "KWL");
        const auto perms = std::filesystem::status(name).permissions();
        EXPECT_EQ(perms & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
    EXPECT_FALSE(std::filesystem::exists(name));
}

TEST(TKWDList, SharedReferenceKeepsItAlive) {
    store::KWListPtr first = std::make_shared<TKWDList>();
    first->Add(5);
    store::KWListPtr second = first;
    first.reset();
    EXPECT_EQ(second->Get(0), 5);
}
