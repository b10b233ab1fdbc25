// Reading a 1 MB RTF topic into a QTextDocument beside setHtml of the same content,
// and writing it back beside toHtml. Goal: the RTF side is no slower.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QTextCursor>
#include <QTextDocument>

#include <cstdlib>

#include "platform/rtf/rtf.h"

namespace {

namespace rtf = platform::rtf;

// A topic of about 1 MB of RTF: paragraphs with indents, mixed character formats,
// colours, hyperlink fields and non-ASCII text.
struct Topic {
    // Both forms hold the same content: the RTF drives the RTF benchmarks and the HTML drives the
    // Qt ones.
    QByteArray rtf;
    QString html;
};

const Topic& TheTopic() {
    static const Topic topic = [] {
        QTextDocument document;
        QTextCursor cursor(&document);
        QTextCharFormat plain, bold, italic, red, link;
        bold.setFontWeight(QFont::Bold);
        italic.setFontItalic(true);
        red.setForeground(QColor(200, 0, 0));
        link.setAnchor(true);
        link.setAnchorHref("https://example.org/topic");
        link.setProperty(rtf::kIsHyperlinkField, true);
        link.setFontUnderline(true);
        Topic t;
        // The loop condition sees a new size only after the write every 200 paragraphs, so the
        // loop exits right after such a write and the paragraph count is a multiple of 200.
        for (int i = 0; t.rtf.size() < 1'000'000; ++i) {
            QTextBlockFormat block;
            // Left margins cycle through 0, 24, 48 and 72, and every third paragraph gets a
            // hanging indent of -12.
            block.setLeftMargin((i % 4) * 24.0);
            block.setTextIndent(i % 3 == 0 ? -12.0 : 0.0);
            if (i > 0) cursor.insertBlock(block);
            else cursor.setBlockFormat(block);
            cursor.insertText(QStringLiteral("Paragraph %1 of the outline with ").arg(i), plain);
            cursor.insertText("bold words", bold);
            cursor.insertText(", some ", plain);
            cursor.insertText("italic text", italic);
            cursor.insertText(QString::fromUtf8(" and accents: café, naïve, € sign; "), plain);
            cursor.insertText("a red remark", red);
            cursor.insertText(" then ", plain);
            cursor.insertText("a link", link);
            cursor.insertText(" and the end of the sentence that fills the line a little more.", plain);
            if (i % 200 == 199) t.rtf = rtf::WriteRtf(document);
        }
        // This writes the same document the loop's last write saw, after the loop has finished.
        t.rtf = rtf::WriteRtf(document);
        t.html = document.toHtml();
        return t;
    }();
    return topic;
}

void BM_ReadRtf(benchmark::State& state) {
    const Topic& t = TheTopic();
    for (auto _ : state) {
        QTextDocument document;
        // A fresh document each iteration means every read starts from an empty document.
        rtf::ReadRtf(t.rtf, document);
        benchmark::DoNotOptimize(document.characterCount());
    }
    state.SetBytesProcessed(state.iterations() * t.rtf.size());
}
BENCHMARK(BM_ReadRtf)->Unit(benchmark::kMillisecond);

void BM_SetHtml(benchmark::State& state) {
    const Topic& t = TheTopic();
    for (auto _ : state) {
        QTextDocument document;
        document.setHtml(t.html);
        benchmark::DoNotOptimize(document.characterCount());
    }
    // The HTML is a QString of UTF-16 code units, two bytes each, so its byte count is its size
    // times 2.
    state.SetBytesProcessed(state.iterations() * t.html.size() * 2);
}
BENCHMARK(BM_SetHtml)->Unit(benchmark::kMillisecond);

void BM_WriteRtf(benchmark::State& state) {
    QTextDocument document;
    // The document is read from the RTF outside the loop, so both writers serialize the same
    // read-back document.
    rtf::ReadRtf(TheTopic().rtf, document);
    for (auto _ : state) benchmark::DoNotOptimize(rtf::WriteRtf(document));
}
BENCHMARK(BM_WriteRtf)->Unit(benchmark::kMillisecond);

void BM_ToHtml(benchmark::State& state) {
    QTextDocument document;
    rtf::ReadRtf(TheTopic().rtf, document);
    for (auto _ : state) benchmark::DoNotOptimize(document.toHtml());
}
BENCHMARK(BM_ToHtml)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The last argument 0 keeps any platform already set. Offscreen lets the application start
    // without a display, and it is created before any document is built.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
