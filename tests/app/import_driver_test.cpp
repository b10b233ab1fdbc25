// The text imports end to end: a source file through the import road into a new
// document shown in the viewer frame, then the document read back.
#include "app/import_driver.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QTabWidget>

#include <algorithm>
#include <filesystem>

#include "platform/core/codepage.h"

#include "app/viewer_frame.h"
#include "app/import_text_source.h"
#include "store/file_io.h"
#include "store/kw_list.h"
#include "store/object_store.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"
#include "topics/model/keywords_list.h"
#include "topics/model/topic_list.h"

namespace app {
namespace {

using platform::ModalResult;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

// A document read back after the frame has closed it.
struct ReadBack {
    std::string outline;                 // "Name0 Child1"
    std::vector<std::string> texts;      // topic texts in tree order
    std::vector<std::string> keywords;   // "keyword>name ;name ;"
    std::string rawTargets;              // the keyword nodes' stored targets
    std::vector<int32_t> records;        // record numbers of topic items and texts, sorted
};

ReadBack ReadDocument(const std::string& path) {
    ReadBack out;
    topics::TVTTopicList list;
    list.SetODBFileName(path);
    list.SetActive(true);
    for (topics::TTopicNode* n = list.Tree().GetFirst(); n; n = list.Tree().GetNext(n)) {
        if (!out.outline.empty()) out.outline += ' ';
        out.outline += list.GetTopicName(n) + std::to_string(n->Level());
        out.texts.push_back(list.GetTopicText(n));
    }
    for (int32_t group : {store::kGroupItem, store::kGroupText}) {
        int fill = 0;
        store::KWListPtr l = list.theKWODB()->ListGroup(group, fill);
        for (int i = 0; i < l->Count(); ++i) out.records.push_back(l->Get(i));
    }
    std::sort(out.records.begin(), out.records.end());
    topics::TVTKeywordsList keywords;
    list.theKWODB()->LoadTree(keywords, store::kRecKeywordTree, SKeywordsCaption);
    for (topics::TTopicNode* k = keywords.Tree().GetFirst(); k; k = keywords.Tree().GetNext(k)) {
        std::string targets;
        keywords.ListTargets(list, k, targets, true);
        std::replace(targets.begin(), targets.end(), '\r', ' ');
        std::replace(targets.begin(), targets.end(), '\n', ';');
        out.keywords.push_back(k->keyword + ">" + targets);
        out.rawTargets += k->targets + "|";
    }
    list.SetActive(false);
    return out;
}

class ImportDriverTest : public testing::Test {
protected:
    testing_support::ScriptedUi ui;
    testing_support::TempDir dir;
    TImportFrame frame{nullptr, dir.file("tessaly")};

    bool Import(const std::string& source, TTextImportCase importCase) {
        return RunTextImport(frame, source, importCase);
    }
    ReadBack CloseAndRead(const std::string& output) {
        frame.CloseDocumentAndRefresh();
        EXPECT_FALSE(frame.IsDocumentOpen());
        return ReadDocument(output);
    }
    bool NoTempFileLeft() const {
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            if (e.path().extension() == ".tmp") return false;
        return true;
    }
};

TEST_F(ImportDriverTest, IndentedTextBecomesTopicsWithBodies) {
    const std::string source = dir.file("notes.txt");
    WriteFileBytes(source, "Fruit\r\n\tApples\r\n\t\tKeep cool.\r\n\t\tEat soon.\r\n\tPears\r\nVeg\r\n\tKale\r\n");
    ASSERT_TRUE(Import(source, TTextImportCase::IndentedText));
    EXPECT_TRUE(frame.IsDocumentOpen());
    EXPECT_TRUE(frame.TopicList().isForcedReadOnly);
    ASSERT_TRUE(frame.ShownTopic());
    EXPECT_EQ(ui.told.size(), 1u);
    EXPECT_EQ(ui.told.back().text, SImportDone);
    EXPECT_TRUE(NoTempFileLeft());

    const ReadBack doc = CloseAndRead(dir.file("notes.varnook"));
    EXPECT_EQ(doc.outline, "Fruit0 Apples1 Veg0");
    EXPECT_EQ(doc.texts[1], "Keep cool.\r\nEat soon.\r\nPears\r\n");
    EXPECT_EQ(doc.texts[2], "Kale\r\n");
    ASSERT_EQ(doc.records.size(), 6u);
    EXPECT_EQ(doc.records.front(), 500);
    EXPECT_EQ(doc.records.back(), 505);
    EXPECT_TRUE(doc.keywords.empty());
    EXPECT_EQ(ReadFileBytes(source), "Fruit\r\n\tApples\r\n\t\tKeep cool.\r\n\t\tEat soon.\r\n\tPears\r\nVeg\r\n\tKale\r\n");
}

TEST_F(ImportDriverTest, NamesOnlyMakesATopicOfEveryLine) {
    const std::string source = dir.file("names.txt");
    WriteFileBytes(source, "A\n\tB\n\t\tC\n\nD\n\thttp://example.org/x\n");
    ASSERT_TRUE(Import(source, TTextImportCase::IndentedNames));
    const ReadBack doc = CloseAndRead(dir.file("names.varnook"));
    EXPECT_EQ(doc.outline, "A0 B1 C2 D0 ~~jumpfile http://example.org/x1");
    EXPECT_EQ(doc.texts[0], "");
    EXPECT_EQ(doc.texts[4], "http://example.org/x\r\n");
    EXPECT_TRUE(NoTempFileLeft());
}

TEST_F(ImportDriverTest, TopicTextWithLevelsAndKeywordsFilesTheIndex) {
    const std::string source = dir.file("levels.txt");
    const std::string text =
        "ignored before the first topic\r\n"
        "Topic: Trips\r\n~level: 0\r\n~keywords: travel; plans\r\nWhere to go.\r\n"
        "Topic: Rome\r\n~level: 1\r\n~keywords: travel\r\n~selkeywords: italy\r\n~selkeywords: city\r\nSee the forum.\r\n"
        "Topic: Budget\r\n~level: 0\r\nNumbers.\r\n";
    WriteFileBytes(source, text);
    ASSERT_TRUE(Import(source, TTextImportCase::DelimitedLevels));
    EXPECT_TRUE(frame.TopicList().isForcedReadOnly);
    EXPECT_TRUE(frame.Pages()->isTabVisible(frame.Pages()->indexOf(frame.PageKeywords())));
    EXPECT_EQ(ReadFileBytes(source), text);
    EXPECT_TRUE(NoTempFileLeft());

    const ReadBack doc = CloseAndRead(dir.file("levels.varnook"));
    EXPECT_EQ(doc.outline, "Trips0 Rome1 Budget0");
    EXPECT_EQ(doc.texts[1], "See the forum.\r\n");
    EXPECT_EQ(doc.keywords, (std::vector<std::string>{"City>Rome ;", "Italy>Rome ;", "Plans>Trips ;",
                                                      "Travel>Rome ;Trips ;"}));
    // The selected keywords point into Rome's text: "T::keywords pointer", then "... 2".
    EXPECT_NE(doc.rawTargets.find("~keywords pointer 2"), std::string::npos) << doc.rawTargets;
    EXPECT_NE(doc.rawTargets.find("~keywords pointer\r\n|"), std::string::npos) << doc.rawTargets;
}

TEST_F(ImportDriverTest, KeywordsAreWrittenIntoTheirTwoFixedRecords) {
    const std::string source = dir.file("kw.txt");
    WriteFileBytes(source, "Topic: T\r\n~keywords: one\r\nbody\r\n");
    ASSERT_TRUE(Import(source, TTextImportCase::DelimitedLevels));
    frame.CloseDocumentAndRefresh();
    store::TKWODB db;
    db.Open(dir.file("kw.varnook"), false);
    EXPECT_TRUE(db.ObjectExists(310));
    EXPECT_TRUE(db.ObjectExists(311));
    db.Close();
}

TEST_F(ImportDriverTest, ExistingOutputKeptOnNoAndReplacedOnYes) {
    const std::string source = dir.file("doc.txt");
    const std::string output = dir.file("doc.varnook");
    WriteFileBytes(source, "A\n\tbody\n");
    WriteFileBytes(output, "not a document");
    ui.answers = {ModalResult::No};
    EXPECT_FALSE(Import(source, TTextImportCase::IndentedText));
    ASSERT_EQ(ui.asked.size(), 1u);
    EXPECT_EQ(ui.asked[0], OverwriteQuestion(output));
    EXPECT_EQ(ReadFileBytes(output), "not a document");
    EXPECT_FALSE(frame.IsDocumentOpen());
    EXPECT_TRUE(NoTempFileLeft());

    ui.answers = {ModalResult::Yes};
    EXPECT_TRUE(Import(source, TTextImportCase::IndentedText));
    EXPECT_EQ(CloseAndRead(output).outline, "A0");
}

TEST_F(ImportDriverTest, OutputHeldByAnotherProgramIsNotReplaced) {
    const std::string source = dir.file("held.txt");
    const std::string output = dir.file("held.varnook");
    WriteFileBytes(source, "A\n\tbody\n");
    WriteFileBytes(output, "theirs");
    const int fd = ::open(output.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    ui.answers = {ModalResult::Yes};
    EXPECT_FALSE(Import(source, TTextImportCase::IndentedText));
    ::close(fd);
    ASSERT_FALSE(ui.told.empty());
    EXPECT_EQ(ui.told.back().text, SCanNotDelete + output);
    EXPECT_EQ(ReadFileBytes(output), "theirs");
}

TEST_F(ImportDriverTest, SourceChosenAsItsOwnOutputIsRefused) {
    const std::string source = dir.file("same.varnook");
    WriteFileBytes(source, "A\n");
    EXPECT_FALSE(Import(source, TTextImportCase::IndentedText));
    ASSERT_EQ(ui.told.size(), 1u);
    EXPECT_EQ(ui.told[0].text, SOutputIsSource + source);
    EXPECT_EQ(ReadFileBytes(source), "A\n");
}

struct UnreadableCase {
    const char* name;
    bool locked;  // another program holds the source's lock; else the source is a folder
};

void PrintTo(const UnreadableCase& c, std::ostream* os) { *os << c.name; }

class UnreadableSourceTest : public ImportDriverTest, public testing::WithParamInterface<UnreadableCase> {};

// A source that cannot be read stops the import before anything is asked, deleted
// or created: an existing output with the source's name keeps its topics.
TEST_P(UnreadableSourceTest, StopsBeforeTheExistingOutputIsTouched) {
    const std::string source = dir.file("busy.txt");
    const std::string output = dir.file("busy.varnook");
    WriteFileBytes(source, "Old\n\tkept body\n");
    ASSERT_TRUE(Import(source, TTextImportCase::IndentedText));
    frame.CloseDocumentAndRefresh();
    const std::string before = ReadFileBytes(output);
    ui.told.clear();
    ui.answers = {ModalResult::Yes};

    int fd = -1;
    if (GetParam().locked) {
        fd = ::open(source.c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    } else {
        std::filesystem::remove(source);
        std::filesystem::create_directory(source);
    }
    EXPECT_FALSE(Import(source, TTextImportCase::IndentedText));
    if (fd >= 0) ::close(fd);
    ASSERT_EQ(ui.told.size(), 1u);
    EXPECT_EQ(ui.told[0].kind, platform::MsgKind::Error);
    if (GetParam().locked) EXPECT_EQ(ui.told[0].text, SSourceInUse + source);
    else EXPECT_EQ(ui.told[0].text.rfind("Can not read the file " + source, 0), 0u) << ui.told[0].text;
    EXPECT_TRUE(ui.asked.empty());
    EXPECT_FALSE(frame.IsDocumentOpen());
    EXPECT_TRUE(NoTempFileLeft());
    EXPECT_EQ(ReadFileBytes(output), before);
    EXPECT_EQ(ReadDocument(output).outline, "Old0");
}

INSTANTIATE_TEST_SUITE_P(Table, UnreadableSourceTest,
                         testing::Values(UnreadableCase{"InUse", true}, UnreadableCase{"Folder", false}),
                         [](const testing::TestParamInfo<UnreadableCase>& info) { return std::string(info.param.name); });

// A source that reads but yields no topic still gives its empty document, silently.
TEST_F(ImportDriverTest, EmptySourceGivesAnEmptyDocumentWithoutFinalMessage) {
    const std::string source = dir.file("empty.txt");
    WriteFileBytes(source, "");
    EXPECT_TRUE(Import(source, TTextImportCase::IndentedText));
    EXPECT_TRUE(ui.told.empty());
    EXPECT_TRUE(frame.IsDocumentOpen());
    EXPECT_EQ(frame.TopicList().topicsCount, 0u);
    EXPECT_TRUE(NoTempFileLeft());
    EXPECT_EQ(CloseAndRead(dir.file("empty.varnook")).outline, "");
}

TEST_F(ImportDriverTest, DocumentThatCannotBeCreatedStopsTheImport) {
    const std::string source = dir.file("sub/x.txt");
    std::filesystem::create_directory(dir.file("sub"));
    WriteFileBytes(source, "A\n\tbody\n");
    // A folder in the output's place: the store cannot create the file.
    std::filesystem::create_directory(dir.file("sub/x.varnook"));
    ui.answers = {ModalResult::Yes};
    EXPECT_FALSE(Import(source, TTextImportCase::IndentedText));
    EXPECT_FALSE(frame.IsDocumentOpen());
    EXPECT_TRUE(ui.ToldContains("x.varnook"));
}

// A damaged document names its damage when it is opened.
bool IsDamageMessage(const std::string& message) {
    for (const char* part : {"File seems corrupted: ", "Unrecognized file format: ", "Topic list corrupted. Try recovery."})
        if (message.find(part) != std::string::npos) return true;
    return false;
}

// A write may fail anywhere in an import, the stored tree's last saves among them:
// the import stops with the store's message, the program goes on, the source is
// untouched, and the document reopens with topics of the source or is reported damaged.
TEST_F(ImportDriverTest, WriteFailingAtAnyPointStopsTheImportWithItsMessage) {
    const std::string source = dir.file("plan.txt");
    const std::string output = dir.file("plan.varnook");
    const std::string text =
        "Topic: One\r\n~keywords: first\r\nbody 1\r\n"
        "Topic: Two\r\n~level: 1\r\n~keywords: second\r\nbody 2\r\n"
        "Topic: Three\r\nbody 3\r\n";
    WriteFileBytes(source, text);
    int64_t total = 0;
    {
        store::TFaultPlan counting;
        store::TScopedFaultPlan scoped(counting);
        ASSERT_TRUE(Import(source, TTextImportCase::DelimitedLevels));
        total = counting.writes;
    }
    frame.CloseDocumentAndRefresh();
    ASSERT_GT(total, 10);
    const ReadBack whole = ReadDocument(output);
    ASSERT_EQ(whole.outline, "One0 Two1 Three0");

    int reopened = 0;
    size_t kept = 0;
    for (int64_t k = 1; k <= total; ++k) {
        SCOPED_TRACE("write " + std::to_string(k) + " of " + std::to_string(total) + " fails");
        std::filesystem::remove(output);
        ui.told.clear();
        ui.fallback = ModalResult::No;
        bool imported = false;
        {
            store::TFaultPlan plan;
            plan.failWriteAt = k;
            store::TScopedFaultPlan scoped(plan);
            try {
                imported = Import(source, TTextImportCase::DelimitedLevels);
            } catch (const platform::Exception&) {
            }
            EXPECT_TRUE(plan.writeFailed);
            frame.CloseDocumentAndRefresh();
        }
        EXPECT_FALSE(imported);
        EXPECT_FALSE(ui.ToldContains(SImportDone));
        EXPECT_TRUE(std::any_of(ui.told.begin(), ui.told.end(),
                                [](const testing_support::Told& t) { return t.kind == platform::MsgKind::Error; }));
        EXPECT_EQ(ReadFileBytes(source), text);
        EXPECT_TRUE(NoTempFileLeft());

        ui.fallback = ModalResult::Yes;  // a repair offered on reopening is taken
        try {
            const ReadBack doc = ReadDocument(output);
            for (const std::string& t : doc.texts)
                EXPECT_NE(std::find(whole.texts.begin(), whole.texts.end(), t), whole.texts.end()) << t;
            ++reopened;
            // What was filed before the failure stays: the later the failure, the more.
            EXPECT_GE(doc.texts.size(), kept);
            kept = doc.texts.size();
        } catch (const platform::Exception& e) {
            EXPECT_TRUE(IsDamageMessage(e.what())) << e.what();
        }
    }
    EXPECT_GT(reopened, 0);
    EXPECT_EQ(kept, whole.texts.size());  // the last write failing loses no topic
}

struct EncodingCase {
    const char* name;
    std::string bytes;
};

class ImportEncodingTest : public ImportDriverTest, public testing::WithParamInterface<EncodingCase> {};

// "Caf\u00e9" fits the code page; the Greek capital omega does not and becomes "?".
TEST_P(ImportEncodingTest, SourceReachesTheDocumentInItsCodePage) {
    const std::string source = dir.file("enc.txt");
    WriteFileBytes(source, GetParam().bytes);
    ASSERT_TRUE(Import(source, TTextImportCase::IndentedText));
    const ReadBack doc = CloseAndRead(dir.file("enc.varnook"));
    EXPECT_EQ(doc.outline, "Caf\xe9" "0");
    EXPECT_EQ(doc.texts[0], "\xe9t\xe9 ?\r\n");
}

std::string Utf16Le(const std::u16string& s) {
    std::string out = "\xff\xfe";
    for (char16_t c : s) {
        out.push_back(static_cast<char>(c & 0xFF));
        out.push_back(static_cast<char>(c >> 8));
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, ImportEncodingTest,
    testing::Values(EncodingCase{"Utf8", "Caf\xc3\xa9\n\t\xc3\xa9t\xc3\xa9 \xce\xa9\n"},
                    EncodingCase{"Utf8Bom", "\xef\xbb\xbf" "Caf\xc3\xa9\n\t\xc3\xa9t\xc3\xa9 \xce\xa9\n"},
                    EncodingCase{"Utf16Bom", Utf16Le(u"Caf\u00e9\n\t\u00e9t\u00e9 \u03a9\n")}),
    [](const testing::TestParamInfo<EncodingCase>& info) { return std::string(info.param.name); });

TEST(HelpDocumentBuild, HelpSourceMakesADocumentWithTopicsAndKeywords) {
    testing_support::ScriptedUi ui;
    testing_support::TempDir dir;
    const std::string topicFile = dir.file("help.tmp");
    WriteFileBytes(topicFile, platform::TextFileToCodePage(ReadFileBytes(TESSALY_HELP_SOURCE)));
    const std::string output = dir.file("Help.varnook");
    BuildDocumentFromTopicText(topicFile, output);
    EXPECT_TRUE(ui.told.empty());
    const ReadBack doc = ReadDocument(output);
    EXPECT_EQ(doc.outline.rfind("Welcome to Tessaly0 Importing an outline0", 0), 0u);
    EXPECT_GT(doc.texts.size(), 5u);
    EXPECT_FALSE(doc.keywords.empty());
    EXPECT_THROW(BuildDocumentFromTopicText(topicFile, output), platform::Exception);
}

}  // namespace
}  // namespace app
