// A read that the system refuses (an errno from the read) is not a file that
// ends early: the file layer gives the errno, the block file raises it with the
// file's name and the reason wherever it meets it, also where damage would be
// skipped or counted, and the object store tells it once without offering a
// repair or falling back to a backup record.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

#include "block_file_support.h"
#include "store/block_file.h"
#include "store/file_io.h"
#include "store/object_store.h"
#include "store_test_support.h"
#include "support/block_damage.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"

namespace {

using namespace store;

constexpr int32_t kRefusedFirst = 500;
constexpr int kRefusedRecords = 600;  // a few blocks in every chain

std::string RefusedMessage(const std::string& path) {
    return "Error in reading file " + path + "\r\n" + std::strerror(EIO);
}

std::vector<uint8_t> RecordBytes(int i) { return std::vector<uint8_t>(40 + i % 50, static_cast<uint8_t>(i)); }

// A block file of `count` records, their groups taking turns over 1 to `groups`.
void MakeRecords(const std::string& path, int count, int groups) {
    TBlockFile f(path, 257);
    f.SetFirstRecNum(kRefusedFirst);
    f.CreateFile();
    for (int i = 0; i < count; ++i) f.AddRecord(1 + i % groups, RecordBytes(i));
}

TEST(RefusedRead, TheFileLayerGivesTheErrnoAndAShortReadNone) {
    testing_support::TempDir dir;
    const std::string path = dir.file("bytes");
    testing_support::WriteFileBytes(path, std::string(100, 'x'));
    TFileIo file;
    TFileOpenError openError;
    ASSERT_TRUE(file.Open(path, TFileAccess::ReadShared, openError));
    char buffer[40];
    int error = -1;
    EXPECT_EQ(file.ReadAt(80, buffer, 40, &error), 20u);  // the end of the file
    EXPECT_EQ(error, 0);
    for (const int refusal : {EIO, 0}) {
        TFaultPlan plan;
        plan.failReadFrom = 50;
        plan.failReadTo = 60;
        plan.readErrno = refusal;
        TScopedFaultPlan scoped(plan);
        EXPECT_EQ(file.ReadAt(0, buffer, 40, &error), 40u);
        EXPECT_EQ(error, 0);
        EXPECT_EQ(file.ReadAt(40, buffer, 20, &error), 0u);
        EXPECT_EQ(error, refusal);
        EXPECT_EQ(file.ReadAt2(55, buffer, 10, buffer + 10, 10, &error), 0u);
        EXPECT_EQ(error, refusal);
    }
    // A refusal of the system itself: a folder cannot be read as bytes.
    TFileIo folder;
    ASSERT_TRUE(folder.Open(dir.path().string(), TFileAccess::ReadShared, openError));
    EXPECT_EQ(folder.ReadAt(0, buffer, 40, &error), 0u);
    EXPECT_EQ(error, EISDIR);
}

struct RefusedOperation {
    const char* name;
    std::function<void(TBlockFile&)> run;
};

// Each operation, on a healthy file opened with nothing indexed yet, meets reads
// refused from the first on: it raises the refusal, marks no chain damaged, cuts
// nothing, and does what it should once the medium reads again.
TEST(RefusedRead, EveryBlockFileReadRaisesItInsteadOfDamageOrNothing) {
    testing_support::TempDir dir;
    const std::string path = dir.file("refused.varnook");
    MakeRecords(path, kRefusedRecords, 2);
    const std::string bytes = testing_support::ReadFileBytes(path);
    uint8_t part[8];
    int fill = 0;
    int skipped = 0;
    const std::vector<RefusedOperation> operations = {
        {"Open", [](TBlockFile&) {}},
        {"ReadRecord", [](TBlockFile& f) { EXPECT_EQ(f.ReadRecord(kRefusedFirst + 7), RecordBytes(7)); }},
        {"ReadPart", [&](TBlockFile& f) { EXPECT_TRUE(f.ReadPart(kRefusedFirst, 0, part)); }},
        {"RecordExists", [](TBlockFile& f) { EXPECT_TRUE(f.RecordExists(kRefusedFirst + 300)); }},
        {"IndexAll", [](TBlockFile& f) { f.IndexAll(); }},
        {"EnumerateGroupSkippingChains",
         [&](TBlockFile& f) {
             skipped = 0;
             EXPECT_EQ(f.EnumerateGroup(1, fill, 0, {}, &skipped)->Count(), kRefusedRecords / 2);
             EXPECT_EQ(skipped, 0);
         }},
        {"CountTiledGroup", [](TBlockFile& f) { EXPECT_EQ(f.CountTiledGroup(2), kRefusedRecords / 2); }},
        {"CountChainedGroup", [](TBlockFile& f) { EXPECT_EQ(f.CountChainedGroup(2), kRefusedRecords / 2); }},
    };
    for (const RefusedOperation& op : operations) {
        SCOPED_TRACE(op.name);
        const bool atOpen = std::string(op.name) == "Open";
        TBlockFile f(path, 257);
        if (!atOpen) f.Open(256);
        {
            TFaultPlan plan;
            plan.failReadAt = 1;
            plan.readErrno = EIO;
            TScopedFaultPlan scoped(plan);
            try {
                if (atOpen) f.Open(256);
                op.run(f);
                ADD_FAILURE() << "no failure";
            } catch (const EBlockReadError& e) {
                EXPECT_EQ(e.Message(), RefusedMessage(path));
            }
            EXPECT_FALSE(f.HasDamagedChains());
            EXPECT_EQ(f.CutLinks(), 0);
        }
        if (atOpen) f.Open(256);
        op.run(f);
        EXPECT_FALSE(f.HasDamagedChains());
        EXPECT_TRUE(testing_support::ReadFileBytes(path) == bytes) << "the file changed";
    }
}

// A chain with a link into nothing (damage) is walked on disk: a read refused
// there is raised, not taken for that damage, so no chain is skipped, counted
// short or cut, and no number is taken for one the cut lost.
TEST(RefusedRead, OnADamagedChainIsRaisedNotSkippedCountedOrCut) {
    testing_support::TempDir dir;
    const std::string path = dir.file("damaged.varnook");
    MakeRecords(path, kRefusedRecords, 1);
    // The first block's next (it is record 500's, first of its chain) leads past the end.
    const auto size = static_cast<int64_t>(std::filesystem::file_size(path));
    block_file_testing::PokeI32(path, TBlockFile::kFileHeaderSize + 12, static_cast<int32_t>(size + 4096));
    const std::string bytes = testing_support::ReadFileBytes(path);
    int fill = 0;
    int skipped = 0;
    struct DamagedCase {
        const char* name;
        bool cutFirst;  // a healthy listing cuts the link before the reads are refused
        std::function<void(TBlockFile&)> run;
    };
    const std::vector<DamagedCase> cases = {
        {"EnumerateGroupSkippingChains", false, [&](TBlockFile& f) { f.EnumerateGroup(1, fill, 0, {}, &skipped); }},
        {"CountChainedGroup", false, [](TBlockFile& f) { f.CountChainedGroup(1); }},
        {"MissingInCutChains", true, [](TBlockFile& f) { f.MissingInCutChains(kRefusedFirst); }},
    };
    for (const DamagedCase& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::WriteFileBytes(path, bytes);
        testing_support::ScriptedUi ui;  // the cut's warning
        TBlockFile f(path, 257);
        f.Open(256);
        f.IndexAll();
        ASSERT_TRUE(f.HasDamagedChains());
        if (c.cutFirst) {
            f.EnumerateGroup(1, fill);
            ASSERT_EQ(f.CutLinks(), 1);
        }
        const std::string before = testing_support::ReadFileBytes(path);
        TFaultPlan plan;
        plan.failReadAt = 1;
        plan.readErrno = EIO;
        TScopedFaultPlan scoped(plan);
        skipped = 0;
        try {
            c.run(f);
            ADD_FAILURE() << "no failure";
        } catch (const EBlockReadError& e) {
            EXPECT_EQ(e.Message(), RefusedMessage(path));
        }
        EXPECT_EQ(skipped, 0);
        EXPECT_EQ(f.CutLinks(), c.cutFirst ? 1 : 0);
        EXPECT_TRUE(testing_support::ReadFileBytes(path) == before) << "the file changed";
    }
}

// A file cut inside its last block: whether the block is one the end cut is
// looked for behind its header, and a read refused there is raised, never taken
// for damage or for a cut.
TEST(RefusedRead, BehindABlockTheEndCutIsRaisedNotCut) {
    testing_support::TempDir dir;
    const std::string path = dir.file("cut.varnook");
    MakeRecords(path, kRefusedRecords, 1);
    std::string bytes = testing_support::ReadFileBytes(path);
    const auto blocks = testing_support::StoredBlocks(bytes);
    ASSERT_FALSE(blocks.empty());
    const int64_t last = blocks.back().at;
    bytes.resize(static_cast<size_t>(last + testing_support::kBlockHeader + blocks.back().datasize / 2));
    testing_support::WriteFileBytes(path, bytes);
    testing_support::ScriptedUi ui;
    TBlockFile f(path, 257);
    f.Open(256);
    TFaultPlan plan;
    plan.failReadFrom = last + testing_support::kBlockHeader;
    plan.failReadTo = static_cast<int64_t>(bytes.size());
    plan.readErrno = EIO;
    TScopedFaultPlan scoped(plan);
    int fill = 0;
    try {
        f.EnumerateGroup(1, fill);
        ADD_FAILURE() << "no failure";
    } catch (const EBlockReadError& e) {
        EXPECT_EQ(e.Message(), RefusedMessage(path));
    }
    EXPECT_EQ(f.CutLinks(), 0);
    EXPECT_TRUE(testing_support::ReadFileBytes(path) == bytes) << "the file changed";
}

// While writes gather, a page a write changes is first read from the file; that
// read refused fails the write with the system's reason.
TEST(RefusedRead, AGatheringWriteThatMustReadAPageGivesTheReason) {
    testing_support::TempDir dir;
    const std::string path = dir.file("gathering.varnook");
    MakeRecords(path, 20, 1);
    TBlockFile f(path, 257);
    f.Open(256);
    f.IndexAll();
    f.BeginGathering();
    TFaultPlan plan;
    plan.failReadFrom = 0;
    plan.failReadTo = TBlockFile::kFileHeaderSize;
    plan.readErrno = EIO;
    TScopedFaultPlan scoped(plan);
    try {
        f.AddRecord(1, RecordBytes(99));
        ADD_FAILURE() << "no failure";
    } catch (const EBlockWriteError& e) {
        EXPECT_EQ(e.Message(), "Error in writing file " + path + "\r\n" + std::strerror(EIO));
    }
}

class RefusedStore : public testing::Test {
protected:
    testing_support::ScriptedUi ui;
    testing_support::TempDir dir;
    std::string path = dir.file("trees.varnook");
    TKWODB db;
    store_testing::TMemoryTree tree;

    void SetUp() override {
        db.Open(path, true);
        tree.Fill(3, 1);
        db.SaveTopicTree(tree);
        tree.Fill(2, 2);
        db.SaveTopicTree(tree);
        db.SaveTree(tree, kRecKeywordTree);
        db.Close();
        db.Open(path, false);
        ui.told.clear();
    }
    void ExpectToldOnce() {
        ASSERT_EQ(ui.told.size(), 1u);
        EXPECT_EQ(ui.told[0].kind, platform::MsgKind::Error);
        EXPECT_EQ(ui.told[0].text, RefusedMessage(path));
    }
};

// Neither stored tree is taken from its other record when the first cannot be
// read because the system refused: the refusal is told once, with no repair note.
TEST_F(RefusedStore, TreesAreNotTakenFromTheirBackupRecord) {
    TFaultPlan plan;
    plan.failReadAt = 1;
    plan.readErrno = EIO;
    {
        TScopedFaultPlan scoped(plan);
        store_testing::TMemoryTree loaded;
        EXPECT_THROW(db.LoadTree(loaded, kRecKeywordTree, "Keywords"), EBlockReadError);
    }
    ExpectToldOnce();
    ui.told.clear();
    db.Close();
    db.Open(path, false);
    {
        TScopedFaultPlan scoped(plan);
        store_testing::TMemoryTree loaded;
        EXPECT_THROW(db.LoadTopicTree(loaded), EBlockReadError);
    }
    EXPECT_FALSE(ui.ToldContains("Varnook just recovered from a read error"));
    EXPECT_FALSE(ui.ToldContains("will now try fixing this file"));
    // Read again, both are whole.
    ui.told.clear();
    store_testing::TMemoryTree keywords, topics;
    db.LoadTree(keywords, kRecKeywordTree, "Keywords");
    db.LoadTopicTree(topics);
    EXPECT_EQ(keywords.Mark(), 2);
    EXPECT_EQ(topics.Mark(), 2);
    EXPECT_TRUE(ui.told.empty());
}

}  // namespace
