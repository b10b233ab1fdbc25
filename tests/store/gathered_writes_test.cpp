// Writes gathered in memory while a document is built: the file ends byte for byte
// as writing through leaves it, in few large write requests, reads see what is
// gathered, and a write request that fails surfaces as the block file's write error.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "block_file_support.h"
#include "store/block_file.h"
#include "store/file_io.h"
#include "support/temp_dir.h"

using namespace block_file_testing;
using store::TBlockFile;

namespace {

using Data = std::vector<uint8_t>;

enum class End { EndGathering, Flush, Close };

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

    testing_support::TempDir dir;
    std::string path = dir.file("gathered.varnook");
    std::map<int32_t, std::vector<Data>> written;  // every version, the last one last
};

TEST_P(GatheredWritesTest, FileEndsAsWritingThroughLeavesItInFewLargeWrites) {
    {
        TBlockFile plain(path, 257);
        Build(plain, false);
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
            EXPECT_EQ(testing_support::ReadFileBytes(path), through);
        }
    }
    EXPECT_EQ(testing_support::ReadFileBytes(path), through);
    EXPECT_LE(counting.writes * store::TFileIo::kPageSize, 2 * static_cast<int64_t>(through.size()));
    EXPECT_GT(through.size(), 8u << 20);

    TBlockFile f(path, 257);
    f.Open(256);
    for (const auto& [r, versions] : written) ASSERT_EQ(f.ReadRecord(r), versions.back()) << r;
}

INSTANTIATE_TEST_SUITE_P(Table, GatheredWritesTest,
                         ::testing::Values(Case{"EndGathering", End::EndGathering}, Case{"Flush", End::Flush},
                                           Case{"Close", End::Close}),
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

}  // namespace
