/*
 * Covers document passwords on TVTTopicList: setting, checking, changing and removing a password,
 * the scrambled check text kept in the window options record, the question loop on opening,
 * refusals on read-only files, and what interrupted writes leave behind. PasswordTest imports
 * three uncompressed texts and keeps how they read back, so later opens can be compared with that
 * and the file's bytes can be searched for plain text. PasswordFaultTest imports large compressed
 * texts and runs a password call under a fault plan that fails the k-th write and every later one,
 * for growing k. After each run it reads the file's records with a reader that refuses
 * undocumented properties, opens the document with the password that should be in force, and looks
 * for a pending key left in the clear.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "common/core/text_utils.h"
#include "platform/core/streaming.h"
#include "store/block_file.h"
#include "store/compress.h"
#include "store/file_io.h"
#include "topics/model/extra_option_values.h"
#include "topics/model/scrambler.h"
#include "support/block_damage.h"
#include "topics/topic_list_support.h"

namespace topics::testing_topics {
namespace {

// Texts stored uncompressed (the option "iscompress" is "n"), so that a plain
// text left in the file would be found in its bytes.
class PasswordTest : public TopicListFixture {
protected:
    // Each text ends in "\r\n"; Bare relies on that when it cuts the last two bytes.
    const std::vector<std::string> texts = {"alpha text that is long enough to be stored with a header\r\n",
                                            "short\r\n", "gamma \xE4\xF6 bytes\r\n"};

    void SetUp() override {
        // The hook must be set before Open, since it runs when the extra options are first made;
        // "n" keeps texts out of compression, so their bytes can be found in the file.
        list->OnInitExtraOptions = [](TVTTopicList&, const store::Ref<store::INvExtraOptions>& o) {
            o->SetValue("iscompress", "n");
        };
        Open();
        std::string file;
        for (size_t i = 0; i < texts.size(); ++i) file += "Topic: T" + std::to_string(i) + "\r\n" + texts[i];
        Import(file);
        // Later checks compare with these read-back texts, not with texts, since only the part
        // before the final line end (Bare) is asserted to match.
        stored = AllTexts();
        ASSERT_EQ(stored.size(), texts.size());
        for (size_t i = 0; i < texts.size(); ++i) ASSERT_EQ(stored[i].find(Bare(i)), 0u);
    }
    std::vector<std::string> stored;  // the texts as they read back before any password
    std::string Bare(size_t i) const { return texts[i].substr(0, texts[i].size() - 2); }

    std::vector<std::string> AllTexts() {
        std::vector<std::string> out;
        for (TTopicNode* n = list->Tree().GetFirst(); n; n = list->Tree().GetNext(n))
            out.push_back(list->GetTopicText(n));
        return out;
    }
    const std::vector<std::string>& Expected() const { return stored; }
    // Closes and opens again with a new tree; passwords come from the script.
    void ReopenWith(std::initializer_list<std::optional<std::string>> passwords) {
        list->SetActive(false);
        ui.passwords.assign(passwords.begin(), passwords.end());
        ui.passwordFiles.clear();
        list = std::make_unique<TVTTopicList>();
        Open();
    }
    // ChangePassword with an empty old password sets a first password. A failing ASSERT here
    // returns only from this helper, and the calling test carries on.
    void Protect(const std::string& password = "secret", const std::string& hint = "the usual") {
        ASSERT_TRUE(list->ChangePassword(password, "", hint));
    }
    // Only platform::Exception is caught; any other exception leaves the helper and fails the
    // test.
    void ExpectMessage(const std::function<void()>& op, const std::string& message) {
        try {
            op();
            ADD_FAILURE() << "no exception for " << message;
        } catch (const platform::Exception& e) {
            EXPECT_EQ(e.Message(), message);
        }
    }
    // The scope puts the password's key in force only while the check text is scrambled and
    // written to WinW; leaving it returns to the default key.
    void SetCheckText(const std::string& password, const std::string& plain) {
        TScrambleKeyScope scope(password);
        auto options = list->GetWinOptions();
        options->SetWinW(ScrambleText(plain));
        options->Save();
    }
};

// On success CheckPassword writes the store's key, which lies within kScrambleKeyMin to
// kScrambleKeyMax; each wrong password, including a changed case, a prefix, an extension, the
// empty one and 100000 bytes, gives false and sets the key to 0.
TEST_F(PasswordTest, SetThenCheckRightAndWrong) {
    EXPECT_FALSE(list->HasPassword());
    EXPECT_FALSE(list->KeyIsSet());
    Protect();
    EXPECT_TRUE(list->HasPassword());
    EXPECT_TRUE(list->KeyIsSet());
    EXPECT_EQ(list->GetPasswordHint(), "the usual");
    int32_t key = 0;
    EXPECT_TRUE(list->CheckPassword("secret", key));
    EXPECT_EQ(key, list->theKWODB()->Key());
    EXPECT_GE(key, store::kScrambleKeyMin);
    EXPECT_LE(key, store::kScrambleKeyMax);
    for (const std::string& wrong : std::vector<std::string>{"Secret", "secre", "secretx", "", "x", std::string(100000, '\xFF')}) {
        EXPECT_FALSE(list->CheckPassword(wrong, key)) << wrong.substr(0, 10);
        EXPECT_EQ(key, 0);
    }
    EXPECT_EQ(AllTexts(), Expected());
}

// A check text is the marker followed by decimal digits, and those digits are the key. No digits,
// letters, a leading space, or 11 digits (past the int32_t maximum of 2147483647) are all wrong,
// and the key is set to 0 even from -1.
TEST_F(PasswordTest, CheckTextForms) {
    struct Case {
        const char* plain;
        bool right;
        int32_t key;
    };
    const std::string marker(scrambler_settings::kMarkerWord);
    for (const Case& c : {Case{"12345678", true, 12345678}, Case{"", false, 0}, Case{"abc", false, 0},
                          Case{"12a", false, 0}, Case{" 12", false, 0}, Case{"99999999999", false, 0}}) {
        SetCheckText("pw", marker + c.plain);
        int32_t key = -1;
        EXPECT_EQ(list->CheckPassword("pw", key), c.right) << c.plain;
        EXPECT_EQ(key, c.key) << c.plain;
    }
    // The marker compares ignoring case; shorter than the marker is wrong.
    std::string lower = marker;
    // Lowercasing the marker still passes, with key 77 taken from the digits.
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    SetCheckText("pw", lower + "77");
    int32_t key = 0;
    EXPECT_TRUE(list->CheckPassword("pw", key));
    EXPECT_EQ(key, 77);
    // Four characters of the marker with no digits are rejected.
    SetCheckText("pw", marker.substr(0, 4));
    EXPECT_FALSE(list->CheckPassword("pw", key));
}

// Every byte from 1 to 255 written as WinW reads back unchanged after reopening, so a scrambled
// check text survives the record. The scrambler test shows scrambled output has no zero byte.
TEST_F(PasswordTest, CheckTextOfEveryByteSurvivesTheRecord) {
    std::string bytes;
    for (int b = 1; b <= 255; ++b) bytes.push_back(static_cast<char>(b));
    auto options = list->GetWinOptions();
    options->SetWinW(bytes);
    options->Save();
    ReopenWith({});
    EXPECT_EQ(list->GetWinOptions()->GetWinW(), bytes);
}

// An inactive list throws "Internal Error: Inactive file" from each password call, while KeyIsSet
// just answers false. An active list refuses an old password when there is none, a store key with
// no check text, and a first password on a document that already has one.
TEST_F(PasswordTest, EncryptionErrors) {
    TVTTopicList inactive;
    EXPECT_FALSE(inactive.KeyIsSet());
    const std::string inactiveMessage = "Internal Error: Inactive file";
    int32_t key = 0;
    ExpectMessage([&] { inactive.HasPassword(); }, inactiveMessage);
    ExpectMessage([&] { inactive.GetPasswordHint(); }, inactiveMessage);
    ExpectMessage([&] { inactive.SetPassword("a", 1, ""); }, inactiveMessage);
    ExpectMessage([&] { inactive.CheckPassword("a", key); }, inactiveMessage);
    ExpectMessage([&] { inactive.ChangePassword("a", "", ""); }, inactiveMessage);
    ExpectMessage([&] { inactive.RequestPassword(); }, inactiveMessage);

    ExpectMessage([&] { list->ChangePassword("new", "old", ""); }, "Internal Error: oldpw given");
    list->theKWODB()->SetKey(4242);
    ExpectMessage([&] { list->ChangePassword("new", "", ""); }, "Internal Error: inconsistent state");
    // The key is reset to 0 so that Protect can run on a consistent document.
    list->theKWODB()->SetKey(0);
    Protect();
    ExpectMessage([&] { list->ChangePassword("secret", "", ""); }, "Internal Error: pw already in use");
}

// A wrong old password returns false and changes nothing; a right one keeps the store key. On
// reopening "secret" is asked and refused, then "new" is taken: two questions, the last showing
// the new hint.
TEST_F(PasswordTest, ChangeKeepsTheKey) {
    Protect();
    const int32_t key = list->theKWODB()->Key();
    EXPECT_FALSE(list->ChangePassword("new", "wrong", "h2"));
    EXPECT_TRUE(list->ChangePassword("new", "secret", "h2"));
    EXPECT_EQ(list->theKWODB()->Key(), key);
    ReopenWith({"secret", "new"});
    EXPECT_EQ(AllTexts(), Expected());
    EXPECT_EQ(ui.passwordFiles.size(), 2u);
    EXPECT_EQ(ui.passwordHints.back(), "h2");
    EXPECT_EQ(list->theKWODB()->Key(), key);
}

// Removal needs the right old password; afterwards the key is 0, reopening asks nothing, and both
// window option texts are empty.
TEST_F(PasswordTest, RemovedPasswordLeavesEveryTextReadable) {
    Protect();
    EXPECT_FALSE(list->ChangePassword("", "wrong", ""));
    EXPECT_TRUE(list->HasPassword());
    EXPECT_TRUE(list->ChangePassword("", "secret", ""));
    EXPECT_FALSE(list->HasPassword());
    EXPECT_EQ(list->theKWODB()->Key(), 0);
    ReopenWith({});
    EXPECT_EQ(AllTexts(), Expected());
    EXPECT_TRUE(ui.passwordFiles.empty());
    EXPECT_EQ(list->GetWinOptions()->GetWinW(), "");
    EXPECT_EQ(list->GetWinOptions()->GetWinH(), "");
}

// With a password set, no bare text is found in the file. After removing it they are all found,
// which shows the search could succeed.
TEST_F(PasswordTest, NoTopicTextStaysInTheFileAfterASet) {
    Protect();
    list->SetActive(false);
    const std::string bytes = testing_support::ReadFileBytes(doc);
    for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(bytes.find(Bare(i)), std::string::npos) << Bare(i);
    // The same check without a password finds them, so it can fail.
    list = std::make_unique<TVTTopicList>();
    ui.passwords = {"secret"};
    Open();
    ASSERT_TRUE(list->ChangePassword("", "secret", ""));
    list->SetActive(false);
    const std::string plain = testing_support::ReadFileBytes(doc);
    for (size_t i = 0; i < texts.size(); ++i) EXPECT_NE(plain.find(Bare(i)), std::string::npos) << Bare(i);
}

// An empty first password is refused and saves neither a key nor the hint.
TEST_F(PasswordTest, EmptyFirstPasswordChangesNothing) {
    EXPECT_FALSE(list->ChangePassword("", "", "hint"));
    EXPECT_FALSE(list->HasPassword());
    EXPECT_EQ(list->theKWODB()->Key(), 0);
    EXPECT_EQ(list->GetPasswordHint(), "");
}

// A read-only document still opens with its password and reads every text, but ChangePassword and
// SetPassword throw ReadOnlyFileMessage. After a writable open removes the password, a read-only
// open also refuses a first password.
TEST_F(PasswordTest, ReadOnlyDocumentRefusesChangesButUnlocks) {
    Protect();
    list->SetActive(false);
    list = std::make_unique<TVTTopicList>();
    list->FileIsReadOnly = [](const std::string&) { return true; };
    ui.passwords = {"secret"};
    Open();
    EXPECT_EQ(AllTexts(), Expected());
    EXPECT_TRUE(list->KeyIsSet());
    const std::string ro = ReadOnlyFileMessage;
    ExpectMessage([&] { list->ChangePassword("new", "secret", ""); }, ro);
    ExpectMessage([&] { list->ChangePassword("", "secret", ""); }, ro);
    ExpectMessage([&] { list->SetPassword("x", 1, ""); }, ro);
    // An unprotected read-only document refuses a first password.
    list->SetActive(false);
    list = std::make_unique<TVTTopicList>();
    Open();
    ASSERT_TRUE(list->ChangePassword("", "secret", ""));
    list->SetActive(false);
    list = std::make_unique<TVTTopicList>();
    list->FileIsReadOnly = [](const std::string&) { return true; };
    Open();
    ExpectMessage([&] { list->ChangePassword("new", "", ""); }, ro);
}

// With no check text RequestPassword returns false and asks nothing. Three answers give three
// questions, each naming the document and showing the hint. After a cancel, reading a text throws
// EInvalidKey and the block file stays Protected; once the password is removed it is not
// Protected, on this open or the next.
TEST_F(PasswordTest, RequestPasswordLoop) {
    // No check text: nothing is asked.
    EXPECT_FALSE(list->RequestPassword());
    EXPECT_TRUE(ui.passwordFiles.empty());
    Protect("p\xE4ss", "hint \xE4");
    // Wrong, empty, then right: the texts read, each question names the file and hint.
    ReopenWith({"wrong", "", "p\xC3\xA4ss"});
    EXPECT_EQ(AllTexts(), Expected());
    ASSERT_EQ(ui.passwordFiles.size(), 3u);
    EXPECT_EQ(ui.passwordFiles[0], doc);
    EXPECT_EQ(ui.passwordHints[0], "hint \xC3\xA4");
    // Cancel: the text cannot be read. Still locked, the document zeroes
    // what it frees; an unprotected one does not.
    ReopenWith({std::nullopt});
    EXPECT_THROW(list->GetTopicText(list->Tree().GetFirst()), store::EInvalidKey);
    EXPECT_FALSE(list->KeyIsSet());
    EXPECT_TRUE(list->theKWODB()->BlockFile()->Protected());
    ReopenWith({"p\xC3\xA4ss"});
    ASSERT_TRUE(list->ChangePassword("", "p\xE4ss", ""));
    EXPECT_FALSE(list->theKWODB()->BlockFile()->Protected());
    ReopenWith({});
    EXPECT_FALSE(list->theKWODB()->BlockFile()->Protected());
}

// Asked before the topics load, the password comes first: without it the opening
// fails and the file stays as it was, though loading would have written to it.
TEST_F(PasswordTest, PasswordBeforeLoadingFailsTheOpeningWithoutIt) {
    // The item is saved without a place in the stored tree, so loading would append it and save
    // the tree, writing to the file.
    Protect();
    // An item the stored tree does not know: loading appends it and saves the tree.
    auto item = list->theKWODB()->NewObject<store::TNvListItem>(store::kGroupItem).As<store::INvListItem>();
    item->SetItemName("unsaved");
    item->Save();
    item.reset();
    list->SetActive(false);
    const std::string bytes = testing_support::ReadFileBytes(doc);
    // Writable or read-only, a wrong answer and then a cancel give two questions, EInvalidKey, no
    // message, and a file equal to its earlier bytes.
    for (bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only" : "writable");
        list = std::make_unique<TVTTopicList>();
        list->passwordBeforeLoading = true;
        list->isForcedReadOnly = readOnly;
        ui.passwords = {"wrong", std::nullopt};
        ui.passwordFiles.clear();
        ui.told.clear();
        EXPECT_THROW(Open(), store::EInvalidKey);
        EXPECT_FALSE(list->Active());
        EXPECT_EQ(ui.passwordFiles.size(), 2u);
        EXPECT_TRUE(ui.told.empty());
        EXPECT_TRUE(testing_support::ReadFileBytes(doc) == bytes);
    }
    // With the right answer the stray item is recovered at the end (three texts plus one) and
    // reported, and reading a text asks no second time.
    list = std::make_unique<TVTTopicList>();
    list->passwordBeforeLoading = true;
    ui.passwords = {"secret"};
    ui.passwordFiles.clear();
    Open();
    EXPECT_TRUE(list->KeyIsSet());
    EXPECT_EQ(ui.passwordFiles.size(), 1u);
    EXPECT_EQ(list->Tree().TotalCount(), texts.size() + 1);
    EXPECT_TRUE(ui.ToldContains("Total 1 items were recovered and added to the end of the list."));
    EXPECT_EQ(list->GetTopicText(list->Tree().GetFirst()), Expected().front());
    EXPECT_EQ(ui.passwordFiles.size(), 1u);
}

// Extra options the file no longer holds under their number are made anew only
// once the password is right: cancelled, the file stays as it was, byte for byte.
TEST_F(PasswordTest, MisnumberedExtraOptionsWaitForThePassword) {
    // Each used block of the extra options record has the record number at offset 4 of its header
    // rewritten to 104, so the record is no longer found under kRecExtraOptions.
    Protect();
    list->SetActive(false);
    std::string bytes = testing_support::ReadFileBytes(doc);
    bool renumbered = false;
    for (const testing_support::StoredBlock& k : testing_support::StoredBlocks(bytes)) {
        if (k.free || k.recnum != store::kRecExtraOptions) continue;
        testing_support::PutI32(bytes, k.at + 4, 104);
        renumbered = true;
    }
    ASSERT_TRUE(renumbered);
    testing_support::WriteFileBytes(doc, bytes);
    // Writable, read-only, then writable again: each cancelled open must leave the bytes
    // unchanged. The right password then rebuilds the record under its number.
    for (bool readOnly : {false, true, false}) {
        SCOPED_TRACE(readOnly ? "read-only" : "writable");
        list = std::make_unique<TVTTopicList>();
        list->passwordBeforeLoading = true;
        list->isForcedReadOnly = readOnly;
        ui.passwords = {std::nullopt};
        EXPECT_THROW(Open(), store::EInvalidKey);
        EXPECT_TRUE(testing_support::ReadFileBytes(doc) == bytes);
    }
    list = std::make_unique<TVTTopicList>();
    list->passwordBeforeLoading = true;
    ui.passwords = {"secret"};
    Open();
    EXPECT_TRUE(list->KeyIsSet());
    EXPECT_EQ(AllTexts(), Expected());
    EXPECT_TRUE(list->theKWODB()->ObjectExists(store::kRecExtraOptions));
}

// For k = 1, 2, … the original file is restored, and removing the password fails at the k-th write
// until a run completes. After each run, "secret" must still open the document and read every
// text. At least four runs must fail, and k stops below 200.
TEST_F(PasswordTest, FailedRemovalLeavesADocumentTheOldPasswordOpens) {
    Protect();
    list->SetActive(false);
    const std::string original = testing_support::ReadFileBytes(doc);
    bool completed = false;
    int failures = 0;
    for (int64_t k = 1; !completed && k < 200; ++k) {
        testing_support::WriteFileBytes(doc, original);
        list = std::make_unique<TVTTopicList>();
        ui.passwords = {"secret"};
        Open();
        ASSERT_EQ(AllTexts(), Expected());
        {
            // The plan is in force only while scoped lives.
            store::TFaultPlan plan;
            plan.failWriteAt = k;
            store::TScopedFaultPlan scoped(plan);
            try {
                completed = list->ChangePassword("", "secret", "");
            } catch (const std::exception&) {
                ++failures;
            }
        }
        // Closing happens outside the fault scope, so its writes are not failed.
        list->SetActive(false);
        list = std::make_unique<TVTTopicList>();
        ui.passwords = {"secret"};
        Open();
        EXPECT_EQ(AllTexts(), Expected()) << "write " << k;
        list->SetActive(false);
    }
    EXPECT_TRUE(completed);
    EXPECT_GT(failures, 3);
}

// A reader of the five record classes that knows only the properties their
// stream format names; anything else in a record is refused as the platform's
// reader refuses it.
class DocumentedRecord : public platform::TComponent {
public:
    // ReadProperty gives the base class the first try, then skips the value of a documented name;
    // returning false for any other name makes the reader refuse the record.
    explicit DocumentedRecord(std::string className) : className_(std::move(className)) {}
    std::string ClassName() const override { return className_; }
    bool ReadProperty(platform::TReader& reader, const std::string& name) override {
        if (TComponent::ReadProperty(reader, name)) return true;
        if (!Documented(name)) return false;
        reader.SkipValue();
        return true;
    }

private:
    bool Documented(const std::string& name) const {
        static const std::map<std::string, std::vector<std::string>> properties = {
            {"TNvListItem",
             {"dataObjectId", "vknDataId", "changedVknDataId", "winColor", "Color", "pinFlag", "wordWrapFlag",
              "toppos", "Selstart", "Sellength", "isFirstFlag", "nextObjectId", "IsToDeleteAfterMove", "level",
              "dimsRect", "itemName"}},
            {"TNvListData", {"stringVal"}},
            {"TNvListMisc",
             {"X", "Y", "W", "H", "topIndex", "namePrefixType", "userSortType", "pinFlag", "ShowJumpsFlag",
              "noTabbedEditorsFlag", "PlainTextFlag", "restoreFlag", "globalRestoreFlag", "listWidth", "isMaxFlag",
              "isListBoldFlag", "listFontSize", "listFontName", "listOfSelItems", "listOfOpenItems",
              "listOfActiveItems", "shownTopic", "shownTopicSelStart", "shownTopicSelLength", "shownTopicTopPos",
              "tabSize", "listColor"}},
            {"TNvExtraOptions", {"values.Strings", "strnvpickformat"}},
            {"TNvWinOptions", {"winW", "winH"}},
        };
        // groupId is accepted in every class, and all names compare ignoring ASCII case.
        if (common::SameTextAscii(name, "groupId")) return true;
        const auto it = properties.find(className_);
        // A class not in the table accepts nothing beyond what the base class reads.
        if (it == properties.end()) return false;
        for (const std::string& known : it->second)
            if (common::SameTextAscii(name, known)) return true;
        return false;
    }
    std::string className_;
};

// A copy of a document file, open in a store of its own.
struct StoreCopy {
    store::TKWODB db;
    // The copy overwrites any earlier one, so every check can reuse one path, and the destructor
    // closes the store.
    StoreCopy(const std::string& document, const std::string& copy) {
        std::filesystem::copy_file(document, copy, std::filesystem::copy_options::overwrite_existing);
        db.Open(copy, false);
    }
    ~StoreCopy() { db.Close(); }
};

// Every record of the record classes in the file read by that reader: "" when all
// read, else the first refusal.
std::string UndocumentedProperties(const std::string& document, const std::string& copy) {
    // The work is done on a copy, so this check does not touch the document under test.
    StoreCopy stored(document, copy);
    store::TKWODB& db = stored.db;
    std::string problem;
    for (int32_t group : {store::kGroupItem, store::kGroupText, store::kGroupListMisc, store::kGroupExtraOptions,
                          store::kGroupWinOptions}) {
        int fill = 0;
        const store::KWListPtr records = db.ListGroup(group, fill);
        // Once a problem is found the inner loops stop, so only the first refusal is kept.
        for (int i = 0; i < records->Count() && problem.empty(); ++i) {
            const std::vector<uint8_t> bytes = db.BlockFile()->ReadRecord(records->Get(i));
            platform::TReader reader(bytes);
            // This first reader only learns the class name; a second reader starts again from the
            // beginning to read the whole component.
            reader.ReadSignature();
            const std::string className = reader.ReadStr();
            DocumentedRecord record(className);
            try {
                platform::TReader(bytes).ReadRootComponent(record);
            } catch (const std::exception& e) {
                problem = "record " + std::to_string(records->Get(i)) + ": " + e.what();
            }
        }
    }
    return problem;
}

// The key of a first password that the extra options still hold in the clear.
std::string PendingKeyKept(const std::string& document, const std::string& copy) {
    StoreCopy stored(document, copy);
    auto options = stored.db.GetObject<store::TNvExtraOptions>(store::kRecExtraOptions).As<store::INvExtraOptions>();
    // A missing extra options record counts the same as an empty pending key.
    return options ? options->GetValue(extra_keys::PendingKey) : std::string();
}

// Setting and changing a password on texts compressed as usual and of the sizes
// topics have (one past the size compressed with progress), failed at every write
// in turn until the call completes.
class PasswordFaultTest : public TopicListFixture {
protected:
    std::vector<std::string> expected;

    // Six topics of 40, 190, 340, 490, 640 and 7000 lines; l * 7919 % 1000 varies the words. The
    // last topic must exceed 250000 bytes, and the stored file must be under a third of all text
    // bytes, which shows the texts are compressed.
    void SetUp() override {
        Open();
        std::string file;
        for (int i = 0; i < 6; ++i) {
            file += "Topic: T" + std::to_string(i) + "\r\n";
            const size_t lines = i == 5 ? 7000 : 40 + 150 * static_cast<size_t>(i);
            for (size_t l = 0; l < lines; ++l)
                file += "Line " + std::to_string(l) + " of topic " + std::to_string(i) + ": some words " +
                        std::to_string(l * 7919 % 1000) + "\r\n";
        }
        Import(file);
        expected = Texts();
        ASSERT_GT(expected.back().size(), 250000u);
        list->SetActive(false);
        size_t textBytes = 0;
        for (const std::string& t : expected) textBytes += t.size();
        ASSERT_LT(std::filesystem::file_size(doc) * 3, textBytes);  // stored compressed
    }
    std::vector<std::string> Texts() {
        std::vector<std::string> out;
        for (TTopicNode* n = list->Tree().GetFirst(); n; n = list->Tree().GetNext(n))
            out.push_back(list->GetTopicText(n));
        return out;
    }
    // Opens the document answering only this password (none: nothing may be asked)
    // and reads every text; "" when all read back as before, else what went wrong.
    std::string OpensWith(const std::optional<std::string>& password) {
        ui.passwords.clear();
        ui.passwordFiles.clear();
        if (password) ui.passwords = {*password};
        list = std::make_unique<TVTTopicList>();
        std::string problem;
        try {
            Open();
            if (Texts() != expected) problem = "texts differ";
            else if (list->HasPassword() != password.has_value()) problem = "protection differs";
        } catch (const std::exception& e) {
            problem = e.what();
        }
        if (problem.empty() && ui.passwordFiles.size() != (password ? 1u : 0u))
            problem = std::to_string(ui.passwordFiles.size()) + " password questions";
        try {
            list->SetActive(false);
        } catch (const std::exception& e) {
            problem += std::string(" closing: ") + e.what();
        }
        return problem;
    }
    // Runs call on the document opened with the old password, its k-th write and
    // every later one failing, for k = 1, 2, ... until the call completes.
    void EveryWriteFails(const std::optional<std::string>& oldPassword, const std::string& newPassword,
                         int positions, const std::function<bool()>& call) {
        const std::string original = testing_support::ReadFileBytes(doc);
        bool completed = false;
        int failures = 0;
        for (int64_t k = 1; !completed && k < 400; ++k) {
            testing_support::WriteFileBytes(doc, original);
            ui.passwords.clear();
            if (oldPassword) ui.passwords = {*oldPassword};
            list = std::make_unique<TVTTopicList>();
            Open();
            {
                store::TFaultPlan plan;
                plan.failWriteAt = k;
                store::TScopedFaultPlan scoped(plan);
                try {
                    completed = call();
                } catch (const std::exception&) {
                    ++failures;
                }
                // Closing also runs under the fault plan, so its failures are swallowed here, and
                // the checks below look at whatever the file holds.
                try {
                    list->SetActive(false);
                } catch (const std::exception&) {
                }
            }
            EXPECT_EQ(UndocumentedProperties(doc, dir.file("copy.varnook")), "") << "write " << k;
            EXPECT_EQ(OpensWith(completed ? std::optional<std::string>(newPassword) : oldPassword), "")
                << "write " << k << (completed ? ", completed" : ", failed");
            if (completed) {
                EXPECT_EQ(PendingKeyKept(doc, dir.file("copy.varnook")), "");
                break;
            }
            // The same call made again on what the failure left completes.
            ui.passwords.clear();
            if (oldPassword) ui.passwords = {*oldPassword};
            list = std::make_unique<TVTTopicList>();
            Open();
            EXPECT_TRUE(call()) << "again after write " << k;
            list->SetActive(false);
            EXPECT_EQ(OpensWith(newPassword), "") << "again after write " << k;
            EXPECT_EQ(PendingKeyKept(doc, dir.file("copy.varnook")), "") << "again after write " << k;
        }
        EXPECT_TRUE(completed);
        EXPECT_GE(failures, positions);
    }
};

TEST_F(PasswordFaultTest, FailedFirstPasswordLeavesTheDocumentOpenWithoutOne) {
    // A first password failed at any write must leave the document opening with no password and no
    // question; at least eight write positions must fail.
    EveryWriteFails(std::nullopt, "secret", 8, [&] { return list->ChangePassword("secret", "", "hint"); });
}

// The document is first protected with "old" and checked to open with it, so every failed change
// must leave "old" in force.
TEST_F(PasswordFaultTest, FailedChangeLeavesTheOldPasswordInForce) {
    Open();
    ASSERT_TRUE(list->ChangePassword("old", "", ""));
    list->SetActive(false);
    ASSERT_EQ(OpensWith("old"), "");
    EveryWriteFails("old", "new", 1, [&] { return list->ChangePassword("new", "old", "hint"); });
}

}  // namespace
}  // namespace topics::testing_topics
