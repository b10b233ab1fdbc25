// The whole OPML import through the viewer frame (source -> converter -> topic-text
// file -> new document -> topic tree and view), beside an anchor that does the same
// reading and writing with libraries: the outline read with QXmlStreamReader and
// the same rows (id, parent, position, name, type, note) written into SQLite in one
// transaction. The import's time per topic at 10,000, 100,000 and 1,000,000 topics
// shows whether it grows with the outline.
//
// Whole processes: `bench_opml_import --write-opml COUNT FILE` writes the outline,
// `bench_opml_import --import FILE` imports it once through the frame, as the menu
// does, and `bench_opml_import --sqlite FILE DB` runs the anchor once.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QByteArray>
#include <QXmlStreamReader>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/import_driver.h"
#include "app/import_text_source.h"
#include "app/viewer_frame.h"
#include "bench_files.h"
#include "platform/core/memory.h"

namespace {

namespace fs = std::filesystem;

fs::path WorkDir() {
    static const fs::path dir = BenchWorkDir("bench_opml_import");
    return dir;
}

// Outlines nested up to 8 deep, names of 2 to 6 words, one in three with a
// two-line note: about 100 bytes an outline.
void WriteOpml(int count, const fs::path& path) {
    static const char* const kWords[] = {"plan", "garden", "river", "lamp", "north", "budget", "letter",
                                         "winter", "copper", "market", "quiet", "harbour", "signal", "orchard"};
    std::mt19937 random(11);
    std::ofstream out(path, std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<opml version=\"2.0\">\n<head><title>Outline</title>"
           "</head>\n<body>\n";
    int depth = 0;
    for (int i = 0; i < count; ++i) {
        const int next = std::clamp(depth + static_cast<int>(random() % 3) - 1, 0, 7);
        std::string name;
        for (int w = 0, words = 2 + static_cast<int>(random() % 5); w < words; ++w)
            name += std::string(w ? " " : "") + kWords[random() % std::size(kWords)];
        out << std::string(static_cast<size_t>(depth), ' ') << "<outline text=\"" << name << ' ' << i << '"';
        if (i % 3 == 0)
            out << " _note=\"First line of the note of outline " << i << ".&#10;Second line, with "
                << kWords[random() % std::size(kWords)] << " in it.\"";
        if (next > depth && i + 1 < count) {
            out << ">\n";
            ++depth;
        } else {
            out << "/>\n";
            for (; depth > next; --depth) out << std::string(static_cast<size_t>(depth - 1), ' ') << "</outline>\n";
        }
    }
    for (; depth > 0; --depth) out << "</outline>\n";
    out << "</body>\n</opml>\n";
}

fs::path OpmlFile(int count) {
    const fs::path path = WorkDir() / ("outline_" + std::to_string(count) + ".opml");
    if (!fs::exists(path)) WriteOpml(count, path);
    return path;
}

// The viewer frame of a program window, shown.
std::unique_ptr<app::TImportFrame> ShownFrame() {
    auto frame = std::make_unique<app::TImportFrame>(nullptr, (WorkDir() / "tessaly").string());
    frame->resize(900, 600);
    frame->show();
    QApplication::processEvents();
    return frame;
}

// The menu's command on a new output: the import until the view has painted.
bool Import(app::TImportFrame& frame, const fs::path& source) {
    const bool done = app::RunTextImport(frame, source.string(), app::TTextImportCase::Opml);
    QApplication::processEvents();
    return done;
}

// One whole import, the program's window made first; false when it failed.
bool ImportOnce(const fs::path& source) {
    fs::remove(app::ImportOutputName(source.string()));
    const auto frame = ShownFrame();
    const bool done = Import(*frame, source);
    frame->CloseDocumentAndRefresh();
    return done;
}

// The anchor: every outline a row, in one transaction; false on any failure.
bool SqliteOnce(const fs::path& source, const fs::path& db) {
    fs::remove(db);
    std::ifstream in(source, std::ios::binary);
    const QByteArray bytes = QByteArray::fromStdString(
        std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    sqlite3* sql = nullptr;
    if (sqlite3_open(db.c_str(), &sql) != SQLITE_OK) return false;
    sqlite3_exec(sql,
                 "CREATE TABLE topic (id INTEGER PRIMARY KEY, parent INTEGER, position INTEGER, name TEXT, "
                 "type TEXT, note TEXT); BEGIN;",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(sql, "INSERT INTO topic VALUES (?, ?, ?, ?, ?, ?)", -1, &insert, nullptr);
    struct Open {
        int64_t id;
        int64_t children;
    };
    std::vector<Open> path{{0, 0}};
    int64_t id = 0;
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("outline")) {
            path.pop_back();
            continue;
        }
        if (token != QXmlStreamReader::StartElement || xml.name() != QLatin1String("outline")) continue;
        const QXmlStreamAttributes attributes = xml.attributes();
        const QByteArray name = attributes.value(QLatin1String("text")).toUtf8();
        const QByteArray type = attributes.value(QLatin1String("type")).toUtf8();
        const QByteArray note = attributes.value(QLatin1String("_note")).toUtf8();
        sqlite3_bind_int64(insert, 1, ++id);
        sqlite3_bind_int64(insert, 2, path.back().id);
        sqlite3_bind_int64(insert, 3, path.back().children++);
        sqlite3_bind_text(insert, 4, name.constData(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 5, type.constData(), static_cast<int>(type.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 6, note.constData(), static_cast<int>(note.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(insert) != SQLITE_DONE) break;
        sqlite3_reset(insert);
        path.push_back({id, 0});
    }
    sqlite3_finalize(insert);
    const bool ok = !xml.hasError() && sqlite3_exec(sql, "COMMIT;", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(sql);
    return ok;
}

// CPU seconds of the whole process: the import's worker threads count as well as
// the main thread (the benchmark's CPU column counts the main thread only).
double ProcessCpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The import alone: the window is there already, and closing the document after
// it is not timed.
void BM_OpmlImportThroughFrame(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const fs::path source = OpmlFile(count);
    const auto frame = ShownFrame();
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(app::ImportOutputName(source.string()));
        state.ResumeTiming();
        const double before = ProcessCpuSeconds();
        if (!Import(*frame, source)) state.SkipWithError("import failed");
        cpu += ProcessCpuSeconds() - before;
        state.PauseTiming();
        frame->CloseDocumentAndRefresh();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["us_per_topic"] = cpu * 1e6 / static_cast<double>(state.iterations() * count);
}
// Ten topics: what every import costs whatever its size (the document made and
// opened, and flushed to disk).
BENCHMARK(BM_OpmlImportThroughFrame)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OpmlImportThroughFrame)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_OpmlImportThroughFrame)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_OpmlSqliteAnchor(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const fs::path source = OpmlFile(count);
    for (auto _ : state)
        if (!SqliteOnce(source, WorkDir() / "anchor.sqlite")) state.SkipWithError("anchor failed");
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_OpmlSqliteAnchor)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
    platform::ReturnLargeBlocksToSystem();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 4 && std::strcmp(argv[1], "--write-opml") == 0) {
        WriteOpml(std::atoi(argv[2]), argv[3]);
        return 0;
    }
    QApplication application(argc, argv);
    int result = 0;
    if (argc == 3 && std::strcmp(argv[1], "--import") == 0) {
        result = ImportOnce(argv[2]) ? 0 : 1;
    } else if (argc == 4 && std::strcmp(argv[1], "--sqlite") == 0) {
        result = SqliteOnce(argv[2], argv[3]) ? 0 : 1;
    } else {
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    RemoveBenchWorkDir(WorkDir());
    return result;
}
