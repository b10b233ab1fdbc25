// The block file's format, space rules and record operations.
#include "store/block_file.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>

#include "block_file_support.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"

using namespace block_file_testing;
using store::TBlockFile;
using store::TBlockHeader;

namespace {

// The fixed header is 16 bytes followed by 256 four-byte chain heads, 16 + 1024 = 1040, so the
// first block header starts here.
constexpr int64_t kFirstBlock = 1040;

// Two lowercase hex digits per byte, high nibble first: bytes 0x10 0x27 give "1027".
std::string HexDump(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

class BlockFileTest : public ::testing::Test {
protected:
    std::unique_ptr<TBlockFile> NewFile(int32_t first = 500) {
        auto f = std::make_unique<TBlockFile>(path, 257);
        f->SetFirstRecNum(first);
        f->CreateFile();
        return f;
    }
    std::unique_ptr<TBlockFile> OpenFile(bool readOnly = false) {
        auto f = std::make_unique<TBlockFile>(path, 257);
        f->SetReadOnly(readOnly);
        f->Open(256);
        return f;
    }
    // Reads the header from the file on disk each time, so it shows what was written; if the file
    // ends inside the 32 bytes, the rest of raw stays zero.
    TBlockHeader Block(int64_t offset) {
        std::string bytes = testing_support::ReadFileBytes(path).substr(offset, 32);
        std::array<uint8_t, 32> raw{};
        std::copy(bytes.begin(), bytes.end(), raw.begin());
        return store::DecodeBlockHeader(raw);
    }
    int64_t FileSize() { return static_cast<int64_t>(std::filesystem::file_size(path)); }

    testing_support::TempDir dir;
    std::string path = dir.file("doc.varnook");
};

// lastRecNum one below firstRecNum means no number has been given out yet; the first add then
// returns 500.
TEST_F(BlockFileTest, NewFileHeaderIsPinnedByteForByte) {
    NewFile();
    const std::string bytes = testing_support::ReadFileBytes(path);
    ASSERT_EQ(bytes.size(), 1040u);
    // tag 10000, version 257, no free block, first 500, last 499, empty chains.
    EXPECT_EQ(HexDump(bytes.substr(0, 16)), "1027010100000000f4010000f3010000");
    EXPECT_EQ(bytes.substr(16), std::string(1024, '\0'));
}

TEST_F(BlockFileTest, FirstRecordIsPinnedByteForByte) {
    auto f = NewFile();
    EXPECT_EQ(f->AddRecord(1, Bytes("hello")), 500);
    const std::string bytes = testing_support::ReadFileBytes(path);
    // Five bytes of data still get the smallest data area, 64.
    ASSERT_EQ(bytes.size(), 1040u + 32 + 64);
    EXPECT_EQ(HexDump(bytes.substr(12, 4)), "f4010000");        // lastRecNum 500
    EXPECT_EQ(HexDump(bytes.substr(16 + 4 * 244, 4)), "10040000");  // chain 500 mod 256 -> 1040
    EXPECT_EQ(HexDump(bytes.substr(1040, 32)),
              "feff0000"     // begMark, reserved
              "f4010000"     // recnum 500
              "01000000"     // group 1
              "00000000"     // next
              "00000000"     // isFree 0, reserved
              "40000000"     // blksize 64
              "05000000"     // datasize 5
              "fffe0000");   // endMark, reserved
    EXPECT_EQ(bytes.substr(1072, 5), "hello");
    EXPECT_EQ(bytes.substr(1077), std::string(59, '\0'));  // slack
}

TEST_F(BlockFileTest, HeaderCodecsRoundTrip) {
    store::TBlockFileHeader h;
    h.formatTag = 14097;
    h.version = 256;
    h.freeHead = 0x01020304;
    h.firstRecNum = 500;
    h.lastRecNum = -1;
    h.chainHeads[255] = 0x7FFFFFFF;
    auto bytes = store::EncodeFileHeader(h);
    auto back = store::DecodeFileHeader(bytes);
    EXPECT_EQ(back.formatTag, 14097);
    EXPECT_EQ(back.freeHead, 0x01020304);
    EXPECT_EQ(back.lastRecNum, -1);
    EXPECT_EQ(back.chainHeads[255], 0x7FFFFFFF);
    // This byte is the high byte of chain 255's head, so heads are stored low byte first.
    EXPECT_EQ(bytes[16 + 4 * 255 + 3], 0x7F);
}

// Forty adds give numbers 500 to 539, so lastRecNum is 539 and the next number after reopening is
// 540; the fixed record 101 leaves the counter alone.
TEST_F(BlockFileTest, RecordsRoundTripAndSurviveReopen) {
    std::map<int32_t, std::vector<uint8_t>> model;
    {
        auto f = NewFile();
        for (uint32_t i = 0; i < 40; ++i) {
            auto data = Pattern(i * 37 % 700, i);
            model[f->AddRecord(1 + i % 3, data)] = data;
        }
        f->PutRecord(3, 101, Bytes("settings"));
        model[101] = Bytes("settings");
        EXPECT_EQ(f->Header().lastRecNum, 539);
    }
    auto f = OpenFile();
    for (const auto& [r, data] : model) EXPECT_EQ(f->ReadRecord(r), data) << r;
    EXPECT_EQ(f->PeekNextRecNum(), 540);
    EXPECT_EQ(f->FileVersion(), 0);
    EXPECT_EQ(CheckLayout(path).problem, "");
}

// ReadPart answers false instead of raising: for an absent number, for zero, and for a range past
// the end, since 100 bytes from offset 1072 run beyond the file's 1136.
TEST_F(BlockFileTest, ReadPartReadsPrefixesAndNeverRaises) {
    auto f = NewFile();
    int32_t r = f->AddRecord(4, Bytes("12345678tree"));
    std::array<uint8_t, 8> stamp{};
    EXPECT_TRUE(f->ReadPart(r, 0, stamp));
    EXPECT_EQ(std::string(stamp.begin(), stamp.end()), "12345678");
    EXPECT_FALSE(f->ReadPart(999, 0, stamp));
    EXPECT_FALSE(f->ReadPart(0, 0, stamp));
    std::vector<uint8_t> tooFar(100);
    EXPECT_FALSE(f->ReadPart(r, 0, tooFar));  // beyond the end of the file
}

// --- space and split table ----------------------------------------------------

struct SpaceCase {
    const char* name;
    size_t addSize;     // record first added with this size
    size_t growSize;    // then moved by growing to this size (0: not moved)
    size_t rewriteSize; // then rewritten with this size (0: not rewritten)
    int32_t blksize;    // the record's data area afterwards
    int32_t tailSize;   // data area of the free block split off behind it (0: none)
};

class SpaceTest : public BlockFileTest, public ::testing::WithParamInterface<SpaceCase> {};

// For a grow the record moves to the block behind its old one, at 1040 + 32 + old area, and the
// next add takes 1040 back, so only a split tail may remain on the free list. Seed 1 marks added
// or grown data, seed 2 rewritten data.
TEST_P(SpaceTest, ReservesAndSplitsAsTheTableSays) {
    const SpaceCase& c = GetParam();
    auto f = NewFile();
    int32_t r = f->AddRecord(2, Pattern(c.addSize, 1));
    int64_t at = kFirstBlock;
    if (c.growSize) {
        f->UpdateRecord(r, Pattern(c.growSize, 1));
        at = kFirstBlock + 32 + Block(kFirstBlock).blksize;
        f->AddRecord(1, Pattern(10, 3));  // takes the freed block back
    }
    if (c.rewriteSize) f->UpdateRecord(r, Pattern(c.rewriteSize, 2));
    TBlockHeader h = Block(at);
    EXPECT_EQ(h.blksize, c.blksize);
    EXPECT_EQ(h.recnum, r);
    if (c.tailSize) {
        TBlockHeader tail = Block(at + 32 + c.blksize);
        EXPECT_EQ(tail.isFree, 1);
        EXPECT_EQ(tail.blksize, c.tailSize);
        EXPECT_EQ(f->Header().freeHead, at + 32 + c.blksize);
    } else {
        EXPECT_EQ(f->Header().freeHead, 0);
    }
    const size_t last = c.rewriteSize ? c.rewriteSize : c.growSize ? c.growSize : c.addSize;
    EXPECT_EQ(f->ReadRecord(r), Pattern(last, c.rewriteSize ? 2 : 1));
    EXPECT_EQ(CheckLayout(path).problem, "");
}

// The rows show: an add of up to 64 bytes gets area 64 and a larger one size + 64 (65 gives 129,
// 100 gives 164); a move gets exactly its size (120). A rewrite in place splits off a free block
// only when the spare is at least 96, a 32-byte header plus a 64-byte area: 164 - 68 = 96 leaves a
// tail of 64, 164 - 69 = 95 keeps 164, and shrinking to 20 takes area 64 and leaves 164 - 64 - 32
// = 68.
INSTANTIATE_TEST_SUITE_P(Table, SpaceTest,
                         ::testing::Values(SpaceCase{"add10", 10, 0, 0, 64, 0}, SpaceCase{"add64", 64, 0, 0, 64, 0},
                                           SpaceCase{"add65", 65, 0, 0, 129, 0},
                                           SpaceCase{"add100", 100, 0, 0, 164, 0},
                                           SpaceCase{"shrink164to20", 100, 0, 20, 64, 68},
                                           SpaceCase{"rewrite164with100", 100, 0, 100, 164, 0},
                                           SpaceCase{"moveGetsNoSlack", 10, 120, 0, 120, 0},
                                           SpaceCase{"rewrite120with60", 10, 120, 60, 120, 0},
                                           SpaceCase{"spare96splits", 100, 0, 68, 68, 64},
                                           SpaceCase{"spare95stays", 100, 0, 69, 164, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each 10-byte record takes 32 + 64 = 96 bytes, giving 1040, 1136 and 1232. The free list is kept
// in offset order, so the freed 1040 goes in front of 1232.
TEST_F(BlockFileTest, GrowingRecordMovesAndOldBlockJoinsFreeListInOrder) {
    auto f = NewFile();
    int32_t a = f->AddRecord(1, Pattern(10, 1));   // 1040, area 64
    int32_t b = f->AddRecord(2, Pattern(10, 2));   // 1136
    int32_t c = f->AddRecord(1, Pattern(10, 3));   // 1232
    f->DeleteRecord(c);                            // free list: 1232
    f->UpdateRecord(a, Pattern(300, 4));           // moves to the end; 1040 joins before 1232
    EXPECT_EQ(f->Header().freeHead, 1040);
    EXPECT_EQ(Block(1040).next, 1232);
    EXPECT_EQ(Block(1040).isFree, 1);
    EXPECT_EQ(f->ReadRecord(a), Pattern(300, 4));
    EXPECT_EQ(f->ReadRecord(b), Pattern(10, 2));
    int fill = 0;
    auto group1 = f->EnumerateGroup(1, fill);
    ASSERT_EQ(group1->Count(), 1);
    EXPECT_EQ(group1->Get(0), a);
    EXPECT_EQ(CheckLayout(path).problem, "");
}

// a takes 132 + 64 = 196; shrinking to 64 leaves a free tail at 1136 of 196 - 64 - 32 = 100. After
// the delete neither 64 nor 100 holds the 194 that 130 bytes need, but the merged 64 + 32 + 100 =
// 196 does, and its spare of 2 is too small to split, so the free list ends empty.
TEST_F(BlockFileTest, AdjacentFreeBlocksMergeWhenTheAllocatorLooks) {
    auto f = NewFile();
    int32_t a = f->AddRecord(1, Pattern(132, 1));  // 1040, area 196
    f->AddRecord(1, Pattern(10, 3));               // keeps the pair off the end
    f->UpdateRecord(a, Pattern(64, 1));             // area 64, free tail at 1136 with 100
    f->DeleteRecord(a);
    EXPECT_EQ(Block(1040).blksize, 64);
    EXPECT_EQ(Block(1040).next, 1136);
    EXPECT_EQ(Block(1136).blksize, 100);
    int32_t d = f->AddRecord(1, Pattern(130, 4));  // needs 194 of the merged 196
    TBlockHeader merged = Block(1040);
    EXPECT_EQ(merged.blksize, 196);
    EXPECT_EQ(merged.recnum, d);
    EXPECT_EQ(f->Header().freeHead, 0);
    EXPECT_EQ(CheckLayout(path).problem, "");
}

// The spare of 464 - 64 = 400 is well above 96, so the freed block splits and its remainder
// becomes the free head.
TEST_F(BlockFileTest, FreeBlockIsSplitForASmallerRecord) {
    auto f = NewFile();
    int32_t a = f->AddRecord(1, Pattern(400, 1));  // area 464
    f->AddRecord(1, Pattern(10, 2));
    f->DeleteRecord(a);
    int32_t b = f->AddRecord(2, Pattern(10, 3));   // takes 64, leaves 464-64-32
    EXPECT_EQ(Block(1040).recnum, b);
    EXPECT_EQ(Block(1040).blksize, 64);
    EXPECT_EQ(f->Header().freeHead, 1040 + 96);
    EXPECT_EQ(Block(1040 + 96).blksize, 464 - 96);
    EXPECT_EQ(CheckLayout(path).problem, "");
}

// --- record numbers -----------------------------------------------------------

TEST_F(BlockFileTest, FixedNumbersDoNotMoveTheCounter) {
    // Fixed numbers leave lastRecNum at firstRecNum - 1, and a rewrite of 101 under group 9 keeps
    // it in group 3.
    auto f = NewFile();
    f->PutRecord(3, 101, Bytes("list settings"));
    f->PutRecord(4, 300, Bytes("tree"));
    EXPECT_EQ(f->Header().lastRecNum, 499);
    f->PutRecord(9, 101, Bytes("changed"));  // rewrite keeps the group
    int fill = 0;
    EXPECT_EQ(f->EnumerateGroup(3, fill)->Count(), 1);
    EXPECT_EQ(f->EnumerateGroup(9, fill)->Count(), 0);
    EXPECT_EQ(f->ReadRecord(101), Bytes("changed"));
}

TEST_F(BlockFileTest, FullCounterRefusesAddsButNotFixedNumbers) {
    { NewFile(); }
    // Offset 12 holds lastRecNum; at the largest int32_t there is no next number, so adds and
    // PeekNextRecNum raise EBlockFullError before anything is allocated, while fixed numbers still
    // work.
    PokeI32(path, 12, 0x7FFFFFFF);
    auto f = OpenFile();
    const std::string full = "No more records can be added! Please try compacting this file: " + path;
    try {
        f->AddRecord(1, Bytes("x"));
        FAIL() << "added";
    } catch (const store::EBlockFullError& e) {
        EXPECT_EQ(e.Message(), full);
    }
    EXPECT_THROW(f->PeekNextRecNum(), store::EBlockFullError);
    EXPECT_EQ(FileSize(), 1040);  // nothing allocated for the refused record
    f->PutRecord(3, 101, Bytes("fixed"));
    EXPECT_EQ(f->ReadRecord(101), Bytes("fixed"));
}

// Deleting an absent, zero or negative number does nothing and reading one raises not found;
// writing to a non-positive number is an internal error, but updating an absent positive number is
// not found.
TEST_F(BlockFileTest, AbsentAndNonPositiveRecordNumbers) {
    auto f = NewFile();
    f->AddRecord(1, Bytes("a"));
    f->DeleteRecord(777);  // absent: nothing
    f->DeleteRecord(0);
    f->DeleteRecord(-256);
    EXPECT_FALSE(f->RecordExists(0));
    EXPECT_FALSE(f->RecordExists(-500));
    EXPECT_TRUE(f->RecordExists(500));
    const std::string notFound = "Record not found: " + path;
    for (int32_t r : {777, 0, -1}) {
        try {
            f->ReadRecord(r);
            FAIL() << r;
        } catch (const store::EBlockNotFoundError& e) {
            EXPECT_EQ(e.Message(), notFound);
        }
    }
    EXPECT_THROW(f->PutRecord(1, 0, Bytes("x")), store::EBlockInternalError);
    EXPECT_THROW(f->PutRecord(1, -4, Bytes("x")), store::EBlockInternalError);
    EXPECT_THROW(f->UpdateRecord(-4, Bytes("x")), store::EBlockInternalError);
    try {
        f->UpdateRecord(777, Bytes("x"));
        FAIL();
    } catch (const store::EBlockNotFoundError& e) {
        EXPECT_EQ(e.Message(), "Record not found on update: " + path);
    }
    EXPECT_EQ(CheckLayout(path).problem, "");
}

TEST_F(BlockFileTest, GroupZeroIsRefusedBeforeAnyWrite) {
    auto f = NewFile();
    try {
        f->AddRecord(0, Bytes("x"));
        FAIL();
    } catch (const store::EBlockInternalError& e) {
        EXPECT_EQ(e.Message(), "Logic error: Group ID not initialized " + path);
    }
    // The refusal comes before any write: the file stays 1040 bytes and the counter stays at 499.
    EXPECT_EQ(FileSize(), 1040);
    EXPECT_EQ(f->Header().lastRecNum, 499);
}

TEST_F(BlockFileTest, AllocationEndingPastTwoGigabytesIsRefused) {
    auto f = NewFile();
    f->AddRecord(1, Bytes("a"));
    // A sparse file just short of the limit: the next block would end past it.
    f.reset();
    // A 10-byte record needs 32 + 64 = 96 bytes at the end: from 0x7FFFFFFF - 95 it would end one
    // byte past 0x7FFFFFFF and is refused, leaving the size as it was.
    std::filesystem::resize_file(path, 0x7FFFFFFF - 95);
    f = OpenFile();
    try {
        f->AddRecord(1, Pattern(10, 1));
        FAIL();
    } catch (const store::EBlockToobigError& e) {
        EXPECT_EQ(e.Message(), "Block too big! " + path);
    }
    EXPECT_EQ(FileSize(), 0x7FFFFFFF - 95);
    f.reset();
    // From 0x7FFFFFFF - 96 the block ends at exactly 0x7FFFFFFF, which is allowed and makes
    // IsTooBig true; record 500 at 1040 is untouched by the resize.
    std::filesystem::resize_file(path, 0x7FFFFFFF - 96);  // ends exactly at the limit
    f = OpenFile();
    EXPECT_EQ(f->ReadRecord(f->AddRecord(1, Pattern(10, 1))), Pattern(10, 1));
    EXPECT_EQ(FileSize(), 0x7FFFFFFF);
    EXPECT_TRUE(f->IsTooBig());
    EXPECT_EQ(f->ReadRecord(500), Bytes("a"));
}

TEST_F(BlockFileTest, RandomWorkMatchesAModelAndTheLayoutStaysSound) {
    std::mt19937 rng(7);
    std::map<int32_t, std::vector<uint8_t>> model;
    auto f = NewFile();
    // With seed 7 the run repeats exactly: op 0-3 adds (as does any op on an empty model), 4-6
    // updates, 7-8 deletes and 9 writes a fixed number 100-149 in group 5; a third of the sizes go
    // up to 1999, the rest stay under 120.
    for (int step = 0; step < 600; ++step) {
        const int op = static_cast<int>(rng() % 10);
        const size_t size = rng() % 3 == 0 ? rng() % 2000 : rng() % 120;
        auto data = Pattern(size, static_cast<uint32_t>(step));
        if (op < 4 || model.empty()) {
            model[f->AddRecord(1 + static_cast<int32_t>(rng() % 2), data)] = data;
        } else {
            auto it = model.begin();
            std::advance(it, rng() % model.size());
            if (op < 7) {
                f->UpdateRecord(it->first, data);
                it->second = data;
            } else if (op < 9) {
                f->DeleteRecord(it->first);
                model.erase(it);
            } else {
                const auto fixed = 100 + static_cast<int32_t>(rng() % 50);
                f->PutRecord(5, fixed, data);
                model[fixed] = data;
            }
        }
    }
    f.reset();
    EXPECT_EQ(CheckLayout(path).problem, "");
    f = OpenFile();
    int fill = 0;
    auto g1 = f->EnumerateGroup(1, fill);
    auto g2 = f->EnumerateGroup(2, fill);
    // fill must land between 1 and 100 after the two enumerations.
    EXPECT_GT(fill, 0);
    EXPECT_LE(fill, 100);
    auto g5 = f->EnumerateGroup(5, fill);
    // The counts add up to the model because adds use groups 1 and 2 from 500 upward, while fixed
    // numbers 100-149 lie below them and are only ever rewritten within group 5.
    EXPECT_EQ(static_cast<size_t>(g1->Count() + g2->Count() + g5->Count()), model.size());
    for (const auto& [r, data] : model) EXPECT_EQ(f->ReadRecord(r), data) << r;
}

}  // namespace

// --- protected documents ----------------------------------------------------------

enum class Leave { Delete, Shrink, Move };

struct ProtectCase {
    const char* name;
    Leave op;
    bool protectedFile;
    bool secretRemains;  // the old record's bytes can still be found in the file
};

class ProtectTest : public BlockFileTest, public ::testing::WithParamInterface<ProtectCase> {};

// The 240-byte secret gets area 304: shrinking to 5 bytes splits off the old tail, growing to 400
// moves the record, deleting frees the block. Only with SetProtected on must no "SECRET" be left
// in the file; the neighbour and all headers must come through intact.
TEST_P(ProtectTest, FreedSpaceIsZeroedOnlyInProtectedDocuments) {
    const ProtectCase& c = GetParam();
    std::string secret;
    for (int i = 0; i < 20; ++i) secret += "SECRET-TEXT-";  // 240 bytes: a shrink splits
    auto f = NewFile();
    f->SetProtected(c.protectedFile);
    int32_t r = f->AddRecord(2, Bytes(secret));
    int32_t other = f->AddRecord(1, Bytes("neighbour"));
    switch (c.op) {
        case Leave::Delete: f->DeleteRecord(r); break;
        case Leave::Shrink: f->UpdateRecord(r, Bytes("short")); break;
        case Leave::Move: f->UpdateRecord(r, Pattern(400, 9)); break;
    }
    const std::string bytes = testing_support::ReadFileBytes(path);
    EXPECT_EQ(bytes.find("SECRET") != std::string::npos, c.secretRemains);
    EXPECT_EQ(f->ReadRecord(other), Bytes("neighbour"));
    f.reset();
    EXPECT_EQ(CheckLayout(path).problem, "");  // headers stay whole
}

INSTANTIATE_TEST_SUITE_P(Table, ProtectTest,
                         ::testing::Values(ProtectCase{"deletePlain", Leave::Delete, false, true},
                                           ProtectCase{"deleteProtected", Leave::Delete, true, false},
                                           ProtectCase{"shrinkPlain", Leave::Shrink, false, true},
                                           ProtectCase{"shrinkProtected", Leave::Shrink, true, false},
                                           ProtectCase{"movePlain", Leave::Move, false, true},
                                           ProtectCase{"moveProtected", Leave::Move, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// 60 bytes give area 64; rewriting with 4 leaves a spare of 60, below 96, so the block stays, and
// the 60 bytes after the new data up to 1136 must read as zero even though the file is not
// protected.
TEST_F(BlockFileTest, SlackBehindShorterDataIsZeroedInPlace) {
    auto f = NewFile();
    int32_t r = f->AddRecord(2, Pattern(60, 1));
    f->UpdateRecord(r, Bytes("tiny"));
    const std::string bytes = testing_support::ReadFileBytes(path);
    EXPECT_EQ(bytes.substr(1040 + 32 + 4, 60), std::string(60, '\0'));
}
