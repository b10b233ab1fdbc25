/*
 * Imports topics from marked plain text into a TVTTopicList through the shared TopicListFixture
 * and checks the outline, names, texts, records and messages that result. Each "Topic:" line
 * begins a block that becomes one topic. The "~level:", "~keywords:" and "~selkeywords:" lines
 * after it set the topic's place and the keywords reported for it, and the other lines form its
 * text. The tests cover reopening, unique names, an insertion node, cancelling from progress,
 * oversized texts, failing reads and worker threads compressing texts.
 */
#include <random>

#include "store/file_io.h"
#include "topics/model/topic_text_reader.h"
#include "topics/topic_list_support.h"

namespace topics::testing_topics {
namespace {

using ImportTest = TopicListFixture;

TEST_F(ImportTest, LevelsPlaceTopicsAndSurviveReopening) {
    Open();
    Import("Topic: A\r\n~level: 0\r\nTopic: B\r\n~level: 1\r\nTopic: C\r\n~level: 1\r\nTopic: D\r\n~level: 0\r\n"
           "Topic: E\r\n~level: 3\r\nTopic: F\r\n~level: -2\r\nTopic: G\r\nText of G\r\nline 2\r\n");
    // A level is not always kept as written: E asks for 3 after D at 0 and lands at 1, and G has
    // no level line and sits at 0.
    EXPECT_EQ(Outline(), "A0 B1 C1 D0 E1 F2 G0");
    EXPECT_EQ(list->Tree().SelectedCount(), 7u);
    EXPECT_EQ(list->Tree().FocusedNode(), Node("G"));
    EXPECT_EQ(list->topicsCount, 7u);
    EXPECT_EQ(list->indent, 18);
    const auto items = Group(store::kGroupItem);
    const auto texts = Group(store::kGroupText);
    // Reopening must rebuild the same outline from the store and leave the item and text record
    // numbers unchanged.
    Reopen();
    EXPECT_EQ(Outline(), "A0 B1 C1 D0 E1 F2 G0");
    // Lines after the last marker up to the end of the file, with their CR LF ends, form G's text.
    EXPECT_EQ(list->GetTopicText(Node("G")), "Text of G\r\nline 2\r\n");
    EXPECT_EQ(Group(store::kGroupItem), items);
    EXPECT_EQ(Group(store::kGroupText), texts);
    EXPECT_TRUE(ui.told.empty());
}

TEST_F(ImportTest, NamesMadeUniqueAndKeywordsReported) {
    Open();
    std::vector<std::string> reported;
    list->onImportTopicKeywords = [&](const std::string& name, const std::string& keywords,
                                      const std::vector<std::string>& sel) {
        reported.push_back(name + "|" + keywords + "|" + std::to_string(sel.size()));
    };
    Import("Topic: Note\r\n~keywords: a; b\r\n~selkeywords: a\r\n~selkeywords: c\r\nbody\r\nend\r\n"
           "topic:note\r\nTopic: Note\r\n~selkeywords: x\r\nTopic: \r\n~level: 0\r\n");
    // The lowercase "topic:note" line is a marker too. Its name clashes with "Note" in another
    // case and becomes "note.1", the third Note becomes "Note.2", and an empty name becomes "New
    // Topic".
    EXPECT_EQ(Outline(), "Note0 note.10 Note.20 New Topic0");
    // Only topics with keyword lines are reported, so "note.1" is absent. Note.2 has no ~keywords
    // line but one ~selkeywords line, which gives an empty middle part and a count of 1.
    EXPECT_EQ(reported, (std::vector<std::string>{"Note|a; b|2", "Note.2||1"}));
    // The keyword lines are not part of the text; only body and end remain.
    EXPECT_EQ(list->GetTopicText(Node("Note")), "body\r\nend\r\n");
}

TEST_F(ImportTest, InsertionNodeTakesTopicsWithoutLevelBeforeIt) {
    Open();
    Import("Topic: A\r\nTopic: Z\r\n");
    // Topics without a level line go in before the given node, and only the two imported topics
    // end up selected.
    Import("Topic: M\r\nTopic: N\r\n", Node("Z"));
    EXPECT_EQ(Outline(), "A0 M0 N0 Z0");
    EXPECT_EQ(list->Tree().SelectedCount(), 2u);
}

TEST_F(ImportTest, CancelKeepsTopicsMadeSoFar) {
    Open();
    int calls = 0;
    list->onShowProgressEvent = [&](int current, int total) {
        EXPECT_LE(current, total);
        // Returning false on the third report cancels the import; A and B, finished by then, stay
        // and survive a reopen.
        return ++calls <= 2;
    };
    try {
        Import("Topic: A\r\na\r\nTopic: B\r\nb\r\nTopic: C\r\nc\r\n");
        FAIL();
    } catch (const EAbortLongFromList& e) {
        EXPECT_STREQ(e.what(), "Cancelled");
    }
    // The busy count must be back to zero after the exception has left the import.
    EXPECT_EQ(list->BusyCount(), 0);
    EXPECT_EQ(Outline(), "A0 B0");
    list->onShowProgressEvent = nullptr;
    Reopen();
    EXPECT_EQ(Outline(), "A0 B0");
}

TEST_F(ImportTest, LongTextIsCutWithOneWarning) {
    Open();
    // With CR LF each block's text is TopicTextLimit plus one bytes, one over the limit. The kept
    // text ends at the CR, which is TopicTextLimit bytes. Two topics are cut, but only one warning
    // is given.
    const std::string line(TopicTextLimit - 1, 'x');
    Import("Topic: Big\r\n" + line + "\r\nTopic: Big2\r\n" + line + "\r\nTopic: Small\r\nfine\r\n");
    ASSERT_EQ(ui.told.size(), 1u);
    EXPECT_EQ(ui.told[0].kind, platform::MsgKind::Warning);
    EXPECT_EQ(ui.told[0].text,
              "WARNING: One or more topics were shortened as their size exceeded the maximum topic size 5242880 "
              "allowed for this import operation.");
    EXPECT_EQ(list->GetTopicText(Node("Big")), line + "\r");
}

TEST_F(ImportTest, MissingFileAndInactiveTreeFail) {
    // Before Open the list is inactive, which is a usage error; once it is open, the missing file
    // raises a platform exception instead.
    EXPECT_THROW(list->ImportTopicText(dir.file("none.txt"), nullptr, "Topic:"), ETopicListUsage);
    Open();
    EXPECT_THROW(list->ImportTopicText(dir.file("none.txt"), nullptr, "Topic:"), platform::Exception);
    EXPECT_EQ(list->BusyCount(), 0);
}

// A read of the file failing part-way ends the import with the file's name and the
// system's reason; the blocks read whole before it are topics, the one it cut is not.
struct ReadErrorCase {
    const char* name;
    std::string cutAt;  // the failing read begins inside topic 150, just before this
    size_t topics;
};

void PrintTo(const ReadErrorCase& c, std::ostream* os) { *os << c.name; }

class ImportReadErrorTest : public TopicListFixture, public testing::WithParamInterface<ReadErrorCase> {};

TEST_P(ImportReadErrorTest, RaisesWithTheFileAndKeepsTheWholeBlocksBeforeIt) {
    Open();
    std::string text;
    for (int i = 0; i < 300; ++i) text += "Topic: T" + std::to_string(i) + "\r\nthe text of T" + std::to_string(i) + "\r\n";
    const std::string file = dir.file("import.tmp");
    testing_support::WriteFileBytes(file, text);
    store::TFaultPlan plan;
    // The fault hits one byte past the first place of cutAt at or after T150's marker line, so
    // every case fails inside topic 150's block or its marker line.
    plan.failFileReadAtByte = static_cast<int64_t>(text.find(GetParam().cutAt, text.find("Topic: T150\r\n")) + 1);
    {
        store::TScopedFaultPlan scoped(plan);
        try {
            list->ImportTopicText(file, nullptr, "Topic:");
            ADD_FAILURE() << "no error";
        } catch (const ETopicTextReadError& e) {
            EXPECT_EQ(std::string(e.what()), "Can not read file " + file + ": Input/output error");
        }
    }
    EXPECT_TRUE(plan.fileReadFailed);
    EXPECT_EQ(list->BusyCount(), 0);
    // A cut in T150's body keeps T0 to T149, 150 topics; a cut in its marker line keeps only 149,
    // ending at T148.
    EXPECT_EQ(list->topicsCount, GetParam().topics);
    EXPECT_EQ(list->GetTopicName(list->Tree().GetLast()), "T" + std::to_string(GetParam().topics - 1));
    EXPECT_TRUE(ui.told.empty());
}

INSTANTIATE_TEST_SUITE_P(Cuts, ImportReadErrorTest,
                         testing::Values(ReadErrorCase{"InABody", "text of T150", 150},
                                         ReadErrorCase{"InAMarkerLine", "pic: T150", 149},
                                         ReadErrorCase{"AtAMarkerLine", "Topic: T150", 149}),
                         [](const testing::TestParamInfo<ReadErrorCase>& info) { return std::string(info.param.name); });

TEST_F(ImportTest, LargeTreesKeepNamesWhileImporting) {
    Open();
    list->isImporting = true;
    std::string text;
    // With isImporting set beforehand, 1001 markers plus one more make 1002 topics all named T.
    // The second is expected to become "T.1" while the last reads "T".
    for (int i = 0; i < 1001; ++i) text += "Topic: T\r\n";
    text += "Topic: T\r\n";
    Import(text);
    EXPECT_EQ(list->GetTopicName(list->Tree().GetLast()), "T");
    EXPECT_EQ(list->GetTopicName(list->Tree().GetNext(list->Tree().GetFirst())), "T.1");
}

// The import's texts compressed on worker threads make the document that one
// thread makes, byte for byte: with and without a key, for texts stored, compressed
// over several chunks, refused by the compressor and long enough to report progress.
TEST_F(ImportTest, WorkerThreadsMakeTheSameDocumentAsOne) {
    // A fixed seed makes the random levels and words, and so the whole source text, the same on
    // every run.
    std::mt19937 rng(7);
    auto words = [&](size_t n) {
        static const char* const kWords[] = {"lamp ", "river ", "north ", "quiet ", "market\r\n", "x "};
        std::string out;
        while (out.size() < n) out += kWords[rng() % std::size(kWords)];
        return out + "\r\n";
    };
    std::string source;
    for (int i = 0; i < 300; ++i) {
        source += "Topic: T" + std::to_string(i) + "\r\n~level: " + std::to_string(rng() % 3) + "\r\n";
        // Each value of i mod 6 gives another kind of text: none, a short line, about 120 or 30000
        // bytes of repeated words, 3000 random printable characters, or words behind a fixed
        // prefix.
        switch (i % 6) {
            case 0: break;
            case 1: source += "short\r\n"; break;
            case 2: source += words(120); break;
            case 3: source += words(30000); break;
            case 4:
                for (int b = 0; b < 3000; ++b) source += static_cast<char>('!' + rng() % 90);
                source += "\r\n";
                break;
            case 5: source += "SPIS\x1A" + words(40); break;
        }
    }
    // One more text is kLargeTextSize plus 1000 bytes long, so the 300 numbered topics and this
    // one make the 301 counted below.
    source += "Topic: Long\r\n" + words(store::kLargeTextSize + 1000);
    // A fixed date keeps the time stamps written into each document equal between runs, so that
    // the files can be compared byte for byte. It is cleared at the end.
    store::SetFixedDateTime(46000.5);
    for (const int32_t key : {0, 12345678}) {
        std::vector<std::string> documents;
        for (const unsigned workers : {0u, 3u}) {
            doc = dir.file("doc" + std::to_string(key) + "_" + std::to_string(workers) + ".varnook");
            Reopen();
            list->theKWODB()->SetKey(key);
            // Zero workers compress on one thread and three spread the texts over workers; for
            // each key, both files must match.
            list->importCompressWorkers = workers;
            Import(source);
            EXPECT_EQ(list->topicsCount, 301u);
            list->SetActive(false);
            documents.push_back(testing_support::ReadFileBytes(doc));
        }
        // The size check rules out a match between two nearly empty files.
        EXPECT_GT(documents[0].size(), 100000u);
        EXPECT_TRUE(documents[0] == documents[1]) << "key " << key;
    }
    store::SetFixedDateTime(std::nullopt);
    EXPECT_TRUE(ui.told.empty());
}

}  // namespace
}  // namespace topics::testing_topics

namespace topics::testing_topics {
namespace {

// Twelve topics are named Note. The first keeps the name, the next ten take Note.1 to Note.10, and
// the twelfth takes its item's record number as the suffix.
TEST_F(ImportTest, ElevenTakenNamesFallBackToTheItemsRecordNumber) {
    Open();
    std::string text;
    for (int i = 0; i < 12; ++i) text += "Topic: Note\r\n";
    Import(text);
    TTopicNode* last = list->Tree().GetLast();
    EXPECT_EQ(list->GetTopicName(last), "Note." + std::to_string(last->recNum));
    EXPECT_EQ(list->GetTopicName(list->Tree().GetPrevious(last)), "Note.10");
}

}  // namespace
}  // namespace topics::testing_topics
