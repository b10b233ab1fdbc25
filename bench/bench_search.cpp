// The search command over a 100,000-topic document (levels up to 8 deep, bodies of
// 1 to 20 lines, half of them RTF), run as the user runs it: in the shown frame,
// with its progress frame and its result list. Anchor: the same work without the
// frame: every topic's name and text read through the topic tree, the text turned
// into plain text as the command turns it (TopicPlainText, into a bare
// QTextDocument), and QString::indexOf (case-insensitive) over both; no progress
// frame and no result model. Goal: at most 3 times the anchor. For information
// only, PlainIndexOfScan times the indexOf alone over the same plain texts,
// converted before its timing. The command runs headless
// and with the frame shown (painted offscreen); the counter first5_ms is the time
// until the first 5 rows are listed.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTabWidget>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/import_driver.h"
#include "app/viewer_frame.h"
#include "app/search_page.h"
#include "platform/codepage.h"
#include "topics/model/topic_list.h"
#include "viewer/nv_rich_edit.h"
#include "bench_files.h"

namespace {

namespace fs = std::filesystem;

constexpr int kTopics = 100000;

fs::path WorkDir() {
    static const fs::path dir = BenchWorkDir("bench_search");
    return dir;
}

// One topic in 50 holds the word searched for.
std::string TopicText() {
    std::mt19937 random(12345);
    std::string out;
    int level = 0;
    for (int i = 0; i < kTopics; ++i) {
        level = i == 0 ? 0 : static_cast<int>(random() % static_cast<unsigned>(std::min(level + 1, 7) + 1));
        out += "Topic: Topic " + std::to_string(i) + "\r\n~level: " + std::to_string(level) + "\r\n";
        const int lines = 1 + static_cast<int>(random() % 20);
        const bool rtf = i % 2 == 1;
        if (rtf) out += "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\f0\\fs20 ";
        for (int l = 0; l < lines; ++l) {
            std::string line = "Line " + std::to_string(l) + " of the body text of topic number " + std::to_string(i);
            if (l == lines / 2 && i % 50 == 7) line += " with a lantern";
            out += rtf ? (l % 2 ? "{\\b " + line + "}\\par " : line + "\\par ") : line + "\r\n";
        }
        if (rtf) out += "}\r\n";
    }
    return out;
}

const std::string& Document() {
    static const std::string doc = DocumentFromTopicText(WorkDir(), "search", [](std::ostream& out) { out << TopicText(); });
    return doc;
}

app::TImportFrame& Frame() {
    static app::TImportFrame* frame = [] {
        app::TImportFrame* f = ShownFrameWith(WorkDir(), Document(), "");
        f->Pages()->setCurrentWidget(f->SearchPage()->pageSearch);
        QApplication::processEvents();
        return f;
    }();
    return *frame;
}

const QString kWord = QStringLiteral("lantern");

// A topic's stored text as plain text, as the search command converts it.
QString PlainText(app::TImportFrame& frame, topics::TTopicNode* node) {
    return viewer::TNvRichEdit::TopicPlainText(frame.TopicList().GetTopicText(node), false);
}

void Anchor(benchmark::State& state) {
    app::TImportFrame& frame = Frame();
    topics::TVTTopicList& list = frame.TopicList();
    for (auto _ : state) {
        int found = 0;
        for (topics::TTopicNode* n = list.Tree().GetFirst(); n; n = list.Tree().GetNext(n)) {
            if (!n->visible) continue;
            found += platform::FromCodePage(list.GetTopicName(n)).contains(kWord, Qt::CaseInsensitive) ||
                     PlainText(frame, n).indexOf(kWord, 0, Qt::CaseInsensitive) >= 0;
        }
        state.counters["found"] = found;
    }
}

// For information: the same indexOf over the same plain texts, converted before
// the timing, so that neither the texts' reading nor the RTF's conversion counts.
void PlainIndexOfScan(benchmark::State& state) {
    app::TImportFrame& frame = Frame();
    topics::TVTTopicList& list = frame.TopicList();
    std::vector<QString> plain;
    for (topics::TTopicNode* n = list.Tree().GetFirst(); n; n = list.Tree().GetNext(n))
        plain.push_back(PlainText(frame, n));
    for (auto _ : state) {
        int found = 0;
        for (const QString& text : plain) found += text.indexOf(kWord, 0, Qt::CaseInsensitive) >= 0;
        state.counters["found"] = found;
    }
}

void SearchCommand(benchmark::State& state) {
    app::TImportFrame& frame = Frame();
    app::TSearchPage& page = *frame.SearchPage();
    QElapsedTimer clock;
    double firstFive = 0;
    QObject::connect(&page.Model(), &QAbstractItemModel::rowsInserted, &page, [&](const QModelIndex& parent) {
        if (!parent.isValid() && page.Model().rowCount() == 5) firstFive = double(clock.nsecsElapsed()) / 1e6;
    });
    // 0: headless (nothing painted); 1: the frame shown, painted offscreen.
    frame.setVisible(state.range(0) != 0);
    QApplication::processEvents();
    for (auto _ : state) {
        page.cbSearchText->setEditText(QStringLiteral("lantern"));
        clock.start();
        page.btSearchClick();
        state.counters["found"] = double(page.Model().rowCount());
        state.counters["first5_ms"] = firstFive;
    }
}

}  // namespace

BENCHMARK(Anchor)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(PlainIndexOfScan)->Unit(benchmark::kMillisecond);
BENCHMARK(SearchCommand)->ArgName("shown")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Frame();  // the document is made and opened before anything is timed
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    RemoveBenchWorkDir(WorkDir());
    std::_Exit(0);  // the frame and its document are left to the system
}
