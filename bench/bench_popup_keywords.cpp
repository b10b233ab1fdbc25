// The popup topic window and the keyword page's Display, run as the user runs
// them in a shown frame (offscreen):
// - a REF popup of a 1 MB RTF topic, from ShowPopupTopic until the popup shows at
//   its fitted height, beside SetTopicText of the same text into a viewer of the
//   popup's width laid out whole. Goal: at most 1.5 times the anchor.
// - Display of a keyword with 100,000 targets beside one with 10,000 (the chooser
//   made and filled, then cancelled). Goal: at most 12 times (no quadratic step).
#include <benchmark/benchmark.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QListWidget>
#include <QScreen>
#include <QTextCursor>
#include <QTextDocument>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "app/found_topics_form.h"
#include "app/import_driver.h"
#include "app/popup_topic.h"
#include "app/viewer_frame.h"
#include "platform/rtf/rtf.h"
#include "store/nv_records.h"
#include "topics/keywords_list_view.h"
#include "topics/model/keywords_list.h"
#include "topics/model/topic_list.h"
#include "viewer/my_rich_edit.h"
#include "viewer/nv_rich_edit.h"
#include "bench_files.h"
#include "gui_bench_main.h"

namespace {

namespace fs = std::filesystem;

// Benchmarks the popup topic window and the keyword page's Display in one shown offscreen frame.
// Frame() builds it once from topic text (Intro, Big and 100,000 T topics), puts about 1 MB of
// generated RTF into Big and adds the keywords "All" and "Tenth", whose targets are T topics'
// record numbers; every benchmark reuses that frame. RefPopup times ShowPopupTopic until the popup
// shows at its fitted height, and SetTopicTextAnchor lays the same RTF into a lone viewer of the
// popup text's width. DisplayKeyword swaps in a chooser runner that counts the listed targets and
// cancels, then puts the previous runner back.
fs::path WorkDir() {
    static const fs::path dir = BenchWorkDir("bench_popup");
    return dir;
}

// About 1 MB of RTF: paragraphs of plain, bold and italic runs, no link commands.
const std::string& BigTopic() {
    static const std::string rtf = [] {
        QTextDocument document;
        QTextCursor c(&document);
        QTextCharFormat plain, bold, italic;
        bold.setFontWeight(QFont::Bold);
        italic.setFontItalic(true);
        std::string out;
        // The RTF is written from the whole document only once every 500 paragraphs, so `out`
        // stays empty until paragraph 499 and the loop ends at the first multiple of 500
        // paragraphs whose RTF reaches 1,000,000 bytes.
        for (int i = 0; out.size() < 1000000; ++i) {
            if (i > 0) c.insertBlock();
            c.insertText(QStringLiteral("Paragraph %1 of the referenced topic with ").arg(i), plain);
            c.insertText(QStringLiteral("bold words"), bold);
            c.insertText(QStringLiteral(", some "), plain);
            c.insertText(QStringLiteral("italic text"), italic);
            c.insertText(QStringLiteral(" and a sentence that fills the line a little more, as topics do."), plain);
            if (i % 500 == 499) out = platform::rtf::WriteRtf(document).toStdString();
        }
        return out;
    }();
    return rtf;
}

// The number of T topics, and also DisplayKeyword's argument for "All"; a tenth of it (10,000)
// selects "Tenth".
constexpr int KeywordTopics = 100000;

// Intro, Big, then topics T0 ... T99999 (the keyword targets).
const std::string& Document() {
    static const std::string doc = DocumentFromTopicText(WorkDir(), "popup_keywords", [](std::ostream& out) {
        // Intro's body links to Big with REFSHOWTEXT; Big's "placeholder" body is replaced with
        // BigTopic() in Frame().
        out << "Topic: Intro\r\n~level: 0\r\nSee [~REFSHOWTEXT the big topic::Big].\r\n";
        out << "Topic: Big\r\n~level: 0\r\nplaceholder\r\n";
        for (int i = 0; i < KeywordTopics; ++i) out << "Topic: T" << i << "\r\n~level: 0\r\nTarget " << i << ".\r\n";
    });
    return doc;
}

app::TImportFrame& Frame() {
    // Made on first use and never deleted, so the 100,000-topic document is built and shown once
    // per process, outside every timed loop.
    static app::TImportFrame* frame = [] {
        app::TImportFrame* f = ShownFrameWith(WorkDir(), Document(), "Intro");
        topics::TVTTopicList& list = f->TopicList();
        auto data = list.GetItemData(list.GetItem(list.FindNodeByName("Big")));
        // Save after SetText stores the RTF in the document, so the popup reads the 1 MB text
        // rather than the placeholder.
        data->SetText(BigTopic());
        data->Save();
        // Two keywords: one with every T topic, one with every tenth.
        topics::TVTKeywordsList& keywords = f->Keywords();
        std::string all, tenth;
        int i = 0;
        // `i` counts only T topics, in tree order, and `i++ % 10 == 0` keeps the 1st, 11th, 21st
        // and so on: 10,000 of the 100,000 for "Tenth".
        for (topics::TTopicNode* n = list.Tree().GetFirst(); n; n = list.Tree().GetNext(n)) {
            if (list.GetTopicName(n).rfind("T", 0) != 0) continue;
            // Each target is a record number followed by "~" and CRLF.
            const std::string line = std::to_string(list.GetNodeRecNum(n)) + "~\r\n";
            all += line;
            if (i++ % 10 == 0) tenth += line;
        }
        topics::TTopicNode* a = keywords.Tree().AddChild(nullptr);
        a->keyword = "All";
        a->targets = all;
        topics::TTopicNode* t = keywords.Tree().AddChild(nullptr);
        t->keyword = "Tenth";
        t->targets = tenth;
        QApplication::processEvents();
        return f;
    }();
    return *frame;
}

QPoint PopupPoint() { return QGuiApplication::primaryScreen()->availableGeometry().topLeft() + QPoint(300, 200); }

void RefPopup(benchmark::State& state) {
    app::TImportFrame& frame = Frame();
    topics::TTopicNode* big = frame.TopicList().FindNodeByName("Big");
    // The wait loop below ends only at this height, so a popup that settles at any other height
    // keeps the benchmark spinning.
    const int fitted = QGuiApplication::primaryScreen()->availableGeometry().height() - app::TFormPopupTopic::FitMarginY;
    for (auto _ : state) {
        state.PauseTiming();
        // Hiding the popup left by the last iteration, outside the timing, makes each timed
        // ShowPopupTopic show it anew.
        if (app::TFormPopupTopic* popup = frame.PopupTopic()) popup->hide();
        QApplication::processEvents();
        state.ResumeTiming();
        // Timed from the call until the popup is visible at the fitted height, with events pumped
        // meanwhile.
        frame.ShowPopupTopic(big, PopupPoint(), false, {});
        app::TFormPopupTopic* popup = frame.PopupTopic();
        while (!popup->isVisible() || popup->height() != fitted) QApplication::processEvents();
    }
    app::TFormPopupTopic* popup = frame.PopupTopic();
    state.counters["height"] = popup->height();
    state.counters["text_width"] = popup->topicText->Editor->document()->textWidth();
    state.SetBytesProcessed(state.iterations() * int64_t(BigTopic().size()));
}

void SetTopicTextAnchor(benchmark::State& state) {
    app::TImportFrame& frame = Frame();
    // The popup's width, as the popup's text gets it.
    frame.ShowPopupTopic(frame.TopicList().FindNodeByName("Intro"), PopupPoint(), false, {});
    QApplication::processEvents();
    const int width = frame.PopupTopic()->topicText->width();
    frame.PopupTopic()->hide();
    viewer::TNvRichEdit viewer(nullptr, true, false, true);
    viewer.SetReadOnly(true);
    viewer.SetShowHHMLJumps(true);
    viewer.Editor->setFrameShape(QFrame::NoFrame);
    viewer.resize(width, 400);
    viewer.show();
    QApplication::processEvents();
    for (auto _ : state) {
        // Asking for the document's size makes the layout finish, so the whole text's layout falls
        // inside the timed part.
        viewer.SetTopicText(BigTopic());
        benchmark::DoNotOptimize(viewer.Editor->document()->size().height());
    }
    state.counters["text_width"] = viewer.Editor->document()->textWidth();
    state.counters["doc_height"] = viewer.Editor->document()->size().height();
    state.SetBytesProcessed(state.iterations() * int64_t(BigTopic().size()));
}

void DisplayKeyword(benchmark::State& state) {
    app::TImportFrame& frame = Frame();
    const std::string word = state.range(0) == KeywordTopics ? "All" : "Tenth";
    topics::TKeywordsListView* view = frame.KeywordsView();
    // Selecting the keyword's row first is what btDisplayKeywordClick acts on.
    view->selectionModel()->setCurrentIndex(view->Model().IndexOf(frame.Keywords().FindKeyword(word)),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    int shown = 0;
    // The runner stands in for running the chooser: it records how many targets the list holds and
    // returns Cancel, so no modal loop blocks the benchmark.
    const app::TFoundTopicsRunner previous = app::SetFoundTopicsRunner([&](app::TFormFoundTopicsOnkeyword& dialog) {
        shown = dialog.ListBox->count();
        return app::TFormFoundTopicsOnkeyword::ResultCancel;
    });
    for (auto _ : state) frame.btDisplayKeywordClick();
    app::SetFoundTopicsRunner(previous);
    // `shown` holds the last iteration's count; it must equal the argument, 10,000 for "Tenth" or
    // 100,000 for "All".
    if (shown != state.range(0)) state.SkipWithError("the chooser did not list every target");
    state.counters["targets"] = shown;
}

}  // namespace

BENCHMARK(SetTopicTextAnchor)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(RefPopup)->Unit(benchmark::kMillisecond)->Iterations(5);
// Ten times the targets against a goal of at most 12 times the time: a quadratic step would show
// as about a hundredfold.
BENCHMARK(DisplayKeyword)->ArgName("targets")->Arg(KeywordTopics / 10)->Arg(KeywordTopics)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
    const int result = RunGuiBenchmarks(argc, argv);
    // Removed only after every benchmark has run, since the shared frame's document lives in this
    // folder.
    RemoveBenchWorkDir(WorkDir());
    return result;
}
