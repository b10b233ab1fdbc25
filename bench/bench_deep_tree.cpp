// Chains of 100, 1,000 and 10,000 levels (each topic the only child of the one
// before) in a shown viewer frame: Expand All from a collapsed tree, going to the
// deepest topic from a collapsed tree, and one repaint of the tree with the
// deepest topic shown, each timed until its events are handled and the window is
// painted again. The tree nests the first 1,000 levels, so each grows with the
// chain's length up to 1,000 levels; the folded rows below add rows, not depth.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <filesystem>
#include <string>

#include "app/viewer_frame.h"
#include "topics/model/topic_list.h"
#include "topics/topic_tree_view.h"
#include "bench_files.h"
#include "gui_bench_main.h"

namespace {

namespace fs = std::filesystem;

fs::path WorkDir() {
    static const fs::path dir = BenchWorkDir("bench_deep_tree");
    return dir;
}

std::string Chain(int levels) {
    return DocumentFromTopicText(WorkDir(), "chain_" + std::to_string(levels), [levels](std::ostream& out) {
        for (int i = 0; i < levels; ++i)
            out << "Topic: Topic at level " << i << "\r\n~level: " << i << "\r\nText " << i << "\r\n";
    });
}

app::TImportFrame& Frame() {
    static app::TImportFrame* frame = [] {
        auto* f = new app::TImportFrame(nullptr, (WorkDir() / "tessaly").string());
        f->resize(1100, 700);
        f->show();
        QApplication::processEvents();
        return f;
    }();
    return *frame;
}

void Settle() {
    QApplication::processEvents();
    QApplication::processEvents();
    Frame().repaint();
}

void Open(int levels) {
    const std::string doc = Chain(levels);
    app::TImportFrame& frame = Frame();
    if (frame.IsDocumentOpen() && frame.CurrentFileName() == doc) return;
    if (frame.IsDocumentOpen()) frame.CloseDocumentAndRefresh();
    frame.OpenDocument(doc, "", false, true, 0);
    Settle();
}

void Collapse() {
    Frame().SelectTopic(Frame().TopicList().Tree().GetFirst());
    Frame().btCollapseAll->trigger();
    Settle();
}

void BM_ExpandAll(benchmark::State& state) {
    Open(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        Collapse();
        state.ResumeTiming();
        Frame().btExpandAll->trigger();
        Settle();
    }
}
BENCHMARK(BM_ExpandAll)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_GoToDeepest(benchmark::State& state) {
    Open(static_cast<int>(state.range(0)));
    topics::TTopicNode* deepest = Frame().TopicList().Tree().GetLast();
    for (auto _ : state) {
        state.PauseTiming();
        Collapse();
        state.ResumeTiming();
        Frame().SelectTopic(deepest);
        Settle();
    }
    if (Frame().ShownTopic() != deepest) state.SkipWithError("the deepest topic is not shown");
}
BENCHMARK(BM_GoToDeepest)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RepaintAtDeepest(benchmark::State& state) {
    Open(static_cast<int>(state.range(0)));
    Frame().SelectTopic(Frame().TopicList().Tree().GetLast());
    Settle();
    QWidget* viewport = Frame().TopicTree()->viewport();
    for (auto _ : state) viewport->repaint();
}
BENCHMARK(BM_RepaintAtDeepest)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
    return RunGuiBenchmarks(argc, argv, [] { RemoveBenchWorkDir(WorkDir()); });
}
