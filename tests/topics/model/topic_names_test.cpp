/*
 * Table-driven checks of the topic-name helpers: each NameCase row feeds one name to
 * CutLinkPrefix, StripNameSuffix, IsUnnumberedName and IsLinkTopicName. OutlineNumber is checked
 * on a small TNodeTree whose unnumbered siblings must not take up a number. MakeUniqueName runs
 * against a TUniqueNameRules whose isTaken matches names with common::SameTextLocale, so "NOTE"
 * counts as taken for "Note", and whose nextRecNum always yields 777.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "common/core/text_utils.h"
#include "topics/model/topic_names.h"

namespace topics {
namespace {

// Rows whose cut equals the input are names with no recognised link prefix; a stripped value equal
// to the input means no suffix was removed.
struct NameCase {
    const char* name;
    std::string input;
    std::string cut;       // CutLinkPrefix
    std::string stripped;  // StripNameSuffix with '.'
    bool unnumbered;
};

class TopicNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(TopicNameTest, PrefixSuffixAndNumbering) {
    const NameCase& c = GetParam();
    EXPECT_EQ(CutLinkPrefix(c.input), c.cut);
    EXPECT_EQ(StripNameSuffix(c.input, '.'), c.stripped);
    EXPECT_EQ(IsUnnumberedName(c.input), c.unnumbered);
    // A name is a link name exactly when CutLinkPrefix changed it, so this ties the two helpers
    // together row by row.
    EXPECT_EQ(IsLinkTopicName(c.input), c.cut != c.input);
}

// Only a last '.' followed by nothing but digits, with text before it and a value up to
// 2147483647, is stripped: "Note.2147483647" loses it while "Note.2147483648", "Note.1a", "Note."
// and ".5" keep theirs; "Version 2.5" shows only the final suffix goes.
INSTANTIATE_TEST_SUITE_P(
    Table, TopicNameTest,
    testing::Values(NameCase{"JumpFile", "~~JUMPFILE c:\\docs\\a.pdf", "c:\\docs\\a.pdf", "~~JUMPFILE c:\\docs\\a.pdf", false},
                    NameCase{"JumpFileLowerCase", "~~jumpfile x", "x", "~~jumpfile x", false},
                    NameCase{"JumpVkn", "~~JumpVkn other.varnook", "other.varnook", "~~JumpVkn other.varnook", false},
                    NameCase{"JumpTxt", "~~JUMPTXT notes", "notes", "~~JUMPTXT notes", false},
                    NameCase{"UnknownPrefix", "~~JUMP x", "~~JUMP x", "~~JUMP x", false},
                    NameCase{"Plain", "Note", "Note", "Note", false},
                    NameCase{"OneSuffix", "Note.1", "Note.1", "Note", false},
                    NameCase{"TwoDigits", "Note.12", "Note.12", "Note", false},
                    NameCase{"TrailingSeparator", "Note.", "Note.", "Note.", false},
                    NameCase{"LeadingSeparator", ".5", ".5", ".5", false},
                    NameCase{"Version", "Version 2.5", "Version 2.5", "Version 2", false},
                    NameCase{"NotDigits", "Note.1a", "Note.1a", "Note.1a", false},
                    NameCase{"BeyondInt32", "Note.2147483648", "Note.2147483648", "Note.2147483648", false},
                    NameCase{"Int32Max", "Note.2147483647", "Note.2147483647", "Note", false},
                    NameCase{"PrintCover", "PrintCover", "PrintCover", "PrintCover", true},
                    NameCase{"TildeDot", "~.hidden", "~.hidden", "~.hidden", true}),
    [](const testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

TEST(OutlineNumber, SkipsUnnumberedSiblings) {
    TNodeTree tree;
    auto top = [&](const char* name) {
        TTopicNode* n = tree.AddChild(nullptr);
        n->keyword = name;
        return n;
    };
    // "printcover" in lower case is still unnumbered, so One, Two and Three take 1, 2 and 3.
    top("printcover");
    top("One");
    top("Two");
    TTopicNode* three = top("Three");
    TTopicNode* first = tree.AddChild(three);
    first->keyword = "a";
    TTopicNode* unnumbered = tree.AddChild(three);
    // This sibling is skipped, so "b" is the second numbered child of Three, not the third.
    unnumbered->keyword = "~.x";
    TTopicNode* second = tree.AddChild(three);
    second->keyword = "b";
    TTopicNode* deep = tree.AddChild(second);
    deep->keyword = "c";
    auto nameOf = [](const TTopicNode* n) { return n->keyword; };
    EXPECT_EQ(OutlineNumber(second, -1, nameOf), "3.2");
    EXPECT_EQ(OutlineNumber(deep, -1, nameOf), "3.2.1");
    EXPECT_EQ(OutlineNumber(three, -1, nameOf), "3");
    // Passing 6 turns the top part from 3 into 7, while -1 lets it be counted from the siblings.
    EXPECT_EQ(OutlineNumber(deep, 6, nameOf), "7.2.1");
}

struct UniqueCase {
    const char* name;
    std::set<std::string> taken;
    bool check;
    bool importing;
    uint32_t recNum;
    std::string expect;
};

class UniqueNameTest : public testing::TestWithParam<UniqueCase> {};

TEST_P(UniqueNameTest, Name) {
    const UniqueCase& c = GetParam();
    TUniqueNameRules rules;
    rules.isImporting = c.importing;
    rules.isTaken = [&](const std::string& n) {
        for (const std::string& t : c.taken)
            if (common::SameTextLocale(t, n)) return true;
        return false;
    };
    // Only reached in the row whose recNum is 0, where it supplies the 777 suffix.
    rules.nextRecNum = [] { return 777u; };
    EXPECT_EQ(MakeUniqueName("Note", c.recNum, c.check, rules), c.expect);
}

// "Note" with every suffix from 1 to 10 taken, the full range of suffixes the rows show being
// tried.
const std::set<std::string> ElevenNotes = {"Note",   "Note.1", "Note.2", "Note.3", "Note.4", "Note.5",
                                           "Note.6", "Note.7", "Note.8", "Note.9", "Note.10"};

// Trace: a taken "Note" tries .1, .2 and so on up to .10; with all ten taken the suffix becomes
// recNum (501), or 777 from nextRecNum when recNum is 0, while importing keeps .10; without the
// check, importing returns "Note" as is and otherwise appends recNum.
INSTANTIATE_TEST_SUITE_P(
    Table, UniqueNameTest,
    testing::Values(UniqueCase{"Free", {"Other"}, true, false, 501, "Note"},
                    UniqueCase{"TakenAnyCase", {"NOTE"}, true, false, 501, "Note.1"},
                    UniqueCase{"FirstFreeSuffix", {"Note", "note.1"}, true, false, 501, "Note.2"},
                    UniqueCase{"AllTenTaken", ElevenNotes, true, false, 501, "Note.501"},
                    UniqueCase{"AllTenTakenNextRecNum", ElevenNotes, true, false, 0, "Note.777"},
                    UniqueCase{"AllTenTakenImporting", ElevenNotes, true, true, 501, "Note.10"},
                    UniqueCase{"NoCheckImporting", {"Note"}, false, true, 501, "Note"},
                    UniqueCase{"NoCheck", {}, false, false, 501, "Note.501"}),
    [](const testing::TestParamInfo<UniqueCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace topics
