// The whole text import (source -> converter -> temporary file -> new document ->
// reader -> keyword index) on a 100,000-line indented text file, beside the topic
// tree's own import of the same outline; and opening the resulting document in the
// viewer frame until its first topic is shown, beside the tree's open-and-load.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <filesystem>
#include <fstream>
#include <random>

#include "app/import_driver.h"
#include "app/indented_text_converter.h"
#include "app/viewer_frame.h"
#include "headless_import_host.h"
#include "platform/core/memory.h"
#include "topics/keyword_collation.h"
#include "topics/model/keywords_list.h"
#include "topics/model/topic_list.h"
#include "topics/model/topic_text_writer.h"

namespace {

namespace fs = std::filesystem;

fs::path Folder() {
    static const fs::path folder = [] {
        fs::path p = fs::temp_directory_path() / ("tessaly-bench-import-" + std::to_string(::getpid()));
        fs::create_directories(p);
        return p;
    }();
    return folder;
}

// Heads nest up to 6 deep; every head has 1 to 4 body lines one level deeper.
std::string IndentedSource(int lines) {
    std::mt19937 random(7);
    std::string out;
    int level = 0, written = 0, topic = 0;
    while (written < lines) {
        out.append(static_cast<size_t>(level), '\t');
        out += "Topic " + std::to_string(++topic) + "\r\n";
        ++written;
        const int body = 1 + static_cast<int>(random() % 4);
        for (int b = 0; b < body && written < lines; ++b, ++written) {
            out.append(static_cast<size_t>(level + 1), '\t');
            out += "Body line " + std::to_string(b) + " of topic " + std::to_string(topic) + "\r\n";
        }
        level = std::clamp(level + static_cast<int>(random() % 3) - 1, 0, 5);
    }
    return out;
}

const fs::path& SourceFile(int lines) {
    static const fs::path source = [lines] {
        fs::path p = Folder() / "outline.txt";
        std::ofstream(p, std::ios::binary) << IndentedSource(lines);
        return p;
    }();
    return source;
}

using bench_support::HeadlessHost;

void BM_TextImportThroughDriver(benchmark::State& state) {
    const fs::path& source = SourceFile(static_cast<int>(state.range(0)));
    const fs::path output = Folder() / "outline.varnook";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(output);
        HeadlessHost host;
        state.ResumeTiming();
        app::RunTextImport(host, source.string(), app::TTextImportCase::IndentedText);
        host.CloseOpenDocument();
    }
}
BENCHMARK(BM_TextImportThroughDriver)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(2);

// The anchor: the same outline's topic text read by the topic tree alone.
void BM_TopicTreeImportAnchor(benchmark::State& state) {
    const fs::path& source = SourceFile(static_cast<int>(state.range(0)));
    std::ifstream in(source, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string topicText;
    topics::TTopicTextWriter writer(topicText);
    app::ConvertIndentedLines(bytes, false, writer);
    const fs::path topicFile = Folder() / "anchor.tmp";
    std::ofstream(topicFile, std::ios::binary) << topicText;
    const fs::path output = Folder() / "anchor.varnook";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(output);
        app::CreateEmptyDocument(output.string());
        topics::TVTTopicList list;
        list.SetODBFileName(output.string());
        list.SetActive(true);
        state.ResumeTiming();
        list.ImportTopicText(topicFile.string(), nullptr, app::STopicMarker);
        list.SetActive(false);
    }
}
BENCHMARK(BM_TopicTreeImportAnchor)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(2);

// Filing a keyword index where every topic brings a keyword of its own, as an
// import of such an outline does; the time per keyword shows how it grows.
class NoTopics : public topics::TKeywordTopicSource {
public:
    topics::TTopicNode* FindNodeByName(const std::string&) override { return nullptr; }
    uint32_t GetNodeRecNum(const topics::TTopicNode*) const override { return 0; }
    std::string GetTopicNameByRecNum(uint32_t) override { return {}; }
    bool ObjectExists(uint32_t) override { return false; }
};

// The second argument: 0 orders by code, 1 by a locale's collation (German).
void BM_FileDistinctKeywords(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    std::mt19937 random(11);
    std::vector<std::string> words;
    for (int i = 0; i < count; ++i) words.push_back("key" + std::to_string(random()));
    NoTopics source;
    const topics::TKeywordOrder order =
        state.range(1) ? topics::KeywordOrderFor(QLocale(QLocale::German, QLocale::Germany)) : topics::TKeywordOrder();
    for (auto _ : state) {
        topics::TVTKeywordsList keywords(order);
        for (const std::string& w : words) keywords.AddKeywords(source, w, false, "");
        if (keywords.Tree().TopCount() == 0) state.SkipWithError("nothing filed");
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_FileDistinctKeywords)
    ->ArgsProduct({{5000, 10000, 20000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

const fs::path& ImportedDocument() {
    static const fs::path doc = [] {
        fs::path out = Folder() / "outline.varnook";
        if (!fs::exists(out)) {
            HeadlessHost host;
            app::RunTextImport(host, SourceFile(100000).string(), app::TTextImportCase::IndentedText);
            host.CloseOpenDocument();
        }
        return out;
    }();
    return doc;
}

void BM_OpenToFirstShownTopic(benchmark::State& state) {
    const std::string doc = ImportedDocument().string();
    app::TImportFrame frame(nullptr, (Folder() / "tessaly").string());
    // One open first, untimed, as the anchor below has: later opens reuse the
    // memory that the first one touched.
    frame.OpenDocument(doc, "", false, true, 0);
    frame.CloseDocumentAndRefresh();
    frame.Visited().RemoveHistoryFile(doc);
    for (auto _ : state) {
        frame.OpenDocument(doc, "", false, true, 0);
        if (!frame.ShownTopic()) state.SkipWithError("no topic shown");
        state.PauseTiming();
        frame.CloseDocumentAndRefresh();
        frame.Visited().RemoveHistoryFile(doc);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenToFirstShownTopic)->Unit(benchmark::kMillisecond)->Iterations(3);

// The anchor: the topic tree's open and load of the same document.
void BM_TopicTreeOpenAnchor(benchmark::State& state) {
    const std::string doc = ImportedDocument().string();
    {
        topics::TVTTopicList warm;  // untimed, as above
        warm.SetODBFileName(doc);
        warm.SetActive(true);
    }
    for (auto _ : state) {
        topics::TVTTopicList list;
        list.SetODBFileName(doc);
        list.SetActive(true);
        benchmark::DoNotOptimize(list.topicsCount);
        state.PauseTiming();
        list.SetActive(false);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TopicTreeOpenAnchor)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    platform::ReturnLargeBlocksToSystem();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(Folder(), ec);
    return 0;
}
