// Links within a document, the history across documents and the focus helpers,
// on real documents.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTabWidget>
#include <QTextCursor>
#include <filesystem>

#include "app/app_constants.h"
#include "app/data_module.h"
#include "app/import_driver.h"
#include "app/search_page.h"
#include "app/viewer_frame.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"
#include "topics/model/topic_list.h"
#include "topics/topic_tree_view.h"
#include "viewer/my_rich_edit.h"
#include "viewer/nv_rich_edit.h"

namespace app {
namespace {

std::string IntroText() {
    std::string text;
    for (int i = 0; i < 40; ++i) {
        text += "line " + std::string(i < 10 ? "0" : "") + std::to_string(i);
        if (i == 20) text += " Chapter 2 begins";
        text += "\r\n";
    }
    return text;
}

// Each test gets a fresh message recorder, temp directory, two built documents and a sized frame;
// dir is declared before book, other and frame because their initializers call dir.file and
// members are initialized in declaration order.
class FrameLinks : public testing::Test {
protected:
    // Collects what the code under test tells (ui.told) and asks (ui.asked), so tests can check
    // that a message appeared exactly once or not at all.
    testing_support::ScriptedUi ui;
    testing_support::TempDir dir;
    std::string book = dir.file("book.varnook");
    std::string other = dir.file("other.varnook");
    // The frame has no parent widget and gets a path inside the temp directory.
    std::unique_ptr<TImportFrame> frame = std::make_unique<TImportFrame>(nullptr, dir.file("tessaly"));

    void SetUp() override {
        // Start comes first, and the tests expect it to be shown right after an open; "X::12" and
        // "Intro::12" are names that also read as keys, the two Twins share a name, and the last
        // topic is a link topic whose first body line names a topic in the other document.
        Build(book, "Topic: Start\r\n~level: 0\r\nfirst\r\nTopic: Intro\r\n~level: 0\r\n" + IntroText() +
                        "Topic: X::12\r\n~level: 0\r\nnamed with a key\r\n"
                        "Topic: Intro::12\r\n~level: 0\r\nnamed with a key to another topic\r\n"
                        "Topic: Twin\r\n~level: 0\r\nthe first twin\r\nTopic: Twin\r\n~level: 0\r\nthe second twin\r\n"
                        "Topic: ~~JUMPVKN other\r\n~level: 0\r\nother.varnook::Target\r\n");
        // Target is second, so reaching it proves the link picked it by name rather than the first
        // topic being shown.
        Build(other, "Topic: Cover\r\n~level: 0\r\ncover\r\nTopic: Target\r\n~level: 0\r\nthe target\r\n");
        // A fixed size keeps layout-dependent results, such as the top visible position, the same
        // from run to run.
        frame->resize(700, 300);
        // Names repeat in large documents; the import keeps small ones unique, so
        // the second twin gets its name back here.
        topics::TVTTopicList list;
        // The list is opened directly on the file and closed again before any test opens the
        // document in the frame.
        list.SetODBFileName(book);
        list.SetActive(true);
        {
            auto twin = list.GetItem(list.FindNodeByName("Twin.1"));
            twin->SetItemName("Twin");
            list.theKWODB()->SaveObject(twin);
        }
        list.SetActive(false);
        // SetUp must not have raised any message; otherwise the told counts checked by the tests
        // would be off.
        ASSERT_TRUE(ui.told.empty());
    }
    void Build(const std::string& file, const std::string& topicText) {
        const std::string source = file + ".tmp";
        testing_support::WriteFileBytes(source, topicText);
        BuildDocumentFromTopicText(source, file);
    }
    // "-" stands for no shown topic, so a failed comparison still prints something readable.
    std::string Shown() {
        return frame->ShownTopic() ? frame->TopicList().GetTopicName(frame->ShownTopic()) : std::string("-");
    }
    topics::TTopicNode* Node(const std::string& name) { return frame->TopicList().FindNodeByName(name); }
    // Simulates a left click on a link, building the whole command as "[~COMMAND target]"; linkPos
    // is the caret position that going back later restores.
    void Click(const std::string& command, const std::string& target, int linkPos = 3) {
        frame->JumpHandler(frame->Viewer(), command, target, "[~" + command + " " + target + "]", linkPos,
                           viewer::ssLeft, QPoint(10, 10));
    }
    // The shown position of a piece of the shown text, as a topic-text position.
    int SourcePosOf(const std::string& piece) {
        // A missing piece gives npos, which turns negative after the cast and fails the EXPECT;
        // shown and topic-text positions can differ, so the result is converted.
        const int shown = static_cast<int>(frame->Viewer()->GetText().find(piece));
        EXPECT_GE(shown, 0) << piece;
        return frame->Viewer()->ShownToSourcePos(shown);
    }
};

// Expected outputs of ParseTopicKey for one key: number is -1 and text is "" when the key carries
// none.
struct KeyCase {
    const char* key;
    const char* topic;  // "" for none
    int number;
    const char* text;
};

TEST_F(FrameLinks, ParseTopicKeyTable) {
    frame->OpenDocument(book, "", false, true, 0);
    const KeyCase cases[] = {
        {"Intro", "Intro", -1, ""},
        {"intro", "Intro", -1, ""},
        {"Intro::12", "Intro", 12, ""},
        {"Intro::Chapter 2", "Intro", -1, "Chapter 2"},
        {"Intro::12x", "Intro", -1, "12x"},
        // Only the whole key finds it: shown from its start, the "12" is no position.
        {"X::12", "X::12", -1, ""},
        {"Nowhere::3", "", -1, ""},
        {"::5", "", -1, ""},
        {"Intro::", "", -1, ""},
    };
    for (const KeyCase& c : cases) {
        // Outputs are seeded with 99 and "stale" so each case proves ParseTopicKey overwrites
        // both, even when it finds no topic.
        int number = 99;
        std::string text = "stale";
        // The cases show the whole key is tried as a name first ("X::12"), then the part after
        // "::" becomes a number only if it is all digits ("12x" stays text); an empty name or an
        // empty suffix finds nothing.
        topics::TTopicNode* node = frame->ParseTopicKey(c.key, number, text);
        SCOPED_TRACE(c.key);
        EXPECT_EQ(node ? frame->TopicList().GetTopicName(node) : std::string(), c.topic);
        EXPECT_EQ(number, c.number);
        EXPECT_EQ(text, c.text);
    }
}

TEST_F(FrameLinks, JumpToANumberPlacesTheCaretAndShowsTwoLinesAbove) {
    frame->show();
    frame->OpenDocument(book, "", false, true, 0);
    frame->SelectTopic(Node("Intro"));
    // Positions are read while Intro is shown, because SourcePosOf searches the viewer's current
    // text.
    const int line20 = SourcePosOf("line 20");
    const int line18 = SourcePosOf("line 18");
    const int line1 = SourcePosOf("line 01");
    frame->SelectTopic(Node("Start"));
    ASSERT_EQ(Shown(), "Start");

    Click("JUMP", "Intro::" + std::to_string(line20 + 2));
    EXPECT_EQ(Shown(), "Intro");
    EXPECT_EQ(frame->Viewer()->ActualSelPos(), line20 + 2);
    EXPECT_EQ(frame->Viewer()->GetTopVisiblePos(), line18);
    // After the jump the viewer's editor holds the focus.
    EXPECT_EQ(frame->ActiveFormControl(), frame->Viewer()->Editor);
    // The second line is not the fourth or later: the view starts at its own line.
    Click("JUMP", "Intro::" + std::to_string(line1 + 1));
    EXPECT_EQ(frame->Viewer()->ActualSelPos(), line1 + 1);
    EXPECT_EQ(frame->Viewer()->GetTopVisiblePos(), line1);
}

TEST_F(FrameLinks, JumpToATextSelectsItsFirstOccurrence) {
    frame->OpenDocument(book, "", false, true, 0);
    Click("JUMP", "Intro::Chapter 2");
    EXPECT_EQ(Shown(), "Intro");
    EXPECT_EQ(frame->Viewer()->Editor->textCursor().selectedText(), QString("Chapter 2"));
}

TEST_F(FrameLinks, JumpsNeedTheLeftButtonAndAnExistingTopic) {
    frame->OpenDocument(book, "", false, true, 0);
    // A right-button click on a valid link leaves Start shown.
    frame->JumpHandler(frame->Viewer(), "JUMP", "Intro", "[~JUMP Intro]", 0, viewer::ssRight, QPoint());
    EXPECT_EQ(Shown(), "Start");
    // Both link kinds report a missing target with the same message, exactly once per click, and
    // leave the shown topic alone.
    for (const char* command : {"JUMP", "REF"}) {
        ui.told.clear();
        Click(command, "No such topic");
        ASSERT_EQ(ui.told.size(), 1u) << command;
        EXPECT_EQ(ui.told[0].text, SJumpTargetMissing);
        EXPECT_EQ(Shown(), "Start");
    }
    // A click while a long operation runs does nothing.
    frame->Busy().Enter();
    Click("JUMP", "Intro");
    frame->Busy().Leave();
    EXPECT_EQ(Shown(), "Start");
    Click("JUMP", "Intro");
    EXPECT_EQ(Shown(), "Intro");
}

TEST_F(FrameLinks, BackReturnsToThePlaceLeftAndPutsTheCaretAtIt) {
    frame->OpenDocument(book, "", false, true, 0);
    Click("JUMP", "Intro", 4);  // from Start, the link at 4
    ASSERT_EQ(Shown(), "Intro");
    frame->mGoBackClick();
    EXPECT_EQ(Shown(), "Start");
    // The caret returns to the link position given in the click, 4.
    EXPECT_EQ(frame->Viewer()->ActualSelPos(), 4);
    frame->mGoForwardClick();
    EXPECT_EQ(Shown(), "Intro");
}

TEST_F(FrameLinks, HistoryCrossesDocumentsBothWays) {
    frame->OpenDocument(book, "", false, true, 0);
    frame->SelectTopic(Node("Intro"));
    // A reference to the jump list, so its size can be read both before and after the
    // cross-document open.
    const auto& jumps = frame->DataModule()->History().Jumps();
    // Records the book's Intro, with its record number, as the place to return to before opening
    // the other document.
    frame->DataModule()->PushJump(frame->CurrentFileName(), "Intro", 0, 0, false, false,
                                  static_cast<int32_t>(Node("Intro")->recNum));
    const size_t before = jumps.List().size();
    frame->OpenLinkedDocument(other, "Target", false);
    ASSERT_EQ(Shown(), "Target");
    // The open kept the history and its own selection changes pushed nothing.
    EXPECT_EQ(jumps.List().size(), before);
    frame->mGoBackClick();
    EXPECT_EQ(frame->CurrentFileName(), book);
    EXPECT_EQ(Shown(), "Intro");
    EXPECT_TRUE(frame->mGoForward->isEnabled());
    frame->mGoForwardClick();
    EXPECT_EQ(frame->CurrentFileName(), other);
    EXPECT_EQ(Shown(), "Target");
    EXPECT_TRUE(frame->mGoBack->isEnabled());
    // An open the user starts clears it.
    frame->OpenDocument(book, "", false, true, 0);
    EXPECT_FALSE(frame->mGoBack->isEnabled());
}

TEST_F(FrameLinks, HistoryFindsTopicsOfOneNameByRecordNumber) {
    frame->OpenDocument(book, "", false, true, 0);
    // The second Twin is reached as the node after the first one found by name, since a name
    // lookup cannot tell them apart.
    topics::TTopicNode* second = frame->TopicList().Tree().GetNext(Node("Twin"));
    ASSERT_EQ(frame->TopicList().GetTopicName(second), "Twin");
    // The record number is kept because the node pointer cannot be used after the document is
    // closed.
    const uint32_t secondRec = second->recNum;
    frame->SelectTopic(second);
    frame->SelectTopic(Node("Intro"));
    // Back must land on the second Twin itself, not on the first topic of that name.
    frame->mGoBackClick();
    EXPECT_EQ(frame->ShownTopic(), second);
    // Reopened in the same run, the document shows that same topic again.
    frame->CloseDocumentAndRefresh();
    frame->OpenDocument(book, "", false, true, 0);
    EXPECT_EQ(frame->TopicList().GetTopicName(frame->ShownTopic()), "Twin");
    EXPECT_EQ(frame->TopicList().GetNodeRecNum(frame->ShownTopic()), secondRec);
}

TEST_F(FrameLinks, BackAfterAJumpShowsTheTopicLeftWhereNamesRepeatOrReadAsKeys) {
    frame->OpenDocument(book, "", false, true, 0);
    topics::TTopicNode* second = frame->TopicList().Tree().GetNext(Node("Twin"));
    ASSERT_EQ(frame->TopicList().GetTopicName(second), "Twin");
    // Found by name, "Intro::12" would be Intro at position 12.
    topics::TTopicNode* keyed = Node("Intro::12");
    ASSERT_TRUE(keyed);
    // Neither topic can be found again by its name: one shares its name, and the other would be
    // parsed as Intro at position 12.
    for (topics::TTopicNode* from : {second, keyed}) {
        SCOPED_TRACE(frame->TopicList().GetTopicName(from));
        frame->SelectTopic(from);
        ASSERT_EQ(frame->ShownTopic(), from);
        // Link position 2 is what the caret must be back at after Back.
        Click("JUMP", "Start", 2);
        ASSERT_EQ(Shown(), "Start");
        frame->mGoBackClick();
        EXPECT_EQ(frame->ShownTopic(), from);
        EXPECT_EQ(frame->Viewer()->ActualSelPos(), 2);
    }
}

TEST_F(FrameLinks, SelectingATopicBringsTheTopicsPageToTheFront) {
    frame->show();
    frame->OpenDocument(book, "", false, true, 0);
    // The search page is brought to the front first, so the test can see SelectTopic switch back
    // to the topics page.
    frame->Pages()->setCurrentIndex(frame->Pages()->indexOf(frame->SearchPage()->pageSearch));
    frame->SelectTopic(Node("Intro"));
    EXPECT_EQ(frame->Pages()->currentWidget()->objectName(), "pageTopics");
    EXPECT_EQ(frame->ActiveFormControl(), frame->TopicTree());
    EXPECT_TRUE(frame->IsTopicShownAndFocused(Node("Intro")));
    EXPECT_FALSE(frame->IsTopicShownAndFocused(Node("Start")));
}

TEST_F(FrameLinks, DocumentLinkOpensTheOtherDocumentAndBackReturns) {
    frame->OpenDocument(book, "", false, true, 0);
    frame->SelectTopic(Node("Intro"));
    // Link position 6 is checked as the caret after going back.
    Click("JUMPVKN", "other.varnook::Target", 6);
    ASSERT_EQ(frame->CurrentFileName(), other);
    EXPECT_EQ(Shown(), "Target");
    // The open goes through without asking anything.
    EXPECT_TRUE(ui.asked.empty());
    ASSERT_TRUE(frame->mGoBack->isEnabled());
    frame->mGoBackClick();
    EXPECT_EQ(frame->CurrentFileName(), book);
    EXPECT_EQ(Shown(), "Intro");
    EXPECT_EQ(frame->Viewer()->ActualSelPos(), 6);
    frame->mGoForwardClick();
    EXPECT_EQ(frame->CurrentFileName(), other);
    EXPECT_EQ(Shown(), "Target");
    // A document that is not there: the message, and the shown one stays.
    Click("JUMPVKN", "gone.varnook::Target");
    ASSERT_EQ(ui.told.size(), 1u);
    EXPECT_EQ(ui.told[0].text, SJumpFileNotExist);
    EXPECT_EQ(frame->CurrentFileName(), other);
}

TEST_F(FrameLinks, LinkTopicDoubleClickOpensItsDocument) {
    frame->OpenDocument(book, "", false, true, 0);
    frame->SelectTopic(Node("~~JUMPVKN other"));
    ASSERT_EQ(Shown(), "~~JUMPVKN other");
    // Double-clicking a link topic follows the target named by its body, other.varnook::Target.
    frame->topicListDblClick();
    EXPECT_EQ(frame->CurrentFileName(), other);
    EXPECT_EQ(Shown(), "Target");
    frame->mGoBackClick();
    EXPECT_EQ(frame->CurrentFileName(), book);
    // Back returns to the link topic that was double-clicked.
    EXPECT_EQ(Shown(), "~~JUMPVKN other");
}

TEST_F(FrameLinks, OrdinaryTopicDoubleClickOnlyShowsIt) {
    frame->OpenDocument(book, "", false, true, 0);
    frame->SelectTopic(Node("Intro"));
    frame->topicListDblClick();
    EXPECT_EQ(frame->CurrentFileName(), book);
    EXPECT_EQ(Shown(), "Intro");
    // An ordinary topic is neither navigated away from nor questioned.
    EXPECT_TRUE(ui.asked.empty());
}

TEST_F(FrameLinks, OpeningAHelpDocumentDropsItsHiddenTopicsFromTheVisitedOnes) {
    const std::string help = dir.file("guide.vkhelp");
    {
        topics::TVTTopicList list;
        list.SetODBFileName(book);
        list.SetActive(true);
        // The book is prepared before the copy: an extra option is set to Start's record number
        // and Intro is hidden.
        list.GetExtraOptions()->SetInt("cmdTopicId", static_cast<int32_t>(list.FindNodeByName("Start")->recNum));
        list.GetExtraOptions()->Save();
        list.HideNode(list.FindNodeByName("Intro"));
        list.SetActive(false);
    }
    // A copy under the ".vkhelp" extension opens as a help document.
    std::filesystem::copy_file(book, help);
    // Seeds three visited entries: the help's hidden Intro, an Intro of another document with the
    // same name, and the help's visible Twin.
    frame->Visited().AddHistoryEntry(help, "Intro");
    frame->Visited().AddHistoryEntry(other, "Intro");
    frame->Visited().AddHistoryEntry(help, "Twin");
    frame->OpenDocument(help, "", false, true, 0);
    ASSERT_TRUE(frame->IsDocumentOpen());
    // Only the hidden topic of the opened help is dropped; the same name in the other document and
    // the visible Twin stay.
    EXPECT_EQ(frame->Visited().FindHistoryEntry(help, "Intro"), -1);
    EXPECT_GE(frame->Visited().FindHistoryEntry(help, "Twin"), 0);
    EXPECT_GE(frame->Visited().FindHistoryEntry(other, "Intro"), 0);
}

}  // namespace
}  // namespace app
