// Damaged copies of a small document: each opens with all its topics, fails
// with its error, or tells how many stored topics it could not show.
#include <algorithm>
#include <cstring>
#include <set>

#include "store/block_file.h"
#include "store/file_io.h"
#include "support/block_damage.h"
#include "support/damaged_outline.h"
#include "topics/topic_list_support.h"

namespace topics::testing_topics {
namespace {

using Block = testing_support::StoredBlock;
using testing_support::Damage;
using testing_support::PutI32;
constexpr size_t kTopics = 30;

constexpr const char* kDamageTold = "This file is damaged: ";

constexpr const char* kUncountedTold = "This file is damaged: topics stored in it may be missing.";
constexpr const char* kUnsavedTold = "Some problem in the last session left \"unsaved\" items. They will now be recovered.";

std::string UnshownMessage(size_t count) {
    return kDamageTold + std::to_string(count) +
           (count == 1 ? " topic stored in it could not be shown." : " topics stored in it could not be shown.");
}

class DamageTest : public TopicListFixture {
protected:
    // 30 topics: six with four children each.
    std::string MakeDocument() {
        Open();
        std::string text;
        for (int parent = 0; parent < 6; ++parent) {
            text += "Topic: P" + std::to_string(parent) + "\r\n~level: 0\r\n";
            text += "Text of parent " + std::to_string(parent) + std::string(200, 'p') + "\r\n";
            for (int child = 0; child < 4; ++child) {
                text += "Topic: C" + std::to_string(parent) + std::to_string(child) + "\r\n~level: 1\r\n";
                text += "Child text " + std::to_string(child) + "\r\n";
            }
        }
        Import(text);
        EXPECT_EQ(list->Tree().TotalCount(), kTopics);
        parentItem = Node("P0")->recNum;
        goodLevels.clear();
        for (TTopicNode* n = list->Tree().GetFirst(); n; n = list->Tree().GetNext(n)) goodLevels.push_back(n->Level());
        list->SetActive(false);
        return testing_support::ReadFileBytes(doc);
    }

    // The same, protected by the password "secret" (whose setting rewrote the
    // texts and left free blocks).
    std::string MakeProtectedDocument() {
        MakeDocument();
        Open();
        EXPECT_TRUE(list->ChangePassword("secret", "", "a hint"));
        list->SetActive(false);
        return testing_support::ReadFileBytes(doc);
    }

    // The document's bytes with C23's text record put in the topic item group.
    std::string WithTextInTheItemGroup() {
        MakeDocument();
        Open();
        const int32_t textId = list->GetItem(Node("C23"))->GetDataObjectId();
        list->SetActive(false);
        std::string bytes = testing_support::ReadFileBytes(doc);
        for (const Block& k : testing_support::StoredBlocks(bytes))
            if (!k.free && k.recnum == textId) PutI32(bytes, k.at + 8, store::kGroupItem);
        return bytes;
    }

    // The rows that show a stored topic, not the places of lost ones.
    size_t ShownTopics() const {
        size_t shown = 0;
        for (TTopicNode* n = list->Tree().GetFirst(); n; n = list->Tree().GetNext(n))
            if (n->recNum != 0) ++shown;
        return shown;
    }

    struct Opened {
        bool failed = false;
        size_t shown = 0;
        std::vector<std::string> told;
        std::vector<std::string> asked;
        std::vector<uint32_t> levels;  // of every row, in tree order
    };
    // Repairs are agreed to, so an opening fails only where it says why.
    Opened OpenCopy(const std::string& bytes, bool readOnly) {
        testing_support::WriteFileBytes(doc, bytes);
        return OpenAgain(readOnly);
    }
    // The document as the last opening left it.
    Opened OpenAgain(bool readOnly, platform::ModalResult answer = platform::ModalResult::Yes) {
        ui.told.clear();
        ui.asked.clear();
        ui.fallback = answer;
        list = std::make_unique<TVTTopicList>();
        list->isForcedReadOnly = readOnly;
        Opened result;
        try {
            Open();
            result.shown = ShownTopics();
            for (TTopicNode* n = list->Tree().GetFirst(); n; n = list->Tree().GetNext(n)) result.levels.push_back(n->Level());
        } catch (const std::exception&) {
            result.failed = true;
        }
        result.asked = ui.asked;
        try {
            list->SetActive(false);
        } catch (const std::exception&) {
        }
        for (const testing_support::Told& t : ui.told) result.told.push_back(t.text);
        return result;
    }

    // The document with the block size of P0's item (P0 has four children) set to size.
    std::string WithParentBlockSize(int32_t size) {
        std::string bytes = MakeDocument();
        for (const Block& k : testing_support::StoredBlocks(bytes))
            if (k.recnum == static_cast<int32_t>(parentItem)) PutI32(bytes, k.at + 20, size);
        return bytes;
    }

    uint32_t parentItem = 0;
    std::vector<uint32_t> goodLevels;
};

// The bytes cut at the end of the record's block.
// 300 topics: 60 parents with four children each.
std::string SixtyParentsText() {
    std::string text;
    for (int parent = 0; parent < 60; ++parent) {
        text += "Topic: P" + std::to_string(parent) + "\r\n~level: 0\r\nParent\r\n";
        for (int child = 0; child < 4; ++child)
            text += "Topic: C" + std::to_string(parent) + "_" + std::to_string(child) + "\r\n~level: 1\r\nChild\r\n";
    }
    return text;
}

std::string CutAtTheEndOf(const std::string& good, int32_t recNum) {
    std::string bytes = good;
    for (const Block& k : testing_support::StoredBlocks(good))
        if (k.recnum == recNum) bytes.resize(static_cast<size_t>(k.at + testing_support::kBlockHeader + k.blksize));
    return bytes;
}

// The bytes with the data size of the record's block set to size.
std::string WithDataSize(std::string bytes, int32_t recNum, int32_t size) {
    for (const Block& k : testing_support::StoredBlocks(bytes))
        if (!k.free && k.recnum == recNum) PutI32(bytes, k.at + 24, size);
    return bytes;
}

std::string EmptyRecordTold(int32_t recNum, const std::string& document) {
    return "Empty record " + std::to_string(recNum) + ". File seems corrupted: " + document + "\r\n";
}

TEST_F(DamageTest, EveryCopyShowsAllItsTopicsOrSaysHowMany) {
    const std::string good = MakeDocument();
    for (bool readOnly : {false, true}) {
        const Opened intact = OpenCopy(good, readOnly);
        EXPECT_EQ(intact.shown, kTopics);
        EXPECT_TRUE(intact.told.empty());
    }
    std::vector<Damage> copies = testing_support::DamagedCopies(good);
    EXPECT_GE(copies.size(), 300u);
    for (Damage& d : testing_support::DamagedFields(good)) copies.push_back(std::move(d));
    int told = 0;
    for (const Damage& d : copies) {
        for (bool readOnly : {false, true}) {
            const Opened o = OpenCopy(d.bytes, readOnly);
            if (o.failed) continue;  // its error is its word
            std::vector<std::string> counts;
            for (const std::string& t : o.told)
                if (t.starts_with(kDamageTold)) counts.push_back(t);
            const std::string where = d.label + (readOnly ? ", read-only" : ", writable");
            if (o.shown >= kTopics) {
                EXPECT_TRUE(counts.empty()) << where;
                continue;
            }
            ++told;
            ASSERT_EQ(counts.size(), 1u) << where << ": " << o.shown << " of " << kTopics << " shown";
            // A file cut short takes what lay behind the cut with it, uncounted.
            if (d.label.starts_with("cut ") && counts[0] == kUncountedTold) continue;
            EXPECT_EQ(counts[0], UnshownMessage(kTopics - o.shown)) << where;
        }
    }
    // Damage that hides topics is among the copies.
    EXPECT_GT(told, 50);
}

// Damage to the numbering and linking of blocks, each copy opened writable twice
// and then read-only twice: the writable opening never fails where the read-only
// one opens and shows at least as much; no row is doubled; a loss is told only
// where a topic is not shown, with that count or, where the file was cut and
// nothing can count what went with it, without one (or by the question that
// puts empty topics in lost ones' places); and every later opening shows and
// tells the same.
TEST_F(DamageTest, NumberingDamageIsToldTrulyAtEveryOpening) {
    const std::string good = MakeDocument();
    const std::vector<Damage> copies = testing_support::DamagedNumbering(good);
    EXPECT_GE(copies.size(), 20u);
    const auto rowsOnce = [&] {
        std::set<uint32_t> seen;
        for (TTopicNode* n = list->Tree().GetFirst(); n; n = list->Tree().GetNext(n))
            if (n->recNum != 0 && !seen.insert(n->recNum).second) return false;
        return true;
    };
    for (const Damage& d : copies) {
        SCOPED_TRACE(d.label);
        const Opened readOnly = OpenCopy(d.bytes, true);
        testing_support::WriteFileBytes(doc, d.bytes);
        std::vector<std::string> damageTold;
        size_t shown = 0;
        for (int open = 0; open < 4; ++open) {
            const bool ro = open >= 2;
            SCOPED_TRACE(open);
            ui.told.clear();
            ui.asked.clear();
            ui.fallback = platform::ModalResult::Yes;
            list = std::make_unique<TVTTopicList>();
            list->isForcedReadOnly = ro;
            try {
                Open();
            } catch (const std::exception& e) {
                // Only where nothing could open it read-only either.
                EXPECT_TRUE(readOnly.failed) << e.what();
                break;
            }
            EXPECT_TRUE(rowsOnce());
            const size_t shownNow = ShownTopics();
            std::vector<std::string> told;
            for (const testing_support::Told& t : ui.told) told.push_back(t.text);
            list->SetActive(false);
            std::vector<std::string> counts;
            for (const std::string& t : told)
                if (t.starts_with(kDamageTold)) counts.push_back(t);
            if (open == 0) {
                shown = shownNow;
                if (!readOnly.failed) EXPECT_GE(shown, readOnly.shown);
                const bool unsaved = std::find(told.begin(), told.end(), kUnsavedTold) != told.end();
                const bool recovered = std::any_of(told.begin(), told.end(), [](const std::string& t) { return t.starts_with("Total "); });
                EXPECT_EQ(unsaved, recovered);
                if (shown < kTopics) {
                    ASSERT_EQ(counts.size(), 1u) << shown << " of " << kTopics << " shown";
                    if (d.label.starts_with("cut "))
                        EXPECT_TRUE(counts[0] == kUncountedTold || counts[0] == UnshownMessage(kTopics - shown)) << counts[0];
                    else
                        EXPECT_EQ(counts[0], UnshownMessage(kTopics - shown));
                } else {
                    EXPECT_EQ(counts, std::vector<std::string>{});
                }
                damageTold = counts;
                // The question that put empty topics in lost ones' places named
                // them; the file still holds them, and later openings tell them.
                for (size_t n = 1; n <= kTopics && counts.empty(); ++n)
                    if (ui.asked == std::vector<std::string>{testing_support::LostTopicQuestion(n)}) damageTold = {UnshownMessage(n)};
                continue;
            }
            EXPECT_EQ(shownNow, shown);
            EXPECT_EQ(counts, damageTold);
            // Besides the loss, only the writable opening, which lists the items,
            // tells a record it left out.
            for (const std::string& t : told)
                if (!t.starts_with(kDamageTold)) EXPECT_TRUE(!ro && t.ends_with("left out.")) << t;
        }
    }
}

// A copy cut at the end of an item's block loses the items and the stored tree
// behind it: the writable opening cuts the links into nothing, repairs the
// order from what is left and says that topics may be missing; so does every
// later opening, writable or not, while the document holds fewer topics.
TEST_F(DamageTest, TopicsCutOffWithTheFileAreToldAtEveryOpening) {
    const std::string good = MakeDocument();
    const std::string bytes = CutAtTheEndOf(good, 545);
    ASSERT_LT(bytes.size(), good.size());

    const Opened first = OpenCopy(bytes, false);
    EXPECT_EQ(first.shown, 23u);
    ASSERT_EQ(first.told.size(), 3u);
    EXPECT_TRUE(first.told[0].starts_with("A dict type corruption was discovered")) << first.told[0];
    EXPECT_TRUE(first.told[1].starts_with("Recovery was successful.")) << first.told[1];
    EXPECT_EQ(first.told[2], kUncountedTold);
    for (bool readOnly : {false, false, true, true}) {
        const Opened again = OpenAgain(readOnly);
        EXPECT_EQ(again.shown, 23u);
        EXPECT_EQ(again.told, std::vector<std::string>{kUncountedTold}) << readOnly;
    }
    // How many it held before is not known, only that it was more than it
    // showed: once it holds one topic more, nothing is told.
    list = std::make_unique<TVTTopicList>();
    Open();
    list->AddNewTopic("New", false, false, false);
    list->SetActive(false);
    for (bool readOnly : {false, true}) EXPECT_EQ(OpenAgain(readOnly).told, std::vector<std::string>{}) << readOnly;
}

// The same cut copy answered No first: the opening fails after the listing cut
// the links into nothing, and says that topics may be missing; so does the
// opening answered Yes after it, and every later one.
TEST_F(DamageTest, TopicsCutOffAreToldAfterANoToo) {
    const std::string good = MakeDocument();
    const std::string bytes = CutAtTheEndOf(good, 545);
    ASSERT_LT(bytes.size(), good.size());
    testing_support::WriteFileBytes(doc, bytes);

    ui.answers = {platform::ModalResult::No};
    const Opened declined = OpenAgain(false);
    EXPECT_TRUE(declined.failed);
    ASSERT_EQ(declined.asked.size(), 1u);
    EXPECT_TRUE(declined.asked[0].starts_with("ATTENTION! There is some problem in this file. Varnook Organizer will now try a recovery."));
    ASSERT_FALSE(declined.told.empty());
    EXPECT_TRUE(declined.told[0].starts_with("A dict type corruption was discovered")) << declined.told[0];
    EXPECT_EQ(declined.told.back(), kUncountedTold);

    const Opened agreed = OpenAgain(false);
    EXPECT_EQ(agreed.shown, 23u);
    ASSERT_FALSE(agreed.told.empty());
    EXPECT_EQ(agreed.told.back(), kUncountedTold);
    for (bool readOnly : {false, true}) {
        const Opened again = OpenAgain(readOnly);
        EXPECT_EQ(again.shown, 23u);
        EXPECT_EQ(again.told, std::vector<std::string>{kUncountedTold}) << readOnly;
    }
}

// A protected copy cut after its first block: its settings and options lie past
// the cut. Answered No to storing their defaults, the opening still keeps the
// count of the loss its listing's cut made, so every later opening tells it.
TEST_F(DamageTest, ProtectedCopyCutAfterItsFirstBlockTellsTheLossAfterANo) {
    const std::string good = MakeProtectedDocument();
    const std::vector<Block> blocks = testing_support::StoredBlocks(good);
    ASSERT_GE(blocks.size(), 2u);
    testing_support::WriteFileBytes(doc, good.substr(0, static_cast<size_t>(blocks[1].at)));
    ui.passwords.assign(4, std::string("secret"));
    const Opened declined = OpenAgain(false, platform::ModalResult::No);
    ASSERT_FALSE(declined.told.empty());
    EXPECT_EQ(declined.told.back(), kUncountedTold);
    for (bool readOnly : {false, false, true}) {
        const Opened again = OpenAgain(readOnly);
        EXPECT_EQ(again.told, std::vector<std::string>{kUncountedTold}) << readOnly;
    }
}

// A topic item whose chain holds a block marked free ahead of it cannot be
// found, so its place is lost; the mend that comes with the Yes links past that
// block, and the topic takes its own place back instead of an empty one.
TEST_F(DamageTest, ATopicTheMendReachesAgainTakesItsOwnPlaceBack) {
    Open();
    Import(SixtyParentsText());
    std::map<uint32_t, std::string> names;
    std::vector<uint32_t> levels;
    for (TTopicNode* n = list->Tree().GetFirst(); n; n = list->Tree().GetNext(n)) {
        names[n->recNum] = list->GetDisplayText(n, false);
        levels.push_back(n->Level());
    }
    list->SetActive(false);
    std::string bytes = testing_support::ReadFileBytes(doc);
    // A child's item with a topic's block ahead of it in its chain: that block
    // is given up, the item is not.
    uint32_t chosen = 0;
    for (const auto& [recNum, name] : names) {
        if (!name.starts_with("C")) continue;
        int64_t before = 0;
        for (int64_t at = testing_support::I32(bytes, 16 + 4 * (recNum & 0xFF)); at != 0;) {
            if (testing_support::I32(bytes, at + 4) == static_cast<int32_t>(recNum)) break;
            before = at;
            at = testing_support::I32(bytes, at + 12);
        }
        const int32_t group = before == 0 ? 0 : testing_support::I32(bytes, before + 8);
        if (group != store::kGroupText && group != store::kGroupItem) continue;
        bytes[static_cast<size_t>(before + 16)] = 1;
        chosen = recNum;
        break;
    }
    ASSERT_NE(chosen, 0u);
    const Opened readOnly = OpenCopy(bytes, true);
    EXPECT_LT(readOnly.shown, names.size());
    const Opened agreed = OpenAgain(false);
    EXPECT_EQ(agreed.asked.size(), 1u);
    EXPECT_EQ(agreed.shown, names.size());
    EXPECT_EQ(agreed.levels, levels);
    list = std::make_unique<TVTTopicList>();
    Open();
    TTopicNode* back = list->FindNodeByRecNum(chosen);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(list->GetDisplayText(back, false), names[chosen]);
}

// A bit flipped at every byte of the stored tree's data: a read-only opening
// that shows fewer topics than the document holds says so (a node left with no
// record at all is a lost topic's place, as one naming a missing record is).
TEST_F(DamageTest, EveryFlipInTheStoredTreeShowsAllOrTellsTheLoss) {
    const std::string good = MakeDocument();
    list->SetActive(false);
    int flips = 0;
    for (const Block& k : testing_support::StoredBlocks(good)) {
        if (k.free || k.recnum != static_cast<int32_t>(store::kRecTopicTree)) continue;
        for (int32_t i = 0; i < k.datasize; ++i) {
            std::string copy = good;
            copy[static_cast<size_t>(k.at + testing_support::kBlockHeader + i)] ^= 0x10;
            const Opened o = OpenCopy(copy, true);
            ++flips;
            if (o.failed || o.shown >= kTopics) continue;
            EXPECT_FALSE(o.told.empty()) << "byte " << i << ": " << o.shown << " shown, nothing told";
        }
    }
    EXPECT_GT(flips, 100);
}

// A protected document whose extra options are unreadable, opened as the viewer
// opens it (its password asked before the topics load): the password is asked,
// the damage told once (writable, by the question whether to store the
// defaults), the defaults in its place, and the topics shown.
// Read-only and writable answered No, nothing is written.
TEST_F(DamageTest, ProtectedDocumentWithUnreadableOptionsAsksItsPasswordAndOpens) {
    const std::string good = MakeProtectedDocument();
    const std::string told =
        "The extra options of this file (record 102) are damaged and could not be read. Their defaults are used instead.";
    for (const char* damage : {"0", "1", "3", "-1", "zeroed", "all 0xFF"}) {
        const std::string bytes = testing_support::WithUnreadableRecord(good, store::kRecExtraOptions, damage);
        for (const bool readOnly : {true, false}) {
            SCOPED_TRACE(std::string(damage) + (readOnly ? ", read-only" : ", writable answered No"));
            testing_support::WriteFileBytes(doc, bytes);
            ui.told.clear();
            ui.asked.clear();
            ui.fallback = platform::ModalResult::No;
            ui.passwords = {"secret"};
            TVTTopicList viewer;
            viewer.isForVarnookViewer = true;
            viewer.passwordBeforeLoading = true;
            viewer.isForcedReadOnly = readOnly;
            viewer.SetODBFileName(doc);
            ASSERT_NO_THROW(viewer.SetActive(true));
            EXPECT_TRUE(ui.passwords.empty()) << "the password was not asked";
            EXPECT_EQ(viewer.Tree().TotalCount(), kTopics);
            // Writable, the damage is told by the question whether to store the defaults.
            std::vector<std::string> texts;
            for (const testing_support::Told& t : ui.told) texts.push_back(t.text);
            for (const std::string& q : ui.asked) texts.push_back(q);
            EXPECT_EQ(texts, std::vector<std::string>{readOnly ? told : told + " Do you want to store the defaults in their place?"});
            viewer.SetActive(false);
            EXPECT_TRUE(testing_support::ReadFileBytes(doc) == bytes) << "the file changed";
        }
    }
}

// Read-only, no message about a copy cut at a block's end promises a question
// that cannot come.
TEST_F(DamageTest, CutCopyReadOnlyPromisesNoQuestion) {
    const std::string good = MakeDocument();
    int cuts = 0;
    for (const Damage& d : testing_support::DamagedNumbering(good)) {
        if (!d.label.starts_with("cut ")) continue;
        SCOPED_TRACE(d.label);
        ++cuts;
        const Opened o = OpenCopy(d.bytes, true);
        EXPECT_TRUE(o.asked.empty());
        for (const std::string& t : o.told) EXPECT_EQ(t.find("after confirming with you"), std::string::npos) << t;
    }
    EXPECT_GT(cuts, 3);
}

// A recovery that a failing write stops fails the opening with its own word,
// after the store told the write error.
TEST_F(DamageTest, FailedRecoveryIsTold) {
    const std::string good = MakeDocument();
    const std::string bytes = CutAtTheEndOf(good, 545);
    int stopped = 0;
    for (int64_t k = 1; k < 40; ++k) {
        SCOPED_TRACE(k);
        testing_support::WriteFileBytes(doc, bytes);
        ui.told.clear();
        ui.asked.clear();
        ui.fallback = platform::ModalResult::Yes;
        list = std::make_unique<TVTTopicList>();
        std::string error;
        bool errorTold = false;
        {
            store::TFaultPlan plan;
            plan.failWriteAt = k;
            store::TScopedFaultPlan scoped(plan);
            try {
                Open();
            } catch (const platform::Exception& e) {
                error = e.what();
                errorTold = e.Told();
            }
        }
        list->SetActive(false);
        if (error.empty() || ui.asked.empty()) continue;
        ++stopped;
        // The store told the write error itself; the failure names the recovery.
        EXPECT_TRUE(ui.ToldContains("Error in writing file"));
        EXPECT_EQ(error, "The recovery did not succeed, and the file was not opened.");
        EXPECT_FALSE(errorTold);  // the opening's caller tells it
    }
    EXPECT_GT(stopped, 5);
}

// Cut where only records that hold no topic lie behind the cut: no loss is told.
TEST_F(DamageTest, CutBehindTheLastItemTellsNoLoss) {
    const std::string good = MakeDocument();
    std::string bytes = good;
    int64_t end = 0;
    for (const Block& k : testing_support::StoredBlocks(good))
        if (k.group == store::kGroupItem) end = std::max(end, k.at + testing_support::kBlockHeader + k.blksize);
    bytes.resize(static_cast<size_t>(end));
    ASSERT_LT(bytes.size(), good.size());
    const Opened first = OpenCopy(bytes, false);
    EXPECT_EQ(first.shown, kTopics);
    for (const std::string& t : first.told) EXPECT_FALSE(t.starts_with(kDamageTold)) << t;
    for (bool readOnly : {false, true}) EXPECT_EQ(OpenAgain(readOnly).told, std::vector<std::string>{}) << readOnly;
}

// A topic item numbered where no record may be: its place stays, with its four
// children in theirs. Read-only shows the place and tells the topic; writable
// asks before an empty topic takes the place, and every later opening shows the
// same outline and tells the topic the file holds but cannot show.
TEST_F(DamageTest, ItemNumberedWhereNoRecordMayBe) {
    const std::string good = MakeDocument();
    const int32_t last = static_cast<int32_t>(static_cast<unsigned char>(good[12]) | (static_cast<unsigned char>(good[13]) << 8));
    for (int32_t number : {0, -1, static_cast<int32_t>(parentItem) + 256 * ((last - static_cast<int32_t>(parentItem)) / 256 + 1)}) {
        SCOPED_TRACE(number);
        std::string bytes = good;
        for (const Block& k : testing_support::StoredBlocks(good))
            if (k.recnum == static_cast<int32_t>(parentItem)) PutI32(bytes, k.at + 4, number);
        const Opened readOnly = OpenCopy(bytes, true);
        EXPECT_EQ(readOnly.shown, kTopics - 1);
        EXPECT_EQ(readOnly.levels, goodLevels);
        EXPECT_EQ(readOnly.told, std::vector<std::string>{UnshownMessage(1)});
        const Opened first = OpenCopy(bytes, false);
        EXPECT_FALSE(first.failed);
        EXPECT_EQ(first.shown, kTopics);
        EXPECT_EQ(first.levels, goodLevels);
        EXPECT_EQ(first.asked, std::vector<std::string>{testing_support::LostTopicQuestion(1)});
        EXPECT_EQ(first.told, std::vector<std::string>{});
        for (bool ro : {false, true, true}) {
            const Opened again = OpenAgain(ro);
            EXPECT_EQ(again.shown, kTopics);
            EXPECT_EQ(again.levels, goodLevels);
            EXPECT_EQ(again.asked, std::vector<std::string>{});
            EXPECT_EQ(again.told, std::vector<std::string>{UnshownMessage(1)});
        }
    }
}

// A record that holds no topic put in the item group is no topic: every opening
// shows the 30 and says nothing.
TEST_F(DamageTest, FixedRecordInTheItemGroupIsNoTopic) {
    const std::string good = MakeDocument();
    for (int32_t fixed : {store::kRecListMisc, store::kRecExtraOptions, store::kRecTopicTree}) {
        SCOPED_TRACE(fixed);
        std::string bytes = good;
        for (const Block& k : testing_support::StoredBlocks(good))
            if (!k.free && k.recnum == fixed) PutI32(bytes, k.at + 8, store::kGroupItem);
        ASSERT_NE(bytes, good);
        testing_support::WriteFileBytes(doc, bytes);
        for (bool readOnly : {false, false, true, true}) {
            const Opened o = OpenAgain(readOnly);
            EXPECT_FALSE(o.failed) << readOnly;
            EXPECT_EQ(o.shown, kTopics) << readOnly;
            EXPECT_EQ(o.told, std::vector<std::string>{}) << readOnly;
        }
    }
}

// A top-level topic holding 25 topics five levels deep, its item's block marked
// free. Every opening keeps the outline: read-only shows the lost topic's place
// and tells it; writable asks, a No fails the opening without writing, and after
// a Yes an empty topic holds the place while later openings tell the topic the
// file still holds. Each opening twice.
TEST_F(DamageTest, OutlineBeneathALostTopicKeepsItsLevels) {
    Open();
    Import(testing_support::DeepOutlineText());
    ASSERT_EQ(list->Tree().TotalCount(), kTopics);
    const uint32_t lost = Node("T0")->recNum;
    std::vector<uint32_t> levels;
    for (TTopicNode* n = list->Tree().GetFirst(); n; n = list->Tree().GetNext(n)) levels.push_back(n->Level());
    ASSERT_EQ(*std::max_element(levels.begin(), levels.end()), 5u);
    list->SetActive(false);
    ASSERT_TRUE(testing_support::MarkRecordFree(doc, static_cast<int32_t>(lost)));
    const std::string damaged = testing_support::ReadFileBytes(doc);

    for (int twice = 0; twice < 2; ++twice) {
        const Opened readOnly = OpenAgain(true);
        EXPECT_EQ(readOnly.shown, kTopics - 1);
        EXPECT_EQ(readOnly.levels, levels);
        EXPECT_EQ(readOnly.told, std::vector<std::string>{UnshownMessage(1)});
    }
    for (int twice = 0; twice < 2; ++twice) {
        ui.answers = {platform::ModalResult::No};
        const Opened declined = OpenAgain(false);
        EXPECT_TRUE(declined.failed);
        EXPECT_EQ(declined.asked, std::vector<std::string>{testing_support::LostTopicQuestion(1)});
        EXPECT_EQ(testing_support::ReadFileBytes(doc), damaged);
    }
    const Opened agreed = OpenAgain(false);
    EXPECT_EQ(agreed.asked, std::vector<std::string>{testing_support::LostTopicQuestion(1)});
    EXPECT_EQ(agreed.shown, kTopics);
    EXPECT_EQ(agreed.levels, levels);
    for (bool readOnly : {false, false, true, true}) {
        const Opened again = OpenAgain(readOnly);
        EXPECT_EQ(again.shown, kTopics) << readOnly;
        EXPECT_EQ(again.levels, levels) << readOnly;
        EXPECT_EQ(again.asked, std::vector<std::string>{}) << readOnly;
        // The file still holds the lost topic's block.
        EXPECT_EQ(again.told, std::vector<std::string>{UnshownMessage(1)}) << readOnly;
    }
    list = std::make_unique<TVTTopicList>();
    Open();
    EXPECT_EQ(list->GetDisplayText(list->Tree().GetFirst(), false), "Lost topic");
    EXPECT_EQ(list->Tree().GetFirst()->ChildCount(), 5u);
}

// A topic's text record put in the item group does not read as a topic item:
// no opening takes it for an unsaved topic or a lost one; the writable opening,
// which lists the items, tells it left out; the topic's text still reads.
TEST_F(DamageTest, TextRecordInTheItemGroupIsLeftOutAndTold) {
    testing_support::WriteFileBytes(doc, WithTextInTheItemGroup());
    const std::vector<std::string> leftOut{
        "1 record listed among the topics of this file could not be read as a topic and was left out."};
    for (bool readOnly : {false, false, true, true}) {
        SCOPED_TRACE(readOnly);
        ui.told.clear();
        ui.asked.clear();
        ui.fallback = platform::ModalResult::Yes;
        list = std::make_unique<TVTTopicList>();
        list->isForcedReadOnly = readOnly;
        Open();
        EXPECT_EQ(ShownTopics(), kTopics);
        EXPECT_EQ(list->GetTopicText(Node("C23")), "Child text 3\r\n");
        std::vector<std::string> told;
        for (const testing_support::Told& t : ui.told) told.push_back(t.text);
        EXPECT_EQ(told, readOnly ? std::vector<std::string>{} : leftOut);
        EXPECT_EQ(ui.asked, std::vector<std::string>{});
        list->SetActive(false);
    }
}

// With the stored trees unreadable too, the repair lists the items: the text
// record among them is left out and told, and the repair succeeds.
TEST_F(DamageTest, RepairLeavesOutARecordThatIsNoTopicItem) {
    std::string bytes = WithTextInTheItemGroup();
    int trees = 0;
    for (const Block& k : testing_support::StoredBlocks(bytes)) {
        if (k.free) continue;
        if (k.group == store::kGroupTopicTree) {
            PutI32(bytes, k.at + testing_support::kBlockHeader + 8, 0x7FFF7FFF);  // the stream's identifier
            ++trees;
        }
    }
    ASSERT_GE(trees, 1);
    const Opened first = OpenCopy(bytes, false);
    EXPECT_FALSE(first.failed);
    EXPECT_EQ(first.shown, kTopics);
    ASSERT_EQ(first.asked.size(), 1u);
    EXPECT_TRUE(std::any_of(first.told.begin(), first.told.end(),
                            [](const std::string& t) { return t.starts_with("Recovery was successful."); }));
    EXPECT_EQ(first.told.back(), "1 record listed among the topics of this file could not be read as a topic and was left out.");
}

// An item that the stored tree lost is listed from two chains: it comes back
// once, beside the empty topic put in the place the tree named it by a wrong number.
TEST_F(DamageTest, UnsavedItemReachedTwiceIsAppendedOnce) {
    const std::string good = MakeDocument();
    std::string bytes = good;
    const int32_t item = static_cast<int32_t>(parentItem) + 2;  // a child, no children of its own
    int64_t itemAt = 0;
    for (const Block& k : testing_support::StoredBlocks(good)) {
        if (k.recnum == item) itemAt = k.at;
        if (k.recnum != store::kRecTopicTree) continue;
        // The node's payload: its record number, then a store reference of 0.
        std::string payload(8, '\0');
        std::memcpy(payload.data(), &item, 4);
        const size_t at = bytes.find(payload, static_cast<size_t>(k.at + testing_support::kBlockHeader));
        ASSERT_NE(at, std::string::npos);
        PutI32(bytes, static_cast<int64_t>(at), 99999);
    }
    ASSERT_NE(itemAt, 0);
    PutI32(bytes, 16 + 4 * ((item + 1) & 0xFF), static_cast<int32_t>(itemAt));  // another chain's head
    // The place the tree named by a number no record has is kept as an empty topic.
    const Opened first = OpenCopy(bytes, false);
    EXPECT_EQ(first.shown, kTopics + 1);
    EXPECT_EQ(first.asked, std::vector<std::string>{testing_support::LostTopicQuestion(1)});
    EXPECT_EQ(first.told, (std::vector<std::string>{kUnsavedTold, "Total 1 items were recovered and added to the end of the list."}));
    const Opened again = OpenAgain(false);
    EXPECT_EQ(again.shown, kTopics + 1);
    EXPECT_EQ(again.told, std::vector<std::string>{});
}

// The block of a topic that has children reads as damaged: the topic cannot be
// shown, but its place stays and its children stay beneath it. Read-only tells
// the topic; writable asks before an empty topic takes the place.
TEST_F(DamageTest, ChildrenOfAnUnreadableTopicKeepTheirPlaces) {
    const std::string bytes = WithParentBlockSize(0x40000000);

    const Opened writable = OpenCopy(bytes, false);
    EXPECT_EQ(writable.shown, kTopics);
    EXPECT_EQ(writable.levels, goodLevels);
    EXPECT_EQ(writable.asked, std::vector<std::string>{testing_support::LostTopicQuestion(1)});
    EXPECT_EQ(writable.told, std::vector<std::string>{});

    const Opened readOnly = OpenCopy(bytes, true);
    EXPECT_EQ(readOnly.shown, kTopics - 1);
    EXPECT_EQ(readOnly.levels, goodLevels);
    EXPECT_EQ(readOnly.told, std::vector<std::string>{UnshownMessage(1)});
}

// After the writable opening put an empty topic in the lost one's place (the
// damaged block mended with it), every later opening shows the same outline,
// at the same levels, and asks and tells nothing more, writable or not.
TEST_F(DamageTest, LostTopicsFilledPlaceStaysAtEveryOpening) {
    const std::string bytes = WithParentBlockSize(0x7FFFFFFF);

    const Opened first = OpenCopy(bytes, false);
    EXPECT_EQ(first.shown, kTopics);
    EXPECT_EQ(first.levels, goodLevels);
    EXPECT_EQ(first.asked, std::vector<std::string>{testing_support::LostTopicQuestion(1)});
    EXPECT_EQ(first.told, std::vector<std::string>{});
    for (bool readOnly : {false, false, true}) {
        const Opened again = OpenAgain(readOnly);
        EXPECT_EQ(again.shown, kTopics) << readOnly;
        EXPECT_EQ(again.levels, goodLevels) << readOnly;
        EXPECT_EQ(again.asked, std::vector<std::string>{}) << readOnly;
        EXPECT_EQ(again.told, std::vector<std::string>{}) << readOnly;
    }
}

// Zeroed and swapped ranges over the items and the stored tree of 300 topics.
// Where the first writable opening puts empty topics in lost ones' places or
// repairs the order, every later opening, writable or not, shows the same rows
// at the same levels, asks nothing and tells the same, once.
TEST_F(DamageTest, EveryLaterOpeningOfARepairedCopyShowsAndTellsTheSame) {
    Open();
    Import(SixtyParentsText());
    list->SetActive(false);
    const std::string good = testing_support::ReadFileBytes(doc);
    int repaired = 0;
    for (const Block& k : testing_support::StoredBlocks(good)) {
        if (k.free || (k.group != store::kGroupItem && k.group != store::kGroupTopicTree) || k.datasize < 32) continue;
        const size_t data = static_cast<size_t>(k.at + testing_support::kBlockHeader);
        const size_t at = data + static_cast<size_t>(k.datasize) / 4;
        for (const bool zeroed : {true, false}) {
            std::string copy = good;
            if (zeroed) std::fill(copy.begin() + data, copy.begin() + std::min(data + 512, copy.size()), '\0');
            else std::swap_ranges(copy.begin() + at, copy.begin() + at + 8, copy.begin() + at + 16);
            const Opened first = OpenCopy(copy, false);
            if (first.failed || first.asked.empty()) continue;
            ++repaired;
            const std::string where = (zeroed ? "zeroed data of record " : "swapped ranges in record ") + std::to_string(k.recnum);
            const Opened later = OpenAgain(false);
            EXPECT_EQ(later.shown, first.shown) << where;
            EXPECT_EQ(later.levels, first.levels) << where;
            EXPECT_LE(later.told.size(), 1u) << where;
            for (bool readOnly : {false, true, true}) {
                const Opened again = OpenAgain(readOnly);
                EXPECT_EQ(again.shown, first.shown) << where;
                EXPECT_EQ(again.levels, first.levels) << where;
                EXPECT_EQ(again.asked, std::vector<std::string>{}) << where;
                // Only a writable opening lists the items, and so meets a record
                // among them that is no topic item: the rest is told alike.
                std::vector<std::string> expected = later.told;
                if (readOnly)
                    std::erase_if(expected, [](const std::string& t) { return t.find("could not be read as a topic") != std::string::npos; });
                EXPECT_EQ(again.told, expected) << where << (readOnly ? ", read-only" : ", writable");
            }
        }
    }
    EXPECT_GE(repaired, 20);
}

// A protected copy (the password rewrote its texts and left free blocks) whose
// P0 item block is wiped, with the begin mark of the free block behind it. The
// A protected copy (the password rewrote its texts and left free blocks) whose
// P0 item block is wiped, with the begin mark of the free block behind it.
// Read-only, P0's place shows with its children beneath it and P0 is told. The
// writable opening asks to fill the place, mends the free list first, and keeps
// every level; later openings show the same and ask nothing.
TEST_F(DamageTest, WipedItemBeforeADamagedFreeBlockKeepsItsPlace) {
    std::string bytes = MakeProtectedDocument();
    const std::vector<Block> blocks = testing_support::StoredBlocks(bytes);
    const auto item = std::find_if(blocks.begin(), blocks.end(),
                                   [&](const Block& k) { return !k.free && k.recnum == static_cast<int32_t>(parentItem); });
    ASSERT_NE(item, blocks.end());
    ASSERT_NE(item + 1, blocks.end());
    ASSERT_TRUE(item[1].free);
    std::fill(bytes.begin() + item->at, bytes.begin() + item[1].at + 4, '\0');
    testing_support::WriteFileBytes(doc, bytes);
    ui.passwords.assign(5, std::string("secret"));
    const Opened before = OpenAgain(true);
    EXPECT_FALSE(before.failed);
    EXPECT_EQ(before.shown, kTopics - 1);
    EXPECT_EQ(before.levels, goodLevels);
    EXPECT_EQ(before.told, std::vector<std::string>{UnshownMessage(1)});
    EXPECT_TRUE(testing_support::ReadFileBytes(doc) == bytes) << "a read-only opening wrote";
    const Opened filled = OpenAgain(false);
    EXPECT_FALSE(filled.failed);
    EXPECT_EQ(filled.asked.size(), 1u);
    EXPECT_EQ(filled.shown, kTopics);
    EXPECT_EQ(filled.levels, goodLevels);
    for (bool readOnly : {true, false, true}) {
        SCOPED_TRACE(readOnly);
        const Opened o = OpenAgain(readOnly);
        EXPECT_FALSE(o.failed);
        EXPECT_EQ(o.asked, std::vector<std::string>{});
        EXPECT_EQ(o.shown, kTopics);
        EXPECT_EQ(o.levels, goodLevels);
    }
}

// The list settings or the extra options unreadable (no data, too little for a
// stream, a data size below 0, zeroed, all 0xFF, the block marked free): every opening shows the 30 with
// the defaults in the record's place and tells the damage once, naming the
// record. Read-only, and writable answered No, nothing is written; writable
// answered Yes, the defaults are stored and later openings tell nothing.
struct UnreadableSettingsCase {
    int32_t recNum;
    const char* damage;
};

void PrintTo(const UnreadableSettingsCase& c, std::ostream* os) { *os << c.recNum << ", " << c.damage; }

class UnreadableSettingsTest : public DamageTest, public testing::WithParamInterface<UnreadableSettingsCase> {};

TEST_P(UnreadableSettingsTest, OpensWithTheDefaultsToldOnce) {
    const UnreadableSettingsCase& c = GetParam();
    const std::string damaged = testing_support::WithUnreadableRecord(MakeDocument(), c.recNum, c.damage);
    const std::string told = std::string("The ") + (c.recNum == store::kRecListMisc ? "list settings" : "extra options") +
                             " of this file (record " + std::to_string(c.recNum) +
                             ") are damaged and could not be read. Their defaults are used instead.";
    const std::string question = told + " Do you want to store the defaults in their place?";
    testing_support::WriteFileBytes(doc, damaged);
    for (bool readOnly : {true, true}) {
        const Opened o = OpenAgain(readOnly);
        EXPECT_FALSE(o.failed);
        EXPECT_EQ(o.shown, kTopics);
        EXPECT_EQ(o.told, std::vector<std::string>{told});
        EXPECT_TRUE(testing_support::ReadFileBytes(doc) == damaged);
    }
    // Writable, answered No: asked once, nothing written.
    for (int opening = 0; opening < 2; ++opening) {
        ui.told.clear();
        ui.asked.clear();
        list = std::make_unique<TVTTopicList>();
        ui.fallback = platform::ModalResult::No;
        Open();
        EXPECT_EQ(list->Tree().TotalCount(), kTopics);
        EXPECT_EQ(ui.asked, std::vector<std::string>{question});
        EXPECT_TRUE(ui.told.empty());
        list->GetListMisc()->Save();
        list->GetExtraOptions()->Save();
        list->SetActive(false);
        EXPECT_TRUE(testing_support::ReadFileBytes(doc) == damaged);
    }
    // Answered Yes: the defaults are stored, and the record reads from then on.
    ui.asked.clear();
    const Opened repaired = OpenAgain(false);
    EXPECT_EQ(repaired.shown, kTopics);
    EXPECT_EQ(ui.asked, std::vector<std::string>{question});
    EXPECT_TRUE(repaired.told.empty());
    for (bool readOnly : {false, true}) {
        ui.asked.clear();
        const Opened o = OpenAgain(readOnly);
        EXPECT_EQ(o.shown, kTopics);
        EXPECT_TRUE(o.told.empty());
        EXPECT_TRUE(ui.asked.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Records, UnreadableSettingsTest,
                         testing::ValuesIn([] {
                             std::vector<UnreadableSettingsCase> cases;
                             for (int32_t r : {store::kRecListMisc, store::kRecExtraOptions})
                                 for (const char* d : {"0", "1", "3", "-1", "zeroed", "all 0xFF", "marked free"}) cases.push_back({r, d});
                             return cases;
                         }()),
                         [](const testing::TestParamInfo<UnreadableSettingsCase>& info) {
                             std::string name = std::to_string(info.param.recNum) + "_" + info.param.damage;
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

// The window options matter only to a document with a password: without one, a
// record 103 that cannot be read stops nothing and is not told.
TEST_F(DamageTest, UnreadableWindowOptionsDoNotStopADocumentWithoutPassword) {
    MakeDocument();
    Open();
    list->GetWinOptions();
    list->SetActive(false);
    const std::string good = testing_support::ReadFileBytes(doc);
    std::string marks = good;
    for (const Block& k : testing_support::StoredBlocks(good))
        if (!k.free && k.recnum == store::kRecWinOptions) PutI32(marks, k.at, 0);
    for (const auto& [label, bytes] : {std::pair{"empty", WithDataSize(good, store::kRecWinOptions, 0)},
                                       std::pair{"no begin mark", marks}}) {
        for (bool readOnly : {false, true}) {
            SCOPED_TRACE(std::string(label) + (readOnly ? ", read-only" : ", writable"));
            const Opened o = OpenCopy(bytes, readOnly);
            EXPECT_FALSE(o.failed);
            EXPECT_EQ(o.shown, kTopics);
            EXPECT_EQ(o.told, std::vector<std::string>{});
        }
    }
}

// A topic whose text record holds no data, or too little for a stream, keeps its
// row; reading its text fails and says why, once; the other topics read as
// before. Writable, it is offered an empty text, as a text not found is.
TEST_F(DamageTest, UnreadableTextIsThatTopicsReadFailure) {
    MakeDocument();
    Open();
    const int32_t textId = list->GetItem(Node("C23"))->GetDataObjectId();
    list->SetActive(false);
    const std::string good = testing_support::ReadFileBytes(doc);
    const std::string question =
        "ATTENTION! There is some problem in this file. The topic data is not found for the topic \"C23.\" Do you "
        "want to substitute an empty topic data instead?";
    for (int32_t size : {0, 1, 3}) {
        const std::string bytes = WithDataSize(good, textId, size);
        const std::string told = size == 0 ? EmptyRecordTold(textId, doc)
                                           : "Invalid stream format in record " + std::to_string(textId) +
                                                 ". File seems corrupted: " + doc + "\r\n";
        for (bool readOnly : {true, false}) {
            SCOPED_TRACE(std::to_string(size) + (readOnly ? ", read-only" : ", writable"));
            testing_support::WriteFileBytes(doc, bytes);
            ui.told.clear();
            ui.asked.clear();
            ui.fallback = platform::ModalResult::No;
            list = std::make_unique<TVTTopicList>();
            list->isForcedReadOnly = readOnly;
            Open();
            EXPECT_TRUE(ui.told.empty());
            ASSERT_EQ(list->Tree().TotalCount(), kTopics);
            for (int attempt = 0; attempt < 2; ++attempt) {
                EXPECT_THROW(list->GetTopicText(Node("C23")), store::EBlockFileCorrupted);
                EXPECT_EQ(list->Tree().TotalCount(), kTopics);
            }
            ASSERT_EQ(ui.told.size(), 1u);
            EXPECT_TRUE(ui.told[0].text.starts_with(told)) << ui.told[0].text;
            EXPECT_EQ(list->GetTopicText(Node("C22")), "Child text 2\r\n");
            const std::vector<std::string> asked = readOnly ? std::vector<std::string>() : std::vector{question, question};
            EXPECT_EQ(ui.asked, asked);
            if (!readOnly) {
                ui.answers = {platform::ModalResult::Yes};
                EXPECT_EQ(list->GetTopicText(Node("C23")), "");
                EXPECT_NE(list->GetItem(Node("C23"))->GetDataObjectId(), textId);
            }
            list->SetActive(false);
        }
        // The empty text taken in its place is the topic's text from then on.
        ui.told.clear();
        ui.asked.clear();
        list = std::make_unique<TVTTopicList>();
        list->isForcedReadOnly = true;
        Open();
        EXPECT_EQ(list->GetTopicText(Node("C23")), "") << size;
        EXPECT_TRUE(ui.told.empty());
        list->SetActive(false);
    }
}

// Typed text never lands on a row whose topic cannot be read (it has no name).
TEST_F(DamageTest, UnreadableRowNeverMatchesTypedText) {
    MakeDocument();
    Open();
    const int32_t item = static_cast<int32_t>(Node("C21")->recNum);
    list->SetActive(false);
    testing_support::WriteFileBytes(doc, WithDataSize(testing_support::ReadFileBytes(doc), item, 0));
    list = std::make_unique<TVTTopicList>();
    Open();
    TTopicNode* unreadable = list->FindNodeByRecNum(static_cast<uint32_t>(item));
    ASSERT_NE(unreadable, nullptr);
    EXPECT_EQ(list->GetTopicName(unreadable), "");
    for (const char* typed : {"c", "c2", "x"}) EXPECT_FALSE(list->MatchesIncrementalSearch(unreadable, typed)) << typed;
    EXPECT_TRUE(list->MatchesIncrementalSearch(Node("C22"), "c2"));
}

// With every chain head lost nothing can be found by number; the count comes
// from the blocks themselves.
TEST_F(DamageTest, LostChainHeadsSayEveryTopic) {
    std::string bytes = MakeDocument();
    std::memset(bytes.data() + 16, 0, 1024);
    for (bool readOnly : {false, true}) {
        const Opened o = OpenCopy(bytes, readOnly);
        EXPECT_EQ(o.shown, 0u);
        EXPECT_EQ(o.told, std::vector<std::string>{UnshownMessage(kTopics)});
    }
}

}  // namespace
}  // namespace topics::testing_topics


namespace topics::testing_topics {
namespace {

constexpr const char* kReadOnlyCorrupt =
    "This file is corrupted and needs to be fixed using Varnook Organizer. When doing that, please make sure "
    "that it is writable and not read only.";

bool Contains(const std::vector<std::string>& told, const std::string& text) {
    return std::find(told.begin(), told.end(), text) != told.end();
}

// A file cut at any byte inside one block (a text's, an item's) loses that
// block's record and what lay behind it, never what lies before: read-only it
// takes the read-only road and changes nothing; writable answered No it fails;
// a writable copy answered Yes shows every topic whose item lies before the cut and says
// topics may be missing, as every later opening does.
TEST_F(DamageTest, CutInsideABlockIsRepairedLikeACutAtItsStart) {
    const std::string good = MakeDocument();
    const std::vector<Block> blocks = testing_support::StoredBlocks(good);
    for (int32_t recNum : {544, 545}) {  // a text, then the item after it
        const Block* cutBlock = testing_support::BlockOf(blocks, recNum);
        ASSERT_NE(cutBlock, nullptr);
        size_t before = 0;
        for (const Block& k : blocks) before += !k.free && k.group == store::kGroupItem && k.at < cutBlock->at;
        const std::vector<std::string> cuts = testing_support::CutsInsideBlock(good, recNum);
        ASSERT_EQ(cuts.size(), static_cast<size_t>(testing_support::kBlockHeader + cutBlock->blksize - 1));
        for (const std::string& cut : cuts) {
            SCOPED_TRACE(std::to_string(recNum) + " cut at " + std::to_string(cut.size()));
            testing_support::WriteFileBytes(doc, cut);
            for (int opening = 0; opening < 2; ++opening) {
                const Opened o = OpenAgain(true);
                EXPECT_TRUE(o.failed);
                EXPECT_TRUE(Contains(o.told, kReadOnlyCorrupt));
                EXPECT_TRUE(testing_support::ReadFileBytes(doc) == cut);
            }
            const Opened no = OpenAgain(false, platform::ModalResult::No);
            EXPECT_TRUE(no.failed);
            EXPECT_EQ(ui.asked.size(), 1u);
            // What a No leaves is the concern of the loss told after it; the Yes
            // is taken from the copy as cut.
            const Opened yes = OpenCopy(cut, false);
            EXPECT_FALSE(yes.failed);
            EXPECT_EQ(yes.shown, before);
            EXPECT_TRUE(Contains(yes.told, kUncountedTold));
            for (bool readOnly : {false, true}) {
                const Opened again = OpenAgain(readOnly);
                EXPECT_EQ(again.shown, before);
                EXPECT_EQ(again.told, std::vector<std::string>{kUncountedTold});
            }
        }
    }
}

// Damage in the chain of the topic tree's record (300, the only copy here) ahead
// of it: read-only, the read-only road and nothing written; writable answered
// No, the opening fails and writes nothing; answered Yes, the repair shows the
// 30 topics, and later openings show them without a question.
TEST_F(DamageTest, DamageAheadOfTheTreeRecordTakesTheRepairRoad) {
    const std::string good = MakeDocument();
    const std::vector<Block> blocks = testing_support::StoredBlocks(good);
    const Block* tree = testing_support::BlockOf(blocks, store::kRecTopicTree);
    ASSERT_NE(tree, nullptr);
    const std::pair<const char*, std::string> copies[] = {
        {"loop before 300", testing_support::WithLoopBefore(good, store::kRecTopicTree)},
        {"300 marked free", testing_support::WithRecordMarkedFree(good, store::kRecTopicTree)},
        {"zeroed page over 300's header", testing_support::WithZeroedPage(good, tree->at / 4096)},
    };
    for (const auto& [label, bytes] : copies) {
        SCOPED_TRACE(label);
        ASSERT_NE(bytes, good);
        testing_support::WriteFileBytes(doc, bytes);
        for (int opening = 0; opening < 2; ++opening) {
            const Opened o = OpenAgain(true);
            EXPECT_TRUE(o.failed);
            EXPECT_TRUE(Contains(o.told, kReadOnlyCorrupt));
            const Opened no = OpenAgain(false, platform::ModalResult::No);
            EXPECT_TRUE(no.failed);
            EXPECT_EQ(ui.asked.size(), 1u);
            EXPECT_TRUE(testing_support::ReadFileBytes(doc) == bytes);
        }
        const Opened yes = OpenAgain(false);
        EXPECT_FALSE(yes.failed);
        EXPECT_EQ(ui.asked.size(), 1u);
        // The page takes the items whose headers it covers; the rest are intact.
        size_t intact = kTopics;
        if (std::string(label).starts_with("zeroed")) {
            intact = 0;
            for (const Block& k : blocks)
                intact += !k.free && k.group == store::kGroupItem && k.at + testing_support::kBlockHeader <= tree->at / 4096 * 4096;
            EXPECT_TRUE(Contains(yes.told, kUncountedTold));
        }
        EXPECT_EQ(yes.shown, intact);
        for (bool readOnly : {false, true}) {
            const Opened again = OpenAgain(readOnly);
            EXPECT_FALSE(again.failed);
            EXPECT_EQ(again.shown, intact);
            EXPECT_TRUE(ui.asked.empty());
        }
    }
}

}  // namespace
}  // namespace topics::testing_topics
