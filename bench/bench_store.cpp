// A 100,000-topic document (texts of 200 B to 8 KB compressed with -lh5-, each
// with its topic item, and the topic tree) is written, opened, its tree loaded and
// every text read in random order; SQLite does the same work beside it (one table
// of blobs keyed by record number, every blob compressed with zlib at level 6,
// written in one transaction and read in one). A second SQLite write compresses
// alike: the texts with the store's -lh5-, the rest plain; each write's label
// names its codec. Each phase stands alone on documents made once, before the first
// phase that needs them, so phases can be repeated and interleaved
// (--benchmark_repetitions=9 --benchmark_enable_random_interleaving=true); what a
// phase needs open is opened, and closed again, outside its timing. Peak memory of
// the open and load phases is the growth of the resident set's high-water mark.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <malloc.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "store/compress.h"
#include "store/object_store.h"
#include "store/nv_records.h"
#include "store/tree_stream.h"
#include "bench_counters.h"
#include "bench_files.h"

namespace {

using namespace store;

// TESSALY_BENCH_TOPICS overrides the count for a quick smoke run.
const int kTopics = [] {
    const char* env = std::getenv("TESSALY_BENCH_TOPICS");
    return env ? std::max(1, std::atoi(env)) : 100000;
}();

struct Topic {
    uint32_t offset;
    uint32_t size;
};

struct Workload {
    std::string corpus;  // texts are slices of it
    std::vector<Topic> topics;
    std::vector<int> readOrder;
    std::filesystem::path folder;

    Workload() {
        std::mt19937 rng(20261214);
        const char* words[] = {"the", "topic", "notes", "outline", "varnook", "{\\b bold}", "\\par", "link",
                               "[~JUMPVKN::Topic]", "meeting", "project", "keyword", "1999", "and", "of",
                               "\\tab", "document", "import", "{\\i text}", "list"};
        corpus = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}";
        while (corpus.size() < (1u << 20) + 8192) {
            corpus += words[rng() % 20];
            corpus += ' ';
        }
        std::uniform_int_distribution<uint32_t> size(200, 8192), offset(0, 1u << 20);
        for (int i = 0; i < kTopics; ++i) topics.push_back({offset(rng), size(rng)});
        readOrder.resize(kTopics);
        for (int i = 0; i < kTopics; ++i) readOrder[i] = i;
        std::shuffle(readOrder.begin(), readOrder.end(), rng);
        folder = BenchWorkDir("bench_store");
    }
    ~Workload() { RemoveBenchWorkDir(folder); }
    std::string Text(int i) const { return corpus.substr(topics[i].offset, topics[i].size); }
};

Workload& Work() {
    static Workload w;
    return w;
}

// Peak resident memory: return freed heap to the system, so that the resident
// set is what is in use, then reset the high-water mark; read it back after.
void ResetPeak() {
    malloc_trim(0);
    ResetPeakResident();
}
// Heap in use, to report what a phase keeps.
double HeapMb() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

// The topic tree's node payload: record number, store 0, expanded, selected.
std::vector<uint8_t> TreeOf(const std::vector<int32_t>& items) {
    TTreeStreamData tree;
    int32_t parent = TTreeStreamData::kNoParent;
    for (size_t i = 0; i < items.size(); ++i) {
        uint8_t payload[10] = {};
        for (int b = 0; b < 4; ++b) payload[b] = static_cast<uint8_t>(items[i] >> (8 * b));
        const bool child = i % 4 != 0;  // a root with three children, repeated
        const int32_t node = tree.Add(child ? parent : TTreeStreamData::kNoParent, TTreeNodeHeader{}, payload);
        if (!child) parent = node;
    }
    return WriteTreeStream(tree);
}

class ParsedTree : public IStreamTree {
public:
    std::vector<uint8_t> SaveTreeStream() override { return WriteTreeStream(data); }
    void LoadTreeStream(std::span<const uint8_t> stream) override { data = ReadTreeStream(stream); }
    void ClearTree() override { data.Clear(); }
    TTreeStreamData data;
};

// ---- the document store

// Writes the document at path: each topic's text, then its item, so the texts
// are records 500, 502, ... in topic order.
void WriteStoreDocument(const std::string& path) {
    auto& w = Work();
    std::filesystem::remove(path);
    TKWODB db;
    db.Open(path, true);
    std::vector<int32_t> items;
    for (int i = 0; i < kTopics; ++i) {
        auto text = db.NewObject<TNvListData>(kGroupText).As<IKWOText>();
        text->SetText(w.Text(i));
        text->Save();
        auto item = db.NewObject<TNvListItem>(kGroupItem).As<INvListItem>();
        item->SetItemName("Topic " + std::to_string(i));
        item->SetDataObjectId(text->GetRecNum());
        item->Save();
        items.push_back(item->GetRecNum());
    }
    struct Fixed : IStreamTree {
        std::vector<uint8_t> bytes;
        std::vector<uint8_t> SaveTreeStream() override { return bytes; }
        void LoadTreeStream(std::span<const uint8_t>) override {}
        void ClearTree() override {}
    } tree;
    tree.bytes = TreeOf(items);
    db.SaveTopicTree(tree);
    db.Close();
}

int32_t TextRecord(int topic) { return kFirstObjectRecNum + 2 * topic; }

// The documents the reading phases open are made once, or kept from an earlier
// run in TESSALY_BENCH_DIR; named after the topic count.
std::string MadeOnce(const std::string& extension, const std::function<void(const std::string&)>& write) {
    const std::string path = (Work().folder / ("bench_" + std::to_string(kTopics) + extension)).string();
    if (!std::filesystem::exists(path)) {
        const std::string part = path + ".part";
        write(part);
        std::filesystem::rename(part, path);
    }
    return path;
}

const std::string& StorePath() {
    static const std::string path = MadeOnce(".varnook", WriteStoreDocument);
    return path;
}

// Each write makes its own file, which the reading phases never see.
void TimeWrites(benchmark::State& state, const std::string& name, const std::function<void(const std::string&)>& write) {
    const std::string path = (Work().folder / name).string();
    for (auto _ : state) write(path);
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    std::filesystem::remove(path);
}

void BM_Store_Write(benchmark::State& state) {
    state.SetLabel("-lh5-, texts only");
    TimeWrites(state, "write.varnook", WriteStoreDocument);
}

void BM_Store_Open(benchmark::State& state) {
    const std::string& path = StorePath();
    double peak = 0, before = 0, heapBefore = 0, heapAfter = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TKWODB db;
        ResetPeak();
        before = ProcStatusMB("VmRSS");
        heapBefore = HeapMb();
        state.ResumeTiming();
        db.Open(path, false);
        state.PauseTiming();
        peak = ProcStatusMB("VmHWM");
        heapAfter = HeapMb();
        db.Close();
        state.ResumeTiming();
    }
    state.counters["peak_growth_MB"] = peak - before;
    state.counters["kept_MB"] = heapAfter - heapBefore;
}

void BM_Store_LoadTree(benchmark::State& state) {
    const std::string& path = StorePath();
    double peak = 0, before = 0;
    size_t nodes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TKWODB db;
        db.Open(path, false);
        ResetPeak();
        before = ProcStatusMB("VmRSS");
        state.ResumeTiming();
        ParsedTree tree;
        db.LoadTopicTree(tree);
        nodes = tree.data.Nodes().size();
        state.PauseTiming();
        peak = ProcStatusMB("VmHWM");
        db.Close();
        state.ResumeTiming();
    }
    if (nodes != static_cast<size_t>(kTopics)) state.SkipWithError("tree incomplete");
    state.counters["peak_growth_MB"] = peak - before;
}

void BM_Store_ReadAll(benchmark::State& state) {
    auto& w = Work();
    const std::string& path = StorePath();
    size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TKWODB db;
        db.Open(path, false);
        state.ResumeTiming();
        bytes = 0;
        for (int i : w.readOrder) {
            auto text = db.GetObject<TNvListData>(TextRecord(i)).As<IKWOText>();
            const std::string plain = text->GetText();
            if (plain.size() != w.topics[i].size) state.SkipWithError("text differs");
            bytes += plain.size();
        }
        state.PauseTiming();
        db.Close();
        state.ResumeTiming();
    }
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}

// ---- SQLite beside it

void Check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) throw std::runtime_error(sqlite3_errmsg(db));
}

std::vector<uint8_t> Deflate(const void* data, size_t size) {
    uLongf out = compressBound(size);
    std::vector<uint8_t> buf(out);
    compress2(buf.data(), &out, static_cast<const Bytef*>(data), size, 6);
    buf.resize(out);
    return buf;
}

std::string Inflate(const void* data, size_t size, size_t plainSize) {
    std::string out(plainSize, '\0');
    uLongf got = plainSize;
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &got, static_cast<const Bytef*>(data), size) != Z_OK)
        throw std::runtime_error("inflate");
    out.resize(got);
    return out;
}

void Insert(sqlite3_stmt* insert, sqlite3* db, int64_t id, const std::vector<uint8_t>& blob, int64_t plainSize) {
    sqlite3_bind_int64(insert, 1, id);
    sqlite3_bind_blob(insert, 2, blob.data(), static_cast<int>(blob.size()), SQLITE_STATIC);
    sqlite3_bind_int64(insert, 3, plainSize);
    Check(sqlite3_step(insert), db);
    sqlite3_reset(insert);
}

using Packer = std::function<std::vector<uint8_t>(const void* data, size_t size)>;

// The store's own -lh5- item, for the row that compresses alike on both sides.
std::vector<uint8_t> Lh5(const void* data, size_t size) {
    static TCompress compressor;
    return compressor.Compress({static_cast<const uint8_t*>(data), size}, coLH5);
}

// packText for the texts, packOther for the items and the tree.
void WriteSqliteDocumentWith(const std::string& path, const Packer& packText, const Packer& packOther) {
    auto& w = Work();
    std::filesystem::remove(path);
    sqlite3* db = nullptr;
    Check(sqlite3_open(path.c_str(), &db), db);
    Check(sqlite3_exec(db, "CREATE TABLE records(id INTEGER PRIMARY KEY, data BLOB, size INTEGER)", nullptr, nullptr,
                       nullptr),
          db);
    Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    sqlite3_stmt* insert = nullptr;
    Check(sqlite3_prepare_v2(db, "INSERT INTO records VALUES(?,?,?)", -1, &insert, nullptr), db);
    std::vector<int32_t> items;
    int64_t next = kFirstObjectRecNum;
    TKWODB scratch(false);
    for (int i = 0; i < kTopics; ++i) {
        const std::string text = w.Text(i);
        const int64_t textRec = next++;
        Insert(insert, db, textRec, packText(text.data(), text.size()), static_cast<int64_t>(text.size()));
        // The topic item, as the same component stream the store keeps.
        auto item = scratch.NewObject<TNvListItem>(kGroupItem).As<INvListItem>();
        item->SetItemName("Topic " + std::to_string(i));
        item->SetDataObjectId(static_cast<int32_t>(textRec));
        const auto stream = ObjectOf(item)->SaveToStream();
        const int64_t itemRec = next++;
        Insert(insert, db, itemRec, packOther(stream.data(), stream.size()), static_cast<int64_t>(stream.size()));
        items.push_back(static_cast<int32_t>(itemRec));
    }
    const auto tree = TreeOf(items);
    Insert(insert, db, kRecTopicTree, packOther(tree.data(), tree.size()), static_cast<int64_t>(tree.size()));
    sqlite3_finalize(insert);
    Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
}

void WriteSqliteDocument(const std::string& path) { WriteSqliteDocumentWith(path, Deflate, Deflate); }

const std::string& SqlPath() {
    static const std::string path = MadeOnce(".sqlite", WriteSqliteDocument);
    return path;
}

// The label names the codec of each side's blobs: the store compresses texts only,
// with -lh5-; SQLite's rows compress every blob, with zlib at level 6 or -lh5-.
void BM_SQLite_Write(benchmark::State& state) {
    state.SetLabel("zlib-6, every blob");
    TimeWrites(state, "write.sqlite", WriteSqliteDocument);
}

void BM_SQLite_Write_Lh5(benchmark::State& state) {
    state.SetLabel("-lh5-, texts only");
    TimeWrites(state, "write_lh5.sqlite", [](const std::string& path) {
        // Items and the tree stay plain, as in the store.
        WriteSqliteDocumentWith(path, Lh5, [](const void* data, size_t size) {
            const auto* bytes = static_cast<const uint8_t*>(data);
            return std::vector<uint8_t>(bytes, bytes + size);
        });
    });
}

// An open database with its one statement, closed at the end of its scope.
struct SqlOpen {
    sqlite3* db = nullptr;
    sqlite3_stmt* select = nullptr;
    SqlOpen() {
        Check(sqlite3_open_v2(SqlPath().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), db);
        Check(sqlite3_prepare_v2(db, "SELECT data, size FROM records WHERE id = ?", -1, &select, nullptr), db);
    }
    ~SqlOpen() {
        sqlite3_finalize(select);
        sqlite3_close(db);
    }
    SqlOpen(const SqlOpen&) = delete;
    SqlOpen& operator=(const SqlOpen&) = delete;

    std::string SelectRecord(int64_t id) {
        sqlite3_bind_int64(select, 1, id);
        if (sqlite3_step(select) != SQLITE_ROW) throw std::runtime_error("no record");
        std::string plain = Inflate(sqlite3_column_blob(select, 0), static_cast<size_t>(sqlite3_column_bytes(select, 0)),
                                    static_cast<size_t>(sqlite3_column_int64(select, 1)));
        sqlite3_reset(select);
        return plain;
    }

    // Selects the tree record and parses it; the number of nodes read.
    size_t LoadTree() {
        const std::string stream = SelectRecord(kRecTopicTree);
        ParsedTree tree;
        tree.LoadTreeStream(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(stream.data()), stream.size()));
        return tree.data.Nodes().size();
    }
};

void BM_SQLite_Open(benchmark::State& state) {
    SqlPath();
    double peak = 0, before = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ResetPeak();
        before = ProcStatusMB("VmRSS");
        state.ResumeTiming();
        auto sql = std::make_unique<SqlOpen>();
        state.PauseTiming();
        peak = ProcStatusMB("VmHWM");
        sql.reset();
        state.ResumeTiming();
    }
    state.counters["peak_growth_MB"] = peak - before;
}

void BM_SQLite_LoadTree(benchmark::State& state) {
    SqlPath();
    double peak = 0, before = 0;
    size_t nodes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto sql = std::make_unique<SqlOpen>();
        ResetPeak();
        before = ProcStatusMB("VmRSS");
        state.ResumeTiming();
        nodes = sql->LoadTree();
        state.PauseTiming();
        peak = ProcStatusMB("VmHWM");
        sql.reset();
        state.ResumeTiming();
    }
    if (nodes != static_cast<size_t>(kTopics)) state.SkipWithError("tree incomplete");
    state.counters["peak_growth_MB"] = peak - before;
}

void BM_SQLite_ReadAll(benchmark::State& state) {
    auto& w = Work();
    SqlPath();
    size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto sql = std::make_unique<SqlOpen>();
        state.ResumeTiming();
        // One read transaction: without it every SELECT takes and drops the file lock.
        Check(sqlite3_exec(sql->db, "BEGIN", nullptr, nullptr, nullptr), sql->db);
        bytes = 0;
        for (int i : w.readOrder) {
            const std::string plain = sql->SelectRecord(TextRecord(i));
            if (plain.size() != w.topics[i].size) state.SkipWithError("text differs");
            bytes += plain.size();
        }
        Check(sqlite3_exec(sql->db, "COMMIT", nullptr, nullptr, nullptr), sql->db);
        state.PauseTiming();
        sql.reset();
        state.ResumeTiming();
    }
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}

// Opening and loading the tree together, ten times over with warm caches and no
// heap trimming in between, for a steadier comparison than the single runs above.
void BM_Store_ReopenLoadTree(benchmark::State& state) {
    const std::string& path = StorePath();
    size_t nodes = 0;
    for (auto _ : state) {
        TKWODB db;
        db.Open(path, false);
        ParsedTree tree;
        db.LoadTopicTree(tree);
        nodes = tree.data.Nodes().size();
        db.Close();
    }
    if (nodes != static_cast<size_t>(kTopics)) state.SkipWithError("tree incomplete");
}

void BM_SQLite_ReopenLoadTree(benchmark::State& state) {
    SqlPath();
    size_t nodes = 0;
    for (auto _ : state) nodes = SqlOpen().LoadTree();
    if (nodes != static_cast<size_t>(kTopics)) state.SkipWithError("tree incomplete");
}

}  // namespace

// One iteration a run; repeat them from the command line.
BENCHMARK(BM_Store_Write)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Store_Open)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Store_LoadTree)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Store_ReadAll)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SQLite_Write)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SQLite_Write_Lh5)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SQLite_Open)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SQLite_LoadTree)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SQLite_ReadAll)->Iterations(1)->Unit(benchmark::kMillisecond);
// Nine repetitions each, compared by their medians: steadier than one run on a shared machine.
// With --benchmark_enable_random_interleaving=true the two pairs' repetitions alternate.
BENCHMARK(BM_Store_ReopenLoadTree)->Iterations(10)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SQLite_ReopenLoadTree)->Iterations(10)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
