// The search page over a real document: the walk, the result list, occurrences and
// showing a hit in the viewer.
#include "app/search_page.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QWindow>
#include <filesystem>

#include "app/import_driver.h"
#include "app/viewer_frame.h"
#include "app/longop_frame.h"
#include "app/popup_topic.h"
#include "common/core/resource_text.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"
#include "topics/model/topic_list.h"
#include "topics/topic_tree_view.h"
#include "viewer/my_rich_edit.h"
#include "viewer/nv_rich_edit.h"

namespace app {
namespace {

using testing_support::WriteFileBytes;

// ---------------------------------------------------------------- text helpers

struct ValidateCase {
    const char* name;
    QString query;
    bool valid;
    QString after;
};

// Gives gtest the case name to print for a parameter, in place of a byte dump of the struct.
void PrintTo(const ValidateCase& c, std::ostream* os) { *os << c.name; }

class ValidateSearchQueryTest : public testing::TestWithParam<ValidateCase> {};

// The query is copied because ValidateSearchQuery may rewrite its argument in place, as in "apple
// pie" to "apple and pie". The table expects a refused query to come back exactly as given.
TEST_P(ValidateSearchQueryTest, AcceptsRewritesOrRefuses) {
    const ValidateCase& c = GetParam();
    QString query = c.query;
    EXPECT_EQ(ValidateSearchQuery(query), c.valid);
    EXPECT_EQ(query, c.after);
}

// A quoted phrase counts as one token, so "or" inside quotes is no operator and the phrase gets
// joined by "and". "a b or c" is refused and keeps its original text even though its first two
// words could have been joined.
INSTANTIATE_TEST_SUITE_P(
    Table, ValidateSearchQueryTest,
    testing::Values(ValidateCase{"one_word", "apple", true, "apple"},
                    ValidateCase{"two_words_become_and", "apple pie", true, "apple and pie"},
                    ValidateCase{"operator_last", "apple and", false, "apple and"},
                    ValidateCase{"operator_second", "a or b c", false, "a or b c"},
                    ValidateCase{"operator_first", "and apple", false, "and apple"},
                    ValidateCase{"operator_after_rewrite", "a b or c", false, "a b or c"},
                    ValidateCase{"phrase_is_one_token", "\"apple pie\" cake", true, "\"apple pie\" and cake"},
                    ValidateCase{"operator_inside_a_phrase", "\"a or b\" c", true, "\"a or b\" and c"},
                    ValidateCase{"unclosed_quote", "apple \"pie", false, "apple \"pie"}));

// The error starts as None so that the check sees the call set it. One character over
// MaxQueryLength is enough to be refused with TooLong.
TEST(SearchText, TooLongQueriesAreRefusedAsSuch) {
    QString query = QString(platform::MaxQueryLength + 1, u'a');
    platform::TQueryError error = platform::TQueryError::None;
    EXPECT_FALSE(ValidateSearchQuery(query, &error));
    EXPECT_EQ(error, platform::TQueryError::TooLong);
}

struct QuoteCase {
    const char* name;
    QString word;
    QString text;
    QString quoted;
};

void PrintTo(const QuoteCase& c, std::ostream* os) { *os << c.name; }

class QuoteWordTest : public testing::TestWithParam<QuoteCase> {};

// QuoteWord matches in any case, writes the word as given at each match and drops "\r\n" pairs
// from the text. For example, "an apple\r\npie" with the word "apple\r\npie" gives "an
// \"applepie\"". The last row shows the scan resumes after each inserted quote, so "aa" becomes
// two quoted words and is not looped.
TEST_P(QuoteWordTest, QuotesEveryOccurrence) {
    const QuoteCase& c = GetParam();
    EXPECT_EQ(QuoteWord(c.word, c.text), c.quoted);
}

INSTANTIATE_TEST_SUITE_P(
    Table, QuoteWordTest,
    testing::Values(QuoteCase{"every_occurrence_any_case", "Apple", "apple and APPLE", "\"Apple\" and \"Apple\""},
                    QuoteCase{"line_breaks_removed", "pie", "a\r\npie\r\n", "a\"pie\""},
                    QuoteCase{"phrase_across_a_line_break", "apple\r\npie", "an apple\r\npie", "an \"applepie\""},
                    QuoteCase{"empty_word_leaves_the_text", "", "a\r\nb", "ab"},
                    QuoteCase{"word_inside_its_quote_is_not_looped", "a", "aa", "\"a\"\"a\""}));

// The position is 1-based: "apple" sits at index 10, so position 11. The excerpt starts five
// before, at "56789", and covers 300 source characters. "56789apple" uses 10 of them, leaving 290
// x's. In the last row, apple is at position 8, and the five characters before it include "\r\n",
// which is then dropped, leaving "cd ".
TEST(SearchText, ExcerptStartsFiveBeforeAndHoldsAtMost300) {
    const QString text = "0123456789apple" + QString(400, u'x');
    const QString excerpt = HitSnippet(text, "apple", 11);
    EXPECT_EQ(excerpt, "56789\"apple\"" + QString(300 - 10, u'x'));
    EXPECT_EQ(HitSnippet("ab\r\napple", "apple", 5), "ab\"apple\"");  // position 5 or less: from the start
    EXPECT_EQ(HitSnippet("ab\r\ncd apple", "apple", 8), "cd \"apple\"");
}

// 50 a's and a space make 51 characters, and adding the next word would pass 60, so the break goes
// after the space. The same happens after the hyphen. The 70 c's hold no break character, so they
// stay on one line longer than 60.
TEST(SearchText, HintsWrapAtSixtyAfterBreakCharacters) {
    const QString words = QString(50, u'a') + " " + QString(20, u'b') + "-" + QString(70, u'c');
    EXPECT_EQ(WrapText(words, 60), QString(50, u'a') + " \r\n" + QString(20, u'b') + "-\r\n" + QString(70, u'c'));
    EXPECT_EQ(WrapText("short. text", 60), "short. text");
}

// ---------------------------------------------------------------- the page in the frame

class SearchPageTest : public testing::Test {
protected:
    // Records every message the code shows in told, with its text, size and kind. Tests check that
    // list instead of showing dialogs.
    testing_support::ScriptedUi ui;
    testing_support::TempDir dir;
    std::string doc = dir.file("orchard.varnook");
    // Members are destroyed in reverse order, so the frame goes before dir removes its files and
    // before ui stops recording.
    std::unique_ptr<TImportFrame> frame;
    // Owned by the frame and never deleted here.
    TSearchPage* page = nullptr;

    // Fruit holds two "apple"s, and Apple tart sits under it at level 1. Links has a jump whose
    // shown text is "the orchard" and whose target is Fruit. Greek is RTF that starts with the
    // character U+03A9. Secret is hidden after opening, so it stays in the document but never
    // shows in results.
    void SetUp() override {
        std::string topics =
            "Topic: Fruit\r\n~level: 0\r\nApples and pears.\r\nAn apple pie is sweet.\r\n"
            "Topic: Apple tart\r\n~level: 1\r\nBaked in the oven.\r\n"
            "Topic: Links\r\n~level: 0\r\nSee [~JUMPSHOWTEXT the orchard::Fruit] for more.\r\n"
            "Topic: Secret\r\n~level: 0\r\nA hidden apple.\r\n"
            "Topic: Greek\r\n~level: 0\r\n{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0 \\u937?mega apple\\par}\r\n";
        // Twelve topics holding "berry", used for the count test and the cancelled walk.
        for (int i = 1; i <= 12; ++i)
            topics += "Topic: Berry " + std::to_string(i) + "\r\n~level: 0\r\nA berry here.\r\n";
        WriteFileBytes(dir.file("orchard.tmp"), topics);
        BuildDocumentFromTopicText(dir.file("orchard.tmp"), doc);
        frame = std::make_unique<TImportFrame>(nullptr, dir.file("tessaly"));
        frame->resize(900, 600);
        frame->show();
        page = frame->SearchPage();
        frame->OpenDocument(doc, "", false, true, 0);
        ASSERT_TRUE(frame->IsDocumentOpen());
        frame->TopicList().HideNode(Node("Secret"));
        // The search page must be current because the start button follows the command state of
        // the shown page.
        frame->Pages()->setCurrentWidget(page->pageSearch);
    }
    topics::TTopicNode* Node(const std::string& name) { return frame->TopicList().FindNodeByName(name); }
    // Changes and saves a topic's stored text behind the search page, the way an edit made after a
    // search would.
    void SetText(const std::string& topic, const std::string& text) {
        auto data = frame->TopicList().GetItemData(frame->TopicList().GetItem(Node(topic)));
        data->SetText(text);
        data->Save();
    }
    // The options are set before the query, and the start handler is called directly instead of
    // clicking the button.
    void Search(const QString& query, bool whole = false, bool matchCase = false) {
        page->ckWholeWords->setChecked(whole);
        page->ckCaseSensitive->setChecked(matchCase);
        page->cbSearchText->setEditText(query);
        page->btSearchClick();
    }
    QStringList Found() {
        QStringList names;
        for (const auto& row : page->Model().Rows()) names << row.name;
        return names;
    }
    // Returns -1 for a name not in the results, since indexOf does.
    int Row(const QString& name) { return static_cast<int>(Found().indexOf(name)); }
    // Expanding a topic row is what loads its occurrence rows, as the expansion test shows.
    void Expand(const QString& name) { page->hitTree->expand(page->Model().index(Row(name), 0)); }
    // Sets the occurrence row as current, then calls the click handler directly so no mouse events
    // are involved.
    void Click(const QString& name, int occurrence) {
        const QModelIndex index = page->Model().index(occurrence, 0, page->Model().index(Row(name), 0));
        page->hitTree->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        page->hitTreeClick();
    }
    // Qt reports a paragraph break inside a selection as U+2029, which the phrase case expects.
    QString Selected() { return frame->Viewer()->Editor->textCursor().selectedText(); }
    // Returns "-" when no topic is shown.
    std::string Shown() {
        return frame->ShownTopic() ? frame->TopicList().GetTopicName(frame->ShownTopic()) : std::string("-");
    }
};

TEST_F(SearchPageTest, TwelveTopicsFoundAreCountedAndHiddenOnesNeverListed) {
    Search("berry");
    EXPECT_EQ(page->numHits->text(), "12");
    EXPECT_EQ(page->Model().Rows().size(), 12u);
    EXPECT_EQ(page->Label4->text(), "Topics found:");
    Search("apple");
    // Rows come in document order; Secret also holds "apple" but is hidden.
    EXPECT_EQ(Found(), QStringList({"Fruit", "Apple tart", "Greek"}));  // not Secret, which is hidden
    EXPECT_EQ(page->numHits->text(), "3");
    EXPECT_TRUE(ui.told.empty());
}

TEST_F(SearchPageTest, TwoWordsAreSearchedAsBothAndTheQueryBoxShowsIt) {
    Search("pie sweet");
    EXPECT_EQ(page->cbSearchText->currentText(), "pie and sweet");
    EXPECT_EQ(Found(), QStringList({"Fruit"}));
    Search("\"apple pie\"");
    EXPECT_EQ(Found(), QStringList({"Fruit"}));
}

// Both refusals come as large messages, and a refused query leaves start disabled and the list
// empty.
TEST_F(SearchPageTest, InvalidAndTooLongQueriesAreRefusedWithTheirMessages) {
    Search("apple and");
    ASSERT_EQ(ui.told.size(), 1u);
    EXPECT_EQ(ui.told[0].text, SInvalidSearchCriteria);
    EXPECT_TRUE(ui.told[0].large);
    EXPECT_EQ(ui.told[0].kind, platform::MsgKind::Information);
    EXPECT_FALSE(page->btSearch->isEnabled());
    EXPECT_TRUE(page->Model().Rows().empty());
    Search(QString(platform::MaxQueryLength + 1, u'a'));
    ASSERT_EQ(ui.told.size(), 2u);
    EXPECT_EQ(ui.told[1].text, SSearchTooLong);
    EXPECT_TRUE(ui.told[1].large);
}

// A blank query is trimmed to empty, so it neither searches nor shows a message.
TEST_F(SearchPageTest, AnEmptyOrBlankQueryDisablesStart) {
    page->cbSearchText->setEditText("apple");
    EXPECT_TRUE(page->btSearch->isEnabled());
    page->cbSearchText->setEditText("");
    EXPECT_FALSE(page->btSearch->isEnabled());
    Search("   ");
    EXPECT_FALSE(page->btSearch->isEnabled());
    EXPECT_EQ(page->cbSearchText->currentText(), "");
    EXPECT_TRUE(page->Model().Rows().empty());
    EXPECT_TRUE(ui.told.empty());
}

// Repeating "apple" moves it to the front instead of adding it again, leaving three items, newest
// first.
TEST_F(SearchPageTest, TheHistoryKeepsTheNewestFirstAndWholeQueries) {
    Search("apple");
    Search("pear");
    Search(QString::fromUtf8("\u03a9mega"));
    Search("apple");
    QStringList items;
    for (int i = 0; i < page->cbSearchText->count(); ++i) items << page->cbSearchText->itemText(i);
    EXPECT_EQ(items, QStringList({"apple", QString::fromUtf8("\u03a9mega"), "pear"}));
    EXPECT_EQ(page->cbSearchText->currentText(), "apple");
}

TEST_F(SearchPageTest, ExpandingListsOccurrencesWithQuotedExcerptsAndCollapsingDropsThem) {
    Search("apple");
    Expand("Fruit");
    const QModelIndex fruit = page->Model().index(Row("Fruit"), 0);
    ASSERT_EQ(page->Model().rowCount(fruit), 2);
    const QModelIndex first = page->Model().index(0, 0, fruit);
    EXPECT_EQ(page->Model().data(first, Qt::DisplayRole).toString(), "\"Apple\"s and pears.An \"Apple\" pie is sweet.");
    EXPECT_EQ(page->Model().data(page->Model().index(1, 0, fruit), Qt::DisplayRole).toString(),
              ".An \"apple\" pie is sweet.");
    EXPECT_FALSE(page->Model().data(first, Qt::ToolTipRole).toString().isEmpty());
    EXPECT_EQ(page->HitTopicText(), "Apples and pears.\rAn apple pie is sweet.\r");
    page->hitTree->collapse(fruit);
    EXPECT_EQ(page->Model().rowCount(fruit), 0);
    Expand("Fruit");
    EXPECT_EQ(page->Model().rowCount(fruit), 2);
}

// The excerpt starts at "xxxxx" before apple, and the display cuts it at 100 characters. That
// leaves 100 - 12 x's after the 12 characters of "xxxxx\"apple\"". The stored excerpt keeps 300
// plus the two quotes.
TEST_F(SearchPageTest, ExcerptsShowAtMostAHundredCharacters) {
    std::string longText(800, 'x');
    longText.replace(200, 5, "apple");
    SetText("Apple tart", "abc\r\n" + longText);
    Search("apple");
    Expand("Apple tart");
    const QModelIndex tart = page->Model().index(Row("Apple tart"), 0);
    ASSERT_EQ(page->Model().rowCount(tart), 1);
    const QString shown = page->Model().data(page->Model().index(0, 0, tart), Qt::DisplayRole).toString();
    EXPECT_EQ(shown, "xxxxx\"apple\"" + QString(100 - 12, u'x'));
    EXPECT_EQ(page->Model().Excerpt(Row("Apple tart"), 0).size(), 302);  // 300 and the two quotes
}

// "tart" appears only in the topic name, so expanding adds no occurrence rows. It shows a message
// and the topic instead.
TEST_F(SearchPageTest, ANameOnlyMatchSaysSoAndShowsTheTopic) {
    Search("tart");
    ASSERT_EQ(Found(), QStringList({"Apple tart"}));
    Expand("Apple tart");
    ASSERT_EQ(ui.told.size(), 1u);
    EXPECT_EQ(ui.told[0].text, SSearchTextInName);
    EXPECT_EQ(Shown(), "Apple tart");
    EXPECT_EQ(page->Model().rowCount(page->Model().index(0, 0)), 0);
}

struct ClickCase {
    const char* name;
    QString query;
    QString topic;
    int occurrence;
    QString selected;
};

void PrintTo(const ClickCase& c, std::ostream* os) { *os << c.name; }

class SearchClickTest : public SearchPageTest, public testing::WithParamInterface<ClickCase> {};

// Every case searches with whole words set. The viewer must select exactly the matched text,
// without any message.
TEST_P(SearchClickTest, ClickingAnOccurrenceSelectsExactlyTheMatch) {
    const ClickCase& c = GetParam();
    Search(c.query, true);
    Expand(c.topic);
    Click(c.topic, c.occurrence);
    EXPECT_EQ(Shown(), c.topic.toStdString());
    EXPECT_EQ(Selected(), c.selected);
    EXPECT_TRUE(ui.told.empty());
}

// The wildcard case selects the whole word "Apples". A match found only in a link's hidden target
// selects the link's shown text. The Greek case checks that positions after U+03A9 still land on
// the word.
INSTANTIATE_TEST_SUITE_P(Table, SearchClickTest,
                         testing::Values(ClickCase{"a_word", "apple", "Fruit", 0, "apple"},
                                         ClickCase{"a_wildcard_match", "app*", "Fruit", 0, "Apples"},
                                         ClickCase{"a_phrase", "\"pears. an\"", "Fruit", 0,
                                                   QString("pears.") + QChar::ParagraphSeparator + "An"},
                                         ClickCase{"inside_a_shown_link_text", "orchard", "Links", 0, "orchard"},
                                         ClickCase{"inside_a_hidden_link_target", "fruit", "Links", 0, "the orchard"},
                                         ClickCase{"after_a_character_outside_the_code_page", "apple", "Greek",
                                                   0, "apple"}));

// Clicks as the window system delivers them: to the window, each press and
// release at its own time, so that two clicks close in time and place make a
// double-click of the second.
class WindowClicks {
public:
    // windowHandle is only valid for a widget that has been shown, which the fixture has done.
    explicit WindowClicks(QWidget* window) : window_(window->windowHandle()) {}
    void Click(const QPoint& at) {
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            const bool press = type == QEvent::MouseButtonPress;
            // Each press and release gets its own time 10 ms on. So two clicks at one point soon
            // after each other fall within the double-click interval.
            QTest::lastMouseTimestamp += 10;
            qt_handleMouseEvent(window_, at, window_->mapToGlobal(at), press ? Qt::LeftButton : Qt::NoButton,
                                Qt::LeftButton, type, Qt::NoModifier, QTest::lastMouseTimestamp);
        }
        // Delivers the posted events before returning, so the caller sees their effects.
        QCoreApplication::processEvents();
    }
    // Far later than any double-click interval.
    void Pause() { QTest::lastMouseTimestamp += 10000; }

private:
    QWindow* window_;
};

// The first click on an occurrence switches to the topic tree, so the second click at the same
// point lands on a different topic there. The window then sees a double-click on that topic, and
// the hit's topic must still be the one shown with its occurrence selected.
TEST_F(SearchPageTest, ADoubleClickOnAnOccurrenceShowsThatOccurrence) {
    // Expanding every node fills the topic tree, so some row is sure to lie under each click
    // point.
    frame->TopicTree()->expandAll();
    Search("apple");
    Expand("Fruit");
    Expand("Greek");
    // Events go to the platform window, which must be exposed first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    WindowClicks clicks(frame.get());
    struct Hit {
        QString topic;
        int occurrence;
    };
    const std::vector<Hit> hits = {{"Fruit", 0}, {"Fruit", 1}, {"Greek", 0}};
    for (const Hit& hit : hits) {
        SCOPED_TRACE(hit.topic.toStdString() + " " + std::to_string(hit.occurrence));
        frame->Pages()->setCurrentWidget(page->pageSearch);
        QCoreApplication::processEvents();
        const QModelIndex index =
            page->Model().index(hit.occurrence, 0, page->Model().index(Row(hit.topic), 0));
        const QPoint at = page->hitTree->viewport()->mapTo(frame.get(), page->hitTree->visualRect(index).center());
        // Keeps this hit's first click from pairing with the previous hit's second click.
        clicks.Pause();
        clicks.Click(at);
        ASSERT_EQ(frame->Pages()->currentWidget(), frame->TopicTree()->parentWidget());
        // A topic other than the hit's lies where the second click lands.
        QWidget* under = frame->childAt(at);
        ASSERT_EQ(under, frame->TopicTree()->viewport());
        const QModelIndex row = frame->TopicTree()->indexAt(frame->TopicTree()->viewport()->mapFrom(frame.get(), at));
        ASSERT_TRUE(row.isValid());
        ASSERT_NE(row.data().toString(), hit.topic);
        clicks.Click(at);
        EXPECT_EQ(Shown(), hit.topic.toStdString());
        // Compared without case, because the model's Word for an occurrence may differ in case
        // from the text the viewer selects.
        EXPECT_EQ(Selected().compare(page->Model().Word(Row(hit.topic), hit.occurrence), Qt::CaseInsensitive), 0)
            << Selected().toStdString();
    }
    EXPECT_TRUE(ui.told.empty());
}

// An occurrence's position is the 1-based index of the match in the work editor's text with jumps
// hidden. U+03A9 counts as a single character there.
TEST_F(SearchPageTest, PositionsAfterACharacterOutsideTheCodePageEqualTheWorkEditors) {
    Search("apple");
    Expand("Greek");
    const auto& row = page->Model().Rows()[size_t(Row("Greek"))];
    ASSERT_EQ(row.occurrences.size(), 1u);
    viewer::TNvRichEdit* w = frame->GetWorkEditor();
    w->SetShowHHMLJumps(false);
    w->SetTopicText(frame->TopicList().GetTopicText(Node("Greek")));
    EXPECT_EQ(row.occurrences[0].position, static_cast<int>(w->GetText().find("apple")) + 1);
    EXPECT_EQ(w->GetWideText().at(0), QChar(0x3a9));
}

// Clicking after the topic changed reports the change and selects nothing. Once "apple" is gone
// entirely, expanding again reports that the search text is gone.
TEST_F(SearchPageTest, AChangedTopicIsReportedWhenExpandedOrClicked) {
    Search("apple");
    Expand("Fruit");
    SetText("Fruit", "Pears only, and an apple.");
    Click("Fruit", 0);
    ASSERT_EQ(ui.told.size(), 1u);
    EXPECT_EQ(ui.told[0].text, STopicContentsChanged);
    EXPECT_EQ(Selected(), "");
    SetText("Fruit", "Pears only.");
    page->hitTree->collapse(page->Model().index(Row("Fruit"), 0));
    Expand("Fruit");
    ASSERT_EQ(ui.told.size(), 2u);
    EXPECT_EQ(ui.told[1].text, SSearchTextGone);
}

// Greek is deleted before it is expanded, and Fruit after. Each case reports its own message with
// the topic name appended.
TEST_F(SearchPageTest, ADeletedTopicIsReported) {
    Search("apple");
    Expand("Fruit");
    frame->TopicList().DeleteTopicNodes({Node("Greek")});
    Expand("Greek");
    ASSERT_EQ(ui.told.size(), 1u);
    EXPECT_EQ(ui.told[0].text, std::string(SCanNotRetrieveTopic) + "Greek");
    frame->TopicList().DeleteTopicNodes({Node("Fruit")});
    Click("Fruit", 0);
    ASSERT_EQ(ui.told.size(), 2u);
    EXPECT_EQ(ui.told[1].text, std::string(STopicNoLongerExists) + "Fruit");
}

TEST_F(SearchPageTest, AVanishedFileIsReported) {
    Search("apple");
    Expand("Fruit");
    // Removing the document file makes the next click report the path.
    std::filesystem::remove(doc);
    Click("Fruit", 0);
    ASSERT_EQ(ui.told.size(), 1u);
    EXPECT_EQ(ui.told[0].text, std::string(SFileNoLongerExists) + doc);
}

TEST_F(SearchPageTest, ClosingTheDocumentClearsTheResults) {
    Search("berry");
    frame->CloseDocumentAndRefresh();
    EXPECT_TRUE(page->Model().Rows().empty());
    EXPECT_EQ(page->numHits->text(), "");
}

// The clock is advanced by one poll interval on each read, so the walk handles events at every
// topic. That lets the zero-interval timer fire mid-walk. After nine topics it records which
// controls are enabled once and clicks abort. Berry 1 to 5 are then the only hits.
TEST_F(SearchPageTest, DuringTheWalkOnlyCancelIsLiveAndCancelKeepsTheHitsSoFar) {
    const int k = 9;  // Fruit, Apple tart, Links, Greek and Berry 1 to 5 (Secret is hidden)
    struct Seen {
        bool topics = true, keywords = true, query = true, results = true, start = true, cancel = false;
        bool taken = false;
        bool shown = false;
        QRect panel, viewer;
    } seen;
    // Taken before the search so the viewer's place during the walk can be compared with it.
    const QRect viewerBefore(frame->Viewer()->mapTo(frame.get(), QPoint(0, 0)), frame->Viewer()->size());
    QTimer timer;
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        // The snapshot and abort click happen once; later ticks return at once.
        if (seen.taken || page->TopicsSearched() < k) return;
        seen.taken = true;
        seen.topics = frame->TopicTree()->isEnabled();
        seen.keywords = frame->PageKeywords()->findChild<QWidget*>("VTKeywords")->isEnabled();
        seen.query = page->cbSearchText->isEnabled();
        seen.results = page->hitTree->isEnabled();
        seen.start = page->btSearch->isEnabled();
        seen.cancel = frame->LongOpPanel()->AbortButton()->isEnabled();
        seen.shown = frame->LongOpPanel()->isVisible();
        seen.panel = frame->LongOpPanel()->geometry();
        seen.viewer = QRect(frame->Viewer()->mapTo(frame.get(), QPoint(0, 0)), frame->Viewer()->size());
        frame->LongOpPanel()->AbortButton()->click();
    });
    // Every reading of the clock is a poll's interval later, so events are seen at
    // each topic as they would be on a slow walk.
    frame->LongOpPanel()->SetClock([t = int64_t(0)]() mutable { return t += 1000; });
    timer.start();
    Search("berry");
    timer.stop();
    EXPECT_TRUE(seen.taken);
    EXPECT_FALSE(seen.topics);
    EXPECT_FALSE(seen.keywords);
    EXPECT_FALSE(seen.query);
    EXPECT_FALSE(seen.results);
    EXPECT_FALSE(seen.start);
    EXPECT_TRUE(seen.cancel);
    // The progress frame floats over the middle of the window; the window's
    // panes keep their places under it.
    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(seen.viewer, viewerBefore);
    // The progress panel's centre must lie within two pixels of the window's centre.
    EXPECT_LE((seen.panel.center() - frame->rect().center()).manhattanLength(), 2);
    EXPECT_EQ(page->TopicsSearched(), k);
    EXPECT_EQ(page->numHits->text(), "5");
    EXPECT_EQ(page->Model().Rows().size(), 5u);
    ASSERT_EQ(ui.told.size(), 1u);
    EXPECT_EQ(ui.told[0].text, SOperationCancelled);
    // Afterwards the page works again.
    EXPECT_TRUE(page->cbSearchText->isEnabled());
    EXPECT_TRUE(page->hitTree->isEnabled());
    EXPECT_TRUE(frame->TopicTree()->isEnabled());
}

TEST_F(SearchPageTest, StartFollowsTheCommandStateOnTheSearchPage) {
    page->cbSearchText->setEditText("apple");
    frame->RefreshCommands();
    EXPECT_TRUE(page->btSearch->isEnabled());
    frame->CloseDocumentAndRefresh();
    // Switching pages is what refreshes the commands, so no RefreshCommands call is needed here.
    frame->Pages()->setCurrentWidget(page->pageSearch);  // the page change refreshes the commands
    EXPECT_FALSE(page->btSearch->isEnabled());
}

TEST_F(SearchPageTest, HelpShowsTheSearchHelp) {
    // The help text keeps the popup's zoom: the frame's zoom does not reach it.
    frame->ZoomBy(20);
    page->btHelp->click();
    TFormPopupTopic* popup = frame->PopupTopic();
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isVisible());
    // The help resource must be RTF, starting with "{\rtf1".
    EXPECT_EQ(common::GetResourceText("searchhelprtf").rfind("{\\rtf1", 0), 0u);
    const std::string shown = popup->topicText->GetText();
    // The shown help must mention each query form the search accepts.
    for (const char* form : {"apple pie", "\"apple pie\"", "apple and pie", "apple or pear", "apple near pie", "app*"})
        EXPECT_NE(shown.find(form), std::string::npos) << form;
    EXPECT_EQ(popup->windowTitle(), "");
    EXPECT_EQ(popup->topicText->Editor->palette().color(QPalette::Base), QColor(255, 255, 255));
    EXPECT_EQ(popup->topicText->Editor->ZoomNumerator(), 0);
    EXPECT_EQ(popup->x(), page->btHelp->mapToGlobal(page->btHelp->pos()).x());

    // Without a document the help shows in the large information dialog.
    popup->hide();
    frame->CloseDocumentAndRefresh();
    QString title;
    // The zero-delay timer fires inside the modal dialog's event loop. It records the dialog's
    // title and closes it, so btHelpClick can return.
    QTimer::singleShot(0, [&] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            title = dialog->windowTitle();
            dialog->close();
        }
    });
    page->btHelpClick();
    EXPECT_FALSE(title.isEmpty());
    EXPECT_FALSE(popup->isVisible());
}

}  // namespace
}  // namespace app
