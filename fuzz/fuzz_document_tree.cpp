// Opens a document made of the input bytes on a shown viewer frame, expands its
// whole tree, paints every row and chooses every topic, as a user browsing it
// does. What a command would catch is caught here too; an exception that leaves
// a paint or a model's answer to the view ends the run.
#include <QApplication>
#include <QTreeView>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>

#include "app/viewer_frame.h"
#include "fuzz_scratch_file.h"
#include "topics/model/topic_list.h"
#include "topics/topic_tree_model.h"
#include "topics/topic_tree_view.h"

namespace {

app::TImportFrame& Frame() {
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QApplication* application = new QApplication(argc, argv);
    (void)application;
    static app::TImportFrame* frame = [] {
        auto* f = new app::TImportFrame(nullptr, FuzzScratchPath() + ".program");
        f->resize(500, 700);
        f->show();
        return f;
    }();
    return *frame;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    app::TImportFrame& frame = Frame();
    // The frame opens documents by their extension.
    const std::string document = FuzzScratchPath() + ".varnook";
    if (!FuzzWriteScratch(data, size) || std::rename(FuzzScratchPath().c_str(), document.c_str()) != 0) return 0;
    try {
        frame.OpenDocument(document, "", false, true, 0);
    } catch (const std::exception&) {
    }
    if (frame.IsDocumentOpen()) {
        frame.btExpandAll->trigger();
        topics::TTopicTreeView* tree = frame.TopicTree();
        topics::TNodeTree& nodes = frame.TopicList().Tree();
        int shown = 0;
        for (topics::TTopicNode* n = nodes.GetFirst(); n && shown < 2000; n = nodes.GetNext(n), ++shown) {
            const QModelIndex index = tree->Model().IndexOf(n);
            if (!tree->viewport()->rect().contains(tree->visualRect(index))) {
                tree->scrollTo(index, QAbstractItemView::PositionAtTop);
                tree->viewport()->grab();
            }
            tree->setCurrentIndex(index);
        }
        frame.grab();
        frame.CloseDocumentAndRefresh();
    }
    std::remove(document.c_str());
    return 0;
}
