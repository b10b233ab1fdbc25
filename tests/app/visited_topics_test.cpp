/*
 * Tests the history of shown topics. New or revisited entries go to the front. Topic names match
 * regardless of case, but an entry keeps its first spelling. File paths are compared after "." and
 * ".." are resolved, and case matters in them. At the entry limit, the oldest entry goes. Entries
 * are removed by file, or by a predicate applied to one file's entries.
 */
#include "app/visited_topics.h"

#include <gtest/gtest.h>

namespace app {
namespace {

// Collects topic names in stored order, newest first.
std::vector<std::string> Topics(const TVisitedTopics& history) {
    std::vector<std::string> names;
    for (const auto& e : history.Entries()) names.push_back(e.topicName);
    return names;
}

// Adding "a" finds the existing "A" and moves it to the front without renaming it. B then sits at
// index 1, and the "/d/./" path resolves to the same file.
TEST(VisitedTopics, AShownTopicMovesToTheTop) {
    TVisitedTopics history;
    for (const char* name : {"A", "B", "a"}) history.AddHistoryEntry("/d/doc.varnook", name);
    EXPECT_EQ(Topics(history), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(history.FindHistoryEntry("/d/./doc.varnook", "b"), 1);
    EXPECT_EQ(history.FindHistoryEntry("/d/Doc.varnook", "B"), -1);  // file names are case-sensitive
}

// Same topic name in two files counts as two entries, and a file with no entries gives an empty
// name.
TEST(VisitedTopics, TheSameTopicInTwoDocumentsGivesTwoEntries) {
    TVisitedTopics history;
    history.AddHistoryEntry("/d/one.varnook", "Intro");
    history.AddHistoryEntry("/d/two.varnook", "Intro");
    EXPECT_EQ(history.Count(), 2);
    EXPECT_EQ(history.LastVisitedTopic("/d/one.varnook"), "Intro");
    EXPECT_EQ(history.LastVisitedTopic("/d/three.varnook"), "");
}

// "/d/sub/../a.varnook" resolves to a's path. The newer entry for b does not count, so a's newest,
// "Second", is returned.
TEST(VisitedTopics, LastVisitedTopicIsTheNewestOfThatFile) {
    TVisitedTopics history;
    history.AddHistoryEntry("/d/a.varnook", "First");
    history.AddHistoryEntry("/d/a.varnook", "Second");
    history.AddHistoryEntry("/d/b.varnook", "Other");
    EXPECT_EQ(history.LastVisitedTopic("/d/sub/../a.varnook"), "Second");
}

// After t0..t999, re-adding t500 drops the oldest entry, t0, and also t500's old place, leaving
// 999. "new" brings the count back to 1000. "newer" goes past the limit and pushes out the next
// oldest, t1.
TEST(VisitedTopics, AtTheLimitTheOldestGoesEvenForAKnownTopic) {
    TVisitedTopics history;
    for (int i = 0; i < TVisitedTopics::MaxEntries; ++i) history.AddHistoryEntry("/f", "t" + std::to_string(i));
    history.AddHistoryEntry("/f", "t500");
    EXPECT_EQ(history.Count(), 999);
    EXPECT_EQ(history.Entries().front().topicName, "t500");
    EXPECT_EQ(history.FindHistoryEntry("/f", "t0"), -1);
    history.AddHistoryEntry("/f", "new");
    EXPECT_EQ(history.Count(), 1000);
    history.AddHistoryEntry("/f", "newer");
    EXPECT_EQ(history.Count(), 1000);
    EXPECT_EQ(history.FindHistoryEntry("/f", "t1"), -1);
}

TEST(VisitedTopics, RemoveAndPrune) {
    TVisitedTopics history;
    history.AddHistoryEntry("/d/a.varnook", "Shown");
    history.AddHistoryEntry("/d/b.varnook", "Hidden");
    history.AddHistoryEntry("/d/a.varnook", "Gone");
    history.AddHistoryEntry("/d/b.varnook", "Kept");
    history.AddHistoryEntry("/d/a.varnook", "hidden");
    // Only the open document's entries are looked up: a's topic of the same name stays.
    history.PruneHistory("/d/b.varnook", [](const TVisitedTopics::Entry& e) { return e.topicName == "Hidden"; });
    EXPECT_EQ(Topics(history), (std::vector<std::string>{"hidden", "Kept", "Gone", "Shown"}));
    history.RemoveHistoryFile("/d/./a.varnook");
    EXPECT_EQ(Topics(history), (std::vector<std::string>{"Kept"}));
}

// "same" matches "Same" regardless of case. LastVisited then reports record number 12 from the
// latest add, and gives nullptr for a file with no entries.
TEST(VisitedTopics, LastVisitKeepsTheRecordNumber) {
    TVisitedTopics history;
    history.AddHistoryEntry("/d/a.varnook", "Same", 7);
    history.AddHistoryEntry("/d/a.varnook", "Other", 9);
    history.AddHistoryEntry("/d/a.varnook", "same", 12);  // the second topic of that name
    ASSERT_NE(history.LastVisited("/d/a.varnook"), nullptr);
    EXPECT_EQ(history.LastVisited("/d/a.varnook")->recNum, 12);
    EXPECT_EQ(history.LastVisited("/d/b.varnook"), nullptr);
}

}  // namespace
}  // namespace app
