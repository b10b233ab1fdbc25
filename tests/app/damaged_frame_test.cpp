// Damaged copies of a document opened on a shown frame and browsed as a user does:
// every row painted, every topic chosen, the index and a search used. No copy
// ends the program or leaves the frame unable to go on.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/found_topics_form.h"
#include "app/import_driver.h"
#include "app/search_page.h"
#include "app/viewer_frame.h"
#include "support/block_damage.h"
#include "support/damaged_outline.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"
#include "topics/keywords_list_view.h"
#include "topics/model/keywords_list.h"
#include "topics/model/topic_list.h"
#include "topics/topic_tree_model.h"
#include "topics/topic_tree_view.h"
#include "viewer/nv_rich_edit.h"

namespace app {
namespace {

using topics::TTopicNode;

constexpr size_t kTopics = 30;

// 30 topics: six with four children each; every parent has a keyword of its own
// and the children share one, so the index has rows of one and of many topics.
std::string TopicText() {
    std::string text;
    for (int parent = 0; parent < 6; ++parent) {
        const std::string p = std::to_string(parent);
        text += "Topic: P" + p + "\r\n~level: 0\r\n~keywords: parent" + p + "\r\n";
        text += "Text of parent " + p + std::string(200, 'p') + "\r\n";
        for (int child = 0; child < 4; ++child) {
            text += "Topic: C" + p + std::to_string(child) + "\r\n~level: 1\r\n~keywords: child\r\n";
            text += "Child text " + std::to_string(child) + "\r\n";
        }
    }
    return text;
}

// How a document is opened: read-only or writable, and the answer to its questions.
struct Opening {
    bool readOnly;
    platform::ModalResult answer;
    std::string Label() const {
        return std::string(readOnly ? "read-only" : "writable") + (answer == platform::ModalResult::Yes ? ", Yes" : ", No");
    }
};

class DamagedFrameTest : public testing::Test {
protected:
    testing_support::ScriptedUi ui;
    testing_support::TempDir dir;
    std::string doc = dir.file("damaged.varnook");
    std::unique_ptr<TImportFrame> frame;
    TFoundTopicsRunner previousRunner;

    void SetUp() override {
        ui.fallback = platform::ModalResult::Yes;  // repairs are agreed to
        NewFrame();
        previousRunner = SetFoundTopicsRunner([](TFormFoundTopicsOnkeyword&) { return TFormFoundTopicsOnkeyword::ResultCancel; });
    }
    void TearDown() override { SetFoundTopicsRunner(previousRunner); }

    // A frame as a new run of the program has it: no topic visited yet.
    void NewFrame() {
        frame.reset();
        frame = std::make_unique<TImportFrame>(nullptr, dir.file("tessaly"));
        // Tall enough that every row of the expanded tree lies in the view.
        const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
        frame->setGeometry(work.left(), work.top(), 600, 1000);
        frame->show();
    }

    void OpenOnANewFrame(const Opening& o) {
        NewFrame();
        frame->TopicList().FileIsReadOnly = [o](const std::string&) { return o.readOnly; };
        ui.told.clear();
        ui.asked.clear();
        ui.answers = {o.answer};
        frame->OpenDocument(doc, "", false, true, 0);
    }

    std::string MakeDocument() {
        const std::string source = dir.file("topics.tmp");
        testing_support::WriteFileBytes(source, TopicText());
        BuildDocumentFromTopicText(source, doc);
        return testing_support::ReadFileBytes(doc);
    }

    std::vector<std::string> Told() const {
        std::vector<std::string> texts;
        for (const testing_support::Told& t : ui.told) texts.push_back(t.text);
        return texts;
    }

    // What the tree's rows show, in tree order, painted as the view paints them.
    std::vector<std::string> PaintRows() {
        topics::TTopicTreeView* tree = frame->TopicTree();
        std::vector<std::string> rows;
        topics::TNodeTree& nodes = frame->TopicList().Tree();
        for (TTopicNode* n = nodes.GetFirst(); n; n = nodes.GetNext(n)) {
            const QModelIndex index = tree->Model().IndexOf(n);
            tree->scrollTo(index);
            EXPECT_TRUE(tree->viewport()->rect().intersects(tree->visualRect(index)));
            rows.push_back(index.data(Qt::DisplayRole).toString().toStdString());
            index.data(Qt::ToolTipRole);
        }
        tree->viewport()->grab();
        return rows;
    }

    void ChooseEveryTopic() {
        topics::TTopicTreeView* tree = frame->TopicTree();
        topics::TNodeTree& nodes = frame->TopicList().Tree();
        for (TTopicNode* n = nodes.GetFirst(); n; n = nodes.GetNext(n)) tree->setCurrentIndex(tree->Model().IndexOf(n));
    }

    void UseIndex() {
        topics::TKeywordsListView* view = frame->KeywordsView();
        frame->Pages()->setCurrentWidget(frame->PageKeywords());
        const int rows = view->model()->rowCount();
        for (int row = 0; row < rows && frame->IsDocumentOpen(); ++row) {
            frame->Pages()->setCurrentWidget(frame->PageKeywords());
            view->setCurrentIndex(view->model()->index(row, 0));
            if (frame->btDisplayKeyword->isEnabled()) frame->btDisplayKeyword->click();
        }
        view->viewport()->grab();
    }

    void Search(const QString& text) {
        ASSERT_TRUE(frame->IsDocumentOpen());
        TSearchPage* search = frame->SearchPage();
        frame->Pages()->setCurrentWidget(search->pageSearch);
        search->cbSearchText->setEditText(text);
        search->btSearch->click();
        search->hitTree->viewport()->grab();
    }

    // Opens the bytes (read-only or writable) and browses what opened; the index
    // and a search are used unless treeOnly.
    void Browse(const std::string& bytes, bool readOnly, bool treeOnly = false) {
        testing_support::WriteFileBytes(doc, bytes);
        frame->TopicList().FileIsReadOnly = [readOnly](const std::string&) { return readOnly; };
        frame->OpenDocument(doc, "", false, true, 0);
        if (!frame->IsDocumentOpen()) return;
        frame->btExpandAll->trigger();
        PaintRows();
        QTest::keyClicks(frame->TopicTree(), "c2");  // the typed-key search reads names
        ChooseEveryTopic();
        if (!treeOnly) {
            UseIndex();
            // The search reads what choosing read, the same way in either mode.
            if (!readOnly) Search("text");
        }
        frame->CloseDocumentAndRefresh();
    }
};

TEST_F(DamagedFrameTest, NoDamagedCopyEndsTheProgram) {
    const std::string good = MakeDocument();
    std::vector<testing_support::Damage> copies = testing_support::DamagedData(good);
    EXPECT_GE(copies.size(), 60u);
    // Of the damage to block headers, chains and the file header, every 32nd.
    const std::vector<testing_support::Damage> headers = testing_support::DamagedCopies(good);
    for (size_t i = 0; i < headers.size(); i += 32) copies.push_back(headers[i]);
    for (const testing_support::Damage& d : copies) {
        for (bool readOnly : {false, true}) {
            SCOPED_TRACE(d.label + (readOnly ? ", read-only" : ", writable"));
            ui.told.clear();
            EXPECT_NO_THROW(Browse(d.bytes, readOnly));
            EXPECT_FALSE(frame->IsDocumentOpen());
            EXPECT_FALSE(frame->Busy().IsBusy());
        }
    }
    // The frame goes on working: the intact document opens whole and says nothing.
    ui.told.clear();
    testing_support::WriteFileBytes(doc, good);
    frame->TopicList().FileIsReadOnly = nullptr;
    frame->OpenDocument(doc, "", false, true, 0);
    ASSERT_TRUE(frame->IsDocumentOpen());
    EXPECT_EQ(frame->TopicList().Tree().TotalCount(), kTopics);
    frame->btExpandAll->trigger();
    const std::vector<std::string> rows = PaintRows();
    EXPECT_EQ(rows.front(), "P0");
    EXPECT_EQ(rows.back(), "C53");
    EXPECT_TRUE(ui.told.empty()) << ui.told.front().text;
}

// Each field of a block header and of the file header changed on its own: a data
// size of 0 for every block, and of the other changes every sixth.
TEST_F(DamagedFrameTest, NoHeaderFieldDamageEndsTheProgram) {
    std::vector<testing_support::Damage> copies;
    size_t other = 0;
    for (testing_support::Damage& d : testing_support::DamagedFields(MakeDocument()))
        if (d.label.starts_with("data size 0 ") || other++ % 6 == 0) copies.push_back(std::move(d));
    EXPECT_GE(copies.size(), 100u);
    for (const testing_support::Damage& d : copies) {
        for (bool readOnly : {false, true}) {
            SCOPED_TRACE(d.label + (readOnly ? ", read-only" : ", writable"));
            ui.told.clear();
            EXPECT_NO_THROW(Browse(d.bytes, readOnly, true));
            EXPECT_FALSE(frame->IsDocumentOpen());
            EXPECT_FALSE(frame->Busy().IsBusy());
        }
    }
}

// Damage to the numbering and linking of blocks (a cut at a block's end, links
// and chain heads at another chain's block, loops of three, item numbers no
// record may have, fixed records in the item group), each copy opened read-only,
// then writable twice and read-only twice, and browsed: the writable opening
// shows at least what the read-only one does, no row is doubled, the count told
// is the topics not shown (a cut that leaves nothing to count by says so without
// a count), and every later opening shows and tells the same.
TEST_F(DamagedFrameTest, NumberingDamageIsToldTruly) {
    const std::string good = MakeDocument();
    const auto damageTold = [&] {
        std::vector<std::string> found;
        for (const std::string& t : Told())
            if (t.starts_with("This file is damaged: ")) found.push_back(t);
        return found;
    };
    const auto unshown = [](size_t count) {
        return "This file is damaged: " + std::to_string(count) +
               (count == 1 ? " topic stored in it could not be shown." : " topics stored in it could not be shown.");
    };
    for (const testing_support::Damage& d : testing_support::DamagedNumbering(good)) {
        SCOPED_TRACE(d.label);
        testing_support::WriteFileBytes(doc, d.bytes);
        size_t readOnlyRows = 0;
        bool readOnlyFailed = false;
        std::vector<std::string> first;
        size_t firstRows = 0;
        for (int open = 0; open < 5; ++open) {
            const bool readOnly = open == 0 || open >= 3;
            SCOPED_TRACE(open);
            ui.told.clear();
            ui.asked.clear();
            frame->TopicList().FileIsReadOnly = [readOnly](const std::string&) { return readOnly; };
            frame->OpenDocument(doc, "", false, true, 0);
            if (!frame->IsDocumentOpen()) {
                // Only where the read-only opening of the damaged copy failed too.
                EXPECT_TRUE(open == 0 || readOnlyFailed) << (Told().empty() ? "" : Told().front());
                readOnlyFailed = readOnlyFailed || open == 0;
                continue;
            }
            frame->btExpandAll->trigger();
            const std::vector<std::string> rows = PaintRows();
            // Rows of stored topics: a lost topic's place, read-only, holds no record.
            size_t topics = 0;
            std::set<uint32_t> numbers;
            for (TTopicNode* n = frame->TopicList().Tree().GetFirst(); n; n = frame->TopicList().Tree().GetNext(n)) {
                if (n->recNum == 0) continue;
                ++topics;
                EXPECT_TRUE(numbers.insert(n->recNum).second) << n->recNum;
            }
            ChooseEveryTopic();
            const std::vector<std::string> told = damageTold();
            frame->CloseDocumentAndRefresh();
            if (open == 0) {
                readOnlyRows = topics;
                if (topics < kTopics) EXPECT_EQ(told, std::vector<std::string>{unshown(kTopics - topics)});
                continue;
            }
            if (open == 1) {
                EXPECT_GE(topics, readOnlyRows);
                firstRows = rows.size();
                first = told;
                // Empty topics took lost ones' places after the question that named
                // them; the file still holds the lost ones, and later openings tell them.
                size_t asked = 0;
                for (size_t n = 1; n <= kTopics; ++n)
                    if (ui.asked == std::vector<std::string>{testing_support::LostTopicQuestion(n)}) asked = n;
                if (asked > 0) {
                    EXPECT_EQ(told, std::vector<std::string>{});
                    first = {unshown(asked)};
                } else if (rows.size() == kTopics) EXPECT_EQ(told, std::vector<std::string>{});
                else if (d.label.starts_with("cut "))
                    EXPECT_EQ(told, std::vector<std::string>{"This file is damaged: topics stored in it may be missing."});
                else
                    EXPECT_EQ(told, std::vector<std::string>{unshown(kTopics - rows.size())});
                continue;
            }
            EXPECT_EQ(rows.size(), firstRows);
            EXPECT_EQ(told, first);
        }
    }
}

// A top-level topic holding 25 topics five levels deep, its item's block marked
// free, opened on a shown frame read-only, writable answered No and then Yes,
// each twice, and browsed: the outline keeps its levels at every opening; the
// lost topic's place shows "Lost topic" and choosing it says nothing more.
TEST_F(DamagedFrameTest, OutlineBeneathALostTopicKeepsItsLevels) {
    const std::string source = dir.file("deep.tmp");
    testing_support::WriteFileBytes(source, testing_support::DeepOutlineText());
    BuildDocumentFromTopicText(source, doc);
    const auto levels = [&] {
        std::vector<uint32_t> out;
        topics::TNodeTree& nodes = frame->TopicList().Tree();
        for (TTopicNode* n = nodes.GetFirst(); n; n = nodes.GetNext(n)) out.push_back(n->Level());
        return out;
    };
    frame->OpenDocument(doc, "", false, true, 0);
    ASSERT_TRUE(frame->IsDocumentOpen());
    const std::vector<uint32_t> good = levels();
    ASSERT_EQ(good.size(), kTopics);
    const uint32_t lost = frame->TopicList().Tree().GetFirst()->recNum;
    frame->CloseDocumentAndRefresh();
    ASSERT_TRUE(testing_support::MarkRecordFree(doc, static_cast<int32_t>(lost)));
    const std::string damaged = testing_support::ReadFileBytes(doc);
    const std::string unshown = "This file is damaged: 1 topic stored in it could not be shown.";

    for (const Opening o : {Opening{true, platform::ModalResult::Yes}, Opening{true, platform::ModalResult::Yes},
                            Opening{false, platform::ModalResult::No}, Opening{false, platform::ModalResult::No},
                            Opening{false, platform::ModalResult::Yes}, Opening{false, platform::ModalResult::Yes},
                            Opening{true, platform::ModalResult::Yes}}) {
        SCOPED_TRACE(o.Label());
        const bool filled = testing_support::ReadFileBytes(doc) != damaged;
        OpenOnANewFrame(o);
        if (o.answer == platform::ModalResult::No) {
            EXPECT_FALSE(frame->IsDocumentOpen());
            EXPECT_EQ(ui.asked, std::vector<std::string>{testing_support::LostTopicQuestion(1)});
            EXPECT_TRUE(testing_support::ReadFileBytes(doc) == damaged);
            continue;
        }
        ASSERT_TRUE(frame->IsDocumentOpen());
        frame->btExpandAll->trigger();
        const std::vector<std::string> rows = PaintRows();
        EXPECT_EQ(levels(), good);
        ASSERT_EQ(rows.size(), kTopics);
        EXPECT_EQ(rows.front(), "Lost topic");
        EXPECT_EQ(rows[1], "L1_0");
        EXPECT_EQ(ui.asked, o.readOnly || filled ? std::vector<std::string>{} : std::vector<std::string>{testing_support::LostTopicQuestion(1)});
        ChooseEveryTopic();
        EXPECT_EQ(Told(), o.readOnly || filled ? std::vector<std::string>{unshown} : std::vector<std::string>{});
        frame->CloseDocumentAndRefresh();
    }
}

// A topic whose item's block is marked free and another whose item holds too
// little to read, opened read-only on a shown frame: one loss is told, once,
// with both counted, and the names read ahead after the open add nothing.
TEST_F(DamagedFrameTest, LostAndUnreadableTopicsAreOneLossToldOnce) {
    std::string bytes = MakeDocument();
    frame->OpenDocument(doc, "", false, true, 0);
    ASSERT_TRUE(frame->IsDocumentOpen());
    const int32_t lost = static_cast<int32_t>(frame->TopicList().FindNodeByName("P1", nullptr, true)->recNum);
    const int32_t unreadable = static_cast<int32_t>(frame->TopicList().FindNodeByName("C23", nullptr, true)->recNum);
    frame->CloseDocumentAndRefresh();
    for (const testing_support::StoredBlock& k : testing_support::StoredBlocks(bytes)) {
        if (k.free) continue;
        if (k.recnum == lost) bytes[static_cast<size_t>(k.at + 16)] = 1;
        if (k.recnum == unreadable) testing_support::PutI32(bytes, k.at + 24, 1);
    }
    testing_support::WriteFileBytes(doc, bytes);
    frame->TopicList().FileIsReadOnly = [](const std::string&) { return true; };
    ui.told.clear();
    frame->OpenDocument(doc, "", false, true, 0);
    ASSERT_TRUE(frame->IsDocumentOpen());
    const std::vector<std::string> told{"This file is damaged: 2 topics stored in it could not be shown."};
    EXPECT_EQ(Told(), told);
    QTest::qWait(1500);
    frame->btExpandAll->trigger();
    PaintRows();
    QTest::qWait(400);
    EXPECT_EQ(Told(), told);
}

// The bytes with the data size of the record's block set to size.
std::string WithDataSize(std::string bytes, int32_t recNum, int32_t size) {
    for (const testing_support::StoredBlock& k : testing_support::StoredBlocks(bytes))
        if (!k.free && k.recnum == recNum) testing_support::PutI32(bytes, k.at + 24, size);
    return bytes;
}

// One record of a topic holds too little for what it is: no data, one byte or
// three. The topic keeps its row and its damage is told as that topic's, the
// first topic (shown by the opening) as any other.
struct ShortRecordCase {
    const char* label;
    const char* topic;  // P0 is shown by the opening, C12 when chosen
    bool item;          // the topic's item, else its text
    int32_t size;
};

void PrintTo(const ShortRecordCase& c, std::ostream* os) { *os << c.label; }

class ShortRecordTest : public DamagedFrameTest, public testing::WithParamInterface<ShortRecordCase> {};

TEST_P(ShortRecordTest, EveryRowOpensAndTheTopicTellsItsDamage) {
    const ShortRecordCase& c = GetParam();
    const std::string good = MakeDocument();
    frame->OpenDocument(doc, "", false, true, 0);
    ASSERT_TRUE(frame->IsDocumentOpen());
    {
        topics::TVTTopicList& list = frame->TopicList();
        TTopicNode* node = list.FindNodeByName(c.topic, nullptr, true);
        ASSERT_NE(node, nullptr);
        const int32_t recNum = c.item ? static_cast<int32_t>(node->recNum) : list.GetItem(node)->GetDataObjectId();
        frame->CloseDocumentAndRefresh();
        testing_support::WriteFileBytes(doc, WithDataSize(good, recNum, c.size));
        const std::string named = "Invalid stream format in record " + std::to_string(recNum) +
                                  ". File seems corrupted: " + doc;
        const std::string why = c.size != 0 ? named
                                : c.item    ? "List is corrupted"
                                            : "Empty record " + std::to_string(recNum) + ". File seems corrupted: " + doc;
        const std::string question = std::string("ATTENTION! There is some problem in this file. The topic data is not "
                                                 "found for the topic \"") +
                                     c.topic + ".\" Do you want to substitute an empty topic data instead?";
        const bool first = std::string(c.topic) == "P0";
        const std::string unread = "This file is damaged: 1 topic stored in it could not be read.";
        // Read-only first: the writable opening takes an empty text in the damaged one's place.
        for (bool readOnly : {true, false}) {
            for (int opening = 0; opening < 2; ++opening) {
                SCOPED_TRACE((readOnly ? "read-only, opening " : "writable, opening ") + std::to_string(opening));
                NewFrame();
                frame->TopicList().FileIsReadOnly = [readOnly](const std::string&) { return readOnly; };
                ui.told.clear();
                ui.asked.clear();
                frame->OpenDocument(doc, "", false, true, 0);
                ASSERT_TRUE(frame->IsDocumentOpen());
                topics::TVTTopicList& opened = frame->TopicList();
                // The names read ahead after the opening meet an item that cannot be read.
                if (c.item) {
                    EXPECT_TRUE(QTest::qWaitFor([&] { return ui.ToldContains(unread); }, 5000));
                    QTest::qWait(100);
                }
                frame->btExpandAll->trigger();
                const std::vector<std::string> rows = PaintRows();
                ASSERT_EQ(rows.size(), kTopics);
                EXPECT_EQ(rows.front(), c.item ? "" : "P0");
                // Told at the opening, where the first topic is shown.
                const bool damaged = c.item || readOnly || opening == 0;
                std::vector<std::string> told;
                if (damaged && first) told.push_back(why);
                if (c.item) told.push_back(unread);
                std::vector<std::string> seen = Told();
                for (std::string& t : seen) t = t.substr(0, t.find("\r\n"));
                std::sort(seen.begin(), seen.end());
                std::sort(told.begin(), told.end());
                EXPECT_EQ(seen, told);
                // A text is told once while the document is open; an item that
                // cannot be read each time its topic is chosen, as any other.
                TTopicNode* node = c.item ? opened.Tree().GetFirst() : opened.FindNodeByName(c.topic, nullptr, true);
                topics::TTopicTreeView* tree = frame->TopicTree();
                for (int attempt = 0; attempt < 2; ++attempt) {
                    ui.told.clear();
                    tree->setCurrentIndex(tree->Model().IndexOf(opened.FindNodeByName("C11", nullptr, true)));
                    EXPECT_FALSE(frame->Viewer()->GetPlainText().empty());
                    tree->setCurrentIndex(tree->Model().IndexOf(node));
                    EXPECT_EQ(frame->ShownTopic(), node);
                    EXPECT_EQ(frame->Viewer()->GetPlainText(), "");
                    std::vector<std::string> again;
                    if (damaged && (c.item || (!first && attempt == 0))) again.push_back(why);
                    std::vector<std::string> chosen = Told();
                    for (std::string& t : chosen) t = t.substr(0, t.find("\r\n"));
                    EXPECT_EQ(chosen, again) << attempt;
                }
                // Writable, the text not read is offered as one not found, once.
                const bool offered = !c.item && !readOnly && opening == 0;
                EXPECT_EQ(ui.asked, offered ? std::vector<std::string>{question} : std::vector<std::string>{});
                EXPECT_EQ(opened.Tree().TotalCount(), kTopics);
                frame->CloseDocumentAndRefresh();
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Records, ShortRecordTest,
    testing::Values(ShortRecordCase{"FirstTextEmpty", "P0", false, 0}, ShortRecordCase{"FirstTextOfOneByte", "P0", false, 1},
                    ShortRecordCase{"FirstTextOfThreeBytes", "P0", false, 3}, ShortRecordCase{"FirstItemEmpty", "P0", true, 0},
                    ShortRecordCase{"FirstItemOfOneByte", "P0", true, 1}, ShortRecordCase{"FirstItemOfThreeBytes", "P0", true, 3},
                    ShortRecordCase{"OtherTextEmpty", "C12", false, 0}, ShortRecordCase{"OtherTextOfOneByte", "C12", false, 1},
                    ShortRecordCase{"OtherTextOfThreeBytes", "C12", false, 3}),
    [](const testing::TestParamInfo<ShortRecordCase>& info) { return std::string(info.param.label); });

// A protected copy whose writable opening repairs: the password is asked before
// anything is loaded, so a cancelled one leaves the file byte for byte.
TEST_F(DamagedFrameTest, CancelledPasswordLeavesADamagedProtectedCopyAsItWas) {
    MakeDocument();
    uint32_t parent = 0;
    {
        topics::TVTTopicList list;
        list.SetODBFileName(doc);
        list.SetActive(true);
        parent = list.FindNodeByName("P0", nullptr, true)->recNum;
        ASSERT_TRUE(list.ChangePassword("secret", "", "a hint"));
        list.SetActive(false);
    }
    // P0's item reads as damaged: a repair puts an empty topic in its place.
    std::string bytes = testing_support::ReadFileBytes(doc);
    for (const testing_support::StoredBlock& k : testing_support::StoredBlocks(bytes))
        if (!k.free && k.recnum == static_cast<int32_t>(parent)) testing_support::PutI32(bytes, k.at + 20, 0x40000000);
    for (bool readOnly : {false, true}) {
        frame->TopicList().FileIsReadOnly = [readOnly](const std::string&) { return readOnly; };
        testing_support::WriteFileBytes(doc, bytes);
        for (int opening = 0; opening < 2; ++opening) {
            SCOPED_TRACE((readOnly ? "read-only, opening " : "writable, opening ") + std::to_string(opening));
            ui.told.clear();
            ui.passwordFiles.clear();
            ui.passwords = {std::nullopt};
            frame->OpenDocument(doc, "", false, true, 0);
            EXPECT_FALSE(frame->IsDocumentOpen());
            EXPECT_EQ(ui.passwordFiles.size(), 1u);
            EXPECT_EQ(Told(), std::vector<std::string>{"Password could not be verified"});
            EXPECT_TRUE(testing_support::ReadFileBytes(doc) == bytes);
        }
    }
    // The right password opens it, and the repair follows: an empty topic takes P0's place.
    frame->TopicList().FileIsReadOnly = nullptr;
    ui.told.clear();
    ui.asked.clear();
    ui.passwordFiles.clear();
    ui.passwords = {"secret"};
    frame->OpenDocument(doc, "", false, true, 0);
    ASSERT_TRUE(frame->IsDocumentOpen());
    EXPECT_EQ(ui.passwordFiles.size(), 1u);
    EXPECT_EQ(ui.asked, std::vector<std::string>{testing_support::LostTopicQuestion(1)});
    EXPECT_EQ(frame->TopicList().Tree().TotalCount(), kTopics);
    EXPECT_EQ(frame->TopicList().Tree().GetFirst()->ChildCount(), 4u);
    EXPECT_EQ(frame->Viewer()->GetPlainText(), "");
    frame->CloseDocumentAndRefresh();
    EXPECT_FALSE(testing_support::ReadFileBytes(doc) == bytes);
}

// A protected copy whose extra options are numbered 104, opened on a shown frame
// with the password cancelled, writable and read-only, twice each: the file
// stays as it was, byte for byte; the right password opens it.
TEST_F(DamagedFrameTest, CancelledPasswordLeavesMisnumberedOptionsAsTheyWere) {
    MakeDocument();
    {
        topics::TVTTopicList list;
        list.SetODBFileName(doc);
        list.SetActive(true);
        ASSERT_TRUE(list.ChangePassword("secret", "", "a hint"));
        list.SetActive(false);
    }
    std::string bytes = testing_support::ReadFileBytes(doc);
    for (const testing_support::StoredBlock& k : testing_support::StoredBlocks(bytes))
        if (!k.free && k.recnum == 102) testing_support::PutI32(bytes, k.at + 4, 104);
    ASSERT_FALSE(bytes == testing_support::ReadFileBytes(doc));
    testing_support::WriteFileBytes(doc, bytes);
    for (bool readOnly : {false, false, true, true}) {
        SCOPED_TRACE(readOnly ? "read-only" : "writable");
        frame->TopicList().FileIsReadOnly = [readOnly](const std::string&) { return readOnly; };
        ui.told.clear();
        ui.passwords = {std::nullopt};
        frame->OpenDocument(doc, "", false, true, 0);
        EXPECT_FALSE(frame->IsDocumentOpen());
        EXPECT_EQ(Told(), std::vector<std::string>{"Password could not be verified"});
        EXPECT_TRUE(testing_support::ReadFileBytes(doc) == bytes);
    }
    frame->TopicList().FileIsReadOnly = nullptr;
    ui.told.clear();
    ui.passwords = {"secret"};
    frame->OpenDocument(doc, "", false, true, 0);
    ASSERT_TRUE(frame->IsDocumentOpen());
    EXPECT_EQ(frame->TopicList().Tree().TotalCount(), kTopics);
    EXPECT_EQ(frame->Viewer()->GetPlainText(), "Text of parent 0" + std::string(200, 'p') + "\r\n");
}

// A copy cut at the end of an item's block, opened on a shown frame writable and
// answered No, then Yes, then read-only: every opening says topics may be missing.
TEST_F(DamagedFrameTest, CutCopyTellsItsLossAfterANoAndAfterAYes) {
    const std::string good = MakeDocument();
    std::string bytes = good;
    for (const testing_support::StoredBlock& k : testing_support::StoredBlocks(good))
        if (k.recnum == 545) bytes.resize(static_cast<size_t>(k.at + testing_support::kBlockHeader + k.blksize));
    ASSERT_LT(bytes.size(), good.size());
    testing_support::WriteFileBytes(doc, bytes);
    const std::string missing = "This file is damaged: topics stored in it may be missing.";
    for (const Opening o : {Opening{false, platform::ModalResult::No}, Opening{false, platform::ModalResult::Yes},
                            Opening{false, platform::ModalResult::Yes}, Opening{true, platform::ModalResult::Yes},
                            Opening{true, platform::ModalResult::Yes}}) {
        SCOPED_TRACE(o.Label());
        OpenOnANewFrame(o);
        EXPECT_EQ(frame->IsDocumentOpen(), o.answer == platform::ModalResult::Yes);
        EXPECT_TRUE(ui.ToldContains(missing));
        if (!frame->IsDocumentOpen()) continue;
        frame->btExpandAll->trigger();
        EXPECT_EQ(PaintRows().size(), 23u);
        ChooseEveryTopic();
        frame->CloseDocumentAndRefresh();
    }
}

// A topic whose item cannot be read keeps its row, without a name; painting says
// nothing, and choosing it tells why, each time once.
struct UnreadableItemCase {
    const char* label;
    const char* fixture;  // a document kept as found, or none: a damaged copy made here
    std::string property;  // a byte of this stored property of the topic's item is changed
    const char* topic;     // the topic that cannot be read
    size_t row;            // its row in the expanded tree
    const char* told;      // why, when it is chosen
    const char* word;      // in the text of every topic
    const char* keyword;   // of the topic and others, or none
};

void PrintTo(const UnreadableItemCase& c, std::ostream* os) { *os << c.label; }

class UnreadableItemTest : public DamagedFrameTest, public testing::WithParamInterface<UnreadableItemCase> {
protected:
    std::string Bytes() {
        const UnreadableItemCase& c = GetParam();
        if (c.fixture) return testing_support::ReadFileBytes(std::string(TESSALY_TESTDATA) + "/" + c.fixture);
        std::string bytes = MakeDocument();
        const std::string name = std::string("itemName\x06") + static_cast<char>(std::strlen(c.topic)) + c.topic;
        const size_t item = bytes.find(name);
        const size_t start = bytes.rfind("TPF0", item);
        const size_t at = bytes.find(c.property, start);
        EXPECT_LT(at, item);
        bytes[at + c.property.size()] ^= 0x01;  // the value's type
        return bytes;
    }
};

TEST_P(UnreadableItemTest, KeepsItsRowAndIsToldWhenChosen) {
    const UnreadableItemCase& c = GetParam();
    const std::string bytes = Bytes();
    for (bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only" : "writable");
        testing_support::WriteFileBytes(doc, bytes);
        frame->TopicList().FileIsReadOnly = [readOnly](const std::string&) { return readOnly; };
        ui.told.clear();
        frame->OpenDocument(doc, "", false, true, 0);
        ASSERT_TRUE(frame->IsDocumentOpen());
        EXPECT_EQ(Told(), std::vector<std::string>{});
        ASSERT_EQ(frame->TopicList().Tree().TotalCount(), kTopics);
        // The names read ahead after the open meet the item: the open tells it, once.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !ui.told.empty(); }, 5000));
        QTest::qWait(400);
        EXPECT_EQ(Told(), std::vector<std::string>{"This file is damaged: 1 topic stored in it could not be read."});
        ASSERT_EQ(ui.told.size(), 1u);
        EXPECT_EQ(ui.told[0].kind, platform::MsgKind::Warning);
        frame->btExpandAll->trigger();
        const std::vector<std::string> rows = PaintRows();
        ASSERT_EQ(rows.size(), kTopics);
        for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].empty(), i == c.row) << i << ": " << rows[i];

        topics::TTopicTreeView* tree = frame->TopicTree();
        topics::TNodeTree& nodes = frame->TopicList().Tree();
        size_t row = 0;
        for (TTopicNode* n = nodes.GetFirst(); n; n = nodes.GetNext(n), ++row) {
            ui.told.clear();
            tree->setCurrentIndex(tree->Model().IndexOf(n));
            EXPECT_EQ(frame->ShownTopic(), n);
            if (row != c.row) {
                EXPECT_TRUE(ui.told.empty()) << row;
                EXPECT_FALSE(frame->Viewer()->GetPlainText().empty()) << row;
                continue;
            }
            ASSERT_EQ(ui.told.size(), 1u);
            EXPECT_EQ(ui.told[0].kind, platform::MsgKind::Error);
            EXPECT_EQ(ui.told[0].text, c.told);
            EXPECT_EQ(frame->Viewer()->GetPlainText(), "");
        }
        // A search goes past it over every other topic; choosing it tells why.
        ui.told.clear();
        Search(c.word);
        EXPECT_EQ(frame->SearchPage()->numHits->text().toStdString(), std::to_string(kTopics - 1));
        EXPECT_TRUE(ui.told.empty());
        if (c.keyword) {
            // The index offers the keyword's other topics.
            QStringList offered;
            SetFoundTopicsRunner([&](TFormFoundTopicsOnkeyword& dialog) {
                for (int i = 0; i < dialog.ListBox->count(); ++i) offered << dialog.ListBox->item(i)->text();
                return TFormFoundTopicsOnkeyword::ResultCancel;
            });
            frame->Pages()->setCurrentWidget(frame->PageKeywords());
            frame->KeywordsView()->setCurrentIndex(frame->KeywordsView()->Model().IndexOf(frame->Keywords().FindKeyword(c.keyword)));
            frame->btDisplayKeyword->click();
            EXPECT_EQ(offered.size(), 23);
            EXPECT_FALSE(offered.contains(c.topic));
            EXPECT_TRUE(ui.told.empty());
        }
        frame->CloseDocumentAndRefresh();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Items, UnreadableItemTest,
    testing::Values(UnreadableItemCase{"PropertyNameChanged", "damaged-documents/item_property_name_le6el.varnook", "",
                                   "Topic 15", 15, "Error reading TNvListItem.le6el: Property le6el does not exist", "words",
                                   nullptr},
                    UnreadableItemCase{"PropertyValueOfAnotherType", nullptr, std::string("groupId"), "C23", 14,
                                   "Invalid property value", "text", "child"}),
    [](const testing::TestParamInfo<UnreadableItemCase>& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace app

namespace app {
namespace {

// Damage that leaves every topic, or every topic before it, intact: on a shown
// frame each copy opens read-only twice and writable twice (repairs agreed to)
// the way the topic list's tests open it, and what opens is browsed.
struct IntactTopicsCase {
    const char* label;
    std::function<std::string(const std::string&)> damage;
    bool readOnlyOpens;  // else the read-only opening takes the read-only road
    const char* told;    // told at every opening, or none
};

void PrintTo(const IntactTopicsCase& c, std::ostream* os) { *os << c.label; }

class IntactTopicsTest : public DamagedFrameTest, public testing::WithParamInterface<IntactTopicsCase> {};

TEST_P(IntactTopicsTest, OpenWithWhatIsIntact) {
    const IntactTopicsCase& c = GetParam();
    const std::string damaged = c.damage(MakeDocument());
    ASSERT_NE(damaged, testing_support::ReadFileBytes(doc));
    testing_support::WriteFileBytes(doc, damaged);
    size_t rows = 0;
    for (int open = 0; open < 4; ++open) {
        const bool readOnly = open < 2;
        SCOPED_TRACE(open);
        ui.told.clear();
        ui.asked.clear();
        frame->TopicList().FileIsReadOnly = [readOnly](const std::string&) { return readOnly; };
        frame->OpenDocument(doc, "", false, true, 0);
        if (readOnly) EXPECT_TRUE(testing_support::ReadFileBytes(doc) == damaged);
        if (readOnly && !c.readOnlyOpens) {
            EXPECT_FALSE(frame->IsDocumentOpen());
            continue;
        }
        ASSERT_TRUE(frame->IsDocumentOpen());
        frame->btExpandAll->trigger();
        const size_t shown = PaintRows().size();
        ChooseEveryTopic();
        if (c.told) {
            const std::vector<std::string> told = Told();
            EXPECT_EQ(std::count(told.begin(), told.end(), std::string(c.told)), 1);
            EXPECT_EQ(frame->KeywordsView()->model()->rowCount(), 0);
        }
        if (open == 2 || (readOnly && open == 0)) rows = shown;
        EXPECT_EQ(shown, rows);
        if (open == 3) EXPECT_TRUE(ui.asked.empty());  // the repair is done
        frame->CloseDocumentAndRefresh();
    }
    EXPECT_GT(rows, 0u);
}

std::string WithKeywordRecordsOfSize(const std::string& good, int32_t size) {
    std::string bytes = good;
    for (int32_t r : {store::kRecKeywordTree, store::kRecKeywordTree + 1})
        bytes = testing_support::WithUnreadableRecord(bytes, r, std::to_string(size));
    return bytes;
}

std::string CutInsideMiddleItem(const std::string& good) {
    std::vector<testing_support::StoredBlock> items;
    for (const testing_support::StoredBlock& k : testing_support::StoredBlocks(good))
        if (!k.free && k.group == store::kGroupItem) items.push_back(k);
    const testing_support::StoredBlock& k = items[items.size() / 2];
    return good.substr(0, static_cast<size_t>(k.at + testing_support::kBlockHeader + k.blksize / 2));
}

constexpr const char* kKeywordsTold =
    "The keyword index of this file is damaged and could not be read. The file is opened without it.";

INSTANTIATE_TEST_SUITE_P(
    Kinds, IntactTopicsTest,
    testing::Values(
        IntactTopicsCase{"KeywordRecordsEmpty", [](const std::string& g) { return WithKeywordRecordsOfSize(g, 0); }, true,
                         kKeywordsTold},
        IntactTopicsCase{"KeywordRecordsOfOneByte", [](const std::string& g) { return WithKeywordRecordsOfSize(g, 1); },
                         true, kKeywordsTold},
        IntactTopicsCase{"KeywordRecordsOfThreeBytes",
                         [](const std::string& g) { return WithKeywordRecordsOfSize(g, 3); }, true, kKeywordsTold},
        IntactTopicsCase{"KeywordRecordsSizedBelowZero",
                         [](const std::string& g) { return WithKeywordRecordsOfSize(g, -1); }, true, kKeywordsTold},
        IntactTopicsCase{"ListSettingsEmpty",
                         [](const std::string& g) { return testing_support::WithUnreadableRecord(g, store::kRecListMisc, "0"); },
                         true, nullptr},
        IntactTopicsCase{"ExtraOptionsAllOnes",
                         [](const std::string& g) {
                             return testing_support::WithUnreadableRecord(g, store::kRecExtraOptions, "all 0xFF");
                         },
                         true, nullptr},
        IntactTopicsCase{"CutInsideAnItem", CutInsideMiddleItem, false, nullptr},
        IntactTopicsCase{"LoopBeforeTheTreeRecord",
                         [](const std::string& g) { return testing_support::WithLoopBefore(g, store::kRecTopicTree); },
                         false, nullptr},
        IntactTopicsCase{"TreeRecordMarkedFree",
                         [](const std::string& g) { return testing_support::WithRecordMarkedFree(g, store::kRecTopicTree); },
                         false, nullptr}),
    [](const testing::TestParamInfo<IntactTopicsCase>& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace app
