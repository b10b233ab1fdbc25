// Writes gathered in memory while a document is built: the file ends byte for byte
// as writing through leaves it, in few large write requests, reads see what is
// gathered, and a write request that fails surfaces as the block file's write error.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <iterator>
#include <map>
#include <span>

#include "block_file_support.h"
#include "store/block_file.h"
#include "store/file_io.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"

using namespace block_file_testing;
using store::TBlockFile;

namespace {

using Data = std::vector<uint8_t>;

enum class End { EndGathering, Flush, Close, FreedAfterFlush };

// Records whose block lies before that of an older record: put into space the
// file held already. Read from the blocks' tiling, from the last to the first.
int64_t ReusedRecords(const std::string& file) {
    auto i32 = [&](size_t at) {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(file[at + i])) << (8 * i);
        return static_cast<int32_t>(v);
    };
    std::vector<int32_t> recnums;
    for (size_t at = 1040; at + 32 <= file.size(); at += 32 + static_cast<size_t>(i32(at + 20)))
        if (file[at + 16] == 0 && i32(at + 4) >= 500) recnums.push_back(i32(at + 4));
    int64_t reused = 0;
    int32_t oldestAfter = INT32_MAX;
    for (auto it = recnums.rbegin(); it != recnums.rend(); ++it) {
        if (*it > oldestAfter) ++reused;
        oldestAfter = std::min(oldestAfter, *it);
    }
    return reused;
}

// The file's bytes equal the expected ones; else where they first differ (the
// files are megabytes: printed whole, a failure says nothing).
testing::AssertionResult SameBytes(const std::string& got, const std::string& expected) {
    if (got == expected) return testing::AssertionSuccess();
    const auto [at, unused] = std::mismatch(got.begin(), got.end(), expected.begin(), expected.end());
    return testing::AssertionFailure() << "sizes " << got.size() << " and " << expected.size()
                                       << ", first difference at byte " << (at - got.begin());
}

struct Case {
    const char* name;
    End end;
};

class GatheredWritesTest : public ::testing::TestWithParam<Case> {
protected:
    // Items and texts of about 8 MB (past two sendings of gathered pages), the tree
    // record growing now and then so that its old blocks are freed and reused, and
    // earlier records read back on the way.
    void Build(TBlockFile& f, bool gathered) {
        written.clear();
        f.SetFirstRecNum(500);
        f.CreateFile();
        if (gathered) f.BeginGathering();
        std::vector<int32_t> made;
        for (int i = 0; i < 3000; ++i) {
            Data item = Pattern(80 + static_cast<size_t>(i % 50), static_cast<uint32_t>(i));
            made.push_back(f.AddRecord(1, item));
            written[made.back()] = {item};
            Data text = Pattern(1000 + static_cast<size_t>(i * 7919 % 3000), static_cast<uint32_t>(100000 + i));
            made.push_back(f.AddRecord(2, text));
            written[made.back()] = {text};
            if (i % 500 == 499) {
                written[300].push_back(Pattern(static_cast<size_t>(8 * i), static_cast<uint32_t>(i)));
                f.PutRecord(4, 300, written[300].back());
            }
            if (i % 97 == 96) {
                const int32_t earlier = made[made.size() / 3];
                ASSERT_EQ(f.ReadRecord(earlier), written[earlier].back()) << earlier;
            }
        }
        int fill = 0;
        EXPECT_EQ(f.EnumerateGroup(2, fill)->Count(), 3000);
    }

    // The last records made freed: their blocks lie in the pages that stay held
    // after a sending, and the free list's links into them gather in those pages.
    void FreeLast(TBlockFile& f) {
        for (int k = 0; k < 6; ++k) {
            const int32_t last = std::prev(written.end())->first;
            f.DeleteRecord(last);
            written.erase(last);
        }
    }

    testing_support::TempDir dir;
    std::string path = dir.file("gathered.varnook");
    std::map<int32_t, std::vector<Data>> written;  // every version, the last one last
};

TEST_P(GatheredWritesTest, FileEndsAsWritingThroughLeavesItInFewLargeWrites) {
    {
        TBlockFile plain(path, 257);
        Build(plain, false);
        if (GetParam().end == End::FreedAfterFlush) FreeLast(plain);
    }
    const std::string through = testing_support::ReadFileBytes(path);
    std::filesystem::remove(path);

    store::TFaultPlan counting;
    {
        store::TScopedFaultPlan scope(counting);
        TBlockFile f(path, 257);
        Build(f, true);
        if (GetParam().end == End::EndGathering) f.EndGathering();
        if (GetParam().end == End::Flush) {
            f.Flush();
            EXPECT_TRUE(SameBytes(testing_support::ReadFileBytes(path), through));
        }
        if (GetParam().end == End::FreedAfterFlush) {
            f.Flush();
            FreeLast(f);
            f.EndGathering();
        }
    }
    EXPECT_TRUE(SameBytes(testing_support::ReadFileBytes(path), through));
    // Two write requests per 64 KB, and for each record put into space that the
    // file held already (the tree's freed blocks) a few of its own: it goes to the
    // file after what gathered before it.
    EXPECT_LE(counting.writes * store::TFileIo::kPageSize, 2 * static_cast<int64_t>(through.size()) +
                                                              6 * ReusedRecords(through) * store::TFileIo::kPageSize);
    EXPECT_GT(through.size(), 8u << 20);

    TBlockFile f(path, 257);
    f.Open(256);
    for (const auto& [r, versions] : written) ASSERT_EQ(f.ReadRecord(r), versions.back()) << r;
}

INSTANTIATE_TEST_SUITE_P(Table, GatheredWritesTest,
                         ::testing::Values(Case{"EndGathering", End::EndGathering}, Case{"Flush", End::Flush},
                                           Case{"Close", End::Close},
                                           Case{"FreedAfterFlush", End::FreedAfterFlush}),
                         [](const auto& info) { return std::string(info.param.name); });

// Every write request failing in turn: the build stops with the write error, and
// the file then reads back no record other than as one of its versions was written.
TEST_F(GatheredWritesTest, EveryFailedWriteStopsTheBuildWithTheWriteError) {
    int64_t total = 0;
    {
        store::TFaultPlan counting;
        store::TScopedFaultPlan scope(counting);
        TBlockFile f(path, 257);
        Build(f, true);
        f.EndGathering();
        total = counting.writes;
    }
    ASSERT_GT(total, 2);
    for (int64_t k = 1; k <= total; ++k) {
        SCOPED_TRACE("write " + std::to_string(k) + " fails");
        std::filesystem::remove(path);
        {
            store::TFaultPlan plan;
            plan.failWriteAt = k;
            store::TScopedFaultPlan scope(plan);
            TBlockFile f(path, 257);
            EXPECT_EQ(FaultOutcome([&] {
                          Build(f, true);
                          f.EndGathering();
                      }),
                      "Error in writing file " + path);
        }
        TBlockFile f(path, 257);
        const std::string opened = FaultOutcome([&] { f.Open(256); });
        if (opened != "ok") {
            EXPECT_EQ(opened, "Short header. File seems corrupted: " + path);
            continue;
        }
        for (const auto& [r, versions] : written) {
            Data got;
            const std::string read = FaultOutcome([&] { got = f.ReadRecord(r); });
            if (read == "ok") EXPECT_NE(std::find(versions.begin(), versions.end(), got), versions.end()) << r;
            else if (read != "Record not found: " + path)
                EXPECT_NE(read.find("File seems corrupted: " + path), std::string::npos) << read;
        }
    }
}

// A write cut short at a byte (a full disk, a size limit, a kill inside a write)
// anywhere in a gathered build, of a new document or of one that grows: the file
// that the store alone then opens is whole, and goes on taking records.
struct CutCase {
    const char* name;
    bool existing;
};

class GatheredCutTest : public ::testing::TestWithParam<CutCase> {
protected:
    void Add(TBlockFile& f, int32_t group, const Data& data) {
        const int32_t r = f.AddRecord(group, data);
        written[r].push_back(data);
        made.push_back(r);
    }
    void Put(TBlockFile& f, int32_t r, const Data& data) {
        written[r].push_back(data);
        f.PutRecord(4, r, data);
    }

    // The document the build grows: records written through, some of them deleted
    // and the tree record grown, so the build meets a free list and links into
    // blocks that the file already holds.
    void MakeBase() {
        TBlockFile f(base, 257);
        f.SetFirstRecNum(500);
        f.CreateFile();
        for (int i = 0; i < 1200; ++i) {
            Add(f, 1, Pattern(80 + static_cast<size_t>(i % 50), static_cast<uint32_t>(i)));
            Add(f, 2, Pattern(600 + static_cast<size_t>(i * 7919 % 2000), static_cast<uint32_t>(50000 + i)));
            if (i % 300 == 0) Put(f, 300, Pattern(static_cast<size_t>(4 * i + 100), static_cast<uint32_t>(i)));
            if (i % 9 == 8) f.DeleteRecord(made[made.size() - 5]);
        }
    }

    // Some 6 MB of items and texts, gathered: past one sending of gathered pages,
    // the tree record grown now and then (its old blocks freed and taken again),
    // and a few records deleted on the way.
    void Build(TBlockFile& f) {
        if (GetParam().existing) {
            f.Open(256);
        } else {
            f.SetFirstRecNum(500);
            f.CreateFile();
        }
        f.BeginGathering();
        for (int i = 0; i < 2000; ++i) {
            Add(f, 1, Pattern(80 + static_cast<size_t>(i % 50), static_cast<uint32_t>(7000 + i)));
            Add(f, 2, Pattern(1000 + static_cast<size_t>(i * 7919 % 3000), static_cast<uint32_t>(90000 + i)));
            if (i % 400 == 399) Put(f, 300, Pattern(static_cast<size_t>(10 * i), static_cast<uint32_t>(i)));
            if (i % 250 == 249) f.DeleteRecord(made[made.size() / 2]);
        }
        f.EndGathering();
    }

    void Fresh() {
        std::filesystem::remove(path);
        if (GetParam().existing) std::filesystem::copy_file(base, path);
    }

    // The build again from the start, cut short before byte `cut` (counted from 1
    // over all bytes written); how many bytes it wrote.
    int64_t BuildCutAt(int64_t cut) {
        Fresh();
        made.resize(basePart);
        store::TFaultPlan plan;
        plan.cutWriteAtByte = cut;
        store::TScopedFaultPlan scope(plan);
        TBlockFile f(path, 257);
        EXPECT_EQ(FaultOutcome([&] { Build(f); }), "Error in writing file " + path);
        return plan.bytesWritten;
    }

    // The file, as the store alone then opens it, is whole: every record listed is
    // one of its versions, nothing is told, and it goes on taking records.
    void ExpectOpensWhole() {
        EXPECT_EQ(CheckLayout(path, true, true).problem, "");
        ui.told.clear();
        TBlockFile f(path, 257);
        ASSERT_EQ(FaultOutcome([&] { f.Open(256); }), "ok");
        int32_t highest = 0;
        for (int32_t group : {1, 2, 4}) {
            int fill = 0;
            store::KWListPtr listed;
            ASSERT_EQ(FaultOutcome([&] { listed = f.EnumerateGroup(group, fill); }), "ok") << group;
            for (int i = 0; i < listed->Count(); ++i) {
                const int32_t r = listed->Get(i);
                highest = std::max(highest, r);
                const auto& versions = written[r];
                Data got;
                ASSERT_EQ(FaultOutcome([&] { got = f.ReadRecord(r); }), "ok") << r;
                EXPECT_NE(std::find(versions.begin(), versions.end(), got), versions.end()) << r;
            }
        }
        EXPECT_GE(f.Header().lastRecNum, highest);
        EXPECT_TRUE(ui.told.empty()) << ui.told.front().text;
        const Data more = Pattern(333, 1);
        int32_t added = 0;
        ASSERT_EQ(FaultOutcome([&] { added = f.AddRecord(1, more); }), "ok");
        EXPECT_EQ(f.ReadRecord(added), more);
        int fill = 0;
        EXPECT_EQ(FaultOutcome([&] { f.EnumerateGroup(1, fill); }), "ok");
    }

    // A four-byte field that a write changes inside what the file holds: where its
    // first byte is among all bytes written (counted from 1), and its values.
    struct SentField {
        int64_t firstByte;
        int64_t offset;
        uint8_t before[4];
        uint8_t after[4];
    };

    // The fields changed by a write of a sending into what the file held (the
    // sending writes there whole pages of links): header fields from freeHead on,
    // and the next of every block whose header the file holds there.
    void FindSentFields(int64_t writtenBefore, int64_t offset, std::span<const iovec> pieces,
                        std::vector<SentField>& out) {
        const std::string old = testing_support::ReadFileBytes(path);
        if (offset % store::TFileIo::kPageSize != 0 || offset >= static_cast<int64_t>(old.size())) return;
        std::string now;
        for (const iovec& piece : pieces) now.append(static_cast<const char*>(piece.iov_base), piece.iov_len);
        const int64_t end = std::min<int64_t>(offset + static_cast<int64_t>(now.size()), old.size());
        auto byteAt = [&](int64_t at) { return static_cast<uint8_t>(old[static_cast<size_t>(at)]); };
        auto isBlockHeader = [&](int64_t at) {
            return at >= 1040 && at + 32 <= static_cast<int64_t>(old.size()) && byteAt(at) == 0xFE &&
                   byteAt(at + 1) == 0xFF && byteAt(at + 28) == 0xFF && byteAt(at + 29) == 0xFE && byteAt(at + 16) <= 1;
        };
        int64_t lastField = -1;
        for (int64_t at = offset; at < end; ++at) {
            if (static_cast<uint8_t>(now[static_cast<size_t>(at - offset)]) == byteAt(at)) continue;
            int64_t field = -1;
            if (at < 1040) {
                if (at >= 4) field = at & ~int64_t{3};
            } else {
                for (int64_t start = at - 3; start <= at && field < 0; ++start)
                    if (isBlockHeader(start - 12)) field = start;
            }
            if (field < 0 || field == lastField || field < offset || field + 4 > end) continue;
            lastField = field;
            SentField sent{writtenBefore + (field - offset) + 1, field, {}, {}};
            for (int i = 0; i < 4; ++i) {
                sent.before[i] = byteAt(field + i);
                sent.after[i] = static_cast<uint8_t>(now[static_cast<size_t>(field - offset + i)]);
            }
            out.push_back(sent);
        }
    }

    testing_support::ScriptedUi ui;
    testing_support::TempDir dir;
    std::string path = dir.file("cut.varnook");
    std::string base = dir.file("base.varnook");
    std::map<int32_t, std::vector<Data>> written;  // every version of every record
    std::vector<int32_t> made;
    size_t basePart = 0;  // records of the document the build grows
};

TEST_P(GatheredCutTest, FileCutShortAtAnyByteOpensWholeAndTakesMoreRecords) {
    if (GetParam().existing) MakeBase();
    basePart = made.size();
    Fresh();
    int64_t total = 0;
    {
        store::TFaultPlan counting;
        store::TScopedFaultPlan scope(counting);
        TBlockFile f(path, 257);
        Build(f);
        total = counting.bytesWritten;
    }
    ASSERT_GT(total, 5 << 20);
    std::vector<int64_t> cuts = {2000, 40000, 65536 + 17, 300000, 1 << 20, 3 << 20, (4 << 20) - 100, total};
    for (int k = 1; k <= 30; ++k) cuts.push_back(1040 + (total - 1040) * k / 31);

    for (int64_t cut : cuts) {
        SCOPED_TRACE("cut before byte " + std::to_string(cut) + " of " + std::to_string(total));
        EXPECT_EQ(BuildCutAt(cut), cut - 1);
        ExpectOpensWhole();
    }
}

// A cut inside one of the four bytes of a field that a sending changes inside what
// the file held (a header field, a block's next) leaves that field torn, its first
// bytes new and the rest old, and nothing else: with its old value put back, the
// file opens whole.
TEST_P(GatheredCutTest, CutInsideASentFieldTearsThatFieldAlone) {
    if (GetParam().existing) MakeBase();
    basePart = made.size();
    Fresh();
    std::vector<SentField> fields;
    {
        store::TFaultPlan counting;
        counting.beforeWrite = [&](int64_t offset, std::span<const iovec> pieces) {
            FindSentFields(counting.bytesWritten, offset, pieces, fields);
        };
        store::TScopedFaultPlan scope(counting);
        TBlockFile f(path, 257);
        Build(f);
    }
    // The first record counter, free-list head and chain head sent, and block
    // links spread over all sendings.
    std::vector<SentField> chosen;
    for (int64_t header : {12, 4, 16}) {
        auto it = std::find_if(fields.begin(), fields.end(), [&](const SentField& s) {
            return header == 16 ? s.offset >= 16 && s.offset < 1040 : s.offset == header;
        });
        if (it != fields.end()) chosen.push_back(*it);
    }
    std::vector<SentField> links;
    std::copy_if(fields.begin(), fields.end(), std::back_inserter(links),
                 [](const SentField& s) { return s.offset >= 1040; });
    ASSERT_GE(links.size(), 7u);
    for (size_t k = 0; k < 7; ++k) chosen.push_back(links[k * (links.size() - 1) / 6]);
    ASSERT_GE(chosen.size(), 9u);

    for (const SentField& field : chosen) {
        for (int64_t k = 0; k < 4; ++k) {
            const int64_t cut = field.firstByte + k;
            SCOPED_TRACE("cut before byte " + std::to_string(k) + " of the field at " + std::to_string(field.offset));
            BuildCutAt(cut);
            const std::string file = testing_support::ReadFileBytes(path);
            ASSERT_GE(file.size(), static_cast<size_t>(field.offset + 4));
            for (int64_t i = 0; i < 4; ++i)
                EXPECT_EQ(static_cast<uint8_t>(file[field.offset + i]), i < k ? field.after[i] : field.before[i]) << i;
            int32_t before = 0;
            for (int i = 3; i >= 0; --i) before = before << 8 | field.before[i];
            PokeI32(path, field.offset, before);
            ExpectOpensWhole();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, GatheredCutTest,
                         ::testing::Values(CutCase{"NewDocument", false}, CutCase{"GrowingDocument", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
