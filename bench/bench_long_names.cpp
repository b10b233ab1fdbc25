// A topic whose name is 8 MB long, through the import into a shown viewer frame
// (case 6: an OPML outline's text; case 3: a "Topic:" line) and through the open
// of the document that the import made. Each reports its time and its peak
// resident size less the resident size just before it, in MB and per byte of the
// source (import) or of the document (open): the target is under 5.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QApplication>
#include <filesystem>
#include <fstream>
#include <optional>

#include "app/import_driver.h"
#include "app/import_text_source.h"
#include "app/viewer_frame.h"
#include "bench_counters.h"
#include "bench_files.h"
#include "gui_bench_main.h"
#include "platform/core/ui_port.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kNameBytes = 8u << 20;

const fs::path& Dir() {
    static const fs::path dir = BenchWorkDir("bench_long_names");
    return dir;
}

// Messages are told to nobody; questions are answered No.
class QuietUi : public platform::UiPort {
public:
    void Tell(platform::MsgKind, const std::string&) override {}
    platform::ModalResult Ask(const std::string&, platform::AskButtons) override { return platform::ModalResult::No; }
};

// A name of words, as a pasted text would be; one short topic after it.
std::string LongName() {
    std::string name;
    name.reserve(kNameBytes);
    for (int i = 0; name.size() < kNameBytes; ++i) name += "word" + std::to_string(i % 1000) + ' ';
    name.resize(kNameBytes);
    return name;
}

std::string Source(app::TTextImportCase importCase) {
    const bool opml = importCase == app::TTextImportCase::Opml;
    const fs::path path = Dir() / (opml ? "long.opml" : "long.txt");
    std::ofstream out(path, std::ios::binary);
    if (opml) {
        out << "<?xml version=\"1.0\"?>\n<opml version=\"2.0\"><body><outline text=\"" << LongName()
            << "\"/><outline text=\"After\"/></body></opml>\n";
    } else {
        out << "Topic: " << LongName() << "\r\n~level: 0\r\nbody\r\nTopic: After\r\n~level: 0\r\nafter\r\n";
    }
    return path.string();
}

// Memory that earlier runs freed goes back to the system first, so that what the
// run takes shows in its peak.
struct PeakGrowth {
    bool trimmed = (malloc_trim(0), true);
    double before = ProcStatusMB("VmRSS");
    bool reset = ResetPeakResident();
    double MB() const { return ProcStatusMB("VmHWM") - before; }
};

void Report(benchmark::State& state, const PeakGrowth& growth, uintmax_t bytes) {
    if (!growth.reset) return;
    state.counters["peak_growth_MB"] = growth.MB();
    state.counters["peak_growth_per_byte"] = growth.MB() * 1024.0 * 1024.0 / static_cast<double>(bytes);
}

struct Shown {
    QuietUi ui;
    platform::UiPort* previous = platform::SetUi(&ui);
    app::TImportFrame* frame = ShownFrameWith(Dir(), "", "");
    ~Shown() {
        delete frame;
        platform::SetUi(previous);
    }
};

void BM_ImportLongName(benchmark::State& state) {
    const auto importCase = static_cast<app::TTextImportCase>(state.range(0));
    const std::string source = Source(importCase);
    Shown shown;
    std::optional<PeakGrowth> growth;
    for (auto _ : state) {
        state.PauseTiming();
        shown.frame->CloseDocumentAndRefresh();
        fs::remove(app::ImportOutputName(source));
        growth.emplace();
        state.ResumeTiming();
        app::RunTextImport(*shown.frame, source, importCase);
        QApplication::processEvents();  // the tree and the caption are painted
        if (!shown.frame->ShownTopic()) state.SkipWithError("no topic shown");
    }
    Report(state, *growth, fs::file_size(source));
}
BENCHMARK(BM_ImportLongName)
    ->Arg(static_cast<int>(app::TTextImportCase::DelimitedLevels))
    ->Arg(static_cast<int>(app::TTextImportCase::Opml))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_OpenLongName(benchmark::State& state) {
    const std::string source = Source(app::TTextImportCase::DelimitedLevels);
    const std::string doc = app::ImportOutputName(source);
    Shown shown;
    fs::remove(doc);
    app::RunTextImport(*shown.frame, source, app::TTextImportCase::DelimitedLevels);
    std::optional<PeakGrowth> growth;
    for (auto _ : state) {
        state.PauseTiming();
        shown.frame->CloseDocumentAndRefresh();
        growth.emplace();
        state.ResumeTiming();
        shown.frame->OpenDocument(doc, "", false, true, 0);
        QApplication::processEvents();
        if (!shown.frame->ShownTopic()) state.SkipWithError("no topic shown");
    }
    Report(state, *growth, fs::file_size(doc));
}
BENCHMARK(BM_OpenLongName)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    const int result = RunGuiBenchmarks(argc, argv);
    RemoveBenchWorkDir(Dir());
    return result;
}
