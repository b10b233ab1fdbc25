/*
 * Tests how TVTKeywordsList files keywords and the target lines kept under each one, against a
 * FakeTopics source of named topics with record numbers. A keyword is stored with an upper-case
 * first letter and merges with its case variants. Each target is kept as a "recNum~rest" line
 * ended by CRLF, and a line already present is not added again. The tests also cover how listing
 * rewrites or drops lines, keeping the list in order, and saving and loading nodes. WalkFiled is a
 * step-by-step model of the filing order, and the ordering tests compare the list with it.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/core/stream_string.h"
#include "common/core/text_utils.h"
#include "store/tree_stream.h"
#include "topics/model/keywords_list.h"

namespace topics {
namespace {

// Topics by name with their record numbers; names compare without case.
class FakeTopics : public TKeywordTopicSource {
public:
    // Appends a top-level node holding the name and record number, and marks the record as
    // existing. Tests later erase from existing to make a topic look deleted while its name and
    // number stay findable.
    void Add(const std::string& name, uint32_t recNum) {
        TTopicNode* node = tree.AddChild(nullptr);
        node->keyword = name;
        node->recNum = recNum;
        existing.insert(recNum);
    }
    // Walks the whole tree and returns the first node whose name matches without regard to case.
    // When two names differ only in case, the one added first wins.
    TTopicNode* FindNodeByName(const std::string& name) override {
        for (TTopicNode* n = tree.GetFirst(); n; n = tree.GetNext(n))
            if (common::SameTextLocale(n->keyword, name)) return n;
        return nullptr;
    }
    uint32_t GetNodeRecNum(const TTopicNode* node) const override { return node->recNum; }
    // Returns the name of the first node carrying this record number, or an empty string when
    // there is none.
    std::string GetTopicNameByRecNum(uint32_t recNum) override {
        for (TTopicNode* n = tree.GetFirst(); n; n = tree.GetNext(n))
            if (n->recNum == recNum) return n->keyword;
        return {};
    }
    bool ObjectExists(uint32_t recNum) override { return existing.count(recNum) > 0; }

    TNodeTree tree;
    std::set<uint32_t> existing;
};

class KeywordsListTest : public testing::Test {
protected:
    // "Gamma::Delta" holds the "::" separator inside the topic name itself, so target-line tests
    // can check that a whole path is tried as a name before it is split.
    void SetUp() override {
        topics.Add("Alpha", 500);
        topics.Add("Beta", 1500);
        topics.Add("Gamma::Delta", 502);
    }
    // Lists only the top-level keywords, following sibling links. Keywords are never nested, so
    // this is the whole filed order.
    std::vector<std::string> Keywords() const {
        std::vector<std::string> out;
        for (TTopicNode* n = list.Tree().GetFirst(); n; n = n->NextSibling()) out.push_back(n->keyword);
        return out;
    }
    FakeTopics topics;
    TVTKeywordsList list;
};

TEST_F(KeywordsListTest, FirstLetterUpperAndCaseVariantsMerge) {
    // The first letter is raised to upper case, so "apple" is stored as "Apple".
    TTopicNode* a = list.AddKeyword(topics, "apple", "Alpha");
    EXPECT_EQ(a->keyword, "Apple");
    // "APPLE" finds the same node, and adding the same topic again leaves one "500~" line.
    EXPECT_EQ(list.AddKeyword(topics, "APPLE", "Alpha"), a);
    // The first byte 0xE9 is raised to 0xC9 and the rest of the keyword is kept as given.
    EXPECT_EQ(list.AddKeyword(topics, "\xe9t\xe9", "Alpha")->keyword, "\xc9t\xe9");
    EXPECT_EQ(a->targets, "500~\r\n");
    EXPECT_EQ(Keywords(), (std::vector<std::string>{"Apple", "\xc9t\xe9"}));
}

TEST_F(KeywordsListTest, TargetLinesCompareWhole) {
    TTopicNode* k = list.AddKeyword(topics, "k", "Beta");
    list.AddKeyword(topics, "k", "Beta");
    EXPECT_EQ(k->targets, "1500~\r\n");
    // "500~" appears inside "1500~" but is still added, because lines are compared whole and not
    // as substrings.
    list.AddKeyword(topics, "k", "Alpha");
    EXPECT_EQ(k->targets, "1500~\r\n500~\r\n");
}

// A target is added unless one of the keyword's target lines (split at LF, a
// CR before the LF or at the end not counted) is the same line already.
struct KnownTargetCase {
    const char* name;
    std::string targets;  // before; Alpha's line is "500~"
    std::string after;
};

class KnownTargetTest : public KeywordsListTest, public testing::WithParamInterface<KnownTargetCase> {};

// The keyword is made empty first, then its targets are overwritten so each row starts from its
// own text before Alpha is added.
TEST_P(KnownTargetTest, AddsOnlyNewLines) {
    const KnownTargetCase& c = GetParam();
    TTopicNode* k = list.AddKeyword(topics, "k", "");
    k->targets = c.targets;
    EXPECT_EQ(list.AddKeyword(topics, "k", "Alpha"), k);
    EXPECT_EQ(k->targets, c.after);
}

// Only one CR directly before the LF, or at the very end, is removed, so "500~\r\r" is a different
// line and Alpha is added. A stored "500~::" counts as the known "500~" line and nothing changes.
// When a line is appended, an old "1500~::x" line is rewritten as "1500~x".
INSTANTIATE_TEST_SUITE_P(
    Table, KnownTargetTest,
    testing::Values(KnownTargetCase{"Empty", "", "500~\r\n"},
                    KnownTargetCase{"First", "500~\r\n1500~\r\n", "500~\r\n1500~\r\n"},
                    KnownTargetCase{"LastWithoutEnd", "1500~\r\n500~", "1500~\r\n500~"},
                    KnownTargetCase{"LastWithCrOnly", "1500~\r\n500~\r", "1500~\r\n500~\r"},
                    KnownTargetCase{"LfOnly", "1500~\n500~\n", "1500~\n500~\n"},
                    KnownTargetCase{"InsideLongerLines", "1500~\r\n2500~\r\n500~x\r\n", "1500~\r\n2500~\r\n500~x\r\n500~\r\n"},
                    KnownTargetCase{"CrInsideLine", "500~\r\r\n", "500~\r\r\n500~\r\n"},
                    KnownTargetCase{"OldSeparatorKnownLine", "500~::\r\n7~\r\n", "500~::\r\n7~\r\n"},
                    KnownTargetCase{"OldSeparatorNewLineNormalises", "1500~::x\r\n", "1500~x\r\n500~\r\n"}),
    [](const testing::TestParamInfo<KnownTargetCase>& info) { return std::string(info.param.name); });

// Filing topic after topic looks lines up in a set instead of reading each
// keyword's text; the texts must come out as the plain rule makes them, also
// when they are cut down by listing or extended from outside in between.
TEST(KeywordTargetFiling, ManyFilingsAndChangesGiveThePlainRulesTexts) {
    // There are 600 topics T0..T599 with record numbers 1000..1599, spread over six keywords
    // K0..K5, so the same keyword gets many lines and many repeats over 8000 steps.
    FakeTopics topics;
    for (uint32_t i = 0; i < 600; ++i) topics.Add("T" + std::to_string(i), 1000 + i);
    TVTKeywordsList list;
    std::map<std::string, std::string> expected;  // keyword -> text by the plain rule
    // This is the plain rule written out: split at LF, remove one CR before the LF, and compare
    // the whole line.
    const auto hasLine = [](const std::string& text, const std::string& line) {
        for (size_t from = 0; from < text.size();) {
            size_t end = text.find('\n', from);
            if (end == std::string::npos) end = text.size();
            size_t stop = end;
            if (stop > from && text[stop - 1] == '\r') --stop;
            if (text.compare(from, stop - from, line) == 0 && stop - from == line.size()) return true;
            from = end + 1;
        }
        return false;
    };
    // A fixed seed and linear congruential step make every run pick the same keywords, topics and
    // actions. The shift drops the low bits before the modulo.
    uint32_t seed = 7;
    const auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    for (int step = 0; step < 8000; ++step) {
        const std::string keyword = "K" + std::to_string(next(6));
        const uint32_t topic = next(600);
        const std::string line = std::to_string(1000 + topic) + "~";
        // One step in twenty drops a topic, one step in twenty changes text from outside, and the
        // rest add a target.
        switch (next(20)) {
            // The topic is missing only during the listing and is put back right after, so later
            // adds of it must go in again. Every expected text ends each line with CRLF, so each
            // find in the loop below hits an LF.
            case 0: {  // a topic gone: listing drops its lines
                if (!list.FindKeyword(keyword)) break;
                topics.existing.erase(1000 + topic);
                std::string shown;
                list.ListTargetsByKeyword(topics, keyword, shown, false);
                topics.existing.insert(1000 + topic);
                std::string kept;
                for (size_t from = 0; from < expected[keyword].size();) {
                    const size_t end = expected[keyword].find('\n', from);
                    const std::string l = expected[keyword].substr(from, end - from + 1);
                    if (l != line + "\r\n") kept += l;
                    from = end + 1;
                }
                expected[keyword] = kept;
                break;
            }
            // Appending directly to the node's text can create duplicate lines. The expected text
            // copies the node's text verbatim, so later adds must see these lines too.
            case 1:  // changed from outside
                if (TTopicNode* k = list.FindKeyword(keyword)) {
                    k->targets += line + "\r\n";
                    expected[keyword] = k->targets;
                }
                break;
            default:
                // Running the plain rule here also creates the expected entry for a new keyword,
                // so every keyword checked at the end has been added through AddKeyword.
                list.AddKeyword(topics, keyword, "T" + std::to_string(topic));
                if (!hasLine(expected[keyword], line)) expected[keyword] += line + "\r\n";
        }
    }
    for (const auto& [keyword, text] : expected) {
        const TTopicNode* k = list.FindKeyword(keyword);
        ASSERT_NE(k, nullptr) << keyword;
        EXPECT_EQ(k->targets, text) << keyword;
    }
}

TEST_F(KeywordsListTest, AddKeywordsSkipsEmptyPartsAndSelects) {
    // The text is split at ';', each part is trimmed, and blank parts are skipped. The three
    // keywords end up sorted and selected.
    list.AddKeywords(topics, " one;; two ;  ;three ", true, "Alpha");
    EXPECT_EQ(Keywords(), (std::vector<std::string>{"One", "Three", "Two"}));
    EXPECT_EQ(list.Tree().SelectedCount(), 3u);
    // A string of only spaces adds nothing and does not change the selection.
    list.AddKeywords(topics, "   ", true, "Alpha");
    EXPECT_EQ(list.Tree().SelectedCount(), 3u);
}

struct PathCase {
    const char* name;
    std::string path;
    std::string line;
};

class TargetLineTest : public KeywordsListTest, public testing::WithParamInterface<PathCase> {};

TEST_P(TargetLineTest, Line) {
    // The path is matched to a topic name without regard to case, and whatever follows the first
    // "::" after that name goes after the "~". When the whole path, including a "::", names a
    // topic, it wins over splitting ("Gamma::Delta" gives "502~"). An unknown name gives an empty
    // line.
    EXPECT_EQ(TVTKeywordsList::MakeTargetLine(topics, GetParam().path), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(Table, TargetLineTest,
                         testing::Values(PathCase{"Name", "alpha", "500~"},
                                         PathCase{"NameAndRest", "Alpha::12", "500~12"},
                                         PathCase{"NameAndLongerRest", "Alpha::x::y", "500~x::y"},
                                         PathCase{"WholePathWithSeparator", "Gamma::Delta", "502~"},
                                         PathCase{"SecondSeparator", "Gamma::Delta::7", "502~7"},
                                         PathCase{"Nothing", "Omega::1", ""}),
                         [](const testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

TEST_F(KeywordsListTest, InvalidCalls) {
    // A blank keyword throws, and so does a path that names no topic. An empty path is allowed and
    // files the keyword with no target lines.
    EXPECT_THROW(list.AddKeyword(topics, "  ", "Alpha"), platform::Exception);
    try {
        list.AddKeyword(topics, "k", "Omega");
        FAIL();
    } catch (const platform::Exception& e) {
        EXPECT_STREQ(e.what(), "Invalid call addkeyword");
    }
    EXPECT_TRUE(TVTKeywordsList::HasNoTargets(list.AddKeyword(topics, "bare", "")));
}

TEST_F(KeywordsListTest, ListTargetsSortsNamesAndReadsOldSeparator) {
    TTopicNode* k = list.AddKeyword(topics, "k", "Beta");
    // This mixes an old "~::" line with a line that has no "~" and a line whose number does not
    // parse. Both bad lines are left out of the listing.
    k->targets += "500~::intro\r\nbad line\r\nx~1\r\n502~\r\n";
    std::string text;
    // Output is sorted by name and replaces the contents of text instead of adding to it. The
    // second call shows this too, since text only holds the new result.
    list.ListTargets(topics, k, text, false);
    EXPECT_EQ(text, "Alpha::intro\r\nBeta\r\nGamma::Delta\r\n");
    // In names-only mode the "::intro" rest is dropped.
    list.ListTargets(topics, k, text, true);
    EXPECT_EQ(text, "Alpha\r\nBeta\r\nGamma::Delta\r\n");
}

TEST_F(KeywordsListTest, NamesOnlyMergesLinesOfOneTopic) {
    TTopicNode* k = list.AddKeyword(topics, "k", "Alpha::1");
    list.AddKeyword(topics, "k", "Alpha::2");
    std::string text;
    list.ListTargets(topics, k, text, true);
    EXPECT_EQ(text, "Alpha\r\n");
}

TEST_F(KeywordsListTest, EntriesCarryTheRecordNumberOfTheirTopic) {
    // Record 700 gets the name "alpha" while FindNodeByName still returns "Alpha" (500), because
    // that was added first.
    topics.Add("alpha", 700);  // the name repeats in another letter case
    TTopicNode* k = list.AddKeyword(topics, "k", "Beta");
    k->targets += "700~\r\n500~\r\n502~::intro\r\n";
    // The rest after "~::" is joined to the topic name with "::", so 502~::intro becomes
    // "Gamma::Delta::intro".
    const std::vector<TKeywordTarget> entries = list.ListTargetEntriesByKeyword(topics, "k", false);
    ASSERT_EQ(entries.size(), 3u);
    // Lines of one name merge; the lines are read from the last, so the merged
    // line keeps the last stored target.
    EXPECT_EQ(entries[0].line, "Alpha");
    EXPECT_EQ(entries[0].recNum, 500u);
    EXPECT_EQ(entries[1].line, "Beta");
    EXPECT_EQ(entries[1].recNum, 1500u);
    EXPECT_EQ(entries[2].line, "Gamma::Delta::intro");
    EXPECT_EQ(entries[2].recNum, 502u);
    // A blank keyword gives no entries instead of throwing.
    EXPECT_TRUE(list.ListTargetEntriesByKeyword(topics, " ", false).empty());
}

TEST_F(KeywordsListTest, DeletedTopicsLeaveTheTargets) {
    TTopicNode* k = list.AddKeyword(topics, "k", "Alpha");
    list.AddKeyword(topics, "k", "Beta");
    // Listing removes a missing topic's line from the stored targets as well as from the output,
    // and the keyword is looked up without regard to case.
    topics.existing.erase(500);
    std::string text;
    list.ListTargetsByKeyword(topics, "K", text, false);
    EXPECT_EQ(text, "Beta\r\n");
    EXPECT_EQ(k->targets, "1500~\r\n");
    topics.existing.erase(1500);
    // Once every target is gone the keyword counts as having none. A keyword that is not there
    // gives empty text.
    list.ListTargetsByKeyword(topics, "k", text, false);
    EXPECT_EQ(text, "");
    EXPECT_TRUE(TVTKeywordsList::HasNoTargets(k));
    list.ListTargetsByKeyword(topics, "missing", text, false);
    EXPECT_EQ(text, "");
}

TEST_F(KeywordsListTest, SortAndSearch) {
    // Nodes added straight to the tree keep their lower-case first letter and are not in order
    // until SortKeywords runs.
    TTopicNode* b = list.Tree().AddChild(nullptr);
    b->keyword = "banana";
    TTopicNode* a = list.Tree().AddChild(nullptr);
    a->keyword = "Apple";
    list.SortKeywords();
    EXPECT_EQ(Keywords(), (std::vector<std::string>{"Apple", "banana"}));
    // A match holds when either the keyword or the search text starts with the other, without
    // regard to case. A hidden node never matches.
    EXPECT_TRUE(list.MatchesSearch(b, "BAN"));
    EXPECT_TRUE(list.MatchesSearch(a, "applesauce"));
    EXPECT_FALSE(list.MatchesSearch(a, "b"));
    list.Tree().SetVisible(a, false);
    EXPECT_FALSE(list.MatchesSearch(a, "app"));
}

// The list in the order a walk from the top files keywords: each goes after the
// last keyword not above it, and one equal to an earlier keyword joins the first.
std::vector<std::string> WalkFiled(std::vector<std::string> list, const std::vector<std::string>& words) {
    // The copy of each word is changed here, and the caller's list is never touched. For example,
    // "k17" becomes "K17", and 0xE9 becomes 0xC9 by subtracting 32. The byte 0xF7 is left as it
    // is.
    for (std::string word : words) {
        const auto first = static_cast<unsigned char>(word[0]);
        if ((first >= 'a' && first <= 'z') || (first >= 0xE0 && first <= 0xFE && first != 0xF7))
            word[0] = static_cast<char>(first - 32);
        bool found = false;
        // A word equal to any earlier entry without regard to case is dropped, which models
        // joining the existing keyword.
        for (const std::string& k : list) found = found || common::SameTextLocale(k, word);
        if (found) continue;
        // The scan stops at the first entry greater than the word in byte order, so the word goes
        // after the leading run not above it. For {"X","M"}, "C" goes first because 'X' > 'C', and
        // "Y" goes last.
        size_t at = 0;
        while (at < list.size() && TVTKeywordsList::CompareKeywordBytes(list[at], word) <= 0) ++at;
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), word);
    }
    return list;
}

TEST_F(KeywordsListTest, ManyKeywordsFileInOrderWithCaseVariantsMerged) {
    std::vector<std::string> words;
    // Multiplying by 7919 steps through all 300 residues for i = 0..299, so there are 300 distinct
    // keywords; i = 300..399 repeat some of them.
    for (int i = 0; i < 400; ++i) words.push_back("k" + std::to_string((i * 7919) % 300));
    // "K17" and "\xC9T\xC9" must merge with the keywords filed before them, while "k17x" stays a
    // separate keyword.
    words.push_back("K17");
    words.push_back("k17x");
    words.push_back("\xE9t\xE9");
    words.push_back("\xC9T\xC9");
    for (const std::string& w : words) list.AddKeywords(topics, w, false, "Alpha");
    EXPECT_EQ(Keywords(), WalkFiled({}, words));
    // "k17" got Alpha on its first filing, so adding Beta gives exactly two lines.
    EXPECT_EQ(list.AddKeyword(topics, "k17", "Beta")->targets, "500~\r\n1500~\r\n");
}

// Keywords put in out of order (a damaged document) are filed as the walk from
// the top files them, and so are keywords after the list changed underneath.
TEST_F(KeywordsListTest, OutOfOrderListsAndOutsideChangesFileAsTheWalkDoes) {
    // A duplicate "Pear" and out-of-order entries are written straight into the tree and are never
    // sorted.
    for (const char* k : {"Pear", "Apple", "Pear", "Zest"}) list.Tree().AddChild(nullptr)->keyword = k;
    const std::vector<std::string> more = {"banana", "apple", "pear", "quince", "aa"};
    for (const std::string& w : more) list.AddKeyword(topics, w, "");
    EXPECT_EQ(Keywords(), WalkFiled({"Pear", "Apple", "Pear", "Zest"}, more));
    TTopicNode* firstPear = list.Tree().GetFirst();
    while (firstPear->keyword != "Pear") firstPear = firstPear->NextSibling();
    // Lookup returns the first of the two equal "Pear" entries, the one a new "pear" joins.
    EXPECT_EQ(list.FindKeyword("pear"), firstPear);

    list.Clear();
    for (const char* w : {"m", "c", "x"}) list.AddKeyword(topics, w, "");
    // The deletion and move go past the list, leaving X, M out of order, and the next adds must
    // still file against that order.
    list.Tree().DeleteNode(list.FindKeyword("c"));
    list.Tree().MoveTo(list.FindKeyword("x"), list.FindKeyword("m"), TAttachMode::Before);  // X, M
    list.AddKeyword(topics, "c", "");
    list.AddKeyword(topics, "y", "");
    EXPECT_EQ(Keywords(), WalkFiled({"X", "M"}, {"c", "y"}));
    // After sorting, new adds go into sorted places again, and "m" joins the existing "M".
    list.SortKeywords();
    list.AddKeyword(topics, "n", "");
    list.AddKeyword(topics, "m", "");
    EXPECT_EQ(Keywords(), (std::vector<std::string>{"C", "M", "N", "X", "Y"}));
}

// A stored keyword tree: every node a keyword at the top level, in stream order,
// also one stored beneath another; a damaged payload leaves the list empty.
TEST(KeywordTreeStream, NodesBecomeTopLevelKeywordsAndDamageEmptiesTheList) {
    // Each payload comes from a node in a throwaway tree, so its bytes are the same as those
    // SaveNodePayload writes.
    const auto payload = [](const std::string& keyword) {
        TNodeTree scratch;
        TTopicNode* n = scratch.AddChild(nullptr);
        n->keyword = keyword;
        n->targets = "500~\r\n";
        const std::string bytes = TVTKeywordsList::SaveNodePayload(n);
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    };
    store::TTreeStreamData data;
    // "Beneath" is stored as a child of Alpha but must load at level 0, between Alpha and Gamma.
    const int32_t top = data.Add(store::TTreeStreamData::kNoParent, {}, payload("Alpha"));
    data.Add(top, {}, payload("Beneath"));
    data.Add(store::TTreeStreamData::kNoParent, {}, payload("Gamma"));
    TVTKeywordsList list;
    list.LoadTreeStream(store::WriteTreeStream(data));
    std::vector<std::string> keywords;
    for (TTopicNode* n = list.Tree().GetFirst(); n; n = list.Tree().GetNext(n)) {
        EXPECT_EQ(n->Level(), 0u);
        EXPECT_EQ(n->targets, "500~\r\n");
        keywords.push_back(n->keyword);
    }
    EXPECT_EQ(keywords, (std::vector<std::string>{"Alpha", "Beneath", "Gamma"}));

    store::TTreeStreamData damaged;
    damaged.Add(store::TTreeStreamData::kNoParent, {}, payload("Alpha"));
    // The first four bytes give a length far larger than the one byte that follows, so reading
    // fails.
    damaged.Add(store::TTreeStreamData::kNoParent, {}, std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0x7F, 'a'});
    damaged.Add(store::TTreeStreamData::kNoParent, {}, payload("Gamma"));
    // The load throws after Alpha has been read, yet the list is left empty rather than holding
    // only Alpha.
    EXPECT_THROW(list.LoadTreeStream(store::WriteTreeStream(damaged)), common::EStreamReadError);
    EXPECT_EQ(list.Tree().TotalCount(), 0u);
    // Removing the last byte breaks the stream layer itself, which raises a different exception
    // type and again leaves the list empty.
    auto cut = store::WriteTreeStream(data);
    cut.resize(cut.size() - 1);
    EXPECT_THROW(list.LoadTreeStream(cut), store::ETreeStreamError);
    EXPECT_EQ(list.Tree().TotalCount(), 0u);
}

TEST(KeywordPayload, RoundTripAndDamage) {
    TNodeTree tree;
    TTopicNode* n = tree.AddChild(nullptr);
    n->keyword = "Key";
    n->targets = "500~\r\n";
    const std::string payload = TVTKeywordsList::SaveNodePayload(n);
    // The payload is a four-byte little-endian length, 3, then "Key", then length 6 and
    // "500~\r\n": 4 + 3 + 4 + 6 = 17 bytes.
    EXPECT_EQ(payload, std::string("\x03\0\0\0Key\x06\0\0\0" "500~\r\n", 17));
    TTopicNode* m = tree.AddChild(nullptr);
    const auto bytes = [](const std::string& s) {
        return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    };
    TVTKeywordsList::LoadNodePayload(m, bytes(payload));
    EXPECT_EQ(m->keyword, "Key");
    EXPECT_EQ(m->targets, "500~\r\n");
    // This length prefix is far longer than the three bytes after it.
    const std::string huge("\xff\xff\xff\x7f" "abc", 7);
    EXPECT_THROW(TVTKeywordsList::LoadNodePayload(m, bytes(huge)), common::EStreamReadError);
    // Ten bytes stop inside the second length prefix, so the targets field cannot be read.
    EXPECT_THROW(TVTKeywordsList::LoadNodePayload(m, bytes(payload.substr(0, 10))), common::EStreamReadError);
}

}  // namespace
}  // namespace topics
