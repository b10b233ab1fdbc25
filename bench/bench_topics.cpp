// Importing a topic-text file into a new document, and opening a document and
// loading its topic order, beside two anchors: writing the same records straight
// through the object store, and reading the same order from SQLite.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "store/kw_odb.h"
#include "store/nv_records.h"
#include "topics/model/keywords_list.h"
#include "topics/model/topic_list.h"

namespace {

namespace fs = std::filesystem;

fs::path WorkDir() {
    static const fs::path dir = [] {
        // TESSALY_BENCH_DIR keeps the made documents between runs (for profiling).
        const char* keep = std::getenv("TESSALY_BENCH_DIR");
        fs::path d = keep ? fs::path(keep) : fs::temp_directory_path() / ("bench_topics_" + std::to_string(::getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

struct Topic {
    std::string name;
    int level;
    std::string text;
    std::string keywords;
};

// Levels up to 8 deep, bodies of 1 to 20 lines, one topic in ten with keywords.
const std::vector<Topic>& Topics(int count) {
    static std::map<int, std::vector<Topic>> made;
    auto& topics = made[count];
    if (!topics.empty()) return topics;
    std::mt19937 random(12345);
    int level = 0;
    for (int i = 0; i < count; ++i) {
        level = i == 0 ? 0 : static_cast<int>(random() % static_cast<unsigned>(std::min(level + 1, 7) + 1));
        Topic t{"Topic " + std::to_string(i), level, {}, {}};
        const int lines = 1 + static_cast<int>(random() % 20);
        for (int l = 0; l < lines; ++l)
            t.text += "Line " + std::to_string(l) + " of the body text of topic number " + std::to_string(i) + "\r\n";
        if (i % 10 == 0)
            t.keywords = "word" + std::to_string(random() % 300) + "; word" + std::to_string(random() % 300);
        topics.push_back(std::move(t));
    }
    return topics;
}

std::string TopicTextFile(int count) {
    const fs::path path = WorkDir() / ("import_" + std::to_string(count) + ".tmp");
    if (fs::exists(path)) return path.string();
    std::ofstream out(path, std::ios::binary);
    for (const Topic& t : Topics(count)) {
        out << "Topic: " << t.name << "\r\n~level: " << t.level << "\r\n";
        if (!t.keywords.empty()) out << "~keywords: " << t.keywords << "\r\n";
        out << t.text;
    }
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

void BM_ImportTopicText(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::string source = TopicTextFile(count);
    const std::string doc = (WorkDir() / ("import_" + std::to_string(count) + ".varnook")).string();
    for (auto _ : state) Import(source, doc);
    state.SetItemsProcessed(state.iterations() * count);
    ReportPeakMemory(state);
}
BENCHMARK(BM_ImportTopicText)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(2);

// Anchor: the same two records per topic written straight through the store.
void BM_StoreWriteSameRecords(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const auto& topics = Topics(count);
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

void BM_OpenAndLoadOrder(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::string doc = (WorkDir() / ("open_" + std::to_string(count) + ".varnook")).string();
    if (!fs::exists(doc)) Import(TopicTextFile(count), doc);
    for (auto _ : state) {
        topics::TVTTopicList list;
        list.SetODBFileName(doc);
        list.SetActive(true);
        if (list.Tree().TotalCount() != static_cast<size_t>(count)) state.SkipWithError("topics missing");
        list.SetActive(false);
    }
    state.SetItemsProcessed(state.iterations() * count);
    ReportPeakMemory(state);
}
BENCHMARK(BM_OpenAndLoadOrder)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

// Part of the above: opening the store and reading the stored tree record alone.
void BM_StoreOpenAndReadTree(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::string doc = (WorkDir() / ("open_" + std::to_string(count) + ".varnook")).string();
    if (!fs::exists(doc)) Import(TopicTextFile(count), doc);
    struct Sink : store::IStreamTree {
        size_t bytes = 0;
        std::vector<uint8_t> SaveTreeStream() override { return {}; }
        void LoadTreeStream(std::span<const uint8_t> stream) override {
            bytes = store::ReadTreeStream(stream).Nodes().size();
        }
        void ClearTree() override {}
    } sink;
    for (auto _ : state) {
        store::TKWODB db;
        db.ReadOnly = true;
        db.Open(doc, false, store::kFirstObjectRecNum);
        db.LoadTopicTree(sink);
        db.Close();
    }
    if (sink.bytes != static_cast<size_t>(count)) state.SkipWithError("nodes missing");
}
BENCHMARK(BM_StoreOpenAndReadTree)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

// Anchor: the same outline (id, parent, name, text record) read in order from SQLite.
void BM_SqliteOpenAndLoadAnchor(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::string path = (WorkDir() / ("anchor_" + std::to_string(count) + ".sqlite")).string();
    if (!fs::exists(path)) {
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        sqlite3_exec(db, "CREATE TABLE topic(id INTEGER PRIMARY KEY, parent INTEGER, name TEXT, text_id INTEGER);",
                     nullptr, nullptr, nullptr);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO topic VALUES(?,?,?,?)", -1, &insert, nullptr);
        std::vector<int> parentAt(9, 0);
        int id = 0;
        for (const auto& t : Topics(count)) {
            ++id;
            parentAt[static_cast<size_t>(t.level) + 1] = id;
            sqlite3_bind_int(insert, 1, id);
            sqlite3_bind_int(insert, 2, t.level == 0 ? 0 : parentAt[static_cast<size_t>(t.level)]);
            sqlite3_bind_text(insert, 3, t.name.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_int(insert, 4, id + 1000000);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        sqlite3_stmt* select = nullptr;
        sqlite3_prepare_v2(db, "SELECT id, parent, name, text_id FROM topic ORDER BY id", -1, &select, nullptr);
        std::vector<std::pair<int, std::string>> rows;
        while (sqlite3_step(select) == SQLITE_ROW)
            rows.emplace_back(sqlite3_column_int(select, 1),
                              reinterpret_cast<const char*>(sqlite3_column_text(select, 2)));
        sqlite3_finalize(select);
        sqlite3_close(db);
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_SqliteOpenAndLoadAnchor)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
