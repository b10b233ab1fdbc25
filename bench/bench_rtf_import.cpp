// The indented RTF import (case 1) through the viewer frame of a source of nested
// groups alternating \b and \b0: 2 M groups with only the innermost holding text
// (about 11 MB), and groups that each hold a character (2 M of them: about 13 MB).
// Its time, and its peak resident size above the size just before it, beside the
// source's size: the whole import (which ends by showing the topic in the viewer),
// and its conversion of the source into topic text alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/import_driver.h"
#include "app/viewer_frame.h"
#include "bench_counters.h"
#include "bench_files.h"
#include "gui_bench_main.h"
#include "topics/model/topic_text_writer.h"

namespace {

namespace fs = std::filesystem;

fs::path WorkDir() {
    static const fs::path dir = BenchWorkDir("bench_rtf_import");
    return dir;
}

// A topic named "Deep" whose one body paragraph holds the nested groups; with
// `textInEach`, every group holds an "x" after its word.
std::string NestedRtf(int groups, bool textInEach) {
    std::string out = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\r\n\\pard\\li720 Deep\\par\r\n\\pard\\li720 ";
    out.reserve(out.size() + static_cast<size_t>(groups) * 7 + 64);
    for (int i = 0; i < groups; ++i) {
        out += i % 2 == 0 ? "{\\b " : "{\\b0 ";
        if (textInEach) out += 'x';
    }
    out += "innermost";
    out.append(static_cast<size_t>(groups), '}');
    out += "\\par\r\n\\pard\\par\r\n}";
    return out;
}

// range(0): the number of groups; range(1): 1 when each holds text (at three sizes,
// to show that the cost grows with the source).
void NestedGroupSizes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"groups", "text_in_each"});
    b->Args({2'000'000, 0});
    for (int groups : {500'000, 1'000'000, 2'000'000}) b->Args({groups, 1});
}

// Runs `work` timed in each iteration, after `prepare` untimed, and reports the worst
// rise of the peak resident size above the size just before it, beside the source's.
template <typename Prepare, typename Work>
void MeasurePeak(benchmark::State& state, size_t sourceBytes, const char* peakCounter, Prepare prepare, Work work) {
    double worstOverStart = 0;
    bool peakReset = true;
    for (auto _ : state) {
        state.PauseTiming();
        prepare();
        const double start = ProcStatusMB("VmRSS");
        peakReset = ResetPeakResident() && peakReset;
        state.ResumeTiming();
        work();
        state.PauseTiming();
        worstOverStart = std::max(worstOverStart, ProcStatusMB("VmHWM") - start);
        state.ResumeTiming();
    }
    const double sourceMB = static_cast<double>(sourceBytes) / (1024.0 * 1024.0);
    state.counters["source_MB"] = sourceMB;
    if (peakReset) {
        state.counters[peakCounter] = worstOverStart;
        state.counters["times_source"] = worstOverStart / sourceMB;
    }
}

void BM_NestedGroupsRtfImport(benchmark::State& state) {
    const fs::path source = WorkDir() / "nested.rtf";
    const fs::path output = WorkDir() / "nested.varnook";
    size_t sourceBytes = 0;
    {
        const std::string rtf = NestedRtf(static_cast<int>(state.range(0)), state.range(1) != 0);
        sourceBytes = rtf.size();
        std::ofstream(source, std::ios::binary) << rtf;
    }
    app::TImportFrame frame(nullptr, (WorkDir() / "tessaly").string());
    MeasurePeak(
        state, sourceBytes, "import_peak_over_start_MB",
        [&] {
            frame.CloseDocumentAndRefresh();
            fs::remove(output);
        },
        [&] {
            if (!app::RunTextImport(frame, source.string(), app::TTextImportCase::IndentedRtf))
                state.SkipWithError("the import failed");
        });
    frame.CloseDocumentAndRefresh();
}
BENCHMARK(BM_NestedGroupsRtfImport)->Apply(NestedGroupSizes)->Unit(benchmark::kMillisecond)->Iterations(2);

// Where the import's topic text goes, here nowhere: only the conversion counts.
class DiscardedTopicText : public topics::TTopicTextSink {
public:
    void Write(std::string_view) override {}
    void Truncate(size_t) override {}
};

void BM_NestedGroupsRtfConversion(benchmark::State& state) {
    const std::string rtf = NestedRtf(static_cast<int>(state.range(0)), state.range(1) != 0);
    app::TImportFrame frame(nullptr, (WorkDir() / "tessaly").string());
    MeasurePeak(
        state, rtf.size(), "conversion_peak_over_start_MB", [] {},
        [&] {
            std::string buffer;
            DiscardedTopicText sink;
            topics::TTopicTextWriter writer(buffer, sink);
            frame.ConvertIndentedRtf(rtf, writer);
            writer.Flush();
        });
}
BENCHMARK(BM_NestedGroupsRtfConversion)->Apply(NestedGroupSizes)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    const int result = RunGuiBenchmarks(argc, argv);
    RemoveBenchWorkDir(WorkDir());
    return result;
}
