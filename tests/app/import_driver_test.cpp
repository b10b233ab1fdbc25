// The text imports end to end: a source file through the import road into a new
// document shown in the viewer frame, then the document read back.
#include "app/import_driver.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QCollator>
#include <QItemSelectionModel>
#include <QLocale>
#include <QTabWidget>
#include <QTreeView>

#include <algorithm>
#include <filesystem>

#include "platform/core/codepage.h"

#include "app/viewer_frame.h"
#include "app/import_text_source.h"
#include "app/file_names.h"
#include "app/sticky_notes.h"
#include "store/file_io.h"
#include "store/kw_list.h"
#include "store/object_store.h"
#include "not_a_file.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"
#include "topics/model/keywords_list.h"
#include "topics/model/topic_list.h"
#include "topics/topic_tree_view.h"

namespace app {
namespace {

using platform::ModalResult;
using testing_support::FilesUnder;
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

// The keyword page in the user's locale: letters with accents among their own
// letters, case not counted, digits one by one; in the C locale, by code.
struct KeywordOrderCase {
    const char* locale;
    std::vector<std::string> keywords;  // in the code page, as the page lists them
};

void PrintTo(const KeywordOrderCase& c, std::ostream* os) { *os << c.locale; }

class KeywordOrderTest : public testing::TestWithParam<KeywordOrderCase> {};

TEST_P(KeywordOrderTest, TheImportListsKeywordsInTheUsersOrderIgnoringCase) {
    const KeywordOrderCase& c = GetParam();
    const QLocale locale(QString::fromLatin1(c.locale));
    // Without collation data for the locale, Qt compares by code ("B" before "a").
    if (locale != QLocale::c() && QCollator(locale).compare(QString("a"), QString("B")) >= 0)
        GTEST_SKIP() << "this machine's Qt has no collation for " << c.locale;
    struct DefaultLocale {
        QLocale previous;
        ~DefaultLocale() { QLocale::setDefault(previous); }
    } restore;
    QLocale::setDefault(locale);
    testing_support::ScriptedUi ui;
    testing_support::TempDir dir;
    TImportFrame frame(nullptr, dir.file("tessaly"));
    const std::string source = dir.file("kw.txt");
    WriteFileBytes(source, "Topic: T\r\n~keywords: ZEBRA; \xC9lan; zappa; ~tilde; item9; \xD6l; apple; item10\r\nbody\r\n");
    ASSERT_TRUE(RunTextImport(frame, source, TTextImportCase::DelimitedLevels));
    std::vector<std::string> listed;
    for (topics::TTopicNode* k = frame.Keywords().Tree().GetFirst(); k; k = k->NextSibling())
        listed.push_back(k->keyword);
    EXPECT_EQ(listed, c.keywords);
    frame.CloseDocumentAndRefresh();
    std::vector<std::string> stored;
    for (const std::string& k : ReadDocument(dir.file("kw.varnook")).keywords) stored.push_back(k.substr(0, k.find('>')));
    EXPECT_EQ(stored, c.keywords);
}

const std::vector<std::string> kAccentsAmongLetters = {"~tilde", "Apple", "\xC9lan", "Item10", "Item9",
                                                       "\xD6l",    "Zappa", "ZEBRA"};

INSTANTIATE_TEST_SUITE_P(
    Locales, KeywordOrderTest,
    testing::Values(
        KeywordOrderCase{"C", {"Apple", "Item10", "Item9", "Zappa", "ZEBRA", "~tilde", "\xC9lan", "\xD6l"}},
        KeywordOrderCase{"de_DE", kAccentsAmongLetters}, KeywordOrderCase{"fr_FR", kAccentsAmongLetters},
        // Swedish puts its own letter after z.
        KeywordOrderCase{"sv_SE", {"~tilde", "Apple", "\xC9lan", "Item10", "Item9", "Zappa", "ZEBRA", "\xD6l"}}),
    [](const testing::TestParamInfo<KeywordOrderCase>& info) { return std::string(info.param.locale); });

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

// However many topics an import makes, the topic tree's view is rebuilt once, with
// the topic the import ends on alone selected: it never holds a selection per
// imported topic for the end of the import to let go of.
TEST_F(ImportDriverTest, ViewNeverHoldsASelectionPerImportedTopic) {
    const std::string source = dir.file("many.txt");
    std::string text;
    for (int i = 0; i < 300; ++i) text += "Topic: T" + std::to_string(i) + "\r\n~level: " + std::to_string(i % 3) + "\r\nbody\r\n";
    WriteFileBytes(source, text);
    QItemSelectionModel* selection = frame.TopicTree()->selectionModel();
    qsizetype most = 0;
    QObject::connect(selection, &QItemSelectionModel::selectionChanged,
                     [&] { most = std::max(most, selection->selection().size()); });
    ASSERT_TRUE(Import(source, TTextImportCase::DelimitedLevels));
    EXPECT_EQ(most, 1);
    ASSERT_TRUE(frame.ShownTopic());
    EXPECT_EQ(frame.TopicList().GetTopicName(frame.ShownTopic()), "T299");
    EXPECT_EQ(frame.TopicList().Tree().SelectedNodes(), std::vector<topics::TTopicNode*>{frame.ShownTopic()});
    EXPECT_EQ(CloseAndRead(ImportOutputName(source)).texts.size(), 300u);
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

// A pipe with the output's name is not waited on, and not replaced.
TEST_F(ImportDriverTest, OutputThatIsAPipeIsNotReplaced) {
    const std::string source = dir.file("piped.txt");
    const std::string output = dir.file("piped.varnook");
    WriteFileBytes(source, "A\n\tbody\n");
    NotAFileSource pipe(NotAFile::Pipe, output);
    ui.answers = {ModalResult::Yes};
    EXPECT_FALSE(Import(source, TTextImportCase::IndentedText));
    ASSERT_FALSE(ui.told.empty());
    EXPECT_EQ(ui.told.back().text, SCanNotDelete + output);
    EXPECT_TRUE(std::filesystem::is_fifo(output));
    EXPECT_FALSE(frame.IsDocumentOpen());
    EXPECT_TRUE(NoTempFileLeft());
}

TEST_F(ImportDriverTest, SourceChosenAsItsOwnOutputIsRefused) {
    const std::string source = dir.file("same.varnook");
    WriteFileBytes(source, "A\n");
    EXPECT_FALSE(Import(source, TTextImportCase::IndentedText));
    ASSERT_EQ(ui.told.size(), 1u);
    EXPECT_EQ(ui.told[0].text, SOutputIsSource + source);
    EXPECT_EQ(ReadFileBytes(source), "A\n");
}

// Over an existing document the import ends as it does without one: the document
// open under its own name, read-only, with the same topic shown, and then the done
// message. The name it was built under reaches no recent files, last folder,
// visited topics or settings file, whether the import completes or fails.
TEST_F(ImportDriverTest, ReplacementReopensAsTheImportLeftItAndItsBuildingNameIsKeptNowhere) {
    const std::string settings = dir.file("tessaly.vvsettings");
    frame.Persistence().SetSettingsFile(settings);
    const std::string source = dir.file("trip.txt");
    const std::string output = dir.file("trip.varnook");
    WriteFileBytes(source, "Topic: Trips\r\nWhere to go.\r\nTopic: Rome\r\n~level: 1\r\nThe forum.\r\nTopic: Oslo\r\nFjords.\r\n");
    ASSERT_TRUE(Import(source, TTextImportCase::DelimitedLevels));
    ASSERT_TRUE(frame.ShownTopic());
    const uint32_t shownRecord = frame.ShownTopic()->recNum;
    const std::string shownName = frame.TopicList().GetTopicName(frame.ShownTopic());
    frame.CloseDocumentAndRefresh();

    std::string workName;
    auto progress = frame.TopicList().onShowProgressEvent;
    frame.TopicList().onShowProgressEvent = [&](int current, int total) {
        if (frame.TopicList().isImporting) workName = frame.CurrentFileName();
        return progress ? progress(current, total) : true;
    };
    auto recordedNowhere = [&] {
        EXPECT_FALSE(workName.empty());
        EXPECT_FALSE(SameFileName(workName, output));
        for (const std::string& f : frame.Persistence().Recent().Files()) EXPECT_FALSE(SameFileName(f, workName)) << f;
        for (const auto& e : frame.Visited().Entries()) EXPECT_FALSE(SameFileName(e.fileName, workName)) << e.fileName;
        EXPECT_EQ(ReadFileBytes(settings).find(ExtractFileName(workName)), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(workName));
    };

    LastDocumentFolder = "/elsewhere/";
    ui.told.clear();
    ui.answers = {ModalResult::Yes};
    ASSERT_TRUE(Import(source, TTextImportCase::DelimitedLevels));
    EXPECT_TRUE(SameFileName(frame.CurrentFileName(), output));
    EXPECT_TRUE(frame.TopicList().isForcedReadOnly);
    ASSERT_TRUE(frame.ShownTopic());
    EXPECT_EQ(frame.ShownTopic()->recNum, shownRecord);
    EXPECT_EQ(frame.TopicList().GetTopicName(frame.ShownTopic()), shownName);
    ASSERT_EQ(ui.told.size(), 1u);
    EXPECT_EQ(ui.told[0].text, SImportDone);
    EXPECT_EQ(LastDocumentFolder, ExtractFilePath(output));
    frame.CloseDocumentAndRefresh();
    recordedNowhere();
    EXPECT_NE(ReadFileBytes(settings).find(output), std::string::npos);

    // A write failing while the imported topics go to the file (the import's first
    // sending of what it gathered): nothing but the message.
    const std::string before = ReadFileBytes(output);
    LastDocumentFolder = "/elsewhere/";
    const auto recent = frame.Persistence().Recent().Files();
    workName.clear();
    {
        store::TFaultPlan plan;
        plan.failWriteAt = 7;
        store::TScopedFaultPlan scoped(plan);
        ui.answers = {ModalResult::Yes};
        EXPECT_THROW(Import(source, TTextImportCase::DelimitedLevels), platform::Exception);
    }
    EXPECT_FALSE(frame.IsDocumentOpen());
    EXPECT_EQ(ReadFileBytes(output), before);
    EXPECT_EQ(LastDocumentFolder, "/elsewhere/");
    EXPECT_EQ(frame.Persistence().Recent().Files(), recent);
    recordedNowhere();
    frame.TopicList().onShowProgressEvent = progress;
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

struct UnreadableRoadCase {
    const char* name;
    TTextImportCase importCase;
    const char* ext;
    bool outputExists;
    bool emptyDocumentOpened;  // else no document is open afterwards
};

void PrintTo(const UnreadableRoadCase& c, std::ostream* os) { *os << c.name; }

class UnreadableSourceRoadTest : public ImportDriverTest, public testing::WithParamInterface<UnreadableRoadCase> {};

// A source another program holds: with a document of the output's name, nothing is
// touched; without one, the RTF, indented-text and topic-text cases make an empty
// document and open it without a final message, and an OPML import leaves its
// empty document.
TEST_P(UnreadableSourceRoadTest, GoesOnOrStopsAsItsCaseDoes) {
    const UnreadableRoadCase& c = GetParam();
    const std::string source = dir.file(std::string("held.") + c.ext);
    const std::string output = dir.file("held.varnook");
    std::string before;
    if (c.outputExists) {
        WriteFileBytes(dir.file("old-topics.txt"), "Topic: Old\r\nkept body\r\n");
        BuildDocumentFromTopicText(dir.file("old-topics.txt"), output);
        before = ReadFileBytes(output);
    }
    WriteFileBytes(source, "Title\n\tbody\n");
    const int fd = ::open(source.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    ui.answers = {ModalResult::Yes};
    EXPECT_EQ(Import(source, c.importCase), c.emptyDocumentOpened);
    ::close(fd);
    ASSERT_EQ(ui.told.size(), 1u);
    EXPECT_EQ(ui.told[0].text, SSourceInUse + source);
    EXPECT_TRUE(ui.asked.empty());
    EXPECT_TRUE(NoTempFileLeft());
    EXPECT_EQ(frame.IsDocumentOpen(), c.emptyDocumentOpened);
    if (c.emptyDocumentOpened) {
        EXPECT_TRUE(SameFileName(frame.CurrentFileName(), output));
        EXPECT_EQ(frame.TopicList().topicsCount, 0u);
    }
    if (c.outputExists) {
        EXPECT_EQ(ReadFileBytes(output), before);
    } else {
        ASSERT_TRUE(std::filesystem::exists(output));
        EXPECT_EQ(CloseAndRead(output).outline, "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, UnreadableSourceRoadTest,
    testing::Values(UnreadableRoadCase{"Rtf", TTextImportCase::IndentedRtf, "rtf", false, true},
                    UnreadableRoadCase{"Text", TTextImportCase::IndentedText, "txt", false, true},
                    UnreadableRoadCase{"Delimited", TTextImportCase::DelimitedLevels, "txt", false, true},
                    UnreadableRoadCase{"Names", TTextImportCase::IndentedNames, "txt", false, true},
                    UnreadableRoadCase{"Opml", TTextImportCase::Opml, "opml", false, false},
                    UnreadableRoadCase{"RtfOverOld", TTextImportCase::IndentedRtf, "rtf", true, false},
                    UnreadableRoadCase{"TextOverOld", TTextImportCase::IndentedText, "txt", true, false},
                    UnreadableRoadCase{"DelimitedOverOld", TTextImportCase::DelimitedLevels, "txt", true, false},
                    UnreadableRoadCase{"NamesOverOld", TTextImportCase::IndentedNames, "txt", true, false},
                    UnreadableRoadCase{"OpmlOverOld", TTextImportCase::Opml, "opml", true, false}),
    [](const testing::TestParamInfo<UnreadableRoadCase>& info) { return std::string(info.param.name); });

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

// The six cases over a small source each; case 5 reads a Sticky Notes fixture into
// docs/, the others write beside their source.
struct FaultCase {
    const char* name;
    TTextImportCase importCase;
    bool oldDocument;  // a document of the output's name exists and the user agrees to replace it
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class ImportFaultTest : public ImportDriverTest, public testing::WithParamInterface<FaultCase> {
protected:
    void SetUp() override {
        std::filesystem::create_directory(dir.file("docs"));
        const TTextImportCase c = GetParam().importCase;
        if (c == TTextImportCase::StickyNotes) {
            source = dir.file("StickyNotes.snt");
            WriteFileBytes(source, ReadFileBytes(std::string(TESSALY_TESTDATA) + "/sticky/v2_three.snt"));
            output = dir.file("docs/" + std::string(SStickyOutputName));
        } else {
            const char* ext = c == TTextImportCase::IndentedRtf ? "rtf" : c == TTextImportCase::Opml ? "opml" : "txt";
            source = dir.file(std::string("docs/plan.") + ext);
            WriteFileBytes(source, SourceText(c));
            output = ImportOutputName(source);
        }
        // The document to be replaced: topics of its own, kept aside and copied in.
        const std::string oldText = dir.file("old.txt");
        std::string text;
        for (int i = 1; i <= 5; ++i) text += "Topic: Old " + std::to_string(i) + "\r\nkept " + std::to_string(i) + "\r\n";
        WriteFileBytes(oldText, text);
        BuildDocumentFromTopicText(oldText, dir.file("old.varnook"));
        oldBytes = ReadFileBytes(dir.file("old.varnook"));
    }

    static std::string SourceText(TTextImportCase c) {
        switch (c) {
            case TTextImportCase::IndentedRtf:
                return "{\\rtf1\\ansi \\pard\\li720 One\\par\\pard\\li720 body {\\b 1}\\par\\pard\\par"
                       "\\pard\\li1440 Two\\par\\pard\\li1440 body 2\\par\\pard\\par\\pard\\li720 Three\\par}";
            case TTextImportCase::IndentedText: return "One\n\tbody 1\n\tTwo\n\t\tbody 2\nThree\n\tbody 3\n";
            case TTextImportCase::IndentedNames: return "One\n\tTwo\n\t\tThree\n";
            case TTextImportCase::Opml:
                return "<opml><body><outline text=\"One\" _note=\"body 1\"><outline text=\"Two\"/></outline>"
                       "<outline text=\"Three\"/></body></opml>";
            default:
                return "Topic: One\r\n~keywords: first\r\nbody 1\r\n"
                       "Topic: Two\r\n~level: 1\r\n~keywords: second\r\nbody 2\r\n"
                       "Topic: Three\r\nbody 3\r\n";
        }
    }

    // Puts the old document (or none) in the output's place.
    void PrepareOutput() {
        std::filesystem::remove(output);
        if (GetParam().oldDocument) std::filesystem::copy_file(dir.file("old.varnook"), output);
    }

    bool RunImport() {
        if (GetParam().importCase != TTextImportCase::StickyNotes) return Import(source, GetParam().importCase);
        TStickyImport args;
        args.stickyFile = source;
        args.documentsFolder = dir.file("docs");
        args.askOutput = [this](const std::string&, const std::string&) { return output; };
        args.clock = [] { return std::chrono::system_clock::from_time_t(1700000000); };
        return RunStickyNotesImport(frame, args);
    }

    const char* DoneMessage() const {
        return GetParam().importCase == TTextImportCase::StickyNotes ? SStickyNotesDone : SImportDone;
    }

    std::string source, output, oldBytes;
};

// A write may fail anywhere in an import, the stored tree's last saves among them,
// or be cut short at a byte (a full disk, a size limit): the import stops with the
// store's message, the program goes on and the source is untouched. Over an old
// document nothing is left beside it and it is either byte for byte what it was
// or, once the import completed, the whole new one; without one, no document of
// the output's name is there, or the whole new one, which opens without a word.
TEST_P(ImportFaultTest, WriteFailingAtAnyPointStopsTheImportWithItsMessage) {
    const FaultCase& c = GetParam();
    const std::string sourceBytes = ReadFileBytes(source);
    ui.answers = {ModalResult::Yes};
    PrepareOutput();
    int64_t total = 0, bytes = 0;
    {
        store::TFaultPlan counting;
        store::TScopedFaultPlan scoped(counting);
        ASSERT_TRUE(RunImport());
        total = counting.writes;
        bytes = counting.bytesWritten;
    }
    frame.CloseDocumentAndRefresh();
    // The document's creation and opening, the import's few large sendings, the tree.
    ASSERT_GT(total, 5);
    std::set<std::string> files = FilesUnder(dir.path());
    const std::string outputName = std::filesystem::relative(output, dir.path()).string();
    if (!c.oldDocument) files.erase(outputName);
    const ReadBack whole = ReadDocument(output);
    ASSERT_GE(whole.texts.size(), 3u) << whole.outline;

    std::vector<store::TFaultPlan> plans;
    for (int64_t k = 1; k <= total; ++k) plans.emplace_back().failWriteAt = k;
    for (int64_t k = 1; k <= 16; ++k) plans.emplace_back().cutWriteAtByte = bytes * k / 17;
    int kept = 0, replaced = 0, absent = 0, complete = 0;
    for (const store::TFaultPlan& planned : plans) {
        SCOPED_TRACE("write " + std::to_string(planned.failWriteAt) + " of " + std::to_string(total) +
                     " fails, or byte " + std::to_string(planned.cutWriteAtByte) + " of " + std::to_string(bytes));
        PrepareOutput();
        ui.told.clear();
        ui.answers.clear();
        if (c.oldDocument) ui.answers = {ModalResult::Yes};
        ui.fallback = ModalResult::No;
        bool imported = false, leftOpen = false;
        {
            store::TFaultPlan plan = planned;
            store::TScopedFaultPlan scoped(plan);
            try {
                imported = RunImport();
            } catch (const platform::Exception& e) {
                platform::TellFailure(e);  // as the command's handler does
            }
            EXPECT_TRUE(plan.writeFailed);
            leftOpen = frame.IsDocumentOpen();
            frame.CloseDocumentAndRefresh();
        }
        EXPECT_TRUE(std::any_of(ui.told.begin(), ui.told.end(),
                                [](const testing_support::Told& t) { return t.kind == platform::MsgKind::Error; }));
        EXPECT_EQ(ReadFileBytes(source), sourceBytes);
        // No temporary document or topic-text file.
        std::set<std::string> now = FilesUnder(dir.path());
        if (!c.oldDocument) now.erase(outputName);
        EXPECT_EQ(now, files);
        EXPECT_FALSE(imported);
        EXPECT_FALSE(ui.ToldContains(DoneMessage()));
        // The disk that refuses writes is told once, of the document the user chose,
        // in one message with all it cost.
        std::vector<std::string> errors;
        for (const testing_support::Told& t : ui.told)
            if (t.kind == platform::MsgKind::Error) errors.push_back(t.text);
        ASSERT_EQ(errors.size(), 1u) << testing::PrintToString(errors);
        EXPECT_EQ(errors[0].rfind("Error in writing file " + output, 0), 0u) << errors[0];
        if (c.oldDocument) {
            if (ReadFileBytes(output) == oldBytes) {
                ++kept;
                continue;
            }
        } else if (!std::filesystem::exists(output)) {
            ++absent;
            continue;
        }
        // The failure came once the complete new document had taken the output's
        // name, while it was opened again: it is kept on disk, but the open failed,
        // so it is not left open. It opens whole, with nothing said or asked.
        if (c.oldDocument)
            ++replaced;
        else
            ++complete;
        EXPECT_FALSE(leftOpen);
        ui.told.clear();
        ui.asked.clear();
        EXPECT_EQ(ReadDocument(output).texts, whole.texts);
        EXPECT_TRUE(ui.told.empty()) << ui.told.front().text;
        EXPECT_TRUE(ui.asked.empty()) << ui.asked.front();
    }
    if (c.oldDocument) {
        EXPECT_GT(kept, 0);
        EXPECT_GT(replaced, 0);
    } else {
        EXPECT_GT(absent, 0);
    }
}

// The rename over the old document and the removal of the temporary one fail too:
// the old document stays, and nothing is left beside it.
class ImportReplaceFaultTest : public ImportFaultTest {};

TEST_P(ImportReplaceFaultTest, FailedRenameOrRemovalKeepsTheOldDocument) {
    PrepareOutput();
    const std::set<std::string> files = FilesUnder(dir.path());
    {
        store::TFaultPlan plan;
        plan.failRenameAt = 1;
        store::TScopedFaultPlan scoped(plan);
        ui.answers = {ModalResult::Yes};
        EXPECT_FALSE(RunImport());
        EXPECT_TRUE(plan.renameFailed);
    }
    EXPECT_FALSE(frame.IsDocumentOpen());
    EXPECT_EQ(ui.told.back().text, SCanNotDelete + output);
    EXPECT_FALSE(ui.ToldContains(DoneMessage()));
    EXPECT_EQ(ReadFileBytes(output), oldBytes);
    EXPECT_EQ(FilesUnder(dir.path()), files);

    ui.told.clear();
    {
        store::TFaultPlan plan;
        plan.failWriteAt = 7;
        plan.failRemoveAt = 1;
        store::TScopedFaultPlan scoped(plan);
        ui.answers = {ModalResult::Yes};
        try {
            RunImport();
        } catch (const platform::Exception&) {
        }
        frame.CloseDocumentAndRefresh();
        EXPECT_TRUE(plan.writeFailed);
        EXPECT_FALSE(plan.removeFailed);
    }
    // The document was built with no name: it went with its last descriptor, and
    // there was nothing to remove.
    EXPECT_EQ(ReadFileBytes(output), oldBytes);
    EXPECT_EQ(FilesUnder(dir.path()), files);
    EXPECT_FALSE(ui.ToldContains(SCanNotDelete));
}

constexpr FaultCase kFaultCases[] = {
    {"Rtf", TTextImportCase::IndentedRtf, false},      {"RtfOverOld", TTextImportCase::IndentedRtf, true},
    {"Text", TTextImportCase::IndentedText, false},    {"TextOverOld", TTextImportCase::IndentedText, true},
    {"Levels", TTextImportCase::DelimitedLevels, false}, {"LevelsOverOld", TTextImportCase::DelimitedLevels, true},
    {"Names", TTextImportCase::IndentedNames, false},  {"NamesOverOld", TTextImportCase::IndentedNames, true},
    {"Sticky", TTextImportCase::StickyNotes, false},   {"StickyOverOld", TTextImportCase::StickyNotes, true},
    {"Opml", TTextImportCase::Opml, false},            {"OpmlOverOld", TTextImportCase::Opml, true},
};

std::string FaultCaseName(const testing::TestParamInfo<FaultCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Cases, ImportFaultTest, testing::ValuesIn(kFaultCases), FaultCaseName);
INSTANTIATE_TEST_SUITE_P(Cases, ImportReplaceFaultTest,
                         testing::Values(kFaultCases[1], kFaultCases[3], kFaultCases[5], kFaultCases[7],
                                         kFaultCases[9], kFaultCases[11]),
                         FaultCaseName);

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
