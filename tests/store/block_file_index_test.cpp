// Opening reads the header only; chains are indexed when first used, one by one
// or, once more than a few are wanted, from one pass over the file. Whichever
// way a chain was indexed, damage surfaces where an operation meets it, with the
// same error, and changes keep the file and the index in step.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>

#include "block_file_support.h"
#include "store/block_file.h"
#include "store/block_index.h"
#include "support/temp_dir.h"

using namespace block_file_testing;
using store::TBlockFile;

namespace {

constexpr int32_t kFirst = 500;
constexpr int kRecords = 512;  // two blocks in every chain
constexpr int64_t kBlock = 32 + 64;
constexpr size_t kSize = 10;

int64_t OffsetOf(int32_t recnum) { return 1040 + (recnum - kFirst) * kBlock; }

template <class Op>
std::string IndexOutcome(Op op) {
    try {
        op();
        return "ok";
    } catch (const platform::Exception& e) {
        return e.Message();
    }
}

class IndexFixture {
protected:
    IndexFixture() {
        auto f = std::make_unique<TBlockFile>(path, 257);
        f->SetFirstRecNum(kFirst);
        f->CreateFile();
        for (int i = 0; i < kRecords; ++i) {
            const int32_t r = f->AddRecord(1, Pattern(kSize, i));
            model[r] = Pattern(kSize, i);
        }
    }
    std::unique_ptr<TBlockFile> Open() {
        auto f = std::make_unique<TBlockFile>(path, 257);
        f->Open(256);
        return f;
    }
    // Every record of the model reads back, and nothing else answers.
    void ExpectModel(TBlockFile& f) {
        for (const auto& [r, data] : model) {
            EXPECT_EQ(f.ReadRecord(r), data) << r;
            const TBlockFile::TRecordBytes bytes = f.ReadRecordBytes(r);
            EXPECT_TRUE(std::ranges::equal(bytes.Span(), data)) << r;
        }
        EXPECT_FALSE(f.RecordExists(f.Header().lastRecNum + 1));
    }
    // Reads that reading every record again costs: one each when all chains are
    // in the index, more when a chain is walked on disk.
    int64_t ReadsToReadAll(TBlockFile& f) {
        store::TFaultPlan counter;
        store::TScopedFaultPlan scoped(counter);
        for (const auto& [r, data] : model) f.ReadRecord(r);
        return counter.reads;
    }

    testing_support::TempDir dir;
    std::string path = dir.file("index.varnook");
    std::map<int32_t, std::vector<uint8_t>> model;
};

// How the index stands before the operation under test.
struct IndexCase {
    const char* name;
    int chainsReadFirst;  // other chains read one by one first
    bool listFirst;       // a listing (one pass over everything) first
    bool sideBySide;      // the chains of kFirst and kFirst + 7 walked side by side first
    int64_t segmentBytes = 0;  // the pass reads segments of this size side by side
};

const IndexCase kIndexCases[] = {
    {"nothingIndexed", 0, false, false},
    {"oneChainAlone", 1, false, false},
    {"afterThePassOverAll", 40, false, false},
    {"afterAListing", 0, true, false},
    {"twoChainsSideBySide", 0, false, true},
    {"sideBySideThenThePass", 3, false, true},
    {"afterThePassInSegments", 40, false, false, 1000},
    {"afterAListingInSegments", 0, true, false, 3000},
};

class LazyIndexTest : public IndexFixture, public ::testing::TestWithParam<IndexCase> {
protected:
    LazyIndexTest() { store::TTilingScan::SetSegmentBytes(GetParam().segmentBytes); }
    ~LazyIndexTest() override { store::TTilingScan::SetSegmentBytes(0); }

    // listing: what the listing gives, "ok" when it lists every record.
    void Prepare(TBlockFile& f, const std::string& listing = "ok") {
        if (GetParam().sideBySide) f.IndexChainsOf({kFirst, kFirst + 7, kFirst + 256});
        if (GetParam().listFirst) {
            int fill = 0;
            EXPECT_EQ(IndexOutcome([&] {
                          if (f.EnumerateGroup(1, fill)->Count() != static_cast<int>(model.size()))
                              throw platform::Exception("records missing");
                      }),
                      listing);
        }
        for (int i = 1; i <= GetParam().chainsReadFirst; ++i) EXPECT_EQ(f.ReadRecord(kFirst + i), model[kFirst + i]);
    }
};

TEST(LazyOpenTest, OpeningReadsTheHeaderAlone) {
    testing_support::TempDir dir;
    const std::string path = dir.file("header.varnook");
    {
        TBlockFile f(path, 257);
        f.SetFirstRecNum(kFirst);
        f.CreateFile();
        for (int i = 0; i < 300; ++i) f.AddRecord(1, Pattern(kSize, i));
    }
    store::TFaultPlan plan;
    plan.failReadAt = 2;  // every read after the header fails
    store::TScopedFaultPlan scoped(plan);
    TBlockFile f(path, 257);
    EXPECT_EQ(IndexOutcome([&] { f.Open(256); }), "ok");
    EXPECT_EQ(plan.reads, 1);
    EXPECT_EQ(f.Header().lastRecNum, kFirst + 299);
}

TEST_P(LazyIndexTest, DamageDeepInAChainSurfacesOnlyWhereItIsMet) {
    const int32_t damaged = kFirst + 256;  // second block of the chain of 500
    PokeU16(path, OffsetOf(damaged), 0);   // its begMark
    auto f = Open();                       // the header is sound: opening succeeds
    const std::string expected = "Header error: begMark. File seems corrupted: " + path;
    Prepare(*f, expected);
    // Walked on disk each time: the same error again, not a cached answer.
    EXPECT_EQ(IndexOutcome([&] { f->ReadRecord(damaged); }), expected);
    EXPECT_EQ(IndexOutcome([&] { f->ReadRecord(damaged); }), expected);
    EXPECT_EQ(IndexOutcome([&] { f->ReadRecordBytes(damaged); }), expected);
    // The block before the damage is still found; so is every other chain.
    EXPECT_EQ(f->ReadRecord(kFirst), model[kFirst]);
    for (int32_t r = kFirst + 1; r < kFirst + kRecords; ++r) {
        if (r == damaged) continue;
        EXPECT_EQ(f->ReadRecord(r), model[r]) << r;
    }
}

TEST_P(LazyIndexTest, CycleFoundByEitherWalkIsReported) {
    PokeI32(path, OffsetOf(kFirst + 256 + 7) + 12, static_cast<int32_t>(OffsetOf(kFirst + 7)));  // back to its head
    auto f = Open();
    const std::string expected = "Header error: next. File seems corrupted: " + path;
    Prepare(*f, expected);
    EXPECT_EQ(IndexOutcome([&] { f->ReadRecord(kFirst + 7 + 512); }), expected);
    EXPECT_EQ(IndexOutcome([&] { f->AddRecord(1, Pattern(kSize, 1)); }), "ok");  // 1012: another chain
    EXPECT_EQ(f->ReadRecord(kFirst + 7 + 256), model[kFirst + 7 + 256]);
}

TEST_P(LazyIndexTest, ChangesKeepFileAndIndexInStep) {
    auto f = Open();
    Prepare(*f);
    // Each change meets a chain of its own, so with little indexed the pass over
    // all chains starts in the middle of the sequence.
    f->UpdateRecord(kFirst + 3, Pattern(300, 1000));  // moves, frees its block
    model[kFirst + 3] = Pattern(300, 1000);
    f->DeleteRecord(kFirst + 300);
    model.erase(kFirst + 300);
    const auto size = std::filesystem::file_size(path);
    const int32_t added = f->AddRecord(2, Pattern(20, 2000));  // takes the freed block
    model[added] = Pattern(20, 2000);
    EXPECT_EQ(added, kFirst + kRecords);
    EXPECT_EQ(std::filesystem::file_size(path), size);
    f->PutRecord(4, 300, Pattern(40, 3000));  // a fixed number, below the issued ones
    model[300] = Pattern(40, 3000);
    f->UpdateRecord(kFirst + 3, Pattern(12, 4000));  // shrinks in place, splits off a tail
    model[kFirst + 3] = Pattern(12, 4000);
    f->DeleteRecord(kFirst + 3 + 256);  // the moved record's chain neighbour
    model.erase(kFirst + 3 + 256);
    ExpectModel(*f);
    EXPECT_EQ(ReadsToReadAll(*f), static_cast<int64_t>(model.size()));
    int fill = 0;
    EXPECT_EQ(f->EnumerateGroup(1, fill)->Count(), kRecords - 2);

    f.reset();
    EXPECT_EQ(CheckLayout(path).problem, "");
    f = Open();
    ExpectModel(*f);
}

INSTANTIATE_TEST_SUITE_P(Table, LazyIndexTest, ::testing::ValuesIn(kIndexCases),
                         [](const auto& info) { return std::string(info.param.name); });

class IndexDamageTest : public IndexFixture, public ::testing::Test {};

// Chains walked side by side are in the index afterwards: a record at a chain's
// tail then costs one read, not a walk.
TEST_F(IndexDamageTest, ChainsWalkedSideBySideAnswerFromTheIndex) {
    auto f = Open();
    f->IndexChainsOf({kFirst + 256, kFirst + 7, kFirst});
    store::TFaultPlan counter;
    store::TScopedFaultPlan scoped(counter);
    EXPECT_EQ(f->ReadRecord(kFirst + 256), model[kFirst + 256]);
    EXPECT_EQ(f->ReadRecord(kFirst + 7 + 256), model[kFirst + 7 + 256]);
    EXPECT_EQ(counter.reads, 2);
}

// A block whose blksize grew (still inside the file) reads fine through its chain
// but breaks the tiling: the pass stops there, and the chains it cannot vouch for
// are walked on disk, each still indexed.
TEST_F(IndexDamageTest, PassOverATilingDamagedHalfWayFallsBackToChainWalks) {
    const int32_t grown = kFirst + kRecords / 2;
    PokeI32(path, OffsetOf(grown) + 20, 64 + 40);  // blksize
    auto f = Open();
    ExpectModel(*f);  // meets every chain: the pass runs after the second
    EXPECT_EQ(ReadsToReadAll(*f), static_cast<int64_t>(model.size()));
    // Later writes use the index of both halves.
    f->UpdateRecord(kFirst + kRecords - 1, Pattern(200, 5));
    model[kFirst + kRecords - 1] = Pattern(200, 5);
    f->DeleteRecord(kFirst + kRecords - 2);
    model.erase(kFirst + kRecords - 2);
    model[f->AddRecord(1, Pattern(30, 6))] = Pattern(30, 6);
    ExpectModel(*f);
    f.reset();
    f = Open();
    ExpectModel(*f);
}

// Block headers and the file header may carry any number; the index stays small.
TEST_F(IndexDamageTest, CraftedHugeNumbersDoNotGrowTheIndex) {
    const int32_t huge = 0x7FFFFF00 + (kFirst + 9) % 256;  // same chain as 509
    PokeI32(path, OffsetOf(kFirst + 9) + 4, huge);            // its recnum
    PokeI32(path, 12, 0x7FFFFFFE);                              // lastRecNum
    model[huge] = model[kFirst + 9];
    model.erase(kFirst + 9);
    const size_t before = mallinfo2().uordblks;
    auto f = Open();
    int fill = 0;
    EXPECT_EQ(f->EnumerateGroup(1, fill)->Count(), kRecords);
    EXPECT_EQ(f->AddRecord(1, Pattern(kSize, 7)), 0x7FFFFFFF);
    model[0x7FFFFFFF] = Pattern(kSize, 7);
    EXPECT_FALSE(f->RecordExists(kFirst + 9));
    for (const auto& [r, data] : model) EXPECT_EQ(f->ReadRecord(r), data) << r;
    EXPECT_EQ(ReadsToReadAll(*f), static_cast<int64_t>(model.size()));
    EXPECT_LT(mallinfo2().uordblks - before, size_t{16} << 20);
}

}  // namespace
