/*
 * Opens older-format .vkn files through TVTTopicList and checks that topics, texts and header
 * settings arrive in a working store inside a "~VKD…" folder under TMPDIR, and that this folder
 * goes away on close or destruction. VknTreeTest points TMPDIR at the test's own folder for the
 * length of each test, so WorkingFolders sees every leftover. The cases cover companion settings
 * stores, the backup extension and refused file types, failed opens, a given store name that turns
 * the file into an ordinary document, and read-only files. VknPointSize is checked on its own.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include <QLineEdit>

#include "store/vkn_file.h"
#include "topics/topic_tree_view.h"
#include "topics/topic_list_support.h"

namespace topics::testing_topics {
namespace {

namespace fs = std::filesystem;

// Fixture files are read from the vkn folder of the directory the build passes as
// TESSALY_TESTDATA, and tests copy them first so the data itself is never opened.
std::string Fixture(const std::string& name) { return std::string(TESSALY_TESTDATA) + "/vkn/" + name; }

// Older-format documents opened through the tree, with temporary files kept
// in the test's own folder so that nothing left behind goes unseen.
class VknTreeTest : public TopicListFixture {
protected:
    // Empty means TMPDIR was unset, or set to an empty value, when the test began.
    std::string savedTmp;
    void SetUp() override {
        if (const char* t = std::getenv("TMPDIR")) savedTmp = t;
        ::setenv("TMPDIR", dir.path().c_str(), 1);
    }
    // Restores TMPDIR as SetUp found it; a TMPDIR that was set but empty ends up unset.
    void TearDown() override {
        if (savedTmp.empty()) ::unsetenv("TMPDIR");
        else ::setenv("TMPDIR", savedTmp.c_str(), 1);
    }
    // copy_file with default options throws if the target exists, so each name can be used once
    // per test.
    std::string Copy(const std::string& fixture, const std::string& as) {
        const std::string to = dir.file(as);
        fs::copy_file(Fixture(fixture), to);
        return to;
    }
    // Only the .vkn name is set; without a store name the list builds its own working store, as
    // the tests below show.
    void OpenVkn(const std::string& file) {
        list->VKNFileName = file;
        list->SetActive(true);
    }
    // Names alone, joined by single spaces; unlike Outline it leaves out levels.
    std::string Names() {
        std::string out;
        for (TTopicNode* n = list->Tree().GetFirst(); n; n = list->Tree().GetNext(n))
            out += (out.empty() ? "" : " ") + list->GetTopicName(n);
        return out;
    }
    // rfind(…, 0) == 0 is a case-sensitive prefix test, so only entries whose names start with
    // "~VKD" count.
    std::vector<std::string> WorkingFolders() {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir.path()))
            if (e.path().filename().string().rfind("~VKD", 0) == 0) out.push_back(e.path().string());
        return out;
    }
    // A companion settings store: list width and the first topic's colour.
    void MakeCompanion(const std::string& file, int32_t listWidth, int32_t colour) {
        store::TKWODB db;
        db.Open(file, true);
        {
        auto misc = db.NewObject<store::TNvListMisc>(store::kGroupListMisc).As<store::INvListMisc>();
        // The record is given the number kRecListMisc, so the opener can find it there.
        misc->SetRecNum(store::kRecListMisc);
        misc->SetListWidth(listWidth);
        // The test below expects the header's font to win over this name.
        misc->SetListFontName("Companion Font");
        misc->SetTabSize(3);
        misc->Save();
        auto item = db.NewObject<store::TNvListItem>(store::kGroupItem).As<store::INvListItem>();
        item->SetItemName("ignored");
        item->SetColor(colour);
        item->Save();
        // The item must take the first object record number; the test expects its colour on the
        // first topic.
        ASSERT_EQ(item->GetRecNum(), store::kFirstObjectRecNum);
        }
        db.Close();
    }
};

// Opening must leave the .vkn byte for byte as it was, put the store in a single owner-only
// folder, and on closing remove that folder and return the vkn fields to 8, 0 and 0.
TEST_F(VknTreeTest, OpensTopicsTextsAndHeaderIntoAPrivateWorkingStore) {
    const std::string vkn = Copy("basic.vkn", "basic.vkn");
    const std::string before = testing_support::ReadFileBytes(vkn);
    OpenVkn(vkn);
    EXPECT_TRUE(list->isVknFile());
    EXPECT_EQ(list->fileNameforCaption(), vkn);
    EXPECT_EQ(Names(), "First Second Caf\xE9");
    // Lines of a text are joined with "\r\n", and the last one has no line end.
    EXPECT_EQ(list->GetTopicText(list->Tree().GetFirst()), "one\r\nline two");
    EXPECT_EQ(list->GetTopicText(Node("Caf\xE9")), "na\xEFve text");
    EXPECT_EQ(list->fontName, "Courier New");
    EXPECT_EQ(list->fontSize, 10);
    EXPECT_EQ(list->vknTabSize, 4);
    EXPECT_EQ(list->vknSortType, 2);
    EXPECT_EQ(list->maxEditLength, 255);
    EXPECT_FALSE(list->IsVknFilechangedToSeq());
    ASSERT_NE(list->originalVknObject(), nullptr);
    EXPECT_EQ(list->originalVknObject()->HeaderText, "My notes");
    EXPECT_TRUE(list->GetListMisc()->GetPlainTextFlag());
    const auto folders = WorkingFolders();
    ASSERT_EQ(folders.size(), 1u);
    struct stat st {};
    ASSERT_EQ(::stat(folders[0].c_str(), &st), 0);
    // 0700 gives read, write and search to the owner and nothing to anyone else.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(fs::path(list->ODBFileName()).parent_path(), fs::path(folders[0]));
    list->SetActive(false);
    EXPECT_TRUE(WorkingFolders().empty());
    EXPECT_EQ(list->ODBFileName(), "");
    EXPECT_EQ(list->vknTabSize, 8);
    EXPECT_EQ(list->vknSortType, 0);
    EXPECT_EQ(list->maxEditLength, 0);
    EXPECT_EQ(testing_support::ReadFileBytes(vkn), before);
}

// A .vkn topic name is limited to maxEditLength (255), while an ordinary document's editor allows
// more; the first view is destroyed in its own block before the list closes.
TEST_F(VknTreeTest, NameEditorTakesAtMost255Characters) {
    OpenVkn(Copy("basic.vkn", "basic.vkn"));
    {
        TTopicTreeView view(*list);
        view.show();
        ASSERT_TRUE(list->EditNode(list->Tree().GetFirst()));
        auto* editor = view.findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->maxLength(), 255);
    }
    list->SetActive(false);
    Open();
    Import("Topic: A\r\n");
    TTopicTreeView view(*list);
    view.show();
    ASSERT_TRUE(list->EditNode(list->Tree().GetFirst()));
    EXPECT_GT(view.findChild<QLineEdit*>()->maxLength(), 255);
}

// Destroying the list without SetActive(false) must still remove the folder; a new list is made at
// the end so the fixture holds one again.
TEST_F(VknTreeTest, DestroyingAnActiveTreeRemovesItsWorkingStore) {
    OpenVkn(Copy("basic.vkn", "basic.vkn"));
    EXPECT_EQ(WorkingFolders().size(), 1u);
    list.reset();
    EXPECT_TRUE(WorkingFolders().empty());
    list = std::make_unique<TVTTopicList>();
}

// Every expected value is the height's magnitude times 3/4, rounded to nearest with halves up: 13
// gives 9.75 → 10, 16 gives 12, 19 gives 14.25 → 14, 2 gives 1.5 → 2.
TEST(VknPointSize, RoundsAsTheHeightWasMeant) {
    EXPECT_EQ(VknPointSize(-13), 10);
    EXPECT_EQ(VknPointSize(13), 10);
    EXPECT_EQ(VknPointSize(-16), 12);
    EXPECT_EQ(VknPointSize(-2), 2);  // 1.5 rounds up
    EXPECT_EQ(VknPointSize(-19), 14);
}

// This file's topics come in key order rather than stored order; the reorder sets
// IsVknFilechangedToSeq and leaves the working store modified.
TEST_F(VknTreeTest, KeyOrderMarksTheWorkingStoreModified) {
    OpenVkn(Copy("ordered.vkn", "ordered.vkn"));
    EXPECT_EQ(Names(), "D C A B E");
    EXPECT_EQ(list->fontName, "Arial");
    // With no height in the header the size stays 0 instead of coming from VknPointSize.
    EXPECT_EQ(list->fontSize, 0);  // no height in the header
    EXPECT_TRUE(list->IsVknFilechangedToSeq());
    EXPECT_TRUE(list->theKWODB()->Modified());
}

// With both companion stores present, the "~vkndsk2" one is read: list width and item colour come
// from it, while the font name and size still come from the .vkn header. Closing leaves the
// companion unchanged.
TEST_F(VknTreeTest, CompanionStoreGivesSettingsAndTheHeaderFontStays) {
    const std::string vkn = Copy("basic.vkn", "notes.vkn");
    MakeCompanion(dir.file("notes.~vkndsk2"), 222, 0x123456);
    MakeCompanion(dir.file("notes.~vkndsk"), 111, 0x654321);
    const std::string companion = testing_support::ReadFileBytes(dir.file("notes.~vkndsk2"));
    OpenVkn(vkn);
    auto misc = list->GetListMisc();
    EXPECT_EQ(misc->GetListWidth(), 222);
    EXPECT_EQ(misc->GetListFontName(), "Courier New");
    EXPECT_EQ(misc->GetListFontSize(), 10);
    EXPECT_TRUE(misc->GetPlainTextFlag());
    EXPECT_EQ(list->GetItem(list->Tree().GetFirst())->GetColor(), 0x123456);
    list->SetActive(false);
    EXPECT_EQ(testing_support::ReadFileBytes(dir.file("notes.~vkndsk2")), companion);
    // Without the newer companion the older one is read.
    fs::remove(dir.file("notes.~vkndsk2"));
    // A fresh list is needed after the old one closes, before the second open.
    list = std::make_unique<TVTTopicList>();
    OpenVkn(vkn);
    EXPECT_EQ(list->GetListMisc()->GetListWidth(), 111);
    EXPECT_EQ(list->GetItem(list->Tree().GetFirst())->GetColor(), 0x654321);
}

// A ".~VKNBAK" copy opens like a .vkn; a ".txt" name is refused with the message shown, and no
// working folder is left.
TEST_F(VknTreeTest, BackupExtensionOpensAndOthersAreRefused) {
    OpenVkn(Copy("basic.vkn", "basic.~VKNBAK"));
    EXPECT_EQ(Names(), "First Second Caf\xE9");
    list->SetActive(false);
    try {
        OpenVkn(Copy("basic.vkn", "basic.txt"));
        FAIL();
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.Message(), "Invalid file type. Can not read.");
    }
    EXPECT_FALSE(list->Active());
    EXPECT_TRUE(WorkingFolders().empty());
}

// Two failures, a file whose version is refused and a file locked by another descriptor, must each
// leave the list inactive with no working folder.
TEST_F(VknTreeTest, FailedOpensLeaveNothingBehind) {
    const std::string wrong = dir.file("wrong.vkn");
    testing_support::WriteFileBytes(wrong, std::string("\x58\x23", 2) + std::string(900, '\0'));
    try {
        OpenVkn(wrong);
        FAIL();
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.Message(), "Unrecognized VKN file version!");
    }
    // The list itself shows nothing here; the exception carries the message.
    EXPECT_TRUE(ui.told.empty());  // the caller shows what is raised
    EXPECT_FALSE(list->Active());
    EXPECT_EQ(list->originalVknObject(), nullptr);
    EXPECT_TRUE(WorkingFolders().empty());

    const std::string held = Copy("basic.vkn", "held.vkn");
    // flock locks belong to the open file description, so this descriptor's exclusive lock blocks
    // the list's own open even in the same process.
    const int other = ::open(held.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    try {
        OpenVkn(held);
        FAIL();
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.Message(), "Error: The file is in open state and is being used. File: " + held);
    }
    // A lock failure sets openErrorReported, which the version failure above does not check.
    EXPECT_TRUE(list->openErrorReported);
    EXPECT_TRUE(WorkingFolders().empty());
    ::close(other);
    // The failed open released its own lock: the file opens now.
    OpenVkn(held);
    EXPECT_EQ(Names(), "First Second Caf\xE9");
}

// Giving a store name together with the .vkn file writes an ordinary document at that name: not a
// vkn file, no plain-text flag, tab size 8, with the companion's list width still taken in. A
// store name that already exists is refused with ETopicListUsage and the file is left as it was.
TEST_F(VknTreeTest, GivenStoreNameBecomesAnOrdinaryDocument) {
    const std::string vkn = Copy("basic.vkn", "notes.vkn");
    MakeCompanion(dir.file("notes.~vkndsk2"), 222, 0x123456);
    const std::string given = dir.file("given.varnook");
    list->VKNFileName = vkn;
    list->SetODBFileName(given);
    list->SetActive(true);
    EXPECT_FALSE(list->isVknFile());
    EXPECT_EQ(list->ODBFileName(), given);
    EXPECT_EQ(list->maxEditLength, 0);
    auto misc = list->GetListMisc();
    EXPECT_FALSE(misc->GetPlainTextFlag());
    EXPECT_EQ(misc->GetTabSize(), 8);
    EXPECT_EQ(misc->GetListWidth(), 222);
    list->SetActive(false);
    EXPECT_TRUE(fs::exists(given));
    EXPECT_TRUE(WorkingFolders().empty());
    // It opens as a document of this program; a later older-format open in
    // the same tree makes its own working store again.
    Open(*list, given);
    EXPECT_EQ(Names(), "First Second Caf\xE9");
    EXPECT_EQ(list->GetTopicText(list->Tree().GetFirst()), "one\r\nline two");
    list->SetActive(false);
    // Clearing the store name makes the next .vkn open build a working store; left set, it would
    // point at the existing given file, which is refused below.
    list->SetODBFileName("");
    OpenVkn(vkn);
    EXPECT_EQ(WorkingFolders().size(), 1u);
    list->SetActive(false);
    // An existing file at a given name is refused, and stays as it was.
    const std::string existing = testing_support::ReadFileBytes(given);
    list->VKNFileName = vkn;
    list->SetODBFileName(given);
    EXPECT_THROW(list->SetActive(true), ETopicListUsage);
    EXPECT_EQ(testing_support::ReadFileBytes(given), existing);
}

// With FileIsReadOnly forced to true, the companion store is not read (the first topic's colour
// differs), and the list leaves the file open to a second read-only TVKNFile.
TEST_F(VknTreeTest, ReadOnlyFileSkipsTheCompanionAndSharesTheFile) {
    const std::string vkn = Copy("basic.vkn", "ro.vkn");
    MakeCompanion(dir.file("ro.~vkndsk2"), 222, 0x123456);
    list->FileIsReadOnly = [](const std::string&) { return true; };
    OpenVkn(vkn);
    EXPECT_TRUE(list->IsReadOnly());
    EXPECT_TRUE(list->originalVknObject()->ReadOnly);
    EXPECT_EQ(Names(), "First Second Caf\xE9");
    EXPECT_NE(list->GetItem(list->Tree().GetFirst())->GetColor(), 0x123456);
    store::TVKNFile other(vkn);
    other.ReadOnly = true;
    EXPECT_TRUE(other.Open());
}

}  // namespace
}  // namespace topics::testing_topics
