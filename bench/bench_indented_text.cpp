// The front half of the indented-text import (case 2) on a 100,000-line outline:
// the converter alone, and reading a UTF-8 source, bringing it to the code page,
// converting and writing the temporary topic-text file.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/import_text_source.h"
#include "app/indented_text_converter.h"
#include "app/temp_topic_file.h"
#include "topics/model/topic_text_writer.h"

namespace {

// Heads at levels 0 and 1, each level-1 head with three body lines at level 2.
std::string Outline(int lines) {
    std::string text;
    int n = 0;
    while (n < lines) {
        text += "Chapter " + std::to_string(n++) + "\r\n";
        for (int s = 0; s < 4 && n < lines; ++s) {
            text += "\tSection " + std::to_string(n++) + " caf\xC3\xA9\r\n";
            for (int b = 0; b < 3 && n < lines; ++b) text += "\t\tBody line " + std::to_string(n++) + " of text\r\n";
        }
    }
    return text;
}

void BM_ConvertIndentedLines(benchmark::State& state) {
    const std::string text = Outline(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::string out;
        topics::TTopicTextWriter writer(out);
        app::ConvertIndentedLines(text, false, writer);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ConvertIndentedLines)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_SourceToTopicTextFile(benchmark::State& state) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("bench_indented_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string source = (dir / "outline.txt").string();
    {
        std::ofstream out(source, std::ios::binary);
        out << "\xEF\xBB\xBF" << Outline(static_cast<int>(state.range(0)));
    }
    for (auto _ : state) {
        app::TTempTopicFile temp(source);
        if (!app::ConvertIndentedTextSource(source, false, temp)) state.SkipWithError("source unreadable");
        temp.Remove();
    }
    fs::remove_all(dir);
}
BENCHMARK(BM_SourceToTopicTextFile)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
