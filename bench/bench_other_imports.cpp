// The OPML, Sticky Notes and indented-RTF imports, each beside the anchor its
// cost is judged by: a 10,000-outline OPML file to topic text beside a bare XML
// stream pass over it (goal: at most twice the anchor in a full run); the whole
// case-6 import beside the case-3 import of the topic text it writes; 12 to 50 MB
// of OPML through the converter, and 50 MB imported whole, in time linear in the
// size, also when every element carries as many attributes as it may; a 1 MB indented RTF to topic text beside reading the RTF;
// 1,000 Sticky Notes beside a bare libgsf read of all their streams.
#include <benchmark/benchmark.h>
#include <gsf/gsf.h>

#include <QApplication>
#include <QTextDocument>
#include <QXmlStreamReader>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>

#include "app/import_driver.h"
#include "app/opml_converter.h"
#include "app/sticky_notes.h"
#include "bench_counters.h"
#include "headless_import_host.h"
#include "platform/core/memory.h"
#include "platform/rtf/rtf.h"
#include "topics/model/keywords_list.h"
#include "topics/model/topic_list.h"
#include "topics/model/topic_text_writer.h"
#include "viewer/rtf_outline_writer.h"

namespace {

namespace fs = std::filesystem;

fs::path Folder() {
    static const fs::path folder = [] {
        fs::path p = fs::temp_directory_path() / ("tessaly-bench-other-" + std::to_string(::getpid()));
        fs::create_directories(p);
        return p;
    }();
    return folder;
}

void WriteFile(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Outlines nested up to 6 deep, each with a name and a note, until the file holds
// `bytes` or `outlines` of them.
std::string OrdinaryOpml(size_t bytes, int outlines = std::numeric_limits<int>::max()) {
    std::mt19937 random(5);
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<opml version=\"2.0\">\n<head><title>Bench</title>"
                      "</head>\n<body>\n";
    if (bytes != std::numeric_limits<size_t>::max()) out.reserve(bytes + 4096);
    int depth = 0;
    const std::string note(220, 'n');
    for (int i = 0; i < outlines && out.size() < bytes; ++i) {
        const int next = std::clamp(depth + static_cast<int>(random() % 3) - 1, 0, 5);
        out += "<outline text=\"Outline number " + std::to_string(i) + " caf\xC3\xA9\" _note=\"" + note +
               "&#10;second line of note " + std::to_string(i) + "\"";
        if (next > depth) {
            out += ">\n";
            ++depth;
        } else {
            out += "/>\n";
            for (; depth > next; --depth) out += "</outline>\n";
        }
    }
    for (; depth > 0; --depth) out += "</outline>\n";
    out += "</body>\n</opml>\n";
    return out;
}

// 10,000 outlines of the file above: about 3 MB.
const std::string& OpmlSource() {
    static const std::string source = [] {
        const std::string out = OrdinaryOpml(std::numeric_limits<size_t>::max(), 10000);
        // Warm the XML reader and the code-page tables before either measurement.
        QXmlStreamReader warm(QByteArray::fromStdString(out));
        while (!warm.atEnd()) warm.readNext();
        return out;
    }();
    return source;
}

void BM_OpmlToTopicText(benchmark::State& state) {
    const std::string& source = OpmlSource();
    const long faults = MinorFaults();
    for (auto _ : state) {
        std::string out;
        topics::TTopicTextWriter writer(out);
        app::TOpmlConverter converter;
        std::string hint;
        if (!converter.ConvertOpml(source, writer, hint)) state.SkipWithError(hint.c_str());
        benchmark::DoNotOptimize(out.data());
    }
    ReportFaults(state, faults);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(source.size()));
}
BENCHMARK(BM_OpmlToTopicText)->Unit(benchmark::kMillisecond);

// The anchor: the XML stream reader alone, reading every token of the same bytes
// and the value of every attribute the converter reads.
void BM_OpmlBareStreamReaderAnchor(benchmark::State& state) {
    const QByteArray source = QByteArray::fromStdString(OpmlSource());
    const long faults = MinorFaults();
    for (auto _ : state) {
        QXmlStreamReader xml(source);
        int64_t tokens = 0;
        qsizetype values = 0;
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.qualifiedName() == QLatin1String("outline")) {
                const QXmlStreamAttributes attributes = xml.attributes();
                for (const char* name : {"text", "type", "_note"})
                    values += attributes.value(QLatin1String(name)).size();
            }
            ++tokens;
        }
        if (xml.hasError()) state.SkipWithError("xml error");
        benchmark::DoNotOptimize(tokens);
        benchmark::DoNotOptimize(values);
    }
    ReportFaults(state, faults);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(source.size()));
}
BENCHMARK(BM_OpmlBareStreamReaderAnchor)->Unit(benchmark::kMillisecond);

// Elements of `attributes` attributes each until the file holds `bytes`; with
// `refuseLast`, a last element past the limit.
std::string ManyAttributesOpml(size_t bytes, int attributes, bool refuseLast) {
    std::string element = "<outline text=\"many\"";
    for (int i = 1; i < attributes; ++i) element += " a" + std::to_string(i) + "=\"v\"";
    element += "/>\n";
    std::string out = "<opml version=\"2.0\"><body>\n";
    out.reserve(bytes + 2 * element.size());
    while (out.size() < bytes) out += element;
    if (refuseLast) {
        out += "<outline text=\"last\"";
        for (int i = 1; i <= app::kMaxOpmlAttributes; ++i) out += " a" + std::to_string(i) + "=\"v\"";
        out += "/>\n";
    }
    return out + "</body></opml>\n";
}

// A large file through the converter: time linear in its size. Kind 0: an
// ordinary outline; 1: every element at the attribute limit, the worst a file can
// do and still be read; 2: the same with a last element past the limit, refused at
// the end; 3: elements of 100,000 attributes, refused at the first.
void BM_OpmlLargeFile(benchmark::State& state) {
    const size_t bytes = static_cast<size_t>(state.range(0)) * 1000000;
    const int kind = static_cast<int>(state.range(1));
    const std::string source = kind == 0   ? OrdinaryOpml(bytes)
                               : kind == 3 ? ManyAttributesOpml(bytes, 100000, false)
                                           : ManyAttributesOpml(bytes, app::kMaxOpmlAttributes, kind == 2);
    const bool refused = kind >= 2;
    for (auto _ : state) {
        std::string out;
        topics::TTopicTextWriter writer(out);
        app::TOpmlConverter converter;
        std::string hint;
        if (converter.ConvertOpml(source, writer, hint) == refused) state.SkipWithError(("unexpected: " + hint).c_str());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(source.size()));
}
BENCHMARK(BM_OpmlLargeFile)
    ->ArgsProduct({{12, 25, 50}, {0, 1, 2, 3}})
    ->ArgNames({"MB", "kind"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

using bench_support::HeadlessHost;

// The import of a file written as `source` into a document, as the user runs it.
void ImportThroughDriver(benchmark::State& state, const std::string& name, const std::string& bytes) {
    const fs::path source = Folder() / (name + ".opml");
    WriteFile(source, bytes);
    const fs::path output = Folder() / (name + ".varnook");
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(output);
        HeadlessHost host;
        state.ResumeTiming();
        app::RunTextImport(host, source.string(), app::TTextImportCase::Opml);
        host.CloseOpenDocument();
    }
    fs::remove(output);
    fs::remove(source);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

void BM_OpmlImportThroughDriver(benchmark::State& state) { ImportThroughDriver(state, "outline", OpmlSource()); }
BENCHMARK(BM_OpmlImportThroughDriver)->Unit(benchmark::kMillisecond)->Iterations(3);

// A 50 MB ordinary outline imported whole.
void BM_Opml50MBImportThroughDriver(benchmark::State& state) {
    ImportThroughDriver(state, "outline-50mb", OrdinaryOpml(50000000));
}
BENCHMARK(BM_Opml50MBImportThroughDriver)->Unit(benchmark::kMillisecond)->Iterations(1);

// The anchor: case 3 importing the topic text that case 6 writes from the same file.
void BM_TopicTextImportCase3Anchor(benchmark::State& state) {
    std::string topicText;
    topics::TTopicTextWriter writer(topicText);
    app::TOpmlConverter converter;
    std::string hint;
    converter.ConvertOpml(OpmlSource(), writer, hint);
    const fs::path source = Folder() / "outline-levels.txt";
    WriteFile(source, topicText);
    const fs::path output = Folder() / "outline-levels.varnook";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(output);
        HeadlessHost host;
        state.ResumeTiming();
        app::RunTextImport(host, source.string(), app::TTextImportCase::DelimitedLevels);
        host.CloseOpenDocument();
    }
}
BENCHMARK(BM_TopicTextImportCase3Anchor)->Unit(benchmark::kMillisecond)->Iterations(3);

// Runs of a name indented one to three steps, three body paragraphs and an empty
// separator: about 1 MB.
const QByteArray& IndentedRtf() {
    static const QByteArray rtf = [] {
        std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\r\n";
        int i = 0;
        while (out.size() < 1000000) {
            const int left = 720 * (1 + i % 3);
            out += "\\pard\\li" + std::to_string(left) + " Topic number " + std::to_string(i) + "\\par\r\n";
            for (int b = 0; b < 3; ++b)
                out += "\\pard\\li" + std::to_string(left) + "\\fi-360 Body paragraph " + std::to_string(b) +
                       " with {\\b bold} and {\\i italic} words in it.\\par\r\n";
            out += "\\pard\\par\r\n";
            ++i;
        }
        out += "}";
        // The first document made loads the fonts: neither measurement pays for it.
        QTextDocument warm;
        platform::rtf::ReadRtf(QByteArray::fromStdString(out), warm);
        return QByteArray::fromStdString(out);
    }();
    return rtf;
}

void BM_IndentedRtfToTopicText(benchmark::State& state) {
    for (auto _ : state) {
        QTextDocument document;
        platform::rtf::ReadRtf(IndentedRtf(), document);
        std::string out;
        topics::TTopicTextWriter writer(out);
        viewer::WriteIndentedTopics(document, writer);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * IndentedRtf().size());
}
BENCHMARK(BM_IndentedRtfToTopicText)->Unit(benchmark::kMillisecond);

void BM_ReadRtfAnchor(benchmark::State& state) {
    for (auto _ : state) {
        QTextDocument document;
        platform::rtf::ReadRtf(IndentedRtf(), document);
        benchmark::DoNotOptimize(document.blockCount());
    }
    state.SetBytesProcessed(state.iterations() * IndentedRtf().size());
}
BENCHMARK(BM_ReadRtfAnchor)->Unit(benchmark::kMillisecond);

// A Sticky Notes file with a Version stream and 1,000 note storages, written
// with libgsf into memory.
const std::string& StickyFile() {
    static const std::string file = [] {
        gsf_init();
        GsfOutput* sink = gsf_output_memory_new();
        GsfOutfile* root = gsf_outfile_msole_new(sink);
        GsfOutput* version = gsf_outfile_new_child(root, "Version", FALSE);
        const guint8 two[4] = {2, 0, 0, 0};
        gsf_output_write(version, 4, two);
        gsf_output_close(version);
        g_object_unref(version);
        for (int i = 0; i < 1000; ++i) {
            GsfOutput* folder = gsf_outfile_new_child(root, std::to_string(i).c_str(), TRUE);
            GsfOutput* note = gsf_outfile_new_child(GSF_OUTFILE(folder), "0", FALSE);
            const std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Segoe Print;}}\\f0\\fs22 Note " +
                                    std::to_string(i) + " " + std::string(400, 'x') + "\\par\r\n}";
            gsf_output_write(note, rtf.size(), reinterpret_cast<const guint8*>(rtf.data()));
            gsf_output_close(note);
            g_object_unref(note);
            gsf_output_close(folder);
            g_object_unref(folder);
        }
        gsf_output_close(GSF_OUTPUT(root));
        g_object_unref(root);
        const std::string bytes(reinterpret_cast<const char*>(gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(sink))),
                                static_cast<size_t>(gsf_output_size(sink)));
        g_object_unref(sink);
        return bytes;
    }();
    return file;
}

void BM_StickyNotes1000(benchmark::State& state) {
    const std::string& file = StickyFile();
    for (auto _ : state) {
        std::string out;
        topics::TTopicTextWriter writer(out);
        app::TStickyNotesReader reader;
        reader.ReadStickyNotes(file, writer, std::chrono::system_clock::now());
        if (reader.stickyNoteNumber != 1001) state.SkipWithError("notes missing");
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_StickyNotes1000)->Unit(benchmark::kMillisecond);

int64_t ReadAllStreams(GsfInfile* storage) {
    int64_t total = 0;
    const int n = gsf_infile_num_children(storage);
    for (int i = 0; i < n; ++i) {
        GsfInput* child = gsf_infile_child_by_index(storage, i);
        if (GSF_IS_INFILE(child) && gsf_infile_num_children(GSF_INFILE(child)) >= 0) {
            total += ReadAllStreams(GSF_INFILE(child));
        } else {
            const gsf_off_t size = gsf_input_size(child);
            std::string bytes(static_cast<size_t>(size), '\0');
            if (size > 0) gsf_input_read(child, static_cast<size_t>(size), reinterpret_cast<guint8*>(bytes.data()));
            total += size;
        }
        g_object_unref(child);
    }
    return total;
}

// The anchor: libgsf alone opening the same bytes and reading every stream.
void BM_BareLibgsfReadAnchor(benchmark::State& state) {
    const std::string& file = StickyFile();
    for (auto _ : state) {
        GsfInput* input = gsf_input_memory_new(reinterpret_cast<const guint8*>(file.data()),
                                               static_cast<gsf_off_t>(file.size()), FALSE);
        GsfInfile* root = gsf_infile_msole_new(input, nullptr);
        benchmark::DoNotOptimize(ReadAllStreams(root));
        g_object_unref(root);
        g_object_unref(input);
    }
}
BENCHMARK(BM_BareLibgsfReadAnchor)->Unit(benchmark::kMillisecond);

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
