// Damaged and crafted block files: each gives its exact error, never a hang.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <set>

#include "block_file_support.h"
#include "store/block_file.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"

using namespace block_file_testing;
using store::TBlockFile;

namespace {

// "Class: message" of a block file failure, or "ok".
std::string Outcome(const std::function<void()>& op) {
    try {
        op();
        return "ok";
    } catch (const store::EBlockIsFreeCorrupted& e) {
        return "EBlockIsFreeCorrupted: " + e.Message();
    } catch (const store::EBlockFileCorrupted& e) {
        return "EBlockFileCorrupted: " + e.Message();
    } catch (const store::EBlockFileFormatError& e) {
        return "EBlockFileFormatError: " + e.Message();
    } catch (const store::EBlockFileVersionError& e) {
        return "EBlockFileVersionError: " + e.Message();
    } catch (const store::EBlockNotFoundError& e) {
        return "EBlockNotFoundError: " + e.Message();
    } catch (const store::EBlockInternalError& e) {
        return "EBlockInternalError: " + e.Message();
    } catch (const platform::Exception& e) {
        return "Exception: " + e.Message();
    }
}

class DamageTest : public ::testing::Test {
protected:
    std::unique_ptr<TBlockFile> Make(uint16_t version = 257, uint16_t tag = 0) {
        auto f = std::make_unique<TBlockFile>(path, version, tag);
        f->SetFirstRecNum(500);
        f->CreateFile();
        return f;
    }
    std::unique_ptr<TBlockFile> Reopen(bool readOnly = false, bool help = false) {
        auto f = std::make_unique<TBlockFile>(path, 257);
        f->SetReadOnly(readOnly);
        f->SetHelpDocument(help);
        f->Open(256);
        return f;
    }
    std::string Corrupt(const std::string& what) {
        return "EBlockFileCorrupted: " + what + ". File seems corrupted: " + path;
    }

    testing_support::TempDir dir;
    std::string path = dir.file("damaged.varnook");
    testing_support::ScriptedUi ui;
};

// --- header checks -------------------------------------------------------------

struct OpenCase {
    const char* name;
    int64_t size;        // -1: as created
    uint16_t tag;        // 0: as created
    uint16_t version;    // 0: as created
    bool help;
    const char* outcome; // "ok" or "Class: message prefix" (the file name follows)
    const char* tail;    // text after the file name
    bool openFailed;
    uint16_t fileVersion;
};

class OpenCheckTest : public DamageTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(OpenCheckTest, GivesTheExactOutcome) {
    const OpenCase& c = GetParam();
    Make().reset();
    if (c.size >= 0) Truncate(path, c.size);
    if (c.tag) PokeU16(path, 0, c.tag);
    if (c.version) PokeU16(path, 2, c.version);
    const std::string before = testing_support::ReadFileBytes(path);
    TBlockFile f(path, 257);
    f.SetHelpDocument(c.help);
    f.SetReadOnly(c.help);
    const std::string expected = std::string(c.outcome) == "ok" ? "ok" : c.outcome + path + c.tail;
    EXPECT_EQ(Outcome([&] { f.Open(256); }), expected);
    EXPECT_EQ(f.OpenFailed(), c.openFailed);
    if (expected == "ok") {
        EXPECT_EQ(f.FileVersion(), c.fileVersion);
        EXPECT_EQ(f.Header().version, 257);
    }
    EXPECT_EQ(testing_support::ReadFileBytes(path), before);  // opening writes nothing
}

INSTANTIATE_TEST_SUITE_P(
    Table, OpenCheckTest,
    ::testing::Values(
        OpenCase{"empty", 0, 0, 0, false, "EBlockFileCorrupted: Short header. File seems corrupted: ", "", false, 0},
        OpenCase{"short1039", 1039, 0, 0, false, "EBlockFileCorrupted: Short header. File seems corrupted: ", "",
                 false, 0},
        OpenCase{"document", -1, 0, 0, false, "ok", "", false, 0},
        OpenCase{"helpTagWithoutFlag", -1, 14096, 0, false, "EBlockFileFormatError: Unrecognized file format: ", "",
                 true, 0},
        OpenCase{"helpTagWithFlag", -1, 14096, 0, true, "ok", "", false, 0},
        OpenCase{"altHelpTag", -1, 14097, 0, false, "ok", "", false, 0},
        OpenCase{"tag10001", -1, 10001, 0, false, "EBlockFileFormatError: Unrecognized file format: ", "", true, 0},
        OpenCase{"version255", -1, 0, 255, false, "EBlockFileVersionError: Unrecognized file version: ",
                 "\r\nThis file type is different and is not supported by this program.", false, 0},
        OpenCase{"version256", -1, 0, 256, false, "ok", "", false, 256},
        OpenCase{"version258", -1, 0, 258, false, "ok", "", false, 258}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DamageTest, OlderVersionStaysInTheFileUntilWritten) {
    Make().reset();
    PokeU16(path, 2, 256);
    auto f = Reopen();
    f->AddRecord(1, Bytes("x"));
    EXPECT_EQ(PeekI32(path, 0) >> 16, 256);
    f->WriteVersion();
    EXPECT_EQ(PeekI32(path, 0) >> 16, 257);
}

// --- truncation, byte by byte ---------------------------------------------------

TEST_F(DamageTest, EveryTruncationGivesTheErrorOfTheFirstMissingPart) {
    struct Rec {
        int32_t recnum;
        int64_t offset;
        int32_t blksize;
        std::vector<uint8_t> data;
    };
    std::vector<Rec> recs;
    {
        auto f = Make();
        int64_t at = 1040;
        for (uint32_t i = 0; i < 4; ++i) {  // numbers 500..503: one block per chain
            auto data = Pattern(10 + i * 60, i);
            int32_t r = f->AddRecord(1, data);
            int32_t blksize = data.size() <= 64 ? 64 : static_cast<int32_t>(data.size()) + 64;
            recs.push_back({r, at, blksize, data});
            at += 32 + blksize;
        }
    }
    const std::string whole = testing_support::ReadFileBytes(path);
    // Every 16th length, and every length near a boundary of the header or a block.
    std::set<size_t> lengths;
    for (size_t length = 0; length < whole.size(); length += 16) lengths.insert(length);
    std::vector<int64_t> edges = {0, 1040};
    for (const Rec& r : recs) edges.insert(edges.end(), {r.offset + 32, r.offset + 32 + r.blksize});
    for (int64_t edge : edges)
        for (int64_t d = -2; d <= 2; ++d)
            if (edge + d >= 0 && edge + d < static_cast<int64_t>(whole.size())) lengths.insert(edge + d);
    for (size_t length : lengths) {
        SCOPED_TRACE(length);
        testing_support::WriteFileBytes(path, whole.substr(0, length));
        if (length < 1040) {
            EXPECT_EQ(Outcome([&] { Reopen(true); }), Corrupt("Short header"));
            continue;
        }
        auto f = Reopen(true);
        for (const Rec& r : recs) {
            std::string expected = "ok";
            if (static_cast<int64_t>(length) < r.offset + 32) {
                expected = Corrupt("Short header");
            } else if (static_cast<int64_t>(length) < r.offset + 32 + r.blksize) {
                expected = Corrupt("Header error: blksize");
            }
            std::vector<uint8_t> got;
            EXPECT_EQ(Outcome([&] { got = f->ReadRecord(r.recnum); }), expected);
            if (expected == "ok") {
                EXPECT_EQ(got, r.data);
            }
        }
    }
}

TEST_F(DamageTest, LinkIntoNothingIsCutInAWritableFileOnly) {
    {
        auto f = Make();
        f->AddRecord(1, Bytes("kept"));      // 500 at 1040
        f->AddRecord(1, Bytes("lost"));      // 501 at 1136
        f->AddRecord(2, Bytes("kept too"));  // 502 at 1232
    }
    Truncate(path, 1136);  // 501 and 502 now point beyond the end
    {
        auto ro = Reopen(true);
        int fill = 0;
        EXPECT_EQ(Outcome([&] { ro->EnumerateGroup(1, fill); }), Corrupt("Short header"));
        EXPECT_TRUE(ui.told.empty());
    }
    auto f = Reopen();
    int fill = 0;
    store::KWListPtr list;
    EXPECT_EQ(Outcome([&] { list = f->EnumerateGroup(1, fill); }), "ok");
    ASSERT_EQ(list->Count(), 1);
    EXPECT_EQ(list->Get(0), 500);
    ASSERT_EQ(ui.told.size(), 1u);  // one warning for the listing, with the number of links cut
    EXPECT_EQ(ui.told[0].kind, platform::MsgKind::Warning);
    EXPECT_EQ(ui.told[0].text,
              "A dict type corruption was discovered in this file and corrected. The last saved topic might have "
              "been lost. If you feel that more topics were lost, then please send this file to the support email "
              "address for this product.\r\n\r\n2 damaged links were cut.");
    EXPECT_EQ(fill, 100);
    EXPECT_EQ(PeekI32(path, 16 + 4 * (501 % 256)), 0);
    EXPECT_FALSE(f->RecordExists(501));
    // The file is usable again: new records go where the lost ones were.
    int32_t r = f->AddRecord(1, Bytes("new"));
    EXPECT_EQ(f->ReadRecord(r), Bytes("new"));
    EXPECT_EQ(CheckLayout(path).problem, "");
}

// One link cut: the warning alone, without a count.
TEST_F(DamageTest, OneCutLinkIsToldWithoutACount) {
    {
        auto f = Make();
        f->AddRecord(1, Bytes("kept"));  // 500 at 1040
        f->AddRecord(1, Bytes("lost"));  // 501 at 1136
    }
    Truncate(path, 1136);
    auto f = Reopen();
    int fill = 0;
    EXPECT_EQ(Outcome([&] { f->EnumerateGroup(1, fill); }), "ok");
    ASSERT_EQ(ui.told.size(), 1u);
    EXPECT_EQ(ui.told[0].text,
              "A dict type corruption was discovered in this file and corrected. The last saved topic might have "
              "been lost. If you feel that more topics were lost, then please send this file to the support email "
              "address for this product.");
}

// --- crafted headers -------------------------------------------------------------

struct CraftCase {
    const char* name;
    int64_t offset;  // from the first block (1040); the block holds record 500 "hello"
    int width;       // 2 or 4
    int32_t value;
    const char* error;
};

class CraftedBlockTest : public DamageTest, public ::testing::WithParamInterface<CraftCase> {};

TEST_P(CraftedBlockTest, ReadingTheRecordGivesTheExactError) {
    const CraftCase& c = GetParam();
    Make()->AddRecord(1, Bytes("hello"));
    if (c.width == 2) {
        PokeU16(path, 1040 + c.offset, static_cast<uint16_t>(c.value));
    } else {
        PokeI32(path, 1040 + c.offset, c.value);
    }
    auto f = Reopen();
    EXPECT_EQ(Outcome([&] { f->ReadRecord(500); }), std::string(c.error) + path);
    std::array<uint8_t, 4> part{};
    EXPECT_FALSE(f->ReadPart(500, 0, part));
}

INSTANTIATE_TEST_SUITE_P(
    Table, CraftedBlockTest,
    ::testing::Values(
        CraftCase{"begMark", 0, 2, 0xFFFF, "EBlockFileCorrupted: Header error: begMark. File seems corrupted: "},
        CraftCase{"endMark", 28, 2, 0x0000, "EBlockFileCorrupted: Header error: endMark. File seems corrupted: "},
        CraftCase{"isFree", 16, 2, 1, "EBlockIsFreeCorrupted: Header error: isFree. File seems corrupted: "},
        CraftCase{"isFreeTwo", 16, 2, 2, "EBlockIsFreeCorrupted: Header error: isFree. File seems corrupted: "},
        CraftCase{"datasizeAboveBlksize", 24, 4, 65,
                  "EBlockFileCorrupted: Header error: datasize. File seems corrupted: "},
        CraftCase{"datasizeHuge", 24, 4, 0x7FFFFFFF,
                  "EBlockFileCorrupted: Header error: datasize. File seems corrupted: "},
        CraftCase{"datasizeNegative", 24, 4, -1,
                  "EBlockFileCorrupted: Header error: datasize. File seems corrupted: "},
        CraftCase{"blksizePastEnd", 20, 4, 65, "EBlockFileCorrupted: Header error: blksize. File seems corrupted: "},
        CraftCase{"blksizeHuge", 20, 4, 0x7FFFFFFF,
                  "EBlockFileCorrupted: Header error: blksize. File seems corrupted: "},
        CraftCase{"blksizeNegative", 20, 4, -64,
                  "EBlockFileCorrupted: Header error: blksize. File seems corrupted: "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DamageTest, ChainCycleIsReportedNotWalkedForever) {
    {
        auto f = Make();
        f->PutRecord(1, 500, Bytes("a"));  // 1040
        f->PutRecord(1, 756, Bytes("b"));  // 1136, same chain
    }
    PokeI32(path, 1136 + 12, 1040);  // 756 -> 500 -> 756 ...
    auto f = Reopen();
    const std::string loop = Corrupt("Header error: next");
    EXPECT_EQ(f->ReadRecord(500), Bytes("a"));  // found before the loop closes
    EXPECT_EQ(Outcome([&] { f->RecordExists(1012); }), loop);
    EXPECT_EQ(Outcome([&] { f->PutRecord(1, 1012, Bytes("c")); }), loop);
    EXPECT_EQ(Outcome([&] { f->DeleteRecord(1012); }), loop);
    int fill = 0;
    EXPECT_EQ(Outcome([&] { f->EnumerateGroup(1, fill); }), loop);
}

// Links and numbers that put a block where it does not belong: each record is
// listed once, from its own chain, and only under a number the counter issued
// (when the caller asks for those).
struct MisplacedCase {
    const char* name;
    std::vector<std::pair<int64_t, int32_t>> pokes;  // offset, value
    int32_t lowest;
    std::set<int32_t> listed;
};

class MisplacedBlockTest : public DamageTest, public ::testing::WithParamInterface<MisplacedCase> {};

TEST_P(MisplacedBlockTest, ListsEachRecordOnceFromItsOwnChain) {
    {
        auto f = Make();
        for (const char* data : {"a", "b", "c", "d"}) f->AddRecord(1, Bytes(data));  // 500 to 503, at 1040 + 96 * i
        f->PutRecord(1, 101, Bytes("e"));  // 1424, a fixed number
    }
    for (const auto& [at, value] : GetParam().pokes) PokeI32(path, at, value);
    auto f = Reopen();
    int fill = 0;
    int skipped = 0;
    store::KWListPtr list = f->EnumerateGroup(1, fill, 0, {}, &skipped, GetParam().lowest);
    std::multiset<int32_t> listed;
    for (int i = 0; i < list->Count(); ++i) listed.insert(list->Get(i));
    EXPECT_EQ(listed, (std::multiset<int32_t>(GetParam().listed.begin(), GetParam().listed.end())));
}

constexpr int64_t kHead = 16;  // chain head i at 16 + 4 * i
constexpr int64_t kNext = 12;
constexpr int64_t kRecnum = 4;
constexpr int64_t kGroup = 8;

INSTANTIATE_TEST_SUITE_P(
    Blocks, MisplacedBlockTest,
    ::testing::Values(
        MisplacedCase{"Intact", {}, 0, {500, 501, 502, 503, 101}},
        MisplacedCase{"ChainHeadAtAnotherChainsBlock", {{kHead + 4 * 244, 1136}}, 0, {501, 502, 503, 101}},
        MisplacedCase{"LinkAtAnotherChainsBlock", {{1040 + kNext, 1136}}, 0, {500, 501, 502, 503, 101}},
        MisplacedCase{"LoopOfThree", {{1040 + kNext, 1136}, {1136 + kNext, 1232}, {1232 + kNext, 1040}}, 0,
                      {500, 501, 502, 503, 101}},
        MisplacedCase{"LoopOfThreeTwoRenumbered",
                      {{1040 + kNext, 1136}, {1136 + kNext, 1232}, {1232 + kNext, 1040}, {1136 + kRecnum, 500},
                       {1232 + kRecnum, 500}},
                      0, {500, 503, 101}},
        MisplacedCase{"NumberedZero", {{1136 + kRecnum, 0}}, 0, {500, 502, 503, 101}},
        MisplacedCase{"NumberedNegative", {{1136 + kRecnum, -1}}, 0, {500, 502, 503, 101}},
        MisplacedCase{"FixedNumberLeftOutOfIssued", {}, 500, {500, 501, 502, 503}},
        MisplacedCase{"PastTheCounterLeftOutOfIssued", {{1136 + kRecnum, 501 + 256}}, 500, {500, 502, 503}},
        MisplacedCase{"OtherGroupNotListed", {{1136 + kGroup, 2}}, 0, {500, 502, 503, 101}}),
    [](const ::testing::TestParamInfo<MisplacedCase>& info) { return std::string(info.param.name); });

// A file cut at any byte inside a block, the free list's blocks lying behind the
// cut: the writable listing cuts the link to the cut block as one into nothing,
// the free list before the first block past the end, and makes what the cut
// block left a free block; the records before it stay, and what is written next
// lands behind it, so the blocks tile the file again. Read-only, the listing
// fails and nothing is written.
TEST_F(DamageTest, BlockCutByTheFileEndIsCutLikeALinkIntoNothing) {
    int64_t at = 0;  // the block of 503
    {
        auto f = Make();
        for (int i = 0; i < 6; ++i) f->AddRecord(1, Pattern(100, i));  // 500 to 505, 196 bytes each
        f->DeleteRecord(505);  // a free block behind the cut
        at = 1040 + 3 * 196;
    }
    const std::string good = testing_support::ReadFileBytes(path);
    for (int64_t cut = at + 1; cut < at + 196; ++cut) {
        SCOPED_TRACE(cut);
        testing_support::WriteFileBytes(path, good.substr(0, static_cast<size_t>(cut)));
        {
            auto ro = Reopen(true);
            int fill = 0;
            EXPECT_NE(Outcome([&] { ro->EnumerateGroup(1, fill); }), "ok");
        }
        EXPECT_EQ(testing_support::ReadFileBytes(path), good.substr(0, static_cast<size_t>(cut)));
        ui.told.clear();
        auto f = Reopen();
        int fill = 0;
        store::KWListPtr list;
        ASSERT_EQ(Outcome([&] { list = f->EnumerateGroup(1, fill); }), "ok");
        EXPECT_EQ(list->Count(), 3);
        EXPECT_EQ(ui.told.size(), 1u);
        EXPECT_FALSE(f->RecordExists(503));
        for (int32_t r : {500, 501, 502}) EXPECT_EQ(f->ReadRecord(r), Pattern(100, r - 500));
        const int32_t added = f->AddRecord(1, Pattern(300, 9));
        EXPECT_EQ(f->ReadRecord(added), Pattern(300, 9));
        f.reset();
        EXPECT_EQ(CheckLayout(path).problem, "");
    }
}

// A block whose size runs past the end with blocks behind it was not cut by the
// end: its size is damaged, and the listing reports it without cutting anything.
TEST_F(DamageTest, DamagedSizeInTheMiddleIsNoCut) {
    {
        auto f = Make();
        for (int i = 0; i < 4; ++i) f->AddRecord(1, Pattern(100, i));
    }
    PokeI32(path, 1040 + 196 + 20, 0x40000000);  // 501's size
    const std::string before = testing_support::ReadFileBytes(path);
    auto f = Reopen();
    int fill = 0;
    EXPECT_EQ(Outcome([&] { f->EnumerateGroup(1, fill); }), Corrupt("Header error: blksize"));
    EXPECT_TRUE(ui.told.empty());
    EXPECT_EQ(testing_support::ReadFileBytes(path), before);
}

// A file cut at a block's end: the writable listing cuts the link into nothing,
// and the numbers that chain was issued and no longer holds are what the cut may
// have taken; a counter made huge by damage is looked at only so far.
TEST_F(DamageTest, CutLinkNamesTheNumbersItMayHaveTaken) {
    for (const int32_t counter : {0, INT32_MAX}) {
        SCOPED_TRACE(counter);
        {
            auto f = Make();
            for (const char* data : {"a", "b", "c", "d"}) f->AddRecord(1, Bytes(data));  // 500 to 503
        }
        if (counter != 0) PokeI32(path, 12, counter);
        Truncate(path, 1040 + 3 * 96);  // 503 goes
        auto f = Reopen();
        EXPECT_EQ(f->CutLinks(), 0);
        int fill = 0;
        store::KWListPtr list = f->EnumerateGroup(1, fill, 0, {}, nullptr, 500);
        EXPECT_EQ(list->Count(), 3);
        EXPECT_EQ(f->CutLinks(), 1);
        const std::vector<int32_t> missing = f->MissingInCutChains(500);
        if (counter == 0) EXPECT_EQ(missing, std::vector<int32_t>{503});
        else EXPECT_EQ(missing.size(), 1024u);
    }
}

// The listing that skips damage: a chain ends where it cannot be walked (a bad
// header, a cycle) and is counted; the records before the damage and every other
// chain are listed, and nothing is written or told.
TEST_F(DamageTest, SkippingListingGoesOnPastDamagedChains) {
    {
        auto f = Make();
        f->PutRecord(1, 500, Bytes("a"));   // 1040
        f->PutRecord(1, 756, Bytes("b"));   // 1136, chain of 500
        f->PutRecord(1, 501, Bytes("c"));   // 1232
        f->PutRecord(1, 502, Bytes("d"));   // 1328
        f->PutRecord(2, 503, Bytes("e"));   // 1424
        f->PutRecord(1, 1014, Bytes("f"));  // 1520, chain of 502
    }
    PokeI32(path, 1136 + 20, 0x40000000);  // 756's size runs past the end
    PokeI32(path, 1520 + 12, 1328);        // 1014 -> 502 -> 1014 ...
    const std::string before = testing_support::ReadFileBytes(path);
    auto f = Reopen();
    int fill = 0;
    EXPECT_EQ(Outcome([&] { f->EnumerateGroup(1, fill); }), Corrupt("Header error: blksize"));
    int skipped = 0;
    store::KWListPtr list = f->EnumerateGroup(1, fill, 0, {}, &skipped);
    std::set<int32_t> listed;
    for (int i = 0; i < list->Count(); ++i) listed.insert(list->Get(i));
    EXPECT_EQ(listed, (std::set<int32_t>{500, 501, 502, 1014}));
    EXPECT_EQ(skipped, 2);
    // The blocks themselves still tell how many records of a group the file holds.
    EXPECT_EQ(f->CountTiledGroup(1), 1);  // the tiling ends at 756's size
    f.reset();
    EXPECT_EQ(testing_support::ReadFileBytes(path), before);
    EXPECT_TRUE(ui.told.empty());
    PokeI32(path, 1136 + 20, 64);
    EXPECT_EQ(Reopen()->CountTiledGroup(1), 5);
    EXPECT_EQ(Reopen()->CountTiledGroup(2), 1);
}

TEST_F(DamageTest, DamageBehindARecordDoesNotHideIt) {
    {
        auto f = Make();
        f->PutRecord(1, 500, Bytes("first"));
        f->PutRecord(1, 756, Bytes("second"));
    }
    PokeU16(path, 1136 + 28, 0);  // 756's endMark
    auto f = Reopen();
    EXPECT_EQ(f->ReadRecord(500), Bytes("first"));
    EXPECT_TRUE(f->RecordExists(500));
    EXPECT_EQ(Outcome([&] { f->ReadRecord(756); }), Corrupt("Header error: endMark"));
    EXPECT_EQ(Outcome([&] { f->RecordExists(1012); }), Corrupt("Header error: endMark"));
    // Rewriting the sound record in place works through the damaged chain.
    f->UpdateRecord(500, Bytes("FIRST"));
    EXPECT_EQ(f->ReadRecord(500), Bytes("FIRST"));
}

TEST_F(DamageTest, FreeListLoopAndDisorderAreReported) {
    for (int32_t loopTo : {1040, 1136}) {  // back to the head, or onto itself
        SCOPED_TRACE(loopTo);
        {
            auto f = Make();
            f->AddRecord(1, Bytes("a"));
            f->AddRecord(1, Bytes("b"));
            f->AddRecord(1, Bytes("c"));
            f->DeleteRecord(500);
            f->DeleteRecord(501);  // free list 1040 -> 1136
        }
        PokeI32(path, 1136 + 12, loopTo);  // merging 1040 with 1136 does not hide the loop
        auto f = Reopen();
        EXPECT_EQ(Outcome([&] { f->AddRecord(1, Pattern(500, 1)); }), Corrupt("Header error: next"));
        EXPECT_EQ(f->ReadRecord(502), Bytes("c"));
    }
}

TEST_F(DamageTest, BlockAlreadyFreeIsNotFreedTwice) {
    {
        auto f = Make();
        f->AddRecord(1, Bytes("a"));
        f->AddRecord(1, Bytes("b"));
        f->DeleteRecord(501);  // 1136 free
    }
    // Record 500's chain now also leads into the free block's place in the list.
    PokeI32(path, 16 + 4 * (500 % 256), 1136);
    PokeI32(path, 1136 + 4, 500);
    PokeU16(path, 1136 + 16, 0);
    PokeI32(path, 1136 + 8, 1);
    auto f = Reopen();
    EXPECT_EQ(Outcome([&] { f->DeleteRecord(500); }), Corrupt("Header error: next"));
}

TEST_F(DamageTest, HugeFreeBlockIsRefusedBeforeItIsSplit) {
    {
        auto f = Make();
        f->AddRecord(1, Bytes("a"));
        f->AddRecord(1, Bytes("b"));
        f->DeleteRecord(500);
    }
    PokeI32(path, 1040 + 20, 0x7FFF0000);
    auto f = Reopen();
    EXPECT_EQ(Outcome([&] { f->AddRecord(1, Bytes("c")); }), Corrupt("Header error: blksize"));
    EXPECT_LT(std::filesystem::file_size(path), 4096u);
}

// --- group listings ----------------------------------------------------------------

struct ListCase {
    const char* name;
    int matching;
    bool onDisk;
};

class GroupListTest : public DamageTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(GroupListTest, MovesToTheFileListWhenTheMemoryListIsFull) {
    const ListCase& c = GetParam();
    auto f = Make();
    std::vector<int32_t> numbers;
    for (int i = 0; i < c.matching; ++i) {
        numbers.push_back(f->AddRecord(1, {}));
        if (i % 1000 == 0) f->AddRecord(2, {});
    }
    int fill = 0;
    std::vector<std::pair<int, int>> calls;
    auto list = f->EnumerateGroup(1, fill, c.matching, [&](int done, int total) {
        calls.emplace_back(done, total);
        return false;  // the answer is not used
    });
    ASSERT_EQ(list->Count(), c.matching);
    EXPECT_EQ(dynamic_cast<store::TKWDList*>(list.get()) != nullptr, c.onDisk);
    // Chain order: chain by chain, each in the order its records were added.
    std::vector<int32_t> expected;
    for (int chain = 0; chain < 256; ++chain)
        for (int32_t r : numbers)
            if (r % 256 == chain) expected.push_back(r);
    for (int i = 0; i < c.matching; ++i) ASSERT_EQ(list->Get(i), expected[i]) << i;
    // One call per listed record, none for the one that moved the list.
    EXPECT_EQ(static_cast<int>(calls.size()), c.onDisk ? c.matching - 1 : c.matching);
    // The record that moved the list to the file is told nothing.
    const int lastTold = c.matching == 9980 ? 9979 : c.matching;
    EXPECT_EQ(calls.back(), std::make_pair(lastTold, c.matching));
    EXPECT_EQ(fill, 100);
}

INSTANTIATE_TEST_SUITE_P(Table, GroupListTest,
                         ::testing::Values(ListCase{"fits", 9979, false}, ListCase{"exactlyOver", 9980, true},
                                           ListCase{"wellOver", 10050, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DamageTest, FillPercentCountsHeadersAndAreasOfUsedBlocks) {
    auto f = Make();
    f->AddRecord(1, Pattern(10, 1));
    f->AddRecord(1, Pattern(10, 2));
    f->DeleteRecord(501);
    int fill = 0;
    f->EnumerateGroup(7, fill);
    // used 1040 + 96 of 1232 bytes = 92.2%
    EXPECT_EQ(fill, 92);
}

}  // namespace

namespace {

TEST_F(DamageTest, DamageFurtherDownTheFreeListDoesNotStopAnEarlierFit) {
    {
        auto f = Make();
        int32_t a = f->AddRecord(1, Pattern(132, 1));  // 1040, area 196
        f->AddRecord(1, Pattern(10, 2));               // 1268
        int32_t c = f->AddRecord(1, Pattern(10, 3));   // 1364
        f->AddRecord(1, Pattern(10, 4));               // 1460
        f->UpdateRecord(a, Pattern(64, 1));             // free tail 1136 (100)
        f->DeleteRecord(a);                            // free 1040 (64) -> 1136
        f->DeleteRecord(c);                            // -> 1364
    }
    PokeU16(path, 1364 + 28, 0);  // the last free block is damaged
    auto f = Reopen();
    int32_t d = f->AddRecord(2, Pattern(130, 5));  // 1040 and 1136 merge to 196 and fit
    EXPECT_EQ(f->ReadRecord(d), Pattern(130, 5));
    EXPECT_EQ(PeekI32(path, 1040 + 4), d);
    EXPECT_EQ(PeekI32(path, 1040 + 20), 196);
    EXPECT_EQ(f->Header().freeHead, 1364);
    // The next allocation meets the damage.
    EXPECT_EQ(Outcome([&] { f->AddRecord(2, Pattern(10, 6)); }), Corrupt("Header error: endMark"));
    EXPECT_EQ(f->ReadRecord(d), Pattern(130, 5));
}

}  // namespace
