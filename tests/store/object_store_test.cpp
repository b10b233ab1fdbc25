/*
 * Tests the object store (`TKWODB`) through its cache, record deletion, closing and reopening,
 * text compression and encryption, unreadable records, keys, version conversion, the alternating
 * topic tree records, the doubled keyword tree and failing file reads and writes. Each
 * `ObjectStore` test opens a store in its own temporary folder, and a scripted UI records every
 * message the store tells and answers its questions from a prepared list. Helpers read and write a
 * record's stored bytes straight through the block file, so a test can compare what lies on disk
 * with what the object holds. `StoredTrees` adds stamping and loading of tree records, and
 * `DamagedTreeCopies` runs its tests once per set of damaged copies.
 */
#include "store/object_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>

#include "store/block_file.h"
#include "store/compress.h"
#include "store/file_io.h"
#include "store/nv_records.h"
#include "store_test_support.h"
#include "support/block_damage.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"

namespace {

using namespace store;
using platform::ModalResult;
using store_testing::Cat;
using store_testing::Hex;
using store_testing::Short;
using store_testing::TMemoryTree;
using store_testing::Text;

// Shared fixture: `SetUp` opens the store at `path`, and `Reopen` closes it and opens the same
// path with false as the second argument.
class ObjectStore : public testing::Test {
protected:
    void SetUp() override { db.Open(path, true); }

    // Saving gives the new item a record number; the returned reference keeps it in the cache.
    Ref<INvListItem> NewItem(const std::string& name) {
        auto item = db.NewObject<TNvListItem>(kGroupItem).As<INvListItem>();
        item->SetItemName(name);
        item->Save();
        return item;
    }
    Ref<IKWOText> NewText(const std::string& text) {
        auto data = db.NewObject<TNvListData>(kGroupText).As<IKWOText>();
        data->SetText(text);
        data->Save();
        return data;
    }
    // The stored text property of a group-2 record, as it lies in the file.
    std::string StoredText(int32_t recNum) {
        auto obj = db.NewObject<TNvListData>(kGroupText);
        platform::TReader(db.BlockFile()->ReadRecord(recNum)).ReadRootComponent(*ObjectOf(obj));
        return obj.As<IKWOText>()->GetText();
    }
    // The opposite of `StoredText`: the object's stream goes straight into the record, so `stored`
    // lands there without passing through the store's save and its compression or encryption.
    void PutText(int32_t recNum, const std::string& stored) {
        auto obj = db.NewObject<TNvListData>(kGroupText);
        obj.As<IKWOText>()->SetText(stored);
        db.BlockFile()->PutRecord(kGroupText, recNum, ObjectOf(obj)->SaveToStream());
    }
    void Reopen(bool readOnly = false) {
        db.Close();
        // `ReadOnly` is set between `Close` and `Open` so that it applies to the next opening.
        db.ReadOnly = readOnly;
        db.Open(path, false);
    }

    // Members are built in declaration order, so `dir` exists before `path` is computed from it;
    // they are destroyed in reverse, so `db` closes while `ui` and the folder still exist.
    testing_support::TempDir dir;
    testing_support::ScriptedUi ui;
    std::string path = dir.file("doc.varnook");
    TKWODB db;
};

// The cache holds one object per record while references live; once the last outside reference
// goes, the object is dropped, and an unsaved change is lost because the next read comes from the
// file.
TEST_F(ObjectStore, CacheGivesOneLiveObjectAndReadsAgainAfterRelease) {
    int32_t r;
    {
        auto item = NewItem("first");
        r = item->GetRecNum();
        EXPECT_EQ(r, kFirstObjectRecNum);
        EXPECT_EQ(db.CacheCount(), 1u);
        auto again = db.GetObject<TNvListItem>(r);
        EXPECT_EQ(ObjectOf(again), ObjectOf(item));
        EXPECT_EQ(item->GetRefCount(), 3);  // item, again, the cache
        item->SetItemName("unsaved");
    }
    EXPECT_EQ(db.CacheCount(), 0u);
    auto fresh = db.GetObject<TNvListItem>(r).As<INvListItem>();
    EXPECT_EQ(fresh->GetItemName(), "first");
    EXPECT_FALSE(fresh->GetChanged());
}

// With keep-cached set, the cache keeps the object after every outside reference is gone; the
// count of 2 is the returned reference plus the cache's own.
TEST_F(ObjectStore, KeepCachedObjectsStayAfterRelease) {
    int32_t r;
    {
        auto item = NewItem("kept");
        item->SetKeepCached(true);
        r = item->GetRecNum();
    }
    EXPECT_EQ(db.CacheCount(), 1u);
    EXPECT_EQ(db.GetObject<TNvListItem>(r)->GetRefCount(), 2);
    db.Uncache(r);
    EXPECT_EQ(db.CacheCount(), 0u);
}

// An object that is never saved takes no record number, leaves nothing cached and does not mark
// the store modified.
TEST_F(ObjectStore, NewObjectReleasedUnsavedWritesNothing) {
    const int32_t next = db.PeekNextRecNum();
    db.NewObject<TNvListItem>(kGroupItem).As<INvListItem>()->SetItemName("never saved");
    EXPECT_EQ(db.PeekNextRecNum(), next);
    EXPECT_EQ(db.CacheCount(), 0u);
    EXPECT_FALSE(db.Modified());
}

// `Delete` clears keep-cached, but the record goes away only when the last reference (`second`
// here) is released.
TEST_F(ObjectStore, DeleteRemovesTheRecordWithTheLastReference) {
    auto item = NewItem("gone");
    const int32_t r = item->GetRecNum();
    auto second = db.GetObject<TNvListItem>(r);
    item->SetKeepCached(true);
    item->Delete();
    EXPECT_FALSE(item->GetKeepCached());
    item.reset();
    EXPECT_TRUE(db.BlockFile()->RecordExists(r));
    second.reset();
    EXPECT_FALSE(db.BlockFile()->RecordExists(r));
    EXPECT_FALSE(db.ObjectExists(r));
}

// Closing while an object is held outside raises `EKWODBObjectInUse` and leaves the store open
// with its cache intact; `Uncache` of a held record raises the same error.
TEST_F(ObjectStore, CloseWhileReferencedRaisesAndKeepsTheStore) {
    auto item = NewItem("held");
    try {
        db.Close();
        FAIL() << "no error";
    } catch (const EKWODBObjectInUse& e) {
        EXPECT_STREQ(e.what(), "The object is in use outside the database.");
    }
    EXPECT_TRUE(db.IsOpen());
    EXPECT_EQ(db.CacheCount(), 1u);
    EXPECT_THROW(db.Uncache(item->GetRecNum()), EKWODBObjectInUse);
    item.reset();
    db.Close();
    EXPECT_FALSE(db.IsOpen());
}

// Opening another file drops even the kept objects, so a record number is never served from the
// old file's cache.
TEST_F(ObjectStore, OpenOnAnOpenStoreClearsItsCache) {
    {
        auto item = NewItem("old file");
        item->SetKeepCached(true);
    }
    ASSERT_EQ(db.CacheCount(), 1u);
    db.Open(dir.file("other.varnook"), true);
    EXPECT_EQ(db.CacheCount(), 0u);
    // Record 500 of the new file is not the old file's object.
    EXPECT_FALSE(db.ObjectExists(kFirstObjectRecNum));
}

// Destroying a store while `item` is still held tells the in-use message and detaches the object:
// its store becomes null, `Save` raises, and the final release must not touch the destroyed store.
TEST_F(ObjectStore, DestroyedStoreLeavesHeldObjectsDetachedAndTells) {
    Ref<INvListItem> item;
    {
        TKWODB other;
        other.Open(dir.file("other.varnook"), true);
        item = other.NewObject<TNvListItem>(kGroupItem).As<INvListItem>();
        item->Save();
        auto unsaved = other.NewObject<TNvListItem>(kGroupItem);
        // `unsaved` dies before `other`; `item` outlives it.
    }
    EXPECT_TRUE(ui.ToldContains("The object is in use outside the database."));
    EXPECT_EQ(item.As<IKWOPersistent>()->GetDB(), nullptr);
    EXPECT_THROW(item->Save(), platform::Exception);
    item.reset();  // no crash: the object no longer reaches the store
}

// The record at `kRecListMisc` is written without setting `Modified`; a normal item save sets it.
TEST_F(ObjectStore, ListSettingsDoNotMarkModifiedOtherSavesDo) {
    auto misc = db.NewObject<TNvListMisc>(kGroupListMisc);
    misc->SetRecNum(kRecListMisc);
    misc->Save();
    EXPECT_FALSE(db.Modified());
    EXPECT_TRUE(db.BlockFile()->RecordExists(kRecListMisc));
    NewItem("x");
    EXPECT_TRUE(db.Modified());
    db.SetModified(false);
    EXPECT_FALSE(db.Modified());
}

// The hand-built stream stores a name with the marker; a read-only store hands the name back with
// the marker, while a writable one strips it and saves the record at once.
TEST_F(ObjectStore, Utf8NameLosesMarkerOnlyInWritableStore) {
    const auto stream = Cat({Text("TPF0"), Short("TNvListItem"), {0}, Short("groupId"), {2, 1}, Short("itemName"),
                             Hex("14 02000000 C3A9"), {0, 0}});
    db.BlockFile()->PutRecord(kGroupItem, 600, stream);
    Reopen(true);
    EXPECT_EQ(db.GetObject<TNvListItem>(600).As<INvListItem>()->GetItemName(), "#UTF8#\xE9");
    Reopen(false);
    EXPECT_EQ(db.GetObject<TNvListItem>(600).As<INvListItem>()->GetItemName(), "\xE9");
    // Saved at once, as plain bytes.
    const auto stored = db.BlockFile()->ReadRecord(600);
    const auto plain = Cat({Short("itemName"), {6, 1, 0xE9}});
    EXPECT_NE(std::search(stored.begin(), stored.end(), plain.begin(), plain.end()), stored.end());
}

// With `CompressTexts` on, a long text is stored behind the LH5 header. With it off, a text is
// stored as it is, unless it starts like that header; then it gets the NON header, so reading it
// back gives the original text and not an attempt to expand it.
TEST_F(ObjectStore, TextsAreStoredCompressedRawOrWithNonHeader) {
    const std::string text(2000, 'a');
    auto t = NewText(text);
    EXPECT_EQ(StoredText(t->GetRecNum()).substr(0, 8), std::string("SPIS\x1A" "LH5", 8));
    EXPECT_EQ(t->GetText(), text);  // the object keeps plain text

    db.CompressTexts = false;
    auto raw = NewText("short plain text, stored as it is");
    EXPECT_EQ(StoredText(raw->GetRecNum()), "short plain text, stored as it is");
    const std::string lookalike = std::string("SPIS\x1A", 5) + "LH5 but only a text, no item";
    auto tricky = NewText(lookalike);
    EXPECT_EQ(StoredText(tricky->GetRecNum()).substr(0, 8), std::string("SPIS\x1A" "NON", 8));
    const int32_t r = tricky->GetRecNum();
    tricky.reset();
    EXPECT_EQ(db.GetObject<TNvListData>(r).As<IKWOText>()->GetText(), lookalike);
}

// The limit is exclusive: a text of exactly `kLargeTextSize` triggers no owner switching and no
// progress, while one byte more disables the owner, then enables it again, and reports progress.
// The compressor's own progress hook is cleared afterwards.
TEST_F(ObjectStore, LargeTextsDisableTheOwnerAndReportProgress) {
    std::vector<bool> enabled;
    int reports = 0;
    db.OnEnableOwner = [&](bool e) { enabled.push_back(e); };
    db.OnCompressProgress = [&](int&) { ++reports; };
    NewText(std::string(kLargeTextSize, 'x'));
    EXPECT_TRUE(enabled.empty());
    EXPECT_EQ(reports, 0);
    auto big = NewText(std::string(kLargeTextSize + 1, 'x'));
    EXPECT_EQ(enabled, (std::vector<bool>{false, true}));
    EXPECT_GT(reports, 0);
    EXPECT_EQ(db.Compressor()->OnShowProgress, nullptr);
    const int32_t r = big->GetRecNum();
    big.reset();
    EXPECT_EQ(db.GetObject<TNvListData>(r).As<IKWOText>()->GetText().size(), kLargeTextSize + 1);
}

// A progress callback that sets the percent to -1 makes the large save fail. In a keyed store the
// record keeps its old encrypted bytes, the object keeps its plain text and stays changed, and the
// user is told of the encryption error.
TEST_F(ObjectStore, KeyedStoreNeverSavesPlainTextWhenEncryptionFails) {
    db.SetKey(12345678);
    auto t = NewText("secret one");
    const int32_t r = t->GetRecNum();
    const std::string before = StoredText(r);
    db.OnCompressProgress = [](int& percent) { percent = -1; };
    t->SetText(std::string(kLargeTextSize + 1, 's'));
    // Clearing the changed flag first shows that the failed save itself sets it again.
    t->SetChanged(false);
    t->Save();
    EXPECT_TRUE(t->GetChanged());
    EXPECT_EQ(t->GetText().size(), kLargeTextSize + 1);
    EXPECT_EQ(StoredText(r), before);
    EXPECT_TRUE(ui.ToldContains("An unexpected error occurred during encryption"));
}

// A text whose record stream cannot be made (no memory, say).
class TUnstreamableText : public TNvListData {
public:
    std::vector<uint8_t> SaveToStream() override { throw platform::Exception("no stream"); }
    std::vector<uint8_t> SaveToStreamAs(const std::string&) const override { throw platform::Exception("no stream"); }
};

// The encrypted form is only ever written to the record: a save that fails on the
// way leaves the object holding its plain text and the record its old bytes.
TEST_F(ObjectStore, FailedSaveOfAKeyedTextKeepsThePlainTextInTheObject) {
    db.SetKey(12345678);
    auto t = db.NewObject<TUnstreamableText>(kGroupText).As<IKWOText>();
    t->SetText("plain words");
    EXPECT_THROW(t->Save(), platform::Exception);
    EXPECT_EQ(t->GetText(), "plain words");
    // Record number 0 shows that the failed first save never took a record.
    EXPECT_EQ(t->GetRecNum(), 0);
}

// Without a key, the same compression failure falls back to storing the plain text, and nothing is
// told.
TEST_F(ObjectStore, UnkeyedStoreSavesPlainTextWhenCompressionFails) {
    db.OnCompressProgress = [](int& percent) { percent = -1; };
    auto t = NewText(std::string(kLargeTextSize + 1, 'p'));
    EXPECT_EQ(StoredText(t->GetRecNum()), std::string(kLargeTextSize + 1, 'p'));
    EXPECT_TRUE(ui.told.empty());
}

TEST_F(ObjectStore, KeyedStoreReadsAnEmptyStoredTextAsStar) {
    db.SetKey(11112222);
    PutText(700, "");
    EXPECT_EQ(db.GetObject<TNvListData>(700).As<IKWOText>()->GetText(), "*");
    TCompress check;
    check.SetKey(11112222);
    EXPECT_EQ(check.ExpandString(StoredText(700)), "*");
}

TEST_F(ObjectStore, CorruptTextReadsAsCorruptedAndIsNeverWrittenBack) {
    TCompress c;
    std::string item = c.CompressString(std::string(500, 'q') + "tail", coLH5);
    // Flipping one byte near the end of the compressed stream spoils it without touching its
    // header.
    item[item.size() - 3] ^= 0x55;
    PutText(701, item);
    try {
        db.GetObject<TNvListData>(701);
        FAIL() << "no error";
    } catch (const EDataCorrupted& e) {
        EXPECT_STREQ(e.what(), "problem");
    }
    // After the failed read the store reports `DecryptFailed`, and the next read gives an object
    // whose text is "corrupted". Saving that object raises, so the damaged record is never
    // overwritten with the placeholder.
    EXPECT_TRUE(db.DecryptFailed());
    auto cached = db.GetObject<TNvListData>(701);
    auto text = cached.As<IKWOText>();
    EXPECT_EQ(text->GetText(), "corrupted");
    EXPECT_THROW(text->Save(), EDataCorrupted);
    EXPECT_EQ(StoredText(701), item);
    // A text the user writes anew may be saved.
    text->SetText("rewritten");
    text->Save();
    EXPECT_NE(StoredText(701), item);
}

// A record too short for a stream, or holding something else, names itself and
// the file as an empty one does; a stored read tells it once per opening.
TEST_F(ObjectStore, RecordWithoutAStreamIsNamedAndToldOnce) {
    // Each case pairs the bytes put into record 702 with the message start the store must give for
    // them.
    struct Case {
        std::string data;
        const char* told;
    };
    const Case cases[] = {
        {"", "Empty record 702. File seems corrupted: "},
        {"T", "Invalid stream format in record 702. File seems corrupted: "},
        {"TPF", "Invalid stream format in record 702. File seems corrupted: "},
        {"XPF0\x0bTNvListData\0\0\0", "Invalid stream format in record 702. File seems corrupted: "},
    };
    for (const Case& c : cases) {
        // The four cases have different byte lengths, so the size tells them apart in a failure
        // trace.
        SCOPED_TRACE(c.data.size());
        db.BlockFile()->PutRecord(kGroupText, 702, std::vector<uint8_t>(c.data.begin(), c.data.end()));
        for (bool readOnly : {false, true}) {
            Reopen(readOnly);
            // Clearing after `Reopen` counts only what this opening tells. Both attempts raise an
            // error marked as told, yet the UI shows one message, opening the line with the file's
            // path.
            ui.told.clear();
            const std::string told = c.told + path;
            for (int attempt = 0; attempt < 2; ++attempt) {
                try {
                    db.GetStoredObject<TNvListData>(702);
                    ADD_FAILURE() << "no error";
                } catch (const EUnreadableRecord& e) {
                    EXPECT_EQ(e.Message(), told);
                    EXPECT_TRUE(e.Told());
                }
            }
            ASSERT_EQ(ui.told.size(), 1u);
            EXPECT_EQ(ui.told[0].kind, platform::MsgKind::Error);
            EXPECT_TRUE(ui.told[0].text.starts_with(told + "\r\n")) << ui.told[0].text;
        }
        Reopen();
        // A plain read names it too, and leaves the telling to its caller.
        ui.told.clear();
        // A plain `GetObject` on the same record raises too but tells nothing itself.
        if (!c.data.empty()) {
            EXPECT_THROW(db.GetObject<TNvListItem>(702), EUnreadableRecord);
            EXPECT_TRUE(ui.told.empty());
        }
    }
}

TEST_F(ObjectStore, KeyNeededAltKeyAndDetachedCopies) {
    db.SetKey(22223333);
    int32_t r;
    {
        auto t = NewText("locked text");
        r = t->GetRecNum();
    }
    // Key 1 is a wrong key. A handler that returns false makes the read raise `EInvalidKey` after
    // asking exactly once.
    db.SetKey(1);
    int asked = 0;
    db.OnKeyNeeded = [&] {
        ++asked;
        return false;
    };
    EXPECT_THROW(db.GetObject<TNvListData>(r), EInvalidKey);
    EXPECT_EQ(asked, 1);
    // `Uncache` drops any cached copy so that the next read goes back to the record.
    db.Uncache(r);
    // This handler sets the right key and returns true, so the same read then succeeds.
    db.OnKeyNeeded = [&] {
        db.SetKey(22223333);
        return true;
    };
    EXPECT_EQ(db.GetObject<TNvListData>(r).As<IKWOText>()->GetText(), "locked text");
    db.Uncache(r);

    db.SetKey(5);
    // With no handler, `AltKey` decrypts the record while the store's own key stays 5.
    db.AltKey = 22223333;
    db.OnKeyNeeded = nullptr;
    EXPECT_EQ(db.GetObject<TNvListData>(r).As<IKWOText>()->GetText(), "locked text");
    EXPECT_EQ(db.Key(), 5);
    db.AltKey = 0;
    db.Uncache(r);

    // A detached copy is decrypted with this store's key and re-encrypted by the target's.
    db.SetKey(22223333);
    TKWODB target;
    target.Open(dir.file("target.varnook"), true);
    target.SetKey(44445555);
    // `LoadDetached` decrypts with this store's key and returns an object with record 0 that this
    // store does not cache. Its first save into `target` takes target's first record and encrypts
    // with target's key, as the `TCompress` check with 44445555 shows.
    auto copy = db.LoadDetached(target, &Construct<TNvListData>, r, false);
    EXPECT_EQ(copy->GetRecNum(), 0);
    EXPECT_EQ(copy.As<IKWOText>()->GetText(), "locked text");
    EXPECT_EQ(db.CacheCount(), 0u);
    copy->Save();
    EXPECT_EQ(copy->GetRecNum(), kFirstObjectRecNum);
    TCompress check;
    check.SetKey(44445555);
    auto raw = target.NewObject<TNvListData>(kGroupText);
    platform::TReader(target.BlockFile()->ReadRecord(copy->GetRecNum())).ReadRootComponent(*ObjectOf(raw));
    EXPECT_EQ(check.ExpandString(raw.As<IKWOText>()->GetText()), "locked text");
}

TEST_F(ObjectStore, Version256IsConvertedOnlyAfterYes) {
    NewItem("old");
    db.Close();
    {
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(2);
        f.put(0x00).put(0x01);  // 256
    }
    int converted = 0;
    db.OnConverted = [&](TKWODB&) { ++converted; };
    db.Open(path, false);
    EXPECT_TRUE(db.NeedsConversion());
    EXPECT_FALSE(db.HasTopicTree());
    TMemoryTree tree;
    tree.Fill(1, 1);
    // Each write asks once. The first two answers refuse conversion, so the item save tells the
    // read-only message and the topic tree is not written; the third answer converts the file,
    // which calls `OnConverted` once and leaves version 257 on disk.
    ui.answers = {ModalResult::No, ModalResult::No, ModalResult::Yes};
    NewItem("refused");
    db.SaveTopicTree(tree);
    EXPECT_EQ(ui.asked.size(), 2u);
    EXPECT_TRUE(ui.ToldContains("The file has been opened as a read only file."));
    EXPECT_FALSE(db.BlockFile()->RecordExists(kRecTopicTree));
    EXPECT_EQ(converted, 0);
    NewItem("accepted");
    EXPECT_EQ(converted, 1);
    EXPECT_FALSE(db.NeedsConversion());
    db.Close();
    const std::string bytes = testing_support::ReadFileBytes(path);
    EXPECT_EQ(static_cast<uint8_t>(bytes[2]) | (static_cast<uint8_t>(bytes[3]) << 8), 257);
}

// ---- stored trees

class StoredTrees : public ObjectStore {
protected:
    // The first 8 bytes of a topic tree record hold its stamp as a double. `Stamp` writes them
    // least significant byte first; `StampOf` copies them back into a double.
    void Stamp(int32_t recNum, double value) {
        auto data = db.BlockFile()->ReadRecord(recNum);
        uint64_t bits;
        std::memcpy(&bits, &value, 8);
        for (int i = 0; i < 8; ++i) data[i] = static_cast<uint8_t>(bits >> (8 * i));
        db.BlockFile()->PutRecord(kGroupTopicTree, recNum, data);
    }
    double StampOf(int32_t recNum) {
        auto data = db.BlockFile()->ReadRecord(recNum);
        double v;
        std::memcpy(&v, data.data(), 8);
        return v;
    }
    // Loads into a fresh tree and returns its mark, which names the save that was loaded; `Fill`
    // takes a node count and then a mark.
    uint8_t Loaded() {
        TMemoryTree t;
        db.LoadTopicTree(t);
        return t.Mark();
    }
    TMemoryTree tree;
};

// Saves alternate between records 300 and 301, each with a later stamp, and loading takes the
// later stamp. Neither loading nor saving the topic tree sets `Modified`.
TEST_F(StoredTrees, TopicTreeRecordsAlternateAndTheLaterLoads) {
    EXPECT_FALSE(db.HasTopicTree());
    tree.Fill(3, 1);
    db.SaveTopicTree(tree);
    EXPECT_EQ(db.CurrentTreeRecord(), kRecTopicTree);
    tree.Fill(2, 2);
    db.SaveTopicTree(tree);
    EXPECT_EQ(db.CurrentTreeRecord(), kRecTopicTree + 1);
    EXPECT_GT(StampOf(301), StampOf(300));
    EXPECT_EQ(Loaded(), 2);
    tree.Fill(1, 3);
    db.SaveTopicTree(tree);
    EXPECT_EQ(db.CurrentTreeRecord(), kRecTopicTree);
    EXPECT_EQ(Loaded(), 3);
    EXPECT_TRUE(db.HasTopicTree());
    EXPECT_EQ(db.GetTopicTreeCount(tree), 1u);
    EXPECT_EQ(tree.clears, 1);
    EXPECT_EQ(db.CurrentTreeRecord(), kRecTopicTree);  // loading does not change it
    EXPECT_FALSE(db.Modified());
}

TEST_F(StoredTrees, EqualStampsLoad300AndStampsNeverGoBackwards) {
    tree.Fill(1, 1);
    db.SaveTopicTree(tree);
    tree.Fill(1, 2);
    db.SaveTopicTree(tree);
    Stamp(300, 50000.0);
    Stamp(301, 50000.0);
    // With equal stamps, record 300 wins.
    EXPECT_EQ(Loaded(), 1);
    // A stamp from the future (a clock that went back since): the next save still wins.
    const double future = 60000.0;  // later than now and than 300's stamp
    Stamp(301, future);
    tree.Fill(1, 3);
    db.SaveTopicTree(tree);  // goes to 300 (first save after the last one went to 301)
    // A new stamp is at least one millisecond, 1/86400000 day, past the other record's stamp:
    // 60000 becomes about 60000.0000000116 even though the clock reads earlier.
    EXPECT_NEAR(StampOf(300), future + 1.0 / 86400000.0, 1e-9);
    EXPECT_EQ(Loaded(), 3);
}

TEST_F(StoredTrees, NewStampIsLocalTimeNow) {
    tree.Fill(1, 1);
    const std::time_t before = std::time(nullptr);
    db.SaveTopicTree(tree);
    std::tm local{};
    localtime_r(&before, &local);
    // Stamps count days in local time: Unix seconds plus the zone offset, divided by 86400, plus
    // 25569, the day number of the Unix epoch on this scale. Three seconds of slack cover the
    // save's duration.
    const double expected = 25569.0 + (static_cast<double>(before) + local.tm_gmtoff) / 86400.0;
    EXPECT_NEAR(StampOf(300), expected, 3.0 / 86400.0);
}

TEST_F(StoredTrees, UnloadableTreeFallsBackWithWarningWhenWritable) {
    tree.Fill(1, 1);
    db.SaveTopicTree(tree);
    tree.Fill(1, 2);
    db.SaveTopicTree(tree);
    TMemoryTree refusing;
    // The tree refuses to load mark 2, the copy in 301. The store then falls back to 300 (mark 1);
    // a writable store tells a recovery warning, a read-only one tells nothing.
    refusing.refuseMark = 2;
    db.LoadTopicTree(refusing);
    EXPECT_EQ(refusing.Mark(), 1);
    EXPECT_TRUE(ui.ToldContains("Varnook just recovered from a read error on the topics list."));

    ui.told.clear();
    Reopen(true);
    TMemoryTree again;
    again.refuseMark = 2;
    db.LoadTopicTree(again);
    EXPECT_EQ(again.Mark(), 1);
    EXPECT_TRUE(ui.told.empty());

    // Only 301 is a candidate once 300 holds a zero stamp; refusing it leaves nothing.
    Reopen(false);
    // A zero stamp makes 300 no candidate, so refusing 301 leaves no tree and raises "VTList not
    // found".
    db.BlockFile()->PutRecord(kGroupTopicTree, 300, Hex("0000000000000000 00"));
    TMemoryTree neither;
    neither.refuseMark = 2;
    try {
        db.LoadTopicTree(neither);
        FAIL() << "no error";
    } catch (const platform::Exception& e) {
        EXPECT_STREQ(e.what(), "VTList not found");
    }
}

TEST_F(StoredTrees, NoTreeRecordsIsVtListNotFound) {
    EXPECT_THROW(db.LoadTopicTree(tree), platform::Exception);
    EXPECT_THROW(db.GetTopicTreeCount(tree), platform::Exception);
}

// `SaveTree` writes the same bytes to 310 and its backup 311 and, unlike the topic tree, sets
// `Modified`. Garbage in 310 makes the store load 311 with a warning; a missing 310 loads 311
// silently; damage to both raises `ETreeStreamError` without telling.
TEST_F(StoredTrees, KeywordTreeIsWrittenTwiceAndRecoveredFromItsBackup) {
    tree.Fill(2, 7);
    db.SetModified(false);
    db.SaveTree(tree, kRecKeywordTree);
    EXPECT_TRUE(db.Modified());
    EXPECT_EQ(db.BlockFile()->ReadRecord(310), db.BlockFile()->ReadRecord(311));

    TMemoryTree loaded;
    db.LoadTree(loaded, kRecKeywordTree, "Keywords");
    EXPECT_EQ(loaded.Mark(), 7);
    EXPECT_TRUE(ui.told.empty());

    db.BlockFile()->PutRecord(kGroupKeywordTree, 310, Hex("DEADBEEF"));
    TMemoryTree recovered;
    db.LoadTree(recovered, kRecKeywordTree, "Keywords");
    EXPECT_EQ(recovered.Mark(), 7);
    EXPECT_TRUE(ui.ToldContains("The record Keywords seems corrupted. Trying to recover from a backup record."));

    ui.told.clear();
    db.BlockFile()->DeleteRecord(310);
    TMemoryTree backupOnly;
    db.LoadTree(backupOnly, kRecKeywordTree, "Keywords");
    EXPECT_EQ(backupOnly.Mark(), 7);
    EXPECT_TRUE(ui.told.empty());

    db.BlockFile()->PutRecord(kGroupKeywordTree, 311, Hex("00"));
    // Damage to the last copy is the caller's to tell.
    EXPECT_THROW(db.LoadTree(backupOnly, kRecKeywordTree, "Keywords"), ETreeStreamError);
    EXPECT_TRUE(ui.told.empty());
}

// A record whose first block's header is marked free cannot be read at all.
struct DamagedCopies {
    const char* name;
    std::vector<int32_t> damaged;
};

// gtest calls this to print the parameter, so a failure shows its name and not raw bytes.
void PrintTo(const DamagedCopies& c, std::ostream* os) { *os << c.name; }

class DamagedTreeCopies : public StoredTrees, public testing::WithParamInterface<DamagedCopies> {
protected:
    void MarkFree(const std::vector<int32_t>& recNums) {
        // The store is closed while the file is edited and opened again afterwards, so it holds
        // nothing read before the damage.
        db.Close();
        for (int32_t r : recNums) ASSERT_TRUE(testing_support::MarkRecordFree(path, r));
        db.Open(path, false);
    }
    bool Damaged(int32_t r) const {
        const auto& d = GetParam().damaged;
        return std::find(d.begin(), d.end(), r) != d.end();
    }
};

// An unreadable topic tree copy counts as absent: the other copy loads without the
// recovery warning; with both gone there is no tree.
TEST_P(DamagedTreeCopies, TopicTreeComesFromTheReadableCopy) {
    tree.Fill(3, 1);
    db.SaveTopicTree(tree);  // 300
    tree.Fill(2, 2);
    db.SaveTopicTree(tree);  // 301, the later one
    MarkFree(GetParam().damaged);
    if (Damaged(300) && Damaged(301)) {
        EXPECT_FALSE(db.HasTopicTree());
        EXPECT_THROW(db.LoadTopicTree(tree), platform::Exception);
        return;
    }
    ASSERT_TRUE(db.HasTopicTree());
    // With 301 damaged, 300 loads: mark 1 and 3 nodes; otherwise 301 gives mark 2 and 2 nodes. A
    // damaged copy counts as absent, so no warning is told.
    const uint8_t expected = Damaged(301) ? 1 : 2;
    EXPECT_EQ(Loaded(), expected);
    EXPECT_EQ(db.GetTopicTreeCount(tree), expected == 1 ? 3u : 2u);
    EXPECT_TRUE(ui.told.empty());
}

// The keyword tree: a damaged first record sends the reader to its backup, and the
// backup message follows once it loaded; a damaged backup is never needed while
// the first record reads.
TEST_P(DamagedTreeCopies, KeywordTreeComesFromTheReadableRecord) {
    tree.Fill(2, 7);
    db.SaveTree(tree, kRecKeywordTree);
    std::vector<int32_t> damaged;
    // The keyword tree records lie 10 past the topic tree records, so 300 and 301 map to 310 and
    // 311.
    for (int32_t r : GetParam().damaged) damaged.push_back(r + 10);
    MarkFree(damaged);
    TMemoryTree loaded;
    if (Damaged(300) && Damaged(301)) {
        // Neither loads: nothing is told here, the caller says what opens without it.
        EXPECT_THROW(db.LoadTree(loaded, kRecKeywordTree, "Keywords"), platform::Exception);
        EXPECT_TRUE(ui.told.empty());
        return;
    }
    db.LoadTree(loaded, kRecKeywordTree, "Keywords");
    EXPECT_EQ(loaded.Mark(), 7);
    EXPECT_EQ(ui.ToldContains("The record Keywords seems corrupted. Trying to recover from a backup record."),
              Damaged(300));
}

// One run per damage set, each named by its `name` field through the lambda.
INSTANTIATE_TEST_SUITE_P(Table, DamagedTreeCopies,
                         testing::Values(DamagedCopies{"First", {300}}, DamagedCopies{"Second", {301}},
                                         DamagedCopies{"Both", {300, 301}}),
                         [](const testing::TestParamInfo<DamagedCopies>& info) { return std::string(info.param.name); });

// ---- failures of the file

TEST_F(ObjectStore, ReadFailingTwiceOnReadyFolderShowsOneErrorAndRaises) {
    auto item = NewItem("far");
    const int32_t r = item->GetRecNum();
    item.reset();
    TFaultPlan plan;
    // The read fails from the first read on while the folder stays in place: one error is shown,
    // the read raises, and the store is not taken as unplugged.
    plan.failReadAt = 1;
    TScopedFaultPlan scoped(plan);
    EXPECT_THROW(db.GetObject<TNvListItem>(r), platform::Exception);
    int errors = 0;
    for (const auto& t : ui.told) errors += t.kind == platform::MsgKind::Error;
    EXPECT_EQ(errors, 1);
    EXPECT_FALSE(db.Unplugged());
}

TEST_F(ObjectStore, ReleaseThatFailsToDeleteTellsAndDoesNotThrow) {
    auto item = NewItem("doomed");
    // The deleted item's record is removed when the last reference goes. That write fails, but the
    // release tells the repair message instead of raising, and the cache ends empty.
    item->Delete();
    {
        TFaultPlan plan;
        plan.failWriteAt = 1;
        TScopedFaultPlan scoped(plan);
        EXPECT_NO_THROW(item.reset());
        EXPECT_TRUE(plan.writeFailed);
    }
    EXPECT_TRUE(ui.ToldContains("will now try fixing this file"));
    EXPECT_EQ(db.CacheCount(), 0u);
}

// A port that brings the folder back while the store waits for it.
class ReplugUi : public testing_support::ScriptedUi {
public:
    std::function<void()> onProgress;
    bool Progress(int64_t current, int64_t total) override {
        if (onProgress) onProgress();
        return ScriptedUi::Progress(current, total);
    }
};

TEST(ObjectStoreDrive, UnpluggedFolderIsAwaitedThenTheReadRepeats) {
    testing_support::TempDir dir;
    const auto folder = dir.path() / "stick";
    std::filesystem::create_directory(folder);
    ReplugUi ui;
    TKWODB db;
    db.Open((folder / "doc.varnook").string(), true);
    int32_t r;
    {
        auto item = db.NewObject<TNvListItem>(kGroupItem).As<INvListItem>();
        item->SetItemName("on the stick");
        item->Save();
        r = item->GetRecNum();
    }
    // Reads fail from now on, until the stick comes back.
    TFaultPlan plan;
    plan.failReadAt = 1;
    TScopedFaultPlan scoped(plan);
    std::filesystem::rename(folder, dir.path() / "away");
    ui.onProgress = [&] {
        // The hook runs at every report; once the folder is back, it also clears the fault plan so
        // the repeated read succeeds.
        if (!std::filesystem::exists(dir.path() / "away")) return;
        std::filesystem::rename(dir.path() / "away", folder);
        plan.failReadAt = 0;
        plan.readFailed = false;
    };
    auto item = db.GetObject<TNvListItem>(r).As<INvListItem>();
    EXPECT_EQ(item->GetItemName(), "on the stick");
    EXPECT_TRUE(ui.ToldContains("ATTENTION: Drive Unplugged!"));
    EXPECT_FALSE(db.Unplugged());
}

// `RepairText` leaves a text of no more than the threshold alone. In a longer one it deletes the
// first run of backslashes only; the second run moves from 1000 to 850 (1000 − 150), and the size
// drops by 150.
TEST(ObjectStoreText, RepairTextDeletesTheFirstLongBackslashRunOfHugeTexts) {
    const size_t threshold = 78643200;
    std::string small = std::string(100, '\\') + "x";
    EXPECT_FALSE(TKWODB::RepairText(small));

    std::string text(threshold + 1, 'a');
    text.replace(10, 150, std::string(150, '\\'));
    text.replace(1000, 120, std::string(120, '\\'));
    EXPECT_TRUE(TKWODB::RepairText(text));
    EXPECT_EQ(text.size(), threshold + 1 - 150);
    // Ten characters before the deleted run plus the first one after it.
    EXPECT_EQ(text.substr(0, 11), "aaaaaaaaaaa");
    EXPECT_EQ(text.substr(850, 120), std::string(120, '\\'));  // only the first run goes

    // A run that reaches the last character is left alone.
    text.assign(threshold + 1, 'a');
    // The 101 backslashes end at the last character, and `RepairText` returns false for them.
    text.replace(text.size() - 101, 101, std::string(101, '\\'));
    EXPECT_FALSE(TKWODB::RepairText(text));
}

}  // namespace
