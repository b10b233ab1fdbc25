// The pass over the block tiling reads large files in segments on several
// threads. Whatever the file holds, the result must be the one-thread result:
// each case below forces many segments on a small file and compares every
// offset's answer with a scan made in one segment.
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <memory>
#include <tuple>

#include "block_file_support.h"
#include "store/block_file.h"
#include "store/block_index.h"
#include "support/temp_dir.h"

using namespace block_file_testing;
using store::TBlockFile;
using store::TTilingScan;

namespace {

constexpr int64_t kOneSegment = std::numeric_limits<int64_t>::max();

// A document being made, with the offset of every block it gets.
struct Doc {
    explicit Doc(std::string p) : path(std::move(p)), file(std::make_unique<TBlockFile>(path, 257)) {
        file->SetFirstRecNum(500);
        file->CreateFile();
    }
    int64_t Size() const { return static_cast<int64_t>(std::filesystem::file_size(path)); }
    void Add(const std::vector<uint8_t>& data) {
        blocks.push_back(Size());  // new blocks go to the end of the file
        file->AddRecord(1, data);
    }
    void AddMixed(int count, uint32_t seed) {
        for (int i = 0; i < count; ++i) Add(Pattern(10 + (seed * 91 + i * 37) % 400, seed * 1000 + i));
    }
    // A record whose text is a chain of headers 100 bytes apart; the last one
    // jumps to `beyond` bytes past the start of the block that follows.
    void AddFakeHeaders(size_t size, int64_t beyond) {
        const int64_t data = Size() + 32;
        const int64_t following = data + static_cast<int64_t>(size) + TBlockFile::kGrowthSlack;
        std::vector<uint8_t> text = Pattern(size, 77);
        const size_t count = (size - 32) / 100;
        for (size_t i = 0; i < count; ++i) {
            store::TBlockHeader h{0xFFFE, 7, 1, 0, 0, 68, 10, 0xFEFF};
            if (i + 1 == count) h.blksize = static_cast<int32_t>(following + beyond - (data + i * 100 + 32));
            const auto bytes = store::EncodeBlockHeader(h);
            std::copy(bytes.begin(), bytes.end(), text.begin() + static_cast<std::ptrdiff_t>(i * 100));
        }
        Add(text);
    }
    void Close() { file.reset(); }

    std::string path;
    std::unique_ptr<TBlockFile> file;
    std::vector<int64_t> blocks;
};

struct ScopedSegments {
    explicit ScopedSegments(int64_t bytes) { TTilingScan::SetSegmentBytes(bytes); }
    ~ScopedSegments() { TTilingScan::SetSegmentBytes(0); }
};

// Each builder makes (and damages) a file and says how many of its blocks, from
// the first, a scan reaches.
int Clean(Doc& d) {
    d.AddMixed(300, 1);
    d.Close();
    return 300;
}

// A record of fake headers, then a block of 100 bytes: a segment that starts
// inside the fake chain trusts it. Where the chain's last header leads decides
// what the merge must do with that segment's walk.
template <int64_t kBeyond>
int FakeHeaders(Doc& d) {
    d.AddMixed(40, 2);
    d.AddFakeHeaders(3000, kBeyond);
    d.Add(Pattern(100, 3));
    d.AddMixed(40, 4);
    d.Close();
    return 82;
}
// Onto the next true block: the walk joins the tiling there, and its blocks
// from there on are taken.
constexpr int64_t kOntoTheNextBlock = 0;
// Over the next block onto the one after: from there on the walk is the true
// tiling, but one block short; the merge must reject it.
constexpr int64_t kOverTheNextBlock = 32 + 100 + TBlockFile::kGrowthSlack;
// Into the text of the next block: the walk stops there, though the one-thread
// scan goes on.
constexpr int64_t kIntoText = 42;

// Marks every 32 bytes with a size that cannot be: far more false starts than
// a segment examines before it gives up.
int MarksEverywhere(Doc& d) {
    d.AddMixed(10, 6);
    std::vector<uint8_t> text = Pattern(300000, 8);
    for (size_t at = 0; at + 32 <= text.size(); at += 32) {
        const auto bytes = store::EncodeBlockHeader({0xFFFE, 1, 1, 0, 0, -1, 0, 0xFEFF});
        std::copy(bytes.begin(), bytes.end(), text.begin() + static_cast<std::ptrdiff_t>(at));
    }
    d.Add(text);
    d.AddMixed(10, 7);
    d.Close();
    return 21;
}

// Blocks of the smallest size the file makes: more than the room that a scan
// reserves for a segment at first.
int SmallBlocks(Doc& d) {
    for (uint32_t i = 0; i < 600; ++i) d.Add(Pattern(10, i));
    d.Close();
    return 600;
}

int ABlockSpanningSegments(Doc& d) {
    d.AddMixed(20, 9);
    d.Add(Pattern(30000, 10));
    d.AddMixed(20, 11);
    d.Close();
    return 41;
}

// Damage stops the scan; everything after it is dropped, though later segments
// found sound blocks there.
int DamageInTheFirstSegment(Doc& d) {
    d.AddMixed(300, 12);
    d.Close();
    PokeU16(d.path, d.blocks[3], 0);  // begMark
    return 3;
}

int DamageInALaterSegment(Doc& d) {
    d.AddMixed(300, 13);
    d.Close();
    PokeU16(d.path, d.blocks[200], 0);
    return 200;
}

// The block where the segment of 1040 + 2 * 4096 (and of 1040 + 8 * 1024)
// starts: that segment begins its own walk at the next block instead.
int DamageAtASegmentsFirstBlock(Doc& d) {
    d.AddMixed(300, 14);
    d.Close();
    int hit = 0;
    while (d.blocks[hit] < 1040 + 2 * 4096) ++hit;
    PokeU16(d.path, d.blocks[hit] + 28, 0);  // endMark
    return hit;
}

// A grown size still fits the file: the walk goes on from the wrong offset.
int GrownBlockSize(Doc& d) {
    d.AddMixed(300, 15);
    d.Close();
    PokeI32(d.path, d.blocks[150] + 20, PeekI32(d.path, d.blocks[150] + 20) + 40);
    return 151;
}

int TruncatedTail(Doc& d) {
    d.AddMixed(300, 16);
    d.Close();
    Truncate(d.path, d.blocks.back() + 32 + 10);
    return 299;
}

struct ScanCase {
    const char* name;
    int (*build)(Doc&);
    std::vector<int64_t> segmentBytes;
};

const ScanCase kScanCases[] = {
    {"clean", Clean, {97, 1024, 4096}},
    {"fakeHeadersOntoTheNextBlock", FakeHeaders<kOntoTheNextBlock>, {97, 1024, 4096}},
    {"fakeHeadersOverTheNextBlock", FakeHeaders<kOverTheNextBlock>, {97, 1024, 4096}},
    {"fakeHeadersIntoText", FakeHeaders<kIntoText>, {97, 1024, 4096}},
    {"marksEverywhere", MarksEverywhere, {4096, 150000}},
    {"smallBlocks", SmallBlocks, {97, 1024, 4096}},
    {"aBlockSpanningSegments", ABlockSpanningSegments, {97, 1024, 4096}},
    {"damageInTheFirstSegment", DamageInTheFirstSegment, {4096, 10000}},
    {"damageInALaterSegment", DamageInALaterSegment, {97, 1024, 4096}},
    {"damageAtASegmentsFirstBlock", DamageAtASegmentsFirstBlock, {1024, 4096}},
    {"grownBlockSize", GrownBlockSize, {97, 1024, 4096}},
    {"truncatedTail", TruncatedTail, {97, 1024, 4096}},
};

auto Fields(const TTilingScan::TSlot& s) {
    return std::tie(s.offset, s.recnum, s.groupId, s.next, s.blksize, s.datasize, s.isFree);
}

class TilingScanTest : public ::testing::TestWithParam<ScanCase> {};

TEST_P(TilingScanTest, SegmentsGiveTheOneThreadResult) {
    testing_support::TempDir dir;
    Doc doc(dir.file("scan.varnook"));
    const int reached = GetParam().build(doc);
    store::TFileIo file;
    store::TFileOpenError error;
    ASSERT_TRUE(file.Open(doc.path, store::TFileAccess::ReadShared, error)) << error.message;
    const int64_t size = file.Size();

    TTilingScan one(file, kOneSegment);
    for (int i = 0; i < reached; ++i) {
        ASSERT_NE(one.At(doc.blocks[i]), nullptr) << i;
    }
    if (reached < static_cast<int>(doc.blocks.size())) {
        EXPECT_EQ(one.At(doc.blocks[reached]), nullptr);
    }
    EXPECT_EQ(one.MaxRecnum(), 500 + reached - 1);

    for (const int64_t segmentBytes : GetParam().segmentBytes) {
        SCOPED_TRACE(segmentBytes);
        TTilingScan cut(file, segmentBytes);
        EXPECT_EQ(cut.MaxRecnum(), one.MaxRecnum());
        for (int64_t at = 0; at <= size; ++at) {
            const TTilingScan::TSlot* a = one.At(at);
            const TTilingScan::TSlot* b = cut.At(at);
            ASSERT_EQ(a != nullptr, b != nullptr) << "offset " << at;
            if (a) {
                ASSERT_EQ(Fields(*a), Fields(*b)) << "offset " << at;
            }
        }
    }
}

// Over a sound file every segment is read once, in one window, and every chain
// is indexed from what the segments found: no chain is walked on disk.
TEST(SegmentedPassTest, ReadsEachSegmentOnceAndNoChainOnDisk) {
    testing_support::TempDir dir;
    Doc doc(dir.file("pass.varnook"));
    doc.AddMixed(512, 19);
    doc.Close();
    const int64_t span = std::filesystem::file_size(doc.path) - 1040;
    for (const int64_t segmentBytes : {int64_t{0}, int64_t{1000}, int64_t{7000}}) {
        SCOPED_TRACE(segmentBytes);
        const ScopedSegments segments(segmentBytes);
        TBlockFile f(doc.path, 257);
        f.Open(256);
        store::TFaultPlan counter;
        store::TScopedFaultPlan scoped(counter);
        int fill = 0;
        EXPECT_EQ(f.EnumerateGroup(1, fill)->Count(), 512);
        EXPECT_EQ(counter.reads, segmentBytes == 0 ? 1 : (span + segmentBytes - 1) / segmentBytes);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, TilingScanTest, ::testing::ValuesIn(kScanCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
