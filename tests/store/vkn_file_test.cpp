/*
 * Tests TVKNFile against stored sample files and against byte strings built in the test. The
 * checks cover topic names and texts, header fields, the sort by keys when the order flag is zero,
 * the header copy and its checksum, damaged lists, the format-word check, and open failures under
 * file locks. A ScriptedUi records what would be shown to the user, so each test can check both
 * results and messages. Setting Quiet keeps an error in LastError instead of showing it.
 * ReadTopics opens and parses the file, and ReadTopicText then reads the text at each topic's
 * position.
 */
#include "store/vkn_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>

#include "support/scripted_ui.h"
#include "support/temp_dir.h"

namespace store {
namespace {

// Path of a sample file under the directory the build passes in as TESSALY_TESTDATA; e.g.
// Data("basic.vkn") gives that directory plus /vkn/basic.vkn.
std::string Data(const std::string& name) { return std::string(TESSALY_TESTDATA) + "/vkn/" + name; }

// Joins topic names with single spaces so a whole list compares as one string; an empty list gives
// an empty string, which the damage table uses to expect a list that is present but empty.
std::string Names(const std::vector<TVknTopic>& topics) {
    std::string out;
    for (const auto& t : topics) out += (out.empty() ? "" : " ") + t.name;
    return out;
}

// Turns each pair of hex digits into one byte, e.g. "0a1b" gives bytes 10 and 27; a trailing odd
// digit is dropped because the loop needs i + 1 < size.
std::string FromHex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// Format word, second word and an all-zero header (order flag 1 at header offset 60).
std::string Prefix() {
    // Byte 4 + 60 is header offset 60 because the header starts after the four bytes of the two
    // words.
    std::string s = FromHex("59230000") + std::string(kVknHeaderSize, '\0');
    s[4 + 60] = 1;
    return s;
}

// HeaderText holds the file name before ReadTopics and the stored header text after it; an empty
// topic text reads as an empty string, and a good file tells the user nothing.
TEST(VknFile, ReadsTopicsTextsAndHeader) {
    testing_support::ScriptedUi ui;
    TVKNFile f(Data("basic.vkn"));
    EXPECT_EQ(f.HeaderText, "basic.vkn");
    const auto topics = f.ReadTopics();
    ASSERT_TRUE(topics);
    EXPECT_EQ(Names(*topics), "First Second Caf\xE9");
    EXPECT_EQ(f.ReadTopicText((*topics)[0].position), "one\r\nline two");
    EXPECT_EQ(f.ReadTopicText((*topics)[1].position), "");
    EXPECT_EQ(f.ReadTopicText((*topics)[2].position), "na\xEFve text");
    EXPECT_EQ(f.FontName, "Courier New");
    EXPECT_EQ(f.FontHeight, -13);
    EXPECT_EQ(f.TabSize(), 4);
    EXPECT_EQ(f.SortType(), 2);
    EXPECT_EQ(f.HeaderText, "My notes");
    EXPECT_EQ(f.SecondWord, 7);
    EXPECT_FALSE(f.ChangedToSequence);
    EXPECT_TRUE(ui.told.empty());
    // Without the closing zero length the list ends at the end of the file.
    TVKNFile unended(Data("unended.vkn"));
    EXPECT_EQ(Names(*unended.ReadTopics()), "First Second Caf\xE9");
}

TEST(VknFile, OrderFlagZeroSortsByKeys) {
    TVKNFile f(Data("ordered.vkn"));
    const auto topics = f.ReadTopics();
    ASSERT_TRUE(topics);
    // D 2; A and C share 5, the later first; B (no marker) 60000; E (negative) 60003.
    EXPECT_EQ(Names(*topics), "D C A B E");
    // Sorting marks the file as changed to sequence order, and OrderFlag then reports 0xFFFF.
    EXPECT_TRUE(f.ChangedToSequence);
    EXPECT_EQ(f.OrderFlag(), 0xFFFF);
    // Positions still lead to each topic's own text after the sort.
    EXPECT_EQ(f.ReadTopicText((*topics)[0].position), "text D");
}

// A .vdk copy beside the file replaces the font, tab size and header text when its checksum holds;
// with copy_bad the font and tab size stay at Courier New and 4.
TEST(VknFile, HeaderCopyReplacesTheHeaderOnlyWithItsChecksum) {
    EXPECT_EQ(TVKNFile::HeaderCopyName("/a/b.vkn"), "/a/b.vdk");
    TVKNFile good(Data("copy_good.vkn"));
    ASSERT_TRUE(good.ReadTopics());
    EXPECT_EQ(good.FontName, "Times New Roman");
    EXPECT_EQ(good.TabSize(), 6);
    EXPECT_EQ(good.HeaderText, "From the copy");
    TVKNFile bad(Data("copy_bad.vkn"));
    ASSERT_TRUE(bad.ReadTopics());
    EXPECT_EQ(bad.FontName, "Courier New");
    EXPECT_EQ(bad.TabSize(), 4);
}

// One damaged file: its bytes, and either the names expected or nullptr when ReadTopics must fail
// with LastError set.
struct VknDamageCase {
    const char* name;
    std::string bytes;
    const char* topics;  // nullptr: no list
};

class VknDamage : public testing::TestWithParam<VknDamageCase> {};

// Each case must yield either the expected names or an error, and no topic text may be longer than
// the whole file, so a read never runs past the data.
TEST_P(VknDamage, GivesAListOrAnErrorNeverABadRead) {
    testing_support::ScriptedUi ui;
    testing_support::TempDir dir;
    const std::string file = dir.file("d.vkn");
    testing_support::WriteFileBytes(file, GetParam().bytes);
    TVKNFile f(file);
    // Quiet keeps errors away from the ScriptedUi, so only LastError reports them.
    f.Quiet = true;
    const auto topics = f.ReadTopics();
    if (GetParam().topics) {
        ASSERT_TRUE(topics) << f.LastError;
        EXPECT_EQ(Names(*topics), GetParam().topics);
        for (const auto& t : *topics) EXPECT_LE(f.ReadTopicText(t.position).size(), GetParam().bytes.size());
    } else {
        EXPECT_FALSE(topics);
        EXPECT_FALSE(f.LastError.empty());
    }
}

// Forty zero bytes of topic attributes, placed between a topic's name and its text length in the
// cases below.
const std::string kAttrs(40, '\0');

// Files too short for a header give an empty list, and lengths that are negative or reach past the
// end give an error. A topic cut short inside its attributes or text length keeps the list read so
// far. One damaged topic after a good one fails the whole list. Each test is named after its case.
INSTANTIATE_TEST_SUITE_P(
    Table, VknDamage,
    testing::Values(VknDamageCase{"TwoByteFile", FromHex("5923"), ""},
                    VknDamageCase{"ShortHeader", FromHex("59230100") + std::string(100, '\0'), ""},
                    VknDamageCase{"NegativeNameLength", Prefix() + FromHex("ffff41"), nullptr},
                    VknDamageCase{"NamePastTheEnd", Prefix() + FromHex("050041"), nullptr},
                    VknDamageCase{"NegativeTextLength", Prefix() + FromHex("010041") + kAttrs + FromHex("feff"), nullptr},
                    VknDamageCase{"TextPastTheEnd", Prefix() + FromHex("010041") + kAttrs + FromHex("0900616263"), nullptr},
                    VknDamageCase{"AttributesCutShort", Prefix() + FromHex("01004100"), "A"},
                    VknDamageCase{"TextLengthCutShort", Prefix() + FromHex("010041") + kAttrs + FromHex("05"), "A"},
                    VknDamageCase{"GoodThenDamaged",
                               Prefix() + FromHex("010041") + kAttrs + FromHex("0100") + "x" + FromHex("0080"),
                               nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// A wrong format word fails the read. When quiet, the error stays in LastError; otherwise it is
// told exactly once through the UI.
TEST(VknFile, WrongFormatWordIsShownOrKeptWhenQuiet) {
    testing_support::ScriptedUi ui;
    testing_support::TempDir dir;
    const std::string file = dir.file("w.vkn");
    testing_support::WriteFileBytes(file, FromHex("5823") + std::string(900, '\0'));
    {
        TVKNFile quiet(file);
        quiet.Quiet = true;
        EXPECT_FALSE(quiet.ReadTopics());
        EXPECT_EQ(quiet.LastError, kVknUnrecognizedVersion);
        EXPECT_TRUE(ui.told.empty());
    }
    TVKNFile shown(file);
    EXPECT_FALSE(shown.ReadTopics());
    ASSERT_EQ(ui.told.size(), 1u);
    EXPECT_EQ(ui.told[0].text, kVknUnrecognizedVersion);
}

TEST(VknFile, OpenFailures) {
    testing_support::ScriptedUi ui;
    testing_support::TempDir dir;
    const std::string file = dir.file("lock.vkn");
    std::filesystem::copy_file(Data("basic.vkn"), file);
    {
        // A lock held elsewhere: in use, for exclusive and shared opens alike.
        const int other = ::open(file.c_str(), O_RDONLY);
        // An exclusive flock held through another descriptor makes both writable and read-only
        // opens report the file as in use.
        ASSERT_EQ(::flock(other, LOCK_EX), 0);
        for (bool readOnly : {false, true}) {
            TVKNFile f(file);
            f.Quiet = true;
            f.ReadOnly = readOnly;
            EXPECT_FALSE(f.ReadTopics());
            EXPECT_TRUE(f.InUse);
            EXPECT_EQ(f.LastError, "Error: The file is in open state and is being used. File: " + file);
        }
        ::close(other);
    }
    {
        // Two read-only readers share the file; a writer's open is refused meanwhile.
        TVKNFile a(file), b(file), c(file);
        // Two read-only opens succeed together, while the writable open of c is refused as in use.
        a.ReadOnly = b.ReadOnly = true;
        EXPECT_TRUE(a.Open());
        EXPECT_TRUE(b.Open());
        c.Quiet = true;
        EXPECT_FALSE(c.Open());
        EXPECT_TRUE(c.InUse);
    }
    // A missing file is not reported as in use. Its errno is kept, and because the open is not
    // quiet the code and message are told, leaving LastError empty.
    TVKNFile missing(dir.file("none.vkn"));
    EXPECT_FALSE(missing.Open());
    EXPECT_FALSE(missing.InUse);
    EXPECT_EQ(missing.LastErrorCode, ENOENT);
    ASSERT_EQ(ui.told.size(), 1u);
    EXPECT_EQ(ui.told[0].text, "Error(2): No such file or directory");
    EXPECT_TRUE(missing.LastError.empty());
}

}  // namespace
}  // namespace store
