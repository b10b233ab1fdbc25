// The k-th write of a whole document session fails, for every k: the document
// must then reopen (or report its damage with the block file's message), and
// every record whose write completed before the failure must read back intact.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include "store/block_file.h"
#include "store/file_io.h"
#include "store/object_store.h"
#include "store/nv_records.h"
#include "store_test_support.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"

namespace {

using namespace store;
using store_testing::TMemoryTree;

std::string TopicText(int i, int version) {
    std::string text = "{\\rtf1 topic " + std::to_string(i) + " version " + std::to_string(version) + " ";
    for (int j = 0; text.size() < static_cast<size_t>(100 + 250 * i + 3000 * version); ++j)
        text += "word" + std::to_string((j * 7 + i) % 13) + " ";
    return text + "}";
}

// What the session has completed so far: the state that must survive.
struct Expected {
    std::map<int32_t, std::string> texts;  // text record -> plain text
    std::map<int32_t, std::string> names;  // item record -> name
    std::set<int32_t> deleted;
    int32_t inFlight = 0;      // the record being rewritten or deleted
    int treesSaved = 0;        // completed topic tree saves
    bool treeInFlight = false;
};

void FillTree(TMemoryTree& tree, const std::vector<int32_t>& items, bool nested) {
    tree.data.Clear();
    int32_t parent = TTreeStreamData::kNoParent;
    for (size_t i = 0; i < items.size(); ++i) {
        uint8_t payload[10] = {};
        for (int b = 0; b < 4; ++b) payload[b] = static_cast<uint8_t>(items[i] >> (8 * b));
        const int32_t node = tree.data.Add(nested && i % 2 ? parent : TTreeStreamData::kNoParent,
                                           TTreeNodeHeader{}, payload);
        if (!(nested && i % 2)) parent = node;
    }
}

// The session: create, 20 topics with texts, the tree saved twice, every other
// text rewritten longer, the last five topics deleted.
void RunSession(const std::string& path, Expected& e) {
    TKWODB db;
    db.Open(path, true);
    std::vector<int32_t> items, texts;
    for (int i = 0; i < 20; ++i) {
        auto text = db.NewObject<TNvListData>(kGroupText).As<IKWOText>();
        text->SetText(TopicText(i, 0));
        text->Save();
        e.texts[text->GetRecNum()] = TopicText(i, 0);
        auto item = db.NewObject<TNvListItem>(kGroupItem).As<INvListItem>();
        item->SetItemName("Topic " + std::to_string(i));
        item->SetDataObjectId(text->GetRecNum());
        item->Save();
        e.names[item->GetRecNum()] = "Topic " + std::to_string(i);
        items.push_back(item->GetRecNum());
        texts.push_back(text->GetRecNum());
    }
    TMemoryTree tree;
    for (int round = 0; round < 2; ++round) {
        FillTree(tree, items, round == 1);
        e.treeInFlight = true;
        db.SaveTopicTree(tree);
        e.treeInFlight = false;
        ++e.treesSaved;
    }
    for (int i = 0; i < 20; i += 2) {
        auto text = db.GetObject<TNvListData>(texts[i]).As<IKWOText>();
        text->SetText(TopicText(i, 1));
        e.inFlight = texts[i];
        text->Save();
        e.texts[texts[i]] = TopicText(i, 1);
        e.inFlight = 0;
    }
    for (int i = 15; i < 20; ++i) {
        for (int32_t r : {items[i], texts[i]}) {
            e.inFlight = r;
            db.UncacheAndDelete(r);
            e.texts.erase(r);
            e.names.erase(r);
            e.deleted.insert(r);
            e.inFlight = 0;
        }
    }
    db.Close();
}

bool IsCorruptionMessage(const std::string& message, const std::string& path) {
    static const char* const kPrefixes[] = {"Short header. File seems corrupted: ",
                                            "Header error: begMark. File seems corrupted: ",
                                            "Header error: endMark. File seems corrupted: ",
                                            "Header error: isFree. File seems corrupted: ",
                                            "Short data. File seems corrupted: ", "Unrecognized file format: "};
    for (const char* p : kPrefixes)
        if (message == p + path) return true;
    return false;
}

TEST(ObjectStoreFaults, EveryFailedWriteLeavesCompletedRecordsIntact) {
    testing_support::TempDir dir;
    testing_support::ScriptedUi ui;
    const std::string path = dir.file("doc.varnook");

    int64_t totalWrites = 0;
    {
        TFaultPlan counting;
        TScopedFaultPlan scoped(counting);
        Expected e;
        RunSession(path, e);
        totalWrites = counting.writes;
    }
    ASSERT_GT(totalWrites, 60);

    int reopened = 0;
    for (int64_t k = 1; k <= totalWrites; ++k) {
        SCOPED_TRACE("write " + std::to_string(k) + " fails");
        std::filesystem::remove(path);
        Expected e;
        {
            TFaultPlan plan;
            plan.failWriteAt = k;
            TScopedFaultPlan scoped(plan);
            EXPECT_THROW(RunSession(path, e), platform::Exception);
            EXPECT_TRUE(plan.writeFailed);
        }
        if (!std::filesystem::exists(path)) continue;  // the creation itself failed

        TKWODB db;
        try {
            db.Open(path, false);
        } catch (const platform::Exception& error) {
            EXPECT_TRUE(IsCorruptionMessage(error.what(), path)) << error.what();
            continue;
        }
        ++reopened;
        for (const auto& [r, text] : e.texts) {
            if (r == e.inFlight) continue;
            EXPECT_EQ(db.GetObject<TNvListData>(r).As<IKWOText>()->GetText(), text) << "text " << r;
        }
        for (const auto& [r, name] : e.names) {
            if (r == e.inFlight) continue;
            EXPECT_EQ(db.GetObject<TNvListItem>(r).As<INvListItem>()->GetItemName(), name) << "item " << r;
        }
        for (int32_t r : e.deleted) EXPECT_FALSE(db.ObjectExists(r)) << "deleted " << r;
        if (e.inFlight) {
            // The record being rewritten or deleted: old, new, absent, or reported damaged.
            try {
                if (db.ObjectExists(e.inFlight)) db.GetObject<TNvListData>(e.inFlight);
            } catch (const platform::Exception&) {
            }
        }
        if (e.treesSaved > 0) {
            TMemoryTree loaded;
            db.LoadTopicTree(loaded);
            // The latest completed tree, or the one whose save was under way.
            const bool nested = loaded.data.RootCount() < loaded.data.Nodes().size();
            if (!e.treeInFlight || e.treesSaved == 2) {
                EXPECT_EQ(nested, e.treesSaved == 2);
            }
            EXPECT_EQ(loaded.data.Nodes().size(), 20u);
        }
        // The listing walks every chain without damage.
        int fill = 0;
        EXPECT_NO_THROW(db.ListGroup(kGroupItem, fill));
    }
    EXPECT_GT(reopened, totalWrites / 2);
}

}  // namespace
