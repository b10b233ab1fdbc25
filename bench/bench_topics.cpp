// Importing a topic-text file into a new document, and opening a document and
// loading its topic order, beside its anchors: writing the same records straight
// through the object store, and reading the same order from SQLite, alone and
// with every item looked up.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <zlib.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/le_bytes.h"
#include "platform/core/memory.h"
#include "store/block_file.h"
#include "store/block_index.h"
#include "store/object_store.h"
#include "store/nv_records.h"
#include "topics/model/keywords_list.h"
#include "topics/model/topic_list.h"
#include "bench_counters.h"
#include "bench_files.h"

namespace {

namespace fs = std::filesystem;

fs::path WorkDir() {
    static const fs::path dir = BenchWorkDir("bench_topics");
    return dir;
}

struct Topic {
    std::string name;
    int level;
    std::string text;
    std::string keywords;
};

// Levels up to 8 deep, bodies of 1 to 20 lines, one topic in ten with keywords;
// made one at a time, so a million topics never sit in memory at once.
class TopicSource {
public:
    explicit TopicSource(int count) : count_(count) {}
    bool Next(Topic& t) {
        if (index_ == count_) return false;
        const int i = index_++;
        level_ = i == 0 ? 0 : static_cast<int>(random_() % static_cast<unsigned>(std::min(level_ + 1, 7) + 1));
        t.name = "Topic " + std::to_string(i);
        t.level = level_;
        t.text.clear();
        t.keywords.clear();
        const int lines = 1 + static_cast<int>(random_() % 20);
        for (int l = 0; l < lines; ++l)
            t.text += "Line " + std::to_string(l) + " of the body text of topic number " + std::to_string(i) + "\r\n";
        if (i % 10 == 0)
            t.keywords = "word" + std::to_string(random_() % 300) + "; word" + std::to_string(random_() % 300);
        return true;
    }

private:
    int count_;
    int index_ = 0;
    int level_ = 0;
    std::mt19937 random_{12345};
};

std::vector<Topic> Topics(int count) {
    std::vector<Topic> topics;
    topics.reserve(static_cast<size_t>(count));
    TopicSource source(count);
    for (Topic t; source.Next(t);) topics.push_back(t);
    return topics;
}

std::string TopicTextFile(int count) {
    const fs::path path = WorkDir() / ("import_" + std::to_string(count) + ".tmp");
    if (fs::exists(path)) return path.string();
    const fs::path part = path.string() + ".part";
    {
        std::ofstream out(part, std::ios::binary);
        TopicSource source(count);
        for (Topic t; source.Next(t);) {
            out << "Topic: " << t.name << "\r\n~level: " << t.level << "\r\n";
            if (!t.keywords.empty()) out << "~keywords: " << t.keywords << "\r\n";
            out << t.text;
        }
    }
    fs::rename(part, path);
    return path.string();
}

void Import(const std::string& source, const std::string& doc) {
    fs::remove(doc);
    topics::TVTTopicList list;
    topics::TVTKeywordsList keywords;
    list.SetODBFileName(doc);
    list.SetActive(true);
    list.isImporting = true;
    list.onImportTopicKeywords = [&](const std::string& name, const std::string& text,
                                     const std::vector<std::string>&) {
        keywords.AddKeywords(list, text, false, name);
    };
    list.ImportTopicText(source, nullptr, "Topic:");
    list.theKWODB()->SaveTree(keywords, store::kRecKeywordTree);
    list.SetActive(false);
}

void ReportPeakMemory(benchmark::State& state) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Run as `bench_topics --import-peak SOURCE DOCUMENT`, the program imports once and
// writes its peak resident size in MB: a process in which nothing ran before, with
// the program's own start-up choice of how memory comes from the system.
constexpr const char* kImportPeakFlag = "--import-peak";

int ImportPeakMain(const std::string& source, const std::string& doc) {
    platform::ReturnLargeBlocksToSystem();
    ResetPeakResident();
    Import(source, doc);
    std::printf("%f\n", ProcStatusMB("VmHWM"));
    return 0;
}

// Runs this program again with `args` and answers the number it prints; -1 when
// the child cannot be run or fails.
double RunSelf(std::vector<std::string> args) {
    int out[2];
    if (pipe(out) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::vector<char*> argv{self.data()};
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, self.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; spawned == 0 && (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    if (spawned != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return std::atof(text.c_str());
}

// The import's peak resident size, measured in a child process of its own, so
// that heap kept by whatever ran before in this process never counts.
double ImportPeakInChild(const std::string& source, const std::string& doc) {
    return RunSelf({kImportPeakFlag, source, doc});
}

// Run as `bench_topics --first-open DOCUMENT`, the program opens the document and
// loads its topic order once and writes how long that took in ms: the first open
// of a process, with nothing touched before it.
constexpr const char* kFirstOpenFlag = "--first-open";

int FirstOpenMain(const std::string& doc) {
    const auto start = std::chrono::steady_clock::now();
    topics::TVTTopicList list;
    list.SetODBFileName(doc);
    list.SetActive(true);
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    std::printf("%f\n", took.count());
    return list.Tree().TotalCount() > 0 ? 0 : 1;
}

void BM_ImportTopicText(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::string source = TopicTextFile(count);
    const std::string doc = (WorkDir() / ("import_" + std::to_string(count) + ".varnook")).string();
    for (auto _ : state) Import(source, doc);
    state.SetItemsProcessed(state.iterations() * count);
    ReportPeakMemory(state);
    state.counters["import_peak_rss_MB"] = ImportPeakInChild(source, doc);
}
BENCHMARK(BM_ImportTopicText)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ImportTopicText)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

// Anchor: the same two records per topic written straight through the store.
void BM_StoreWriteSameRecords(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::vector<Topic> topics = Topics(count);
    const std::string doc = (WorkDir() / ("anchor_" + std::to_string(count) + ".varnook")).string();
    for (auto _ : state) {
        fs::remove(doc);
        store::TKWODB db;
        db.Open(doc, true, store::kFirstObjectRecNum);
        for (const auto& t : topics) {
            auto text = db.NewObject<store::TNvListData>(store::kGroupText).As<store::IKWOText>();
            text->SetText(t.text);
            text->Save();
            auto item = db.NewObject<store::TNvListItem>(store::kGroupItem).As<store::INvListItem>();
            item->SetItemName(t.name);
            item->SetDataObjectId(text->GetRecNum());
            item->Save();
        }
        db.Close();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_StoreWriteSameRecords)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_StoreWriteSameRecords)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

// The plain tree stream of a document's stored topic tree and the record it came from.
struct StoredTree {
    int32_t recNum = 0;
    std::vector<uint8_t> stream;
};

StoredTree ReadStoredTree(const std::string& doc) {
    struct Capture : store::IStreamTree {
        std::vector<uint8_t> bytes;
        std::vector<uint8_t> SaveTreeStream() override { return {}; }
        void LoadTreeStream(std::span<const uint8_t> stream) override { bytes.assign(stream.begin(), stream.end()); }
        void ClearTree() override {}
    } capture;
    store::TKWODB db;
    db.ReadOnly = true;
    db.Open(doc, false, store::kFirstObjectRecNum);
    db.LoadTopicTree(capture);
    StoredTree tree{db.CurrentTreeRecord() != 0 ? db.CurrentTreeRecord() : store::kRecTopicTree,
                    std::move(capture.bytes)};
    db.Close();
    return tree;
}

std::string OpenDocument(int count) {
    const std::string doc = (WorkDir() / ("open_" + std::to_string(count) + ".varnook")).string();
    if (!fs::exists(doc)) Import(TopicTextFile(count), doc);
    return doc;
}

// Ten opens in one process: every one after the first finds its memory touched
// already. first_open_ms is the first open of a process of its own, from the
// same page cache.
void BM_OpenAndLoadOrder(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::string doc = OpenDocument(count);
    state.counters["first_open_ms"] = RunSelf({kFirstOpenFlag, doc});
    const long faults = MinorFaults();
    for (auto _ : state) {
        topics::TVTTopicList list;
        list.SetODBFileName(doc);
        list.SetActive(true);
        if (list.Tree().TotalCount() != static_cast<size_t>(count)) state.SkipWithError("topics missing");
        list.SetActive(false);
    }
    state.SetItemsProcessed(state.iterations() * count);
    ReportFaults(state, faults);
    ReportPeakMemory(state);
}
BENCHMARK(BM_OpenAndLoadOrder)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(10);

// Part of the above: opening the store and reading the stored tree record alone.
void BM_StoreOpenAndReadTree(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::string doc = OpenDocument(count);
    struct Sink : store::IStreamTree {
        size_t bytes = 0;
        std::vector<uint8_t> SaveTreeStream() override { return {}; }
        void LoadTreeStream(std::span<const uint8_t> stream) override {
            bytes = store::ReadTreeStream(stream).Nodes().size();
        }
        void ClearTree() override {}
    } sink;
    const long faults = MinorFaults();
    for (auto _ : state) {
        store::TKWODB db;
        db.ReadOnly = true;
        db.Open(doc, false, store::kFirstObjectRecNum);
        db.LoadTopicTree(sink);
        db.Close();
    }
    if (sink.bytes != static_cast<size_t>(count)) state.SkipWithError("nodes missing");
    ReportFaults(state, faults);
}
BENCHMARK(BM_StoreOpenAndReadTree)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(10);

void SqliteCheck(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) throw std::runtime_error(sqlite3_errmsg(db));
}

// SQLite's form of a stored tree: its stream (zlib level 6) as a blob keyed by
// its record number, with its plain size.
void WriteTreeBlob(sqlite3* db, const StoredTree& tree) {
    uLongf packedSize = compressBound(tree.stream.size());
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, tree.stream.data(), tree.stream.size(), 6) != Z_OK)
        throw std::runtime_error("deflate");
    SqliteCheck(sqlite3_exec(db, "CREATE TABLE records(id INTEGER PRIMARY KEY, data BLOB, size INTEGER)", nullptr,
                             nullptr, nullptr),
                db);
    sqlite3_stmt* insert = nullptr;
    SqliteCheck(sqlite3_prepare_v2(db, "INSERT INTO records VALUES(?,?,?)", -1, &insert, nullptr), db);
    sqlite3_bind_int64(insert, 1, tree.recNum);
    sqlite3_bind_blob(insert, 2, packed.data(), static_cast<int>(packedSize), SQLITE_STATIC);
    sqlite3_bind_int64(insert, 3, static_cast<int64_t>(tree.stream.size()));
    SqliteCheck(sqlite3_step(insert), db);
    sqlite3_finalize(insert);
}

sqlite3* OpenExisting(const std::string& path) {
    sqlite3* db = nullptr;
    SqliteCheck(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), db);
    return db;
}

// Selects the blob, inflates it and parses it.
store::TTreeStreamData ReadTreeBlob(sqlite3* db, int32_t recNum) {
    sqlite3_stmt* select = nullptr;
    SqliteCheck(sqlite3_prepare_v2(db, "SELECT data, size FROM records WHERE id = ?", -1, &select, nullptr), db);
    sqlite3_bind_int64(select, 1, recNum);
    if (sqlite3_step(select) != SQLITE_ROW) throw std::runtime_error("no record");
    std::vector<uint8_t> plain(static_cast<size_t>(sqlite3_column_int64(select, 1)));
    uLongf got = plain.size();
    if (uncompress(plain.data(), &got, static_cast<const Bytef*>(sqlite3_column_blob(select, 0)),
                   static_cast<uLong>(sqlite3_column_bytes(select, 0))) != Z_OK)
        throw std::runtime_error("inflate");
    sqlite3_finalize(select);
    return store::ReadTreeStream(std::span<const uint8_t>(plain.data(), got));
}

// Anchor: the store benchmark's phase on this same document: each iteration opens
// SQLite and reads the tree blob (above).
void BM_SqliteOpenAndLoadAnchor(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const StoredTree tree = ReadStoredTree(OpenDocument(count));
    const std::string path = (WorkDir() / ("anchor_tree_" + std::to_string(count) + ".sqlite")).string();
    fs::remove(path);
    {
        sqlite3* db = nullptr;
        SqliteCheck(sqlite3_open(path.c_str(), &db), db);
        WriteTreeBlob(db, tree);
        sqlite3_close(db);
    }
    size_t nodes = 0;
    const long faults = MinorFaults();
    for (auto _ : state) {
        sqlite3* db = OpenExisting(path);
        nodes = ReadTreeBlob(db, tree.recNum).Nodes().size();
        sqlite3_close(db);
    }
    if (nodes != static_cast<size_t>(count)) state.SkipWithError("nodes missing");
    ReportFaults(state, faults);
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_SqliteOpenAndLoadAnchor)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(10);

// Anchor that also checks every item: the same database holds the document's
// topic items and texts, each record's bytes under its record number, beside the
// tree blob; after the parse every node's record number is looked up among the
// items, one lookup each (as the topic list asks after each stored node's item),
// or (oneScan) against all item numbers read in one pass.
void BM_SqliteOpenLoadCheckItemsAnchor(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const bool oneScan = state.range(1) != 0;
    const std::string doc = OpenDocument(count);
    const StoredTree tree = ReadStoredTree(doc);
    const std::string path = (WorkDir() / ("anchor_items_" + std::to_string(count) + ".sqlite")).string();
    if (!fs::exists(path)) {
        store::TBlockFile file(doc, store::TBlockFile::kCurrentVersion);
        file.SetReadOnly(true);
        file.Open(256);
        sqlite3* db = nullptr;
        SqliteCheck(sqlite3_open(path.c_str(), &db), db);
        SqliteCheck(sqlite3_exec(db,
                                 "CREATE TABLE items(id INTEGER PRIMARY KEY, data BLOB);"
                                 "CREATE TABLE texts(id INTEGER PRIMARY KEY, data BLOB);"
                                 "BEGIN",
                                 nullptr, nullptr, nullptr),
                    db);
        WriteTreeBlob(db, tree);
        for (const auto& [group, table] : {std::pair{store::kGroupItem, "items"}, std::pair{store::kGroupText, "texts"}}) {
            int fill = 0;
            const store::KWListPtr ids = file.EnumerateGroup(group, fill);
            sqlite3_stmt* insert = nullptr;
            SqliteCheck(sqlite3_prepare_v2(db, (std::string("INSERT INTO ") + table + " VALUES(?,?)").c_str(), -1,
                                           &insert, nullptr),
                        db);
            for (int i = 0; i < ids->Count(); ++i) {
                const std::vector<uint8_t> bytes = file.ReadRecord(ids->Get(i));
                sqlite3_bind_int64(insert, 1, ids->Get(i));
                sqlite3_bind_blob(insert, 2, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
                SqliteCheck(sqlite3_step(insert), db);
                sqlite3_reset(insert);
            }
            sqlite3_finalize(insert);
        }
        SqliteCheck(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
        sqlite3_close(db);
    }
    size_t found = 0;
    const long faults = MinorFaults();
    for (auto _ : state) {
        sqlite3* db = OpenExisting(path);
        // One read transaction: without it every lookup takes and drops the file lock.
        SqliteCheck(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
        const store::TTreeStreamData nodes = ReadTreeBlob(db, tree.recNum);
        found = 0;
        if (oneScan) {
            // All item numbers in one pass (rowid order), then a search per node.
            std::vector<int64_t> items;
            sqlite3_stmt* all = nullptr;
            SqliteCheck(sqlite3_prepare_v2(db, "SELECT id FROM items", -1, &all, nullptr), db);
            while (sqlite3_step(all) == SQLITE_ROW) items.push_back(sqlite3_column_int64(all, 0));
            sqlite3_finalize(all);
            for (int32_t i = 0; i < static_cast<int32_t>(nodes.Nodes().size()); ++i) {
                const std::span<const uint8_t> payload = nodes.UserData(i);
                if (payload.size() >= 4 && std::binary_search(items.begin(), items.end(), platform::ReadU32LE(payload, 0)))
                    ++found;
            }
        } else {
            sqlite3_stmt* exists = nullptr;
            SqliteCheck(sqlite3_prepare_v2(db, "SELECT 1 FROM items WHERE id = ?", -1, &exists, nullptr), db);
            for (int32_t i = 0; i < static_cast<int32_t>(nodes.Nodes().size()); ++i) {
                const std::span<const uint8_t> payload = nodes.UserData(i);
                if (payload.size() < 4) continue;
                sqlite3_bind_int64(exists, 1, platform::ReadU32LE(payload, 0));
                if (sqlite3_step(exists) == SQLITE_ROW) ++found;
                sqlite3_reset(exists);
            }
            sqlite3_finalize(exists);
        }
        SqliteCheck(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
        sqlite3_close(db);
    }
    if (found != static_cast<size_t>(count)) state.SkipWithError("items missing");
    ReportFaults(state, faults);
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_SqliteOpenLoadCheckItemsAnchor)
    ->ArgsProduct({{10000, 100000}, {0, 1}})
    ->ArgNames({"topics", "oneScan"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

// The model's share alone: loading the order from an already expanded tree
// stream into an open document's topic list, and emptying the list again.
void BM_ModelLoadFromStream(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::string doc = OpenDocument(count);
    const StoredTree tree = ReadStoredTree(doc);
    topics::TVTTopicList list;
    list.isForcedReadOnly = true;
    list.SetODBFileName(doc);
    list.SetActive(true);
    list.ClearTree();
    const long faults = MinorFaults();
    for (auto _ : state) {
        list.LoadTreeStream(tree.stream);
        if (list.Tree().TotalCount() != static_cast<size_t>(count)) state.SkipWithError("topics missing");
        list.ClearTree();
    }
    ReportFaults(state, faults);
    list.SetActive(false);
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ModelLoadFromStream)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(10);

// The one read of the block tiling that the pass below starts with: as the
// store makes it (segments side by side for a large file), and in one segment
// on this thread.
void BM_TilingScan(benchmark::State& state) {
    const std::string doc = OpenDocument(static_cast<int>(state.range(0)));
    store::TFileIo file;
    store::TFileOpenError error;
    if (!file.Open(doc, store::TFileAccess::ReadShared, error)) {
        state.SkipWithError(error.message.c_str());
        return;
    }
    const int64_t segmentBytes = state.range(1) ? std::numeric_limits<int64_t>::max() : 0;
    const long faults = MinorFaults();
    for (auto _ : state) {
        store::TTilingScan scan(file, segmentBytes);
        if (scan.MaxRecnum() < state.range(0)) state.SkipWithError("blocks missing");
    }
    ReportFaults(state, faults);
}
BENCHMARK(BM_TilingScan)
    ->ArgsProduct({{100000}, {0, 1}})
    ->ArgNames({"topics", "oneSegment"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

// The record index's pass over the whole file, on a freshly opened block file.
void BM_BlockFileIndexAll(benchmark::State& state) {
    const std::string doc = OpenDocument(static_cast<int>(state.range(0)));
    const long faults = MinorFaults();
    for (auto _ : state) {
        state.PauseTiming();
        {
            store::TBlockFile file(doc, store::TBlockFile::kCurrentVersion);
            file.SetReadOnly(true);
            file.Open(256);
            state.ResumeTiming();
            file.IndexAll();
            state.PauseTiming();
            if (!file.RecordExists(store::kFirstObjectRecNum)) state.SkipWithError("records missing");
        }
        state.ResumeTiming();
    }
    ReportFaults(state, faults);
}
BENCHMARK(BM_BlockFileIndexAll)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == kImportPeakFlag) return ImportPeakMain(argv[2], argv[3]);
    if (argc == 3 && std::string(argv[1]) == kFirstOpenFlag) return FirstOpenMain(argv[2]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    RemoveBenchWorkDir(WorkDir());  // a million-topic import leaves 650 MB
    return 0;
}
