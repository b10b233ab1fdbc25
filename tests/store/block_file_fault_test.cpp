// Fault injection: the k-th read or write of a scenario fails, for every k. After
// each failure the file reopens (or reports its damage with the block file's
// message), every record whose change completed reads back intact, the record in
// flight reads back old or new (or reports damage), and the file stays usable.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "block_file_support.h"
#include "store/block_file.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"

using namespace block_file_testing;
using store::TBlockFile;

namespace {

using Data = std::vector<uint8_t>;

// A change that was under way when a failure struck: its record, and its data
// before and after (nullopt: absent).
struct Pending {
    int32_t recnum = 0;
    std::optional<Data> before, after;
};

struct Model {
    std::map<int32_t, Data> records;  // what completed changes left
    Pending current;                  // the change under way
    std::vector<Pending> unsettled;   // changes a failure interrupted
};

size_t TextSize(int i) { return static_cast<size_t>((i * i * 37) % 4000 + (i % 3 == 0 ? 5 : 100)); }

// Drives a block file while keeping the model in step with completed changes.
class Driver {
public:
    Driver(TBlockFile& file, Model& model) : f_(file), m_(model) {}

    int32_t Add(int32_t group, const Data& data) {
        Begin(0, std::nullopt);
        const int32_t r = f_.AddRecord(group, data);
        m_.records[r] = data;
        m_.current = {};
        return r;
    }
    void Put(int32_t group, int32_t r, const Data& data) {
        Begin(r, data);
        f_.PutRecord(group, r, data);
        Done(r, data);
    }
    void Update(int32_t r, const Data& data) {
        Begin(r, data);
        f_.UpdateRecord(r, data);
        Done(r, data);
    }
    void Delete(int32_t r) {
        Begin(r, std::nullopt);
        f_.DeleteRecord(r);
        m_.records.erase(r);
        m_.current = {};
    }

private:
    void Begin(int32_t r, std::optional<Data> after) {
        m_.current.recnum = r;
        m_.current.before = m_.records.count(r) ? std::optional<Data>(m_.records[r]) : std::nullopt;
        m_.current.after = std::move(after);
    }
    void Done(int32_t r, const Data& data) {
        m_.records[r] = data;
        m_.current = {};
    }

    TBlockFile& f_;
    Model& m_;
};

// Create, 20 topics (item and text), the tree saved twice, rewrites that grow,
// shrink and keep size, deletes, and adds that reuse the freed space.
void Scenario(TBlockFile& f, Model& m) {
    Driver d(f, m);
    f.SetFirstRecNum(500);
    f.CreateFile();
    std::vector<int32_t> items, texts;
    for (int i = 0; i < 20; ++i) {
        items.push_back(d.Add(1, Pattern(60 + i * 3, i)));
        texts.push_back(d.Add(2, Pattern(TextSize(i), 1000 + i)));
    }
    d.Put(3, 101, Pattern(90, 1));
    d.Put(4, 300, Pattern(800, 2));
    d.Put(4, 301, Pattern(1300, 3));
    for (int i = 0; i < 5; ++i) d.Update(texts[i], Pattern(TextSize(i) * 2 + 70, 2000 + i));
    for (int i = 5; i < 10; ++i) d.Update(texts[i], Pattern(12, 3000 + i));
    for (int i = 10; i < 13; ++i) d.Update(items[i], Pattern(60 + i * 3, 4000 + i));
    for (int i = 15; i < 20; ++i) {
        d.Delete(texts[i]);
        d.Delete(items[i]);
    }
    for (int j = 0; j < 3; ++j) d.Add(2, Pattern(150 + 400 * j, 5000 + j));
}

// More changes on a file after a failure, to show nothing overlaps.
void CarryOn(TBlockFile& f, Model& m) {
    if (m.current.recnum != 0) {
        m.records.erase(m.current.recnum);
        m.unsettled.push_back(m.current);
    }
    m.current = {};
    Driver d(f, m);
    std::vector<int32_t> settled;
    for (const auto& [r, data] : m.records)
        if (r >= 500) settled.push_back(r);
    for (int j = 0; j < 4; ++j) d.Add(2, Pattern(30 + 700 * j, 6000 + j));
    if (settled.size() >= 3) {
        d.Update(settled[0], Pattern(2500, 7000));
        d.Update(settled[1], Pattern(20, 7001));
        d.Delete(settled[2]);
    }
}

enum class Kind { Write, Read };

struct FaultCase {
    const char* name;
    Kind kind;
    bool carryOnInPlace;  // the failure passes and the same file goes on
    bool afterReopen;     // failures strike while the finished file is reopened, read and changed
};

class FaultTest : public ::testing::TestWithParam<FaultCase> {
protected:
    // Every record of the model reads back as the model says; interrupted changes
    // read back old, new, absent as allowed, or report damage.
    void ExpectRecords(TBlockFile& f, const Model& m) {
        for (const auto& entry : m.records) {
            const auto r = entry.first;
            const auto& data = entry.second;
            if (r == m.current.recnum) continue;
            Data got;
            ASSERT_EQ(FaultOutcome([&] { got = f.ReadRecord(r); }), "ok") << r;
            ASSERT_EQ(got, data) << r;
        }
        ExpectUnsettled(f, m.current);
        for (const Pending& p : m.unsettled) ExpectUnsettled(f, p);
    }

    // Old, new, absent as allowed, or damage reported.
    void ExpectUnsettled(TBlockFile& f, const Pending& p) {
        if (p.recnum == 0) return;
        Data got;
        const std::string outcome = FaultOutcome([&] { got = f.ReadRecord(p.recnum); });
        if (outcome == "ok") {
            EXPECT_TRUE((p.before && got == *p.before) || (p.after && got == *p.after)) << p.recnum;
        } else if (outcome == "Record not found: " + path) {
            EXPECT_TRUE(!p.before || !p.after) << p.recnum;
        } else {
            EXPECT_NE(outcome.find("File seems corrupted: " + path), std::string::npos) << outcome;
        }
    }

    void ExpectListable(TBlockFile& f) {
        for (int32_t group = 1; group <= 4; ++group) {
            int fill = 0;
            EXPECT_EQ(FaultOutcome([&] { f.EnumerateGroup(group, fill); }), "ok");
        }
    }

    testing_support::TempDir dir;
    std::string path = dir.file("fault.varnook");
    testing_support::ScriptedUi ui;
};

TEST_P(FaultTest, EveryFailurePointLeavesAUsableFile) {
    const FaultCase& c = GetParam();
    // Under the plan runs either the whole scenario on a new file, or a reopen of
    // the finished scenario's file and more changes.
    Model baseModel;
    std::string baseBytes;
    if (c.afterReopen) {
        {
            TBlockFile f(path, 257);
            Scenario(f, baseModel);
        }
        baseBytes = testing_support::ReadFileBytes(path);
    }
    bool opened = false;  // a file whose Open failed is dropped, as its owner does
    auto phase = [&](TBlockFile& f, Model& m) {
        if (c.afterReopen) {
            opened = false;
            f.Open(256);
            opened = true;
            for (const auto& [r, data] : m.records) {
                if (f.ReadRecord(r) != data) throw platform::Exception("read back wrong: " + path);
            }
            CarryOn(f, m);
        } else {
            Scenario(f, m);
        }
    };
    auto prepare = [&](Model& m) {
        m = baseModel;
        if (c.afterReopen) {
            testing_support::WriteFileBytes(path, baseBytes);
        } else {
            std::filesystem::remove(path);
        }
    };
    int64_t operations = 0;
    {
        Model m;
        prepare(m);
        store::TFaultPlan counting;
        store::TScopedFaultPlan scope(counting);
        TBlockFile f(path, 257);
        phase(f, m);
        operations = c.kind == Kind::Write ? counting.writes : counting.reads;
    }
    ASSERT_GT(operations, 10);

    for (int64_t k = 1; k <= operations; ++k) {
        SCOPED_TRACE("failing operation " + std::to_string(k));
        Model m;
        prepare(m);
        std::string failure = "ok";
        {
            store::TFaultPlan plan;
            (c.kind == Kind::Write ? plan.failWriteAt : plan.failReadAt) = k;
            plan.sticky = !c.carryOnInPlace;
            store::TScopedFaultPlan scope(plan);
            TBlockFile f(path, 257);
            failure = FaultOutcome([&] { phase(f, m); });
            if (c.kind == Kind::Write) {
                ASSERT_NE(failure, "ok");  // every write is checked
            }
            if (failure != "ok") {
                ASSERT_EQ(failure.substr(failure.size() - path.size()), path) << failure;
            }
            if (c.carryOnInPlace && f.IsOpen() && m.records.size() > 0 && (opened || !c.afterReopen)) {
                ExpectRecords(f, m);
                ASSERT_EQ(FaultOutcome([&] { CarryOn(f, m); }), "ok");
                ExpectRecords(f, m);
            }
        }
        TBlockFile f(path, 257);
        const std::string opened = FaultOutcome([&] { f.Open(256); });
        if (opened != "ok") {
            // Only a file whose header never got written may refuse to open.
            EXPECT_EQ(opened, "Short header. File seems corrupted: " + path);
            EXPECT_TRUE(m.records.empty());
            continue;
        }
        ExpectRecords(f, m);
        ExpectListable(f);
        ASSERT_EQ(FaultOutcome([&] { CarryOn(f, m); }), "ok");
        ExpectRecords(f, m);
        EXPECT_EQ(CheckLayout(path, true).problem, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Table, FaultTest,
                         ::testing::Values(FaultCase{"writeFailsAndStops", Kind::Write, false, false},
                                           FaultCase{"writeFailsOnce", Kind::Write, true, false},
                                           FaultCase{"readFailsAndStops", Kind::Read, false, false},
                                           FaultCase{"readFailsOnce", Kind::Read, true, false},
                                           FaultCase{"writeFailsAfterReopen", Kind::Write, false, true},
                                           FaultCase{"readFailsAfterReopen", Kind::Read, false, true},
                                           FaultCase{"readFailsOnceAfterReopen", Kind::Read, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FaultLockTest, InjectedLockFailureIsInUse) {
    testing_support::TempDir dir;
    const std::string path = dir.file("lock.varnook");
    { TBlockFile(path, 257).CreateFile(); }
    store::TFaultPlan plan;
    plan.failLockAt = 1;
    store::TScopedFaultPlan scope(plan);
    TBlockFile f(path, 257);
    EXPECT_EQ(FaultOutcome([&] { f.Open(256); }),
              "Error: The file seems to be already in use by another program or another user. Or, you "
              "double-clicked on a link instead of single-click.\r\nFile: " +
                  path);
    EXPECT_TRUE(f.InUse());
    EXPECT_EQ(FaultOutcome([&] { f.Open(256); }), "ok");  // the second lock is not refused
}

}  // namespace
