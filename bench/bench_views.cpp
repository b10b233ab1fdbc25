// The user's actions on large documents in the shown main window: each action runs
// with the window on screen and is timed until its events are handled and the
// window is painted again. Three documents of 100,000 topics: deep (8 levels, one
// topic in ten with keywords), flat (all at the top) and one whose every topic has
// a keyword of its own (a wide keyword index). SQLite and zlib anchors of the same
// run: inflating and parsing the deep document's stored tree from SQLite.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <zlib.h>


#include <QApplication>
#include <QTabWidget>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

#include "app/data_module.h"
#include "app/form_main.h"
#include "app/import_driver.h"
#include "app/viewer_frame.h"
#include "topics/keywords_list_view.h"
#include "topics/model/topic_list.h"
#include "topics/topic_tree_view.h"
#include "viewer/nv_rich_edit.h"
#include "bench_counters.h"
#include "bench_files.h"

namespace {

namespace fs = std::filesystem;

constexpr int kTopics = 100000;

enum Shape { Deep = 0, Flat = 1, WideIndex = 2 };

fs::path WorkDir() {
    static const fs::path dir = BenchWorkDir("bench_views");
    return dir;
}

std::string TopicText(Shape shape) {
    std::mt19937 random(12345);
    std::string out;
    int level = 0;
    for (int i = 0; i < kTopics; ++i) {
        if (shape == Deep)
            level = i == 0 ? 0 : static_cast<int>(random() % static_cast<unsigned>(std::min(level + 1, 7) + 1));
        out += "Topic: Topic " + std::to_string(i) + "\r\n~level: " + std::to_string(level) + "\r\n";
        if (shape == Deep && i % 10 == 0)
            out += "~keywords: word" + std::to_string(random() % 300) + "; word" + std::to_string(random() % 300) + "\r\n";
        if (shape == WideIndex) out += "~keywords: key" + std::to_string(100000 + i) + "\r\n";
        out += "Line one of topic " + std::to_string(i) + "\r\nLine two\r\n";
    }
    return out;
}

const std::string& Document(Shape shape) {
    static std::string made[3];
    std::string& doc = made[shape];
    if (!doc.empty()) return doc;
    static const char* names[] = {"deep", "flat", "wide_index"};
    doc = DocumentFromTopicText(WorkDir(), std::string("views_") + names[shape],
                                [shape](std::ostream& out) { out << TopicText(shape); });
    return doc;
}

// One shown main window for the whole run, as the user has it.
app::TFormMain& Form() {
    static app::TFormMain* form = [] {
        auto* f = new app::TFormMain((WorkDir() / "tessaly").string(), false);
        f->resize(1280, 800);
        f->show();
        QApplication::processEvents();
        return f;
    }();
    return *form;
}

app::TImportFrame& Frame() { return *Form().Frame(); }

// Handles what the action queued, then paints the window as the screen would.
void Settle() {
    QApplication::processEvents();
    QApplication::processEvents();
    Form().repaint();
}

void OpenShape(Shape shape) {
    app::TImportFrame& frame = Frame();
    const std::string& doc = Document(shape);
    if (frame.IsDocumentOpen() && frame.CurrentFileName() == doc) return;
    if (frame.IsDocumentOpen()) frame.CloseDocumentAndRefresh();
    frame.OpenDocument(doc, "", false, true, 0);
    Settle();
}

topics::TTopicNode* Deepest() {
    topics::TNodeTree& tree = Frame().TopicList().Tree();
    topics::TTopicNode* best = tree.GetFirst();
    for (topics::TTopicNode* n = best; n; n = tree.GetNext(n))
        if (n->Level() > best->Level()) best = n;
    return best;
}

#define VIEW_BENCH(name) BENCHMARK(name)->Arg(Deep)->Arg(Flat)->Arg(WideIndex)->Unit(benchmark::kMillisecond)

void BM_OpenShown(benchmark::State& state) {
    const auto shape = static_cast<Shape>(state.range(0));
    const std::string& doc = Document(shape);
    app::TImportFrame& frame = Frame();
    // One open first, untimed, as the anchor below has: the first open in a
    // process pays for memory it has never touched (about 4,000 page faults on
    // the deep document), which later opens reuse.
    if (frame.IsDocumentOpen()) frame.CloseDocumentAndRefresh();
    frame.Visited().RemoveHistoryFile(doc);
    frame.OpenDocument(doc, "", false, true, 0);
    Settle();
    long faults = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (frame.IsDocumentOpen()) frame.CloseDocumentAndRefresh();
        frame.Visited().RemoveHistoryFile(doc);
        Settle();
        const long before = MinorFaults();
        state.ResumeTiming();
        frame.OpenDocument(doc, "", false, true, 0);
        Settle();
        faults += MinorFaults() - before;
    }
    if (!frame.ShownTopic()) state.SkipWithError("no topic shown");
    state.counters["faults_per_iter"] = static_cast<double>(faults) / static_cast<double>(state.iterations());
}
VIEW_BENCH(BM_OpenShown)->Iterations(3);

// The same open of a document visited before: the frame goes back to the topic
// shown last (here the one halfway through), which it finds by name.
void BM_ReopenAtLastTopic(benchmark::State& state) {
    const std::string& doc = Document(static_cast<Shape>(state.range(0)));
    app::TImportFrame& frame = Frame();
    for (auto _ : state) {
        state.PauseTiming();
        if (frame.IsDocumentOpen()) frame.CloseDocumentAndRefresh();
        frame.OpenDocument(doc, "", false, true, 0);
        topics::TTopicNode* halfway = frame.TopicList().Tree().GetFirst();
        for (int i = 0; i < kTopics / 2; ++i) halfway = frame.TopicList().Tree().GetNext(halfway);
        frame.SelectTopic(halfway);
        Settle();
        frame.CloseDocumentAndRefresh();  // remembers the shown topic
        Settle();
        state.ResumeTiming();
        frame.OpenDocument(doc, "", false, true, 0);
        Settle();
    }
    if (!frame.ShownTopic()) state.SkipWithError("no topic shown");
}
VIEW_BENCH(BM_ReopenAtLastTopic)->Iterations(3);

// The anchor of the above: the topic tree's own open and load of the same document.
void BM_TreeOpenAndLoad(benchmark::State& state) {
    const std::string& doc = Document(static_cast<Shape>(state.range(0)));
    if (Frame().IsDocumentOpen()) Frame().CloseDocumentAndRefresh();  // it would hold the file
    {
        topics::TVTTopicList warm;  // untimed, as above
        warm.SetODBFileName(doc);
        warm.SetActive(true);
    }
    long faults = 0;
    for (auto _ : state) {
        const long before = MinorFaults();
        topics::TVTTopicList list;
        list.SetODBFileName(doc);
        list.SetActive(true);
        faults += MinorFaults() - before;
        if (list.Tree().TotalCount() != static_cast<size_t>(kTopics)) state.SkipWithError("topics missing");
        state.PauseTiming();
        list.SetActive(false);
        state.ResumeTiming();
    }
    state.counters["faults_per_iter"] = static_cast<double>(faults) / static_cast<double>(state.iterations());
}
VIEW_BENCH(BM_TreeOpenAndLoad)->Iterations(3);

void BM_CloseShown(benchmark::State& state) {
    const auto shape = static_cast<Shape>(state.range(0));
    app::TImportFrame& frame = Frame();
    for (auto _ : state) {
        state.PauseTiming();
        OpenShape(shape);
        state.ResumeTiming();
        frame.CloseDocumentAndRefresh();
        Settle();
    }
}
VIEW_BENCH(BM_CloseShown)->Iterations(3);

void BM_IndexPageAndBack(benchmark::State& state) {
    OpenShape(static_cast<Shape>(state.range(0)));
    QTabWidget* pages = Frame().Pages();
    for (auto _ : state) {
        pages->setCurrentWidget(Frame().PageKeywords());
        Settle();
        pages->setCurrentIndex(0);
        Settle();
    }
}
VIEW_BENCH(BM_IndexPageAndBack)->Iterations(5);

void BM_ExpandAllCollapseAll(benchmark::State& state) {
    OpenShape(static_cast<Shape>(state.range(0)));
    for (auto _ : state) {
        Frame().btExpandAll->trigger();
        Settle();
        Frame().btCollapseAll->trigger();
        Settle();
    }
}
VIEW_BENCH(BM_ExpandAllCollapseAll)->Iterations(3);

// Auto Expand off and on again with a deep topic shown.
void BM_AutoExpandToggle(benchmark::State& state) {
    OpenShape(static_cast<Shape>(state.range(0)));
    Frame().SelectTopic(Deepest());
    Settle();
    for (auto _ : state) {
        Frame().btAutoExpand->trigger();
        Settle();
        Frame().btAutoExpand->trigger();
        Settle();
    }
}
VIEW_BENCH(BM_AutoExpandToggle)->Iterations(5);

// Selecting the deepest topic, then the last, then the first.
void BM_SelectDeepLastFirst(benchmark::State& state) {
    OpenShape(static_cast<Shape>(state.range(0)));
    topics::TTopicNode* deep = Deepest();
    topics::TNodeTree& tree = Frame().TopicList().Tree();
    for (auto _ : state) {
        Frame().SelectTopic(deep);
        Settle();
        Frame().SelectTopic(tree.GetLast());
        Settle();
        Frame().SelectTopic(tree.GetFirst());
        Settle();
    }
    if (Frame().ShownTopic() != tree.GetFirst()) state.SkipWithError("selection did not show the topic");
}
VIEW_BENCH(BM_SelectDeepLastFirst)->Iterations(5);

void BM_BackAndForward(benchmark::State& state) {
    OpenShape(static_cast<Shape>(state.range(0)));
    topics::TNodeTree& tree = Frame().TopicList().Tree();
    Frame().SelectTopic(tree.GetFirst());
    Settle();
    Frame().SelectTopic(tree.GetLast());
    Settle();
    for (auto _ : state) {
        Frame().mGoBackClick();
        Settle();
        Frame().mGoForwardClick();
        Settle();
    }
}
VIEW_BENCH(BM_BackAndForward)->Iterations(5);

// A JUMP link clicked in the viewer to a topic near the end, until it is shown,
// beside selecting that topic in the tree (the anchor: the link's own cost is
// finding the topic by name and placing the view).
topics::TTopicNode* NearEnd() {
    topics::TNodeTree& tree = Frame().TopicList().Tree();
    topics::TTopicNode* node = tree.GetLast();
    for (int back = 0; back < 10 && tree.GetPrevious(node); ++back) node = tree.GetPrevious(node);
    return node;
}

// The frame reads the names ahead in idle time once a document has shown.
void WaitForNames() {
    while (!Frame().TopicList().IndexNamesAhead(0)) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

void BM_JumpLinkNearEnd(benchmark::State& state) {
    OpenShape(static_cast<Shape>(state.range(0)));
    app::TImportFrame& frame = Frame();
    topics::TNodeTree& tree = frame.TopicList().Tree();
    topics::TTopicNode* target = NearEnd();
    const std::string name = frame.TopicList().GetTopicName(target);
    for (auto _ : state) {
        state.PauseTiming();
        frame.SelectTopic(tree.GetFirst());
        Settle();
        WaitForNames();
        state.ResumeTiming();
        frame.JumpHandler(frame.Viewer(), "JUMP", name, "[~JUMP " + name + "]", 0, viewer::ssLeft, QPoint(5, 5));
        Settle();
    }
    if (frame.ShownTopic() != target) state.SkipWithError("the link did not show the topic");
}
VIEW_BENCH(BM_JumpLinkNearEnd)->Iterations(30);

// The same click at once after the open, before any name has been read ahead.
void BM_JumpLinkNearEndAtOnce(benchmark::State& state) {
    const auto shape = static_cast<Shape>(state.range(0));
    app::TImportFrame& frame = Frame();
    for (auto _ : state) {
        state.PauseTiming();
        if (frame.IsDocumentOpen()) frame.CloseDocumentAndRefresh();
        OpenShape(shape);
        const std::string name = frame.TopicList().GetTopicName(NearEnd());
        state.ResumeTiming();
        frame.JumpHandler(frame.Viewer(), "JUMP", name, "[~JUMP " + name + "]", 0, viewer::ssLeft, QPoint(5, 5));
        Settle();
    }
    if (frame.ShownTopic() != NearEnd()) state.SkipWithError("the link did not show the topic");
}
VIEW_BENCH(BM_JumpLinkNearEndAtOnce)->Iterations(3);

void BM_SelectNearEnd(benchmark::State& state) {
    OpenShape(static_cast<Shape>(state.range(0)));
    app::TImportFrame& frame = Frame();
    topics::TNodeTree& tree = frame.TopicList().Tree();
    topics::TTopicNode* target = NearEnd();
    for (auto _ : state) {
        state.PauseTiming();
        frame.SelectTopic(tree.GetFirst());
        Settle();
        state.ResumeTiming();
        frame.SelectTopic(target);
        Settle();
    }
    if (frame.ShownTopic() != target) state.SkipWithError("selection did not show the topic");
}
VIEW_BENCH(BM_SelectNearEnd)->Iterations(30);

void BM_ZoomInOut(benchmark::State& state) {
    OpenShape(static_cast<Shape>(state.range(0)));
    for (auto _ : state) {
        Frame().ZoomBy(10);
        Settle();
        Frame().ZoomBy(-10);
        Settle();
    }
}
VIEW_BENCH(BM_ZoomInOut)->Iterations(5);

void BM_ListFontChange(benchmark::State& state) {
    OpenShape(static_cast<Shape>(state.range(0)));
    int size = 9;
    for (auto _ : state) {
        Frame().ApplyListFont("Sans Serif", size, false);
        Settle();
        size = size == 9 ? 11 : 9;
    }
}
VIEW_BENCH(BM_ListFontChange)->Iterations(5);

// Renaming the last topic in place (as the editor commits it).
void BM_RenameTopic(benchmark::State& state) {
    OpenShape(static_cast<Shape>(state.range(0)));
    topics::TTopicTreeView* view = Frame().TopicTree();
    topics::TTopicNode* last = Frame().TopicList().Tree().GetLast();
    int round = 0;
    for (auto _ : state) {
        view->Model().setData(view->Model().IndexOf(last), QString("Renamed %1").arg(++round), Qt::EditRole);
        Settle();
    }
}
VIEW_BENCH(BM_RenameTopic)->Iterations(5);

// Deleting a topic near the end: a change of structure the view must take in.
void BM_DeleteTopic(benchmark::State& state) {
    OpenShape(static_cast<Shape>(state.range(0)));
    topics::TVTTopicList& list = Frame().TopicList();
    for (auto _ : state) {
        topics::TTopicNode* victim = list.Tree().GetLastTop();
        if (!victim) break;
        list.DeleteTopicNodes({victim});
        Settle();
    }
}
VIEW_BENCH(BM_DeleteTopic)->Iterations(3);

// The index page's hint: the tool tip of every keyword row on screen.
void BM_KeywordHint(benchmark::State& state) {
    OpenShape(static_cast<Shape>(state.range(0)));
    Frame().Pages()->setCurrentWidget(Frame().PageKeywords());
    Settle();
    topics::TKeywordsListView* view = Frame().PageKeywords()->findChild<topics::TKeywordsListView*>();
    if (!view) {
        state.SkipWithError("no keyword view");
        return;
    }
    for (auto _ : state) {
        const int rows = view->model()->rowCount();
        for (int r = 0; r < std::min(rows, 50); ++r)
            benchmark::DoNotOptimize(view->model()->data(view->model()->index(r, 0), Qt::ToolTipRole));
        view->scrollToBottom();
        Settle();
        view->scrollToTop();
        Settle();
    }
    Frame().Pages()->setCurrentIndex(0);
    Settle();
}
VIEW_BENCH(BM_KeywordHint)->Iterations(5);

// The anchor: SQLite selecting one 4 MB blob and zlib inflating it, the work of
// reading a stored tree of this size.
void BM_SqliteZlibAnchor(benchmark::State& state) {
    std::string raw;
    for (int i = 0; i < kTopics; ++i) raw += "Topic " + std::to_string(i) + " level " + std::to_string(i % 8) + "\n";
    uLongf packedSize = compressBound(raw.size());
    std::vector<Bytef> packed(packedSize);
    compress2(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(raw.data()), raw.size(), 6);
    const std::string path = (WorkDir() / "anchor.sqlite").string();
    fs::remove(path);
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE t(k INTEGER PRIMARY KEY, v BLOB)", nullptr, nullptr, nullptr);
    sqlite3_stmt* put = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t VALUES(1, ?)", -1, &put, nullptr);
    sqlite3_bind_blob(put, 1, packed.data(), static_cast<int>(packedSize), SQLITE_TRANSIENT);
    sqlite3_step(put);
    sqlite3_finalize(put);
    sqlite3_close(db);
    std::vector<Bytef> out(raw.size());
    for (auto _ : state) {
        sqlite3* d = nullptr;
        sqlite3_open(path.c_str(), &d);
        sqlite3_stmt* get = nullptr;
        sqlite3_prepare_v2(d, "SELECT v FROM t WHERE k = 1", -1, &get, nullptr);
        if (sqlite3_step(get) != SQLITE_ROW) state.SkipWithError("no row");
        uLongf outSize = out.size();
        uncompress(out.data(), &outSize, static_cast<const Bytef*>(sqlite3_column_blob(get, 0)),
                   static_cast<uLong>(sqlite3_column_bytes(get, 0)));
        benchmark::DoNotOptimize(outSize);
        sqlite3_finalize(get);
        sqlite3_close(d);
    }
}
BENCHMARK(BM_SqliteZlibAnchor)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    RemoveBenchWorkDir(WorkDir());
    std::_Exit(0);  // the shown window is left to the process's end
}
