// The viewer frame over a real document: opening, showing, browsing, closing.
#include "app/viewer_frame.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QSplitter>
#include <QTest>
#include <cmath>
#include <filesystem>

#include "app/data_module.h"
#include "topics/topic_tree_model.h"
#include "topics/topic_tree_view.h"
#include "app/import_driver.h"
#include "store/file_io.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"
#include "viewer_frame_support.h"
#include "topics/model/topic_list.h"
#include "viewer/nv_rich_edit.h"

namespace app {
namespace {

using testing_support::WriteFileBytes;

TEST_F(ImportFrameTest, OpeningShowsTheFirstTopicAndClosingClearsAll) {
    frame->OpenDocument(doc, "", false, true, 0);
    ASSERT_TRUE(frame->IsDocumentOpen());
    EXPECT_EQ(Shown(), "One");
    EXPECT_EQ(frame->CaptionText(), "  One");
    EXPECT_EQ(frame->Viewer()->GetPlainText(), "first text\r\n");
    EXPECT_EQ(frame->DocumentTitle(), "Book");
    EXPECT_FALSE(frame->mPrevTopic->isEnabled());
    EXPECT_TRUE(frame->mNextTopic->isEnabled());
    EXPECT_TRUE(frame->acCloseFile->isEnabled());
    frame->CloseDocumentAndRefresh();
    EXPECT_FALSE(frame->IsDocumentOpen());
    EXPECT_EQ(Shown(), "-");
    EXPECT_EQ(frame->CaptionText(), "");
    EXPECT_FALSE(frame->acCloseFile->isEnabled());
    EXPECT_TRUE(ui.told.empty());
}

// The viewer's tree never edits its document: Insert, Delete, Enter and F2 after an
// import (read-only there) and on the imported document closed and opened again
// (writable) tell nothing, and the file has the bytes that opening and closing it
// alone leave.
TEST_F(ImportFrameTest, TreeKeysNeverEditTheDocument) {
    const std::string source = dir.file("keys.txt");
    WriteFileBytes(source, testing_support::ReadFileBytes(dir.file("book.tmp")));
    const std::string output = dir.file("keys.varnook");
    const auto pressKeys = [this] {
        for (const Qt::Key key : {Qt::Key_Insert, Qt::Key_Delete, Qt::Key_Return, Qt::Key_Enter, Qt::Key_F2})
            QTest::keyClick(frame->TopicTree(), key);
    };
    ASSERT_TRUE(RunTextImport(*frame, source, TTextImportCase::DelimitedLevels));
    ASSERT_TRUE(frame->TopicList().IsReadOnly());
    ui.told.clear();
    pressKeys();
    EXPECT_TRUE(ui.told.empty());
    frame->CloseDocumentAndRefresh();
    frame->OpenDocument(output, "Two", false, true, 0);
    frame->CloseDocumentAndRefresh();
    const std::string before = testing_support::ReadFileBytes(output);

    frame->OpenDocument(output, "Two", false, true, 0);
    ASSERT_TRUE(frame->IsDocumentOpen());
    ASSERT_FALSE(frame->TopicList().IsReadOnly());
    pressKeys();
    EXPECT_FALSE(frame->TopicTree()->IsEditing());
    EXPECT_EQ(Shown(), "Two");
    EXPECT_EQ(frame->TopicList().Tree().TotalCount(), 3u);
    frame->CloseDocumentAndRefresh();
    EXPECT_TRUE(ui.told.empty());
    EXPECT_TRUE(ui.asked.empty());
    EXPECT_TRUE(testing_support::ReadFileBytes(output) == before) << "the document's bytes changed";
}

TEST_F(ImportFrameTest, TopicKeysOpenAtANamedTopicAndPosition) {
    frame->OpenDocument(doc, "Three", true, true, 0);
    EXPECT_EQ(Shown(), "Three");
    frame->OpenDocument(doc, "two", true, true, 0);  // the same document: only the topic changes
    EXPECT_EQ(Shown(), "Two");
    frame->GoToTopicKey("Three::line b");
    EXPECT_EQ(Shown(), "Three");
    EXPECT_EQ(frame->Viewer()->Editor->textCursor().selectedText(), "line b");
    int number = 0;
    std::string text;
    EXPECT_EQ(frame->ParseTopicKey("Two::3", number, text), Node("Two"));
    EXPECT_EQ(number, 3);
    EXPECT_EQ(frame->ParseTopicKey("Nowhere", number, text), nullptr);
}

TEST_F(ImportFrameTest, WrongExtensionAndMissingFiles) {
    frame->OpenDocument(doc, "", false, true, 0);
    const std::string txt = dir.file("a.txt");
    WriteFileBytes(txt, "x");
    frame->OpenDocument(txt, "", false, true, 0);
    ASSERT_EQ(ui.told.size(), 1u);
    EXPECT_EQ(ui.told[0].text, SInvalidFileType);
    EXPECT_TRUE(frame->IsDocumentOpen());
    frame->OpenDocument(dir.file("none.varnook"), "", false, true, 0);  // must exist: silently nothing
    EXPECT_EQ(ui.told.size(), 1u);
    EXPECT_TRUE(frame->IsDocumentOpen());
}

TEST_F(ImportFrameTest, DamagedDocumentIsReportedAndLeftUntouched) {
    const std::string bad = dir.file("bad.varnook");
    const std::string bytes(600, 'x');
    WriteFileBytes(bad, bytes);
    frame->OpenDocument(bad, "", false, true, 0);
    EXPECT_FALSE(frame->IsDocumentOpen());
    ASSERT_EQ(ui.told.size(), 1u);
    EXPECT_EQ(ui.told[0].kind, platform::MsgKind::Error);
    EXPECT_EQ(testing_support::ReadFileBytes(bad), bytes);
    EXPECT_EQ(frame->Persistence().Recent().Count(), 0);
    frame->OpenDocument(doc, "", false, true, 0);  // the frame goes on working
    EXPECT_EQ(Shown(), "One");
}

// A write that fails once the document is active (its list settings are saved when
// it opens) fails the open as any other failure does: the message, no document
// open, and the file released for the next open.
TEST_F(ImportFrameTest, OpenFailingAfterActivationLeavesNoDocumentOpen) {
    int64_t writes = 0;
    {
        store::TFaultPlan counting;
        store::TScopedFaultPlan scoped(counting);
        frame->OpenDocument(doc, "", false, true, 0);
        writes = counting.writes;
    }
    ASSERT_TRUE(frame->IsDocumentOpen());
    frame->CloseDocumentAndRefresh();
    ASSERT_GT(writes, 0);
    {
        store::TFaultPlan plan;
        plan.failWriteAt = writes;
        store::TScopedFaultPlan scoped(plan);
        frame->OpenDocument(doc, "", false, true, 0);
        EXPECT_TRUE(plan.writeFailed);
    }
    // The store's message; the disk that failed it fails the close's too.
    ASSERT_FALSE(ui.told.empty());
    for (const auto& t : ui.told) EXPECT_EQ(t.kind, platform::MsgKind::Error) << t.text;
    const size_t told = ui.told.size();
    EXPECT_FALSE(frame->IsDocumentOpen());
    EXPECT_EQ(Shown(), "-");
    EXPECT_FALSE(frame->acCloseFile->isEnabled());
    frame->OpenDocument(doc, "", false, true, 0);
    ASSERT_TRUE(frame->IsDocumentOpen());
    EXPECT_EQ(Shown(), "One");
    EXPECT_EQ(frame->TopicList().topicsCount, 3u);
    EXPECT_EQ(ui.told.size(), told);
}

TEST_F(ImportFrameTest, NextPreviousBackAndForward) {
    frame->OpenDocument(doc, "", false, true, 0);
    frame->mNextTopicClick(true);
    EXPECT_EQ(Shown(), "Two");
    frame->mNextTopicClick(true);
    EXPECT_EQ(Shown(), "Three");
    EXPECT_FALSE(frame->mNextTopic->isEnabled());
    frame->mNextTopicClick(true);  // at the end: nothing
    EXPECT_EQ(Shown(), "Three");
    EXPECT_TRUE(frame->mGoBack->isEnabled());
    frame->mGoBackClick();
    EXPECT_EQ(Shown(), "Two");
    frame->mGoBackClick();
    EXPECT_EQ(Shown(), "One");
    EXPECT_TRUE(frame->mGoForward->isEnabled());
    frame->mGoForwardClick();
    EXPECT_EQ(Shown(), "Two");
    frame->mNextTopicClick(false);
    EXPECT_EQ(Shown(), "One");
    EXPECT_FALSE(frame->mPrevTopic->isEnabled());
}

TEST_F(ImportFrameTest, ReopeningGoesToTheTopicLastVisited) {
    frame->OpenDocument(doc, "", false, true, 0);
    frame->SelectTopic(Node("Two"));
    EXPECT_EQ(Shown(), "Two");
    frame->CloseDocumentAndRefresh();
    frame->OpenDocument(doc, "", false, true, 0);
    EXPECT_EQ(Shown(), "Two");
    // A new frame (a new run) starts at the first topic.
    frame->CloseDocumentAndRefresh();
    frame = std::make_unique<TImportFrame>(nullptr, dir.file("tessaly"));
    frame->OpenDocument(doc, "", false, true, 0);
    EXPECT_EQ(Shown(), "One");
}

TEST_F(ImportFrameTest, AutoExpandOpensTheShownBranchOnly) {
    frame->OpenDocument(doc, "", false, true, 0);
    const auto expanded = [&](const std::string& name) {
        return frame->TopicTree()->isExpanded(frame->TopicTree()->Model().IndexOf(Node(name)));
    };
    EXPECT_TRUE(expanded("One"));
    frame->SelectTopic(Node("Three"));
    EXPECT_EQ(Shown(), "Three");
    EXPECT_FALSE(expanded("One"));
    frame->btAutoExpand->trigger();  // off: the branches stay as they are
    frame->SelectTopic(Node("Two"));
    EXPECT_TRUE(expanded("One"));
    frame->SelectTopic(Node("Three"));
    EXPECT_TRUE(expanded("One"));
}

// With the mouse, as a reader does: a click on a topic with children shows it and
// opens its branch; a click on another branch's arrow opens that branch as well.
TEST_F(ImportFrameTest, ClickedBranchesOpen) {
    const std::string topicFile = dir.file("branches.tmp");
    WriteFileBytes(topicFile,
                   "Topic: A\r\n~level: 0\r\na\r\nTopic: B\r\n~level: 0\r\nb\r\nTopic: B1\r\n~level: 1\r\n"
                   "b1\r\nTopic: C\r\n~level: 0\r\nc\r\nTopic: C1\r\n~level: 1\r\nc1\r\n");
    const std::string branches = dir.file("branches.varnook");
    BuildDocumentFromTopicText(topicFile, branches);
    frame->resize(800, 600);
    frame->show();
    frame->OpenDocument(branches, "", false, true, 0);
    ASSERT_EQ(Shown(), "A");
    topics::TTopicTreeView* tree = frame->TopicTree();
    const auto index = [&](const std::string& name) { return tree->Model().IndexOf(Node(name)); };
    QApplication::processEvents();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(index("B")).center());
    QApplication::processEvents();
    EXPECT_EQ(Shown(), "B");
    EXPECT_TRUE(tree->isExpanded(index("B")));
    EXPECT_TRUE(Node("B")->expanded);
    const QRect c = tree->visualRect(index("C"));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(c.x() - tree->indentation() / 2, c.center().y()));
    QApplication::processEvents();
    EXPECT_TRUE(tree->isExpanded(index("C")));
    EXPECT_TRUE(Node("C")->expanded);
    EXPECT_EQ(Shown(), "B");
}

// Expand All and Collapse All change the nodes' stored state, not only the view,
// so the next rebuild of the view (after any change of structure) keeps them.
TEST_F(ImportFrameTest, ExpandAllAndCollapseAllLastPastARebuildOfTheView) {
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    frame->OpenDocument(doc, "", false, true, 0);
    topics::TTopicTreeView* tree = frame->TopicTree();
    const auto expanded = [&] {
        tree->Model().StructureChanged();
        QApplication::processEvents();
        return tree->isExpanded(tree->Model().IndexOf(Node("One")));
    };
    frame->btCollapseAll->trigger();
    EXPECT_FALSE(expanded());
    frame->btExpandAll->trigger();
    EXPECT_TRUE(Node("One")->expanded);
    EXPECT_TRUE(expanded());
    frame->btCollapseAll->trigger();
    EXPECT_FALSE(Node("One")->expanded);
    EXPECT_FALSE(expanded());
}

// Far jumps in a shown list longer than the screen (to a deep topic at the end and
// back to the first, then a click on screen): one topic selected and current, the
// branches auto-expand opened closed again, the rows painted where they are.
TEST_F(ImportFrameTest, FarJumpsInALongShownListKeepSelectionAndBranches) {
    std::string text;
    for (int i = 0; i < 400; ++i) text += "Topic: T" + std::to_string(i) + "\r\n~level: 0\r\nt\r\n";
    text += "Topic: Deep\r\n~level: 1\r\nd\r\nTopic: Deeper\r\n~level: 2\r\ndd\r\n";
    const std::string topicFile = dir.file("long.tmp");
    WriteFileBytes(topicFile, text);
    const std::string longDoc = dir.file("long.varnook");
    BuildDocumentFromTopicText(topicFile, longDoc);
    frame->resize(800, 400);
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    frame->OpenDocument(longDoc, "", false, true, 0);
    ASSERT_EQ(Shown(), "T0");
    topics::TTopicTreeView* tree = frame->TopicTree();
    const auto index = [&](const std::string& name) { return tree->Model().IndexOf(Node(name)); };
    const auto selectedNames = [&] {
        std::vector<std::string> names;
        for (topics::TTopicNode* n : frame->TopicList().Tree().SelectedNodes())
            names.push_back(frame->TopicList().GetTopicName(n));
        return names;
    };

    frame->SelectTopic(Node("Deeper"));
    QApplication::processEvents();
    EXPECT_EQ(Shown(), "Deeper");
    EXPECT_TRUE(tree->isExpanded(index("T399")));
    EXPECT_TRUE(tree->isExpanded(index("Deep")));
    EXPECT_TRUE(tree->viewport()->rect().contains(tree->visualRect(index("Deeper")).center()));
    EXPECT_EQ(selectedNames(), std::vector<std::string>{"Deeper"});

    frame->SelectTopic(Node("T0"));
    QApplication::processEvents();
    EXPECT_EQ(Shown(), "T0");
    EXPECT_FALSE(tree->isExpanded(index("T399")));
    EXPECT_EQ(tree->currentIndex(), index("T0"));
    EXPECT_EQ(tree->selectionModel()->selectedIndexes(), QModelIndexList{index("T0")});
    EXPECT_EQ(selectedNames(), std::vector<std::string>{"T0"});
    EXPECT_EQ(tree->visualRect(index("T0")).top(), 0);
    // Off screen, Qt's own places: far below the viewport.
    EXPECT_GT(tree->visualRect(index("T399")).top(), tree->viewport()->height());

    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(index("T2")).center());
    QApplication::processEvents();
    EXPECT_EQ(Shown(), "T2");
    EXPECT_EQ(selectedNames(), std::vector<std::string>{"T2"});
}

// The list panel keeps its share of the width when the frame is resized, and
// never goes under the splitter's minimum.
TEST_F(ImportFrameTest, ListKeepsItsShareOfTheWidth) {
    EXPECT_EQ(frame->ListWidthRatio(), 0.0);
    frame->resize(1000, 600);
    frame->show();
    frame->OpenDocument(doc, "", false, true, 0);
    QApplication::processEvents();
    auto* splitter = frame->findChild<QSplitter*>("Splitter");
    ASSERT_NE(splitter, nullptr);
    splitter->setSizes({400, splitter->width() - 400 - splitter->handleWidth()});
    frame->SplitterMoved();
    EXPECT_NEAR(frame->ListWidthRatio(), 0.4, 0.01);
    frame->resize(2000, 600);
    QApplication::processEvents();
    EXPECT_NEAR(splitter->sizes()[0], 800, 3);
    frame->resize(300, 600);
    QApplication::processEvents();
    EXPECT_EQ(splitter->sizes()[0], SplitterMinimumSize);
}

TEST_F(ImportFrameTest, ListFontReachesBothListsAndDropsBoldWithoutADocumentStyle) {
    frame->OpenDocument(doc, "", false, true, 0);
    frame->ApplyListFont("Courier", 20, true);
    EXPECT_EQ(frame->TopicTree()->font().pointSize(), 20);
    EXPECT_EQ(frame->TopicTree()->font().family(), "Courier");
    EXPECT_FALSE(frame->TopicTree()->font().bold());
    auto* keywords = frame->findChild<QWidget*>("VTKeywords");
    ASSERT_NE(keywords, nullptr);
    EXPECT_EQ(keywords->font().pointSize(), 20);
    frame->ApplyListFont("", 0, false);  // nothing given: the font stays
    EXPECT_EQ(frame->TopicTree()->font().pointSize(), 20);
}

// While the tree has no focus, a selected row with children shows the unfocused
// selection colour of a light list (cyan) in its branch area as in its cell.
TEST_F(ImportFrameTest, UnfocusedSelectionFillsTheBranchAreaToo) {
    frame->resize(700, 400);
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    frame->OpenDocument(doc, "", false, true, 0);
    frame->SelectTopic(Node("One"));
    frame->Viewer()->Editor->setFocus();
    QApplication::processEvents();
    topics::TTopicTreeView* tree = frame->TopicTree();
    ASSERT_FALSE(tree->hasFocus());
    const QRect row = tree->visualRect(tree->Model().IndexOf(Node("One")));
    ASSERT_GT(row.left(), 2);  // the branch area lies before the cell
    const QImage shot = tree->viewport()->grab().toImage();
    EXPECT_EQ(shot.pixelColor(1, row.center().y()).name(), QColor(0, 255, 255).name());
    EXPECT_EQ(shot.pixelColor(row.right() - 2, row.center().y()).name(), QColor(0, 255, 255).name());
}

TEST_F(ImportFrameTest, ListFontShowsTheTopicAgainInTheNewFont) {
    frame->OpenDocument(doc, "", false, true, 0);
    const QString shown = frame->Viewer()->Editor->toPlainText();
    ASSERT_FALSE(shown.isEmpty());
    frame->ApplyListFont("Courier", 20, false);
    EXPECT_EQ(frame->Viewer()->Editor->toPlainText(), shown);
    const QFont font = frame->Viewer()->Editor->document()->defaultFont();
    EXPECT_EQ(font.family(), "Courier");
    EXPECT_EQ(font.pointSize(), 20);
    frame->ApplyListFont("", 0, false);  // nothing given: the viewer keeps the font too
    EXPECT_EQ(frame->Viewer()->Editor->document()->defaultFont().family(), "Courier");
}

TEST_F(ImportFrameTest, LinkTopicTargetIsTheFirstLineOfItsText) {
    const std::string topicFile = dir.file("links.tmp");
    WriteFileBytes(topicFile,
                   "Topic: ~~JUMPFILE site\r\nhttp://example.org/a\r\nsecond\r\n"
                   "Topic: ~~JUMPVKN rich\r\n{\\rtf1\\ansi other.varnook::Intro\\par second\\par}\r\n");
    const std::string links = dir.file("links.varnook");
    BuildDocumentFromTopicText(topicFile, links);
    frame->OpenDocument(links, "", false, true, 0);
    EXPECT_EQ(frame->GetJumpText(Node("~~JUMPFILE site")), "http://example.org/a");
    EXPECT_EQ(frame->GetJumpText(Node("~~JUMPVKN rich")), "other.varnook::Intro");
    EXPECT_EQ(frame->Viewer()->ShowHHMLJumps(), true);
}

TEST_F(ImportFrameTest, ZoomStepsByTenWithoutLimitsAndScalesTheListFont) {
    frame->OpenDocument(doc, "", false, true, 0);
    const int base = frame->ListFontSize();
    frame->mZoomIn->trigger();
    EXPECT_EQ(frame->ZoomPercent(), 110);
    frame->mZoomIn->trigger();
    frame->mZoomIn->trigger();
    EXPECT_EQ(frame->ZoomPercent(), 130);
    EXPECT_EQ(frame->ListFontSize(), static_cast<int>(std::nearbyint(base * 1.3)));
    frame->ResetZoom();
    EXPECT_EQ(frame->ZoomPercent(), 0);
    EXPECT_EQ(frame->ListFontSize(), base);
    frame->mZoomOut->trigger();
    EXPECT_EQ(frame->ZoomPercent(), 90);
    for (int i = 0; i < 8; ++i) frame->mZoomOut->trigger();
    EXPECT_EQ(frame->ZoomPercent(), 10);
    frame->mZoomOut->trigger();
    EXPECT_EQ(frame->ZoomPercent(), 0);
    frame->mZoomOut->trigger();
    EXPECT_EQ(frame->ZoomPercent(), 90);
}

TEST_F(ImportFrameTest, OpenedDocumentGoesToTheRecentFiles) {
    frame->OpenDocument(doc, "", false, true, 0);
    ASSERT_EQ(frame->Persistence().Recent().Count(), 1);
    EXPECT_EQ(frame->Persistence().Recent().Files()[0], frame->CurrentFileName());
}

// A recent file deleted since it was listed is silently not opened: nothing is
// created in its place and the open document stays.
TEST_F(ImportFrameTest, DeletedRecentFileIsNotOpenedNorCreated) {
    const std::string gone = dir.file("gone.varnook");
    std::filesystem::copy_file(doc, gone);
    frame->OpenDocument(gone, "", false, true, 0);
    frame->OpenDocument(doc, "", false, true, 0);
    ASSERT_EQ(frame->Persistence().Recent().Count(), 2);
    std::filesystem::remove(gone);
    QAction* entry = nullptr;
    for (QAction* a : frame->PopupReopen()->actions())
        if (a->text().endsWith(QString::fromStdString(frame->Persistence().Recent().Files()[1]))) entry = a;
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    EXPECT_FALSE(std::filesystem::exists(gone));
    EXPECT_TRUE(frame->IsDocumentOpen());
    EXPECT_EQ(frame->CurrentFileName(), frame->Persistence().Recent().Files()[0]);
    EXPECT_EQ(Shown(), "One");
    EXPECT_TRUE(ui.told.empty());
}

}  // namespace
}  // namespace app
