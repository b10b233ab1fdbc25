// Showing a 1 MB RTF topic with 256 link commands in the topic viewer (command
// display: shown texts formatted as links) beside QTextEdit::setHtml of the same
// content with the links as anchors. Goal: at most 1.5 times setHtml.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <cstdlib>

#include "common/rich_edit.h"
#include "platform/rtf/rtf.h"
#include "viewer/nv_rich_edit.h"
#include "gui_bench_main.h"

namespace {

namespace rtf = platform::rtf;

struct Topic {
    std::string rtf;
    QString html;
};

const Topic& TheTopic() {
    static const Topic topic = [] {
        QTextDocument withCommands, withAnchors;
        QTextCursor c1(&withCommands), c2(&withAnchors);
        QTextCharFormat plain, bold, italic, link;
        bold.setFontWeight(QFont::Bold);
        italic.setFontItalic(true);
        auto both = [&](const QString& text, const QTextCharFormat& format) {
            c1.insertText(text, format);
            c2.insertText(text, format);
        };
        const int paragraphs = 6000;
        for (int i = 0; i < paragraphs; ++i) {
            if (i > 0) {
                c1.insertBlock();
                c2.insertBlock();
            }
            both(QStringLiteral("Paragraph %1 of the topic with ").arg(i), plain);
            both(QStringLiteral("bold words"), bold);
            both(QStringLiteral(", some "), plain);
            both(QStringLiteral("italic text"), italic);
            both(QStringLiteral(" and a sentence that fills the line a little more, as topics do. "), plain);
            if (i % (paragraphs / 256) == 0 && i / (paragraphs / 256) < 256) {
                const int n = i / (paragraphs / 256);
                c1.insertText(QStringLiteral("[~JUMPSHOWTEXT see topic %1::Topic %1]").arg(n), plain);
                link.setAnchor(true);
                link.setAnchorHref(QStringLiteral("Topic %1").arg(n));
                link.setForeground(QColor(0, 0, 255));
                link.setFontUnderline(true);
                c2.insertText(QStringLiteral("see topic %1").arg(n), link);
            }
            both(QStringLiteral("More words close the paragraph."), plain);
        }
        Topic t;
        t.rtf = rtf::WriteRtf(withCommands).toStdString();
        t.html = withAnchors.toHtml();
        return t;
    }();
    return topic;
}

void BM_SetTopicText(benchmark::State& state) {
    const Topic& t = TheTopic();
    viewer::TNvRichEdit viewer(nullptr, true, false, true);
    viewer.resize(800, 600);
    viewer.SetShowHHMLJumps(true);
    for (auto _ : state) {
        viewer.SetTopicText(t.rtf);
        benchmark::DoNotOptimize(viewer.Links().size());
    }
    if (viewer.Links().size() != 256) state.SkipWithError("links missing");
    state.SetBytesProcessed(state.iterations() * int64_t(t.rtf.size()));
    state.counters["links"] = double(viewer.Links().size());
}
BENCHMARK(BM_SetTopicText)->Unit(benchmark::kMillisecond);

void BM_SetHtml(benchmark::State& state) {
    const Topic& t = TheTopic();
    QTextEdit edit;
    edit.resize(800, 600);
    for (auto _ : state) {
        edit.setHtml(t.html);
        benchmark::DoNotOptimize(edit.document()->characterCount());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(t.rtf.size()));
}
BENCHMARK(BM_SetHtml)->Unit(benchmark::kMillisecond);

// One paragraph of alternating bold and plain characters with no place to break
// a line, shown in a viewer of a usual size. The time grows with the square of
// the runs: each wrapped line scans the rest of the paragraph's runs before it
// breaks anywhere (inside the layout).
void BM_SetTopicFormatRuns(benchmark::State& state) {
    const int pairs = int(state.range(0));
    std::string rtf = "{\\rtf1\\ansi ";
    for (int i = 0; i < pairs; ++i) rtf += "{\\b x}{\\b0 y}";
    rtf += "}";
    viewer::TNvRichEdit viewer(nullptr, true, false, true);
    viewer.resize(800, 600);
    viewer.show();
    QApplication::processEvents();
    for (auto _ : state) {
        viewer.SetTopicText(rtf);
        QApplication::processEvents();
    }
    if (viewer.Editor->GetTextLengthEx() != 2 * pairs) state.SkipWithError("text missing");
    state.SetBytesProcessed(state.iterations() * int64_t(rtf.size()));
}
BENCHMARK(BM_SetTopicFormatRuns)->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond);

// For context: the HTML parse alone, into a document without a view.
void BM_DocumentSetHtml(benchmark::State& state) {
    const Topic& t = TheTopic();
    for (auto _ : state) {
        QTextDocument document;
        document.setHtml(t.html);
        benchmark::DoNotOptimize(document.characterCount());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(t.rtf.size()));
}
BENCHMARK(BM_DocumentSetHtml)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunGuiBenchmarks(argc, argv); }
