// The keyword page over a real document: Display with no, one and several targets
// (the chooser answered through its runner), the target's record number where
// names repeat, and the chooser dialog itself.
#include "app/frame/keyword_page.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <optional>

#include "app/found_topics_form.h"
#include "app/import_driver.h"
#include "app/viewer_frame.h"
#include "store/nv_records.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"
#include "topics/keywords_list_view.h"
#include "topics/model/keywords_list.h"
#include "topics/model/topic_list.h"

namespace app {
namespace {

// What the chooser showed, and how the test answers it.
struct ChooserSeen {
    // Filled in by the runner from the dialog before the test answers it; pos and size let the
    // test check where the chooser was placed.
    QStringList lines;
    int currentRow = -1;
    bool displayEnabled = false;
    QPoint pos;
    QSize size;
};

// Builds a seven-topic document from topic text and opens it in a TImportFrame at a fixed
// position, showing "Start". It then swaps in a runner that reads the chooser and answers it
// without running it modally. TearDown puts the previous runner back.
class KeywordPageTest : public testing::Test {
protected:
    testing_support::ScriptedUi ui;
    testing_support::TempDir dir;
    std::string doc = dir.file("index.varnook");
    std::unique_ptr<TImportFrame> frame;
    std::optional<ChooserSeen> seen;
    // The row the runner makes current and the result it returns; by default row 0 and Cancel.
    int answerRow = 0;
    int answer = TFormFoundTopicsOnkeyword::ResultCancel;
    TFoundTopicsRunner previousRunner;

    void SetUp() override {
        // "solo" has one target, "trio" three, and "gone" only Third; Same and Twin are later
        // given one name for the record-number test.
        testing_support::WriteFileBytes(
            dir.file("index.tmp"),
            "Topic: Start\r\n~level: 0\r\nStart text.\r\n"
            "Topic: Solo\r\n~level: 0\r\n~keywords: solo\r\nOnly one.\r\n"
            "Topic: First\r\n~level: 0\r\n~keywords: trio\r\nOne of three.\r\n"
            "Topic: Second\r\n~level: 0\r\n~keywords: trio\r\nTwo of three.\r\n"
            "Topic: Third\r\n~level: 0\r\n~keywords: trio; gone\r\nThree of three.\r\n"
            "Topic: Same\r\n~level: 0\r\nThe first of the name.\r\n"
            "Topic: Twin\r\n~level: 0\r\n~keywords: twin\r\nThe second of the name.\r\n");
        // Turns the topic text in index.tmp into the document that the frame opens.
        BuildDocumentFromTopicText(dir.file("index.tmp"), doc);
        frame = std::make_unique<TImportFrame>(nullptr, dir.file("tessaly"));
        const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
        // Offsets inside the available area keep the frame on screen, so the chooser's position
        // can be worked out from the frame's corner.
        frame->setGeometry(work.left() + 30, work.top() + 20, 700, 500);
        frame->show();
        frame->OpenDocument(doc, "Start", false, true, 0);
        ASSERT_TRUE(frame->IsDocumentOpen());
        ASSERT_EQ(Shown(), "Start");
        // Copies what the dialog shows before changing it, then sets the answer row; the keyword
        // page acts on that row when the returned result is OK.
        previousRunner = SetFoundTopicsRunner([this](TFormFoundTopicsOnkeyword& dialog) {
            ChooserSeen s;
            for (int i = 0; i < dialog.ListBox->count(); ++i) s.lines << dialog.ListBox->item(i)->text();
            s.currentRow = dialog.ListBox->currentRow();
            s.displayEnabled = dialog.btDisplay->isEnabled();
            s.pos = dialog.pos();
            s.size = dialog.size();
            seen = s;
            dialog.ListBox->setCurrentRow(answerRow);
            return answer;
        });
    }
    void TearDown() override { SetFoundTopicsRunner(previousRunner); }

    // The name of the topic shown now, or "-" when none is shown.
    std::string Shown() {
        return frame->ShownTopic() ? frame->TopicList().GetTopicName(frame->ShownTopic()) : std::string("-");
    }
    topics::TTopicNode* Keyword(const std::string& word) { return frame->Keywords().FindKeyword(word); }
    // Maps the keyword's node to its index in the view's model; an invalid index means the word
    // was not found.
    QModelIndex IndexOf(const std::string& word) {
        return frame->KeywordsView()->Model().IndexOf(Keyword(word));
    }
    void Select(const std::string& word) {
        const QModelIndex index = IndexOf(word);
        ASSERT_TRUE(index.isValid()) << word;
        // Replaces the selection with this row and makes it current, which is what enables
        // Display.
        frame->KeywordsView()->selectionModel()->setCurrentIndex(
            index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    void Display(const std::string& word) {
        Select(word);
        // Asserting first keeps a click on a disabled button from passing silently.
        ASSERT_TRUE(frame->btDisplayKeyword->isEnabled());
        frame->btDisplayKeyword->click();
    }
};

TEST_F(KeywordPageTest, DisplaySitsUnderTheIndexAndFollowsItsSelection) {
    EXPECT_EQ(frame->btDisplayKeyword->text(), "Display");
    EXPECT_EQ(frame->btDisplayKeyword->parentWidget()->parentWidget(), frame->PageKeywords());
    // Opening selects the first keyword, in the view too.
    EXPECT_TRUE(frame->btDisplayKeyword->isEnabled());
    // Opening makes the first node of the keyword tree current in the view.
    EXPECT_EQ(frame->KeywordsView()->currentIndex(), frame->KeywordsView()->Model().IndexOf(frame->Keywords().Tree().GetFirst()));
    frame->KeywordsView()->selectionModel()->clearSelection();
    EXPECT_FALSE(frame->btDisplayKeyword->isEnabled());
    Select("solo");
    EXPECT_TRUE(frame->btDisplayKeyword->isEnabled());
    // Refreshing the commands keeps Display in step with the selection rather than resetting it.
    frame->RefreshCommands();
    EXPECT_TRUE(frame->btDisplayKeyword->isEnabled());
    frame->KeywordsView()->selectionModel()->clearSelection();
    EXPECT_FALSE(frame->btDisplayKeyword->isEnabled());
    Select("trio");
    // Closing the document disables Display even though a keyword was selected.
    frame->CloseDocumentAndRefresh();
    EXPECT_FALSE(frame->btDisplayKeyword->isEnabled());
}

TEST_F(KeywordPageTest, AKeywordWithoutTargetsSaysSo) {
    // Record 99999 is not in the document, so the keyword has no target left: one Information
    // message, no chooser, and the shown topic stays.
    Keyword("gone")->targets = "99999~\r\n";  // its topic's record is gone
    Display("gone");
    ASSERT_EQ(ui.told.size(), 1u);
    EXPECT_EQ(ui.told[0].kind, platform::MsgKind::Information);
    EXPECT_EQ(ui.told[0].text, SKeywordNoTargets);
    EXPECT_FALSE(seen.has_value());
    EXPECT_EQ(Shown(), "Start");
}

TEST_F(KeywordPageTest, OneTargetGoesStraightThere) {
    // The test starts from the Keywords page, so it can check that the jump brings the Topics page
    // forward.
    frame->Pages()->setCurrentWidget(frame->PageKeywords());
    Display("solo");
    EXPECT_FALSE(seen.has_value());
    EXPECT_EQ(Shown(), "Solo");
    // After the jump the Topics page is in front.
    EXPECT_EQ(frame->Pages()->currentWidget()->objectName(), "pageTopics");
    EXPECT_TRUE(ui.told.empty());
}

TEST_F(KeywordPageTest, ADoubleClickOnTheIndexRunsDisplay) {
    frame->Pages()->setCurrentWidget(frame->PageKeywords());
    Select("solo");
    QAbstractItemView* view = frame->KeywordsView();
    const QPoint at = view->visualRect(IndexOf("solo")).center();
    // A double click begins with a press on the row.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(Shown(), "Start");
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(Shown(), "Solo");
}

TEST_F(KeywordPageTest, SeveralTargetsAreChosenInsideTheFramesCorner) {
    frame->Pages()->setCurrentWidget(frame->PageKeywords());
    Display("trio");
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->lines, QStringList({"First", "Second", "Third"}));
    EXPECT_EQ(seen->currentRow, 0);
    EXPECT_TRUE(seen->displayEnabled);
    const QPoint corner = frame->mapToGlobal(QPoint(frame->width(), frame->height()));
    // The chooser's bottom-right corner sits 50 pixels left of and above the frame's bottom-right
    // corner, in global coordinates: pos = corner − size − (50, 50).
    EXPECT_EQ(seen->pos, corner - QPoint(seen->size.width(), seen->size.height()) - QPoint(50, 50));
    // Cancel leaves the shown topic.
    EXPECT_EQ(Shown(), "Start");

    // After Cancel the Keywords page stays in front.
    EXPECT_EQ(frame->Pages()->currentWidget(), frame->PageKeywords());

    seen.reset();
    // OK with row 1 shows "Second" and brings the Topics page forward.
    answer = TFormFoundTopicsOnkeyword::ResultOk;
    answerRow = 1;
    Display("trio");
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(Shown(), "Second");
    EXPECT_EQ(frame->Pages()->currentWidget()->objectName(), "pageTopics");
    EXPECT_TRUE(ui.told.empty());
}

TEST_F(KeywordPageTest, ATargetGoesToItsOwnTopicWhereNamesRepeat) {
    topics::TVTTopicList& list = frame->TopicList();
    topics::TTopicNode* twin = list.FindNodeByName("Twin");
    ASSERT_NE(twin, nullptr);
    // The text after "::" in the target is looked up inside the target topic, which the selection
    // check at the end confirms.
    frame->Keywords().AddKeyword(list, "twinpart", "Twin::second");
    {
        // Renaming Twin to "Same" gives two topics one name; the item is saved inside its own
        // scope.
        auto item = list.GetItem(twin);
        item->SetItemName("Same");
        item->Save();
    }
    list.SetNodeData(twin, twin->recNum);
    topics::TTopicNode* first = list.FindNodeByName("Same");
    // Looking up the name finds the other "Same", so landing on twin shows that the target is
    // followed by its record number, not by its name.
    ASSERT_NE(first, twin);  // the name finds the other topic
    Display("twin");
    EXPECT_FALSE(seen.has_value());
    EXPECT_EQ(frame->ShownTopic(), twin);
    EXPECT_EQ(Shown(), "Same");
    // A target with a text after "::" finds it in its own topic.
    frame->SelectTopic(list.FindNodeByName("Start"));
    Display("twinpart");
    EXPECT_EQ(frame->ShownTopic(), twin);
    EXPECT_EQ(frame->Viewer()->Editor->textCursor().selectedText(), QString("second"));
}

// ---------------------------------------------------------------- the chooser

TEST(FoundTopicsForm, IsBuiltAsItsDesignSays) {
    // The dialog's fixed design: 326×234, Segoe UI 9 pt, the invalid-target note hidden, and
    // Display disabled until a row is clicked.
    TFormFoundTopicsOnkeyword form(nullptr);
    EXPECT_EQ(form.windowTitle(), "Found Topics on the Keyword");
    EXPECT_EQ(form.size(), QSize(326, 234));
    EXPECT_EQ(form.font().family(), "Segoe UI");
    EXPECT_EQ(form.font().pointSize(), 9);
    EXPECT_EQ(form.Label1->text(), "Click a topic then click Display or double-click");
    EXPECT_EQ(form.lblInvalidTarget->text(), "Invalid targets are shown in blue color.");
    EXPECT_TRUE(form.lblInvalidTarget->isHidden());
    EXPECT_EQ(form.btDisplay->text(), "&Display");
    EXPECT_EQ(form.btCancel->text(), "&Cancel");
    EXPECT_FALSE(form.btDisplay->isEnabled());
}

TEST(FoundTopicsForm, ClicksEnableDisplayAndDoubleClicksChoose) {
    TFormFoundTopicsOnkeyword form(nullptr);
    form.ListBox->addItems({"Alpha", "Beta"});
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QListWidgetItem* beta = form.ListBox->item(1);
    // Rows have the fixed height ItemHeight.
    EXPECT_EQ(form.ListBox->visualItemRect(beta).height(), TFormFoundTopicsOnkeyword::ItemHeight);
    const QPoint at = form.ListBox->visualItemRect(beta).center();
    QTest::mouseClick(form.ListBox->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_TRUE(form.btDisplay->isEnabled());
    QTest::mouseDClick(form.ListBox->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    // A double click accepts the dialog with ResultOk and leaves the clicked row current.
    EXPECT_EQ(form.result(), TFormFoundTopicsOnkeyword::ResultOk);
    EXPECT_EQ(form.ListBox->currentRow(), 1);

    // The same form is shown again so Cancel can be checked on it.
    form.show();
    form.btCancel->click();
    EXPECT_EQ(form.result(), TFormFoundTopicsOnkeyword::ResultCancel);
}

// The darkest-blue pixel of a row: blue text has one, black text none.
bool RowHasBlueText(QListWidget* list, int row) {
    // Grabs only that row's area of the viewport and looks for one pixel with blue above 180 and
    // both red and green below 90.
    const QImage image = list->viewport()->grab(list->visualItemRect(list->item(row))).toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.blue() > 180 && c.red() < 90 && c.green() < 90) return true;
        }
    return false;
}

TEST(FoundTopicsForm, ItemsWhoseDataIsOneAreBlue) {
    TFormFoundTopicsOnkeyword form(nullptr);
    form.ListBox->addItems({"Valid target", "Invalid target"});
    // UserRole data of 1 marks a row as an invalid target, which must be drawn in blue.
    form.ListBox->item(1)->setData(Qt::UserRole, 1);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_FALSE(RowHasBlueText(form.ListBox, 0));
    EXPECT_TRUE(RowHasBlueText(form.ListBox, 1));
}

}  // namespace
}  // namespace app
