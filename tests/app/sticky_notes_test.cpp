/*
 * Tests TStickyNotesReader, which turns a sticky notes compound storage file into topic text: a
 * How to use topic, one topic per note holding its RTF, and an Error Found topic for parts it
 * cannot read. Read runs the reader into a TTopicTextWriter with a fixed clock and returns the
 * text. TopicLines reduces that text to its topic names for the table-driven checks. ScriptedUi
 * captures messages shown to the user. StickyNoteText cuts a note's RTF after its closing brace
 * and guards lines that look like markers; it is tested on its own at the end.
 */
#include "app/sticky_notes.h"

#include <gtest/gtest.h>

#include "platform/compound_file.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"
#include "topics/model/topic_text_writer.h"

namespace app {
namespace {

using testing_support::ReadFileBytes;

std::string Fixture(const std::string& name) {
    return ReadFileBytes(std::string(TESSALY_TESTDATA) + "/sticky/" + name);
}

// A fixed instant passed as now, so the saved-on date in the How to use topic is the same on every
// run.
const std::chrono::system_clock::time_point kStickyNow = std::chrono::system_clock::from_time_t(1700000000);

// The topic lines ("Topic: ..." only) of the topic text, joined by "|".
std::string TopicLines(const std::string& text) {
    std::string out;
    size_t at = 0;
    while ((at = text.find("Topic: ", at)) != std::string::npos) {
        // Only a marker at the start of a line counts, so "Topic: " inside note text is skipped.
        if (at == 0 || text[at - 1] == '\n') {
            // If no CRLF follows, end is npos and substr takes the rest of the text.
            const size_t end = text.find("\r\n", at);
            if (!out.empty()) out += '|';
            out += text.substr(at + 7, end - at - 7);
        }
        // Steps past this match whether it counted or not, so the search always moves forward.
        at += 7;
    }
    return out;
}

// When ok is given it gets the reader's result; the text is returned either way, so a refused read
// can be checked for writing nothing.
std::string Read(const std::string& bytes, bool* ok = nullptr) {
    std::string text;
    topics::TTopicTextWriter writer(text);
    TStickyNotesReader reader;
    const bool result = reader.ReadStickyNotes(bytes, writer, kStickyNow);
    if (ok) *ok = result;
    return text;
}

struct StickyCase {
    const char* name;
    const char* file;
    // Expected topic names in order, joined by "|" as TopicLines gives them.
    const char* topics;
};

class StickyFiles : public testing::TestWithParam<StickyCase> {};

// Each fixture here reads successfully, even those that yield Error Found, and shows no message:
// problems are reported inside the text.
TEST_P(StickyFiles, GiveTheseTopics) {
    testing_support::ScriptedUi ui;
    bool ok = false;
    const std::string text = Read(Fixture(GetParam().file), &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(TopicLines(text), GetParam().topics);
    EXPECT_TRUE(ui.told.empty());
}

// Version 2 gives How to use and then the notes. An unrecognised version, including a two-byte
// one, gives only Error Found. A storage without streams puts its error topic among the notes. The
// small-letter case gives a single note.
INSTANTIATE_TEST_SUITE_P(
    Table, StickyFiles,
    testing::Values(StickyCase{"Version2ThreeNotes", "v2_three.snt", "How to use|note 1|note 2|note 3"},
                    StickyCase{"Version3", "v3.snt", "Error Found"},
                    StickyCase{"StorageWithoutStreams", "no_streams.snt",
                               "How to use|note 1|Error Found|note 2|note 3"},
                    StickyCase{"SmallLetterVersionIsIgnored", "small_version.snt", "note 1"},
                    StickyCase{"TwoByteVersionIsNotRecognised", "short_version.snt", "Error Found"},
                    StickyCase{"EdgeNotes", "v2_edges.snt", "How to use|note 1|note 2|note 3|note 4"}),
    [](const testing::TestParamInfo<StickyCase>& info) { return std::string(info.param.name); });

// Each note topic is followed directly by its RTF, notes keep file order, escaped braces survive
// as \{ and \}, and a good file raises no version error.
TEST(StickyNotes, NotesKeepTheirRtfAndComeInOrder) {
    const std::string text = Read(Fixture("v2_three.snt"));
    const size_t one = text.find("Topic: note 1\r\n{\\rtf1");
    const size_t two = text.find("Topic: note 2\r\n{\\rtf1");
    ASSERT_NE(one, std::string::npos);
    ASSERT_NE(two, std::string::npos);
    EXPECT_LT(one, two);
    EXPECT_NE(text.find("Buy milk"), std::string::npos);
    EXPECT_NE(text.find("Call \\{Anna\\} at 5"), std::string::npos);
    EXPECT_EQ(text.find("Version of file format not recognized."), std::string::npos);
}

// An error topic's text line gives the reason; the v3 case mentions nothing unread.
TEST(StickyNotes, ErrorTopicsSayWhy) {
    EXPECT_NE(Read(Fixture("v3.snt")).find("Topic: Error Found\r\nVersion of file format not recognized.\r\n"),
              std::string::npos);
    EXPECT_EQ(Read(Fixture("v3.snt")).find("unread"), std::string::npos);
    EXPECT_NE(Read(Fixture("no_streams.snt")).find("Topic: Error Found\r\nThere is no data in file.\r\n"),
              std::string::npos);
}

TEST(StickyNotes, HowToUseSaysWhenTheCopyWasSaved) {
    const std::string text = Read(Fixture("v2_three.snt"));
    EXPECT_NE(text.find("Topic: How to use\r\nYou saved these copies of your sticky notes on "), std::string::npos);
    EXPECT_NE(text.find("\r\n\r\nThis is a Varnook document containing a copy of your sticky notes. You can browse or "
                        "search through the notes easily in this document.\r\n"),
              std::string::npos);
    // The How to use text depends on the given time, so instants 400 days apart give different
    // text.
    EXPECT_NE(StickyHowToUse(kStickyNow), StickyHowToUse(kStickyNow + std::chrono::hours(24 * 400)));
}

TEST(StickyNotes, EdgeNotesAreCutAndGuarded) {
    const std::string text = Read(Fixture("v2_edges.snt"));
    // Over 4,096 bytes: whole.
    EXPECT_NE(text.find("word899\\par\r\n}\r\n"), std::string::npos);
    // NUL and stale bytes after the closing brace are dropped.
    EXPECT_NE(text.find("Topic: note 2\r\n{\\rtf1 short\\par\r\n}\r\nTopic: note 3"), std::string::npos);
    // The stale bytes after the first note's end must not reach any topic.
    EXPECT_EQ(text.find("stale"), std::string::npos);
    // Lines that would read as a marker or header get an empty group in front.
    EXPECT_NE(text.find("\r\n{}Topic: not a topic\\par\r\n{}~level: 7\\par\r\n"), std::string::npos);
    // \bin data is skipped when the closing brace is looked for.
    EXPECT_NE(text.find("Topic: note 4\r\n{\\rtf1 {\\*\\blob\\bin3 }}}x\\par\r\n}\r\n"), std::string::npos);
}

// Input that is not a compound file, empty input included, makes the reader return false and write
// nothing; the non-empty case shows SUnrecognizedSticky once.
TEST(StickyNotes, NotACompoundFileIsRefused) {
    testing_support::ScriptedUi ui;
    bool ok = true;
    EXPECT_EQ(Read("{\\rtf1 not a storage}", &ok), "");
    EXPECT_FALSE(ok);
    ASSERT_EQ(ui.told.size(), 1u);
    EXPECT_EQ(ui.told[0].text, SUnrecognizedSticky);
    ok = true;
    Read("", &ok);
    EXPECT_FALSE(ok);
}

class StickyDamage : public testing::TestWithParam<const char*> {};

// Storage damage (truncation, a loop in the allocation chain, a directory cycle, an impossible
// size) must throw ECompDocError rather than give fewer notes; the partial text is printed if
// nothing is thrown.
TEST_P(StickyDamage, RaisesAStorageErrorNeverAShorterList) {
    testing_support::ScriptedUi ui;
    const std::string bytes = Fixture(GetParam());
    std::string text;
    topics::TTopicTextWriter writer(text);
    TStickyNotesReader reader;
    EXPECT_THROW(reader.ReadStickyNotes(bytes, writer, kStickyNow), platform::ECompDocError) << text;
}

INSTANTIATE_TEST_SUITE_P(Files, StickyDamage,
                         testing::Values("damaged_truncated.snt", "damaged_fat_loop.snt", "damaged_dir_cycle.snt",
                                         "damaged_huge_size.snt"));

struct CutCase {
    const char* name;
    std::string note;
    std::string text;
};

class NoteCut : public testing::TestWithParam<CutCase> {};

TEST_P(NoteCut, CutsAfterTheClosingBrace) { EXPECT_EQ(StickyNoteText(GetParam().note), GetParam().text); }

using namespace std::string_literals;
// Text after the close or after a NUL is dropped, and escaped braces and backslashes do not count
// toward nesting. \binN skips N bytes, so in "\bin2 }{}" the "}{" is data and the next brace
// closes. A \bin count past the end keeps all the text. Without a closing brace the cut falls at
// the NUL. Lines after a bare CR that would read as a topic or header get "{}" in front.
INSTANTIATE_TEST_SUITE_P(
    Table, NoteCut,
    testing::Values(CutCase{"Plain", "{\\rtf1 a}", "{\\rtf1 a}"},
                    CutCase{"StaleAfterNul", "{\\rtf1 a}\0old}"s, "{\\rtf1 a}"},
                    CutCase{"EscapedBraces", "{\\rtf1 \\{a\\}\\\\}tail", "{\\rtf1 \\{a\\}\\\\}"},
                    CutCase{"BinData", "{\\rtf1 \\bin2 }{}x", "{\\rtf1 \\bin2 }{}"},
                    CutCase{"BinPastTheEnd", "{\\rtf1 \\bin99 }", "{\\rtf1 \\bin99 }"},
                    CutCase{"NoClosingBrace", "{\\rtf1 {a}\0junk"s, "{\\rtf1 {a}"},
                    CutCase{"CrOnlyLines", "{\\rtf1\rTopic: x\r~keywords: k}", "{\\rtf1\r{}Topic: x\r{}~keywords: k}"}),
    [](const testing::TestParamInfo<CutCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace app
