// The text imports end to end: a source file through the import road into a new
// document shown in the viewer frame, then the document read back.
#include "app/import_driver.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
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
#include "app/replacement_document.h"
#include "app/sticky_notes.h"
#include "store/file_io.h"
#include "store/kw_list.h"
#include "store/object_store.h"
#include "not_a_file.h"
#include "support/file_size_limit.h"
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

// The frame as import host, with hooks around the steps where a second import may
// run beside this one or a fault may come.
class HookedHost : public IImportHost {
public:
    explicit HookedHost(TImportFrame& frame) : frame_(frame) {}
    std::function<void()> beforeOpenWork, afterCloseWork;
    // Each runs around the frame's step and gets it to run.
    std::function<bool(const std::function<bool()>&)> reopen;
    std::function<void(const std::function<void()>&)> settings;

    void CloseOpenDocument() override { frame_.CloseOpenDocument(); }
    bool OpenNewDocument(const std::string& fileName) override {
        auto open = [&] { return frame_.OpenNewDocument(fileName); };
        return reopen ? reopen(open) : open();
    }
    topics::TVTTopicList& TopicList() override { return frame_.TopicList(); }
    topics::TVTKeywordsList& Keywords() override { return frame_.Keywords(); }
    void BeginImport() override { frame_.BeginImport(); }
    void EndImport(bool completed) override { frame_.EndImport(completed); }
    void ConvertIndentedRtf(const std::string& rtf, topics::TTopicTextWriter& out) override {
        frame_.ConvertIndentedRtf(rtf, out);
    }
    void ProcessPendingEvents() override { frame_.ProcessPendingEvents(); }
    void LoadSettingsSelectFirst() override {
        auto load = [&] { frame_.LoadSettingsSelectFirst(); };
        settings ? settings(load) : load();
    }
    bool OpenWorkDocument(const std::string& fileName) override {
        if (beforeOpenWork) beforeOpenWork();
        return frame_.OpenWorkDocument(fileName);
    }
    bool CloseWorkDocument() override {
        const bool closed = frame_.CloseWorkDocument();
        if (afterCloseWork) afterCloseWork();
        return closed;
    }
    void ShowImportedTopic(topics::TTopicNode* node) override { frame_.ShowImportedTopic(node); }
    void WorkDocumentNamed() override { frame_.WorkDocumentNamed(); }

private:
    TImportFrame& frame_;
};

// A second import into `folder` starting now, in a process of its own: it removes
// what it takes for leftovers there and ends.
void ImportBesideInAnotherProcess(const std::string& folder) {
    const pid_t child = ::fork();
    if (child == 0) {
        { TReplacementDocument other(folder + "/other.varnook"); }
        ::_exit(0);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
}

// An import may come into a folder where the user keeps documents under names like
// the one the import gives the document it builds: one made by this program from a
// source so named, one of another user's. Imports beside them, built unnamed or
// named, leave them byte for byte.
TEST_F(ImportDriverTest, UsersDocumentsUnderNamesLikeABuildsStayBesideAnImport) {
    const std::string own = dir.file("VKIab12cd34.varnook"), others = dir.file("VKIMyNotes1.varnook");
    WriteFileBytes(dir.file("VKIab12cd34.txt"), "Mine\n\tmy notes\n");
    ASSERT_TRUE(Import(dir.file("VKIab12cd34.txt"), TTextImportCase::IndentedText));
    frame.CloseDocumentAndRefresh();
    std::filesystem::copy_file(own, others);
    ASSERT_EQ(::chown(others.c_str(), 4242, 4242), 0);
    const std::string ownBytes = ReadFileBytes(own), othersBytes = ReadFileBytes(others);
    const std::string source = dir.file("plan.txt");
    WriteFileBytes(source, "Plan\n\tsteps\n");
    for (bool noUnnamedFiles : {false, true}) {
        SCOPED_TRACE(noUnnamedFiles ? "named" : "unnamed");
        store::TFaultPlan plan;
        plan.noUnnamedFiles = noUnnamedFiles;
        store::TScopedFaultPlan scoped(plan);
        ui.answers = {ModalResult::Yes};
        ASSERT_TRUE(Import(source, TTextImportCase::IndentedText));
        frame.CloseDocumentAndRefresh();
        EXPECT_EQ(ReadFileBytes(own), ownBytes);
        EXPECT_EQ(ReadFileBytes(others), othersBytes);
    }
    EXPECT_EQ(ReadDocument(own).outline, "Mine0");
    EXPECT_EQ(FilesUnder(dir.path()), (std::set<std::string>{"VKIMyNotes1.varnook", "VKIab12cd34.txt",
                                                             "VKIab12cd34.varnook", "plan.txt", "plan.varnook"}));
}

// A re-import of a source named like a build that then fails keeps the document
// made from it before.
TEST_F(ImportDriverTest, AFailedReimportOfASourceNamedLikeABuildKeepsItsDocument) {
    const std::string source = dir.file("VKIab12cd34.txt"), output = dir.file("VKIab12cd34.varnook");
    WriteFileBytes(source, "Topic: Kept\r\nkept text\r\n");
    ASSERT_TRUE(Import(source, TTextImportCase::DelimitedLevels));
    frame.CloseDocumentAndRefresh();
    const std::string oldBytes = ReadFileBytes(output);
    for (bool sizeLimit : {false, true}) {
        SCOPED_TRACE(sizeLimit ? "file-size limit" : "read error");
        ui.told.clear();
        ui.answers = {ModalResult::Yes};
        store::TFaultPlan plan;
        if (!sizeLimit) plan.failFileReadAtByte = 5;
        store::TScopedFaultPlan scoped(plan);
        std::unique_ptr<testing_support::FileSizeLimit> limit;
        if (sizeLimit) limit = std::make_unique<testing_support::FileSizeLimit>(10);
        EXPECT_THROW(Import(source, TTextImportCase::DelimitedLevels), platform::Exception);
        limit.reset();
        EXPECT_EQ(ReadFileBytes(output), oldBytes);
    }
    EXPECT_EQ(FilesUnder(dir.path()), (std::set<std::string>{"VKIab12cd34.txt", "VKIab12cd34.varnook"}));
}

// Where the file system has no unnamed files the document is built under a name of
// its own: a second import into the folder, starting while the store has it closed
// between two steps, leaves it to the first, which completes.
TEST_F(ImportDriverTest, ARunningImportsNamedDocumentIsLeftToItByAnImportBeside) {
    const std::string source = dir.file("plan.txt"), output = dir.file("plan.varnook");
    WriteFileBytes(source, "Plan\n\tsteps\nMore\n\tmore steps\n");
    for (bool oldDocument : {false, true}) {
        SCOPED_TRACE(oldDocument ? "over an old document" : "new");
        if (oldDocument) ui.answers = {ModalResult::Yes};
        ui.told.clear();
        HookedHost host(frame);
        int sweeps = 0;
        host.beforeOpenWork = host.afterCloseWork = [&] {
            ImportBesideInAnotherProcess(dir.path().string());
            ++sweeps;
        };
        store::TFaultPlan plan;
        plan.noUnnamedFiles = true;
        store::TScopedFaultPlan scoped(plan);
        EXPECT_TRUE(RunTextImport(host, source, TTextImportCase::IndentedText));
        EXPECT_EQ(sweeps, 2);
        ASSERT_EQ(ui.told.size(), 1u) << ui.told.back().text;
        EXPECT_EQ(ui.told[0].text, SImportDone);
        EXPECT_EQ(CloseAndRead(output).outline, "Plan0 More0");
        EXPECT_EQ(FilesUnder(dir.path()), (std::set<std::string>{"plan.txt", "plan.varnook"}));
    }
}

// A document built under a name of its own, where the file system has no unnamed
// files, that cannot be deleted after a failed import is told with the reason.
TEST_F(ImportDriverTest, ABuildThatCannotBeDeletedIsToldWithTheReason) {
    const std::string source = dir.file("plan.txt");
    WriteFileBytes(source, "Plan\n\tsteps\n");
    {
        store::TFaultPlan plan;
        plan.noUnnamedFiles = true;
        plan.failWriteAt = 1;
        plan.failRemoveAt = 1;
        store::TScopedFaultPlan scoped(plan);
        EXPECT_FALSE(Import(source, TTextImportCase::IndentedText));
        EXPECT_TRUE(plan.removeFailed);
    }
    std::set<std::string> left = FilesUnder(dir.path());
    left.erase("plan.txt");
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(ui.told.back().text, SCanNotDelete + dir.file(*left.begin()) + ": Input/output error");
    std::filesystem::remove(dir.file(*left.begin()));
}

// The Sticky Notes import's work file stands beside the notes file: its failure
// names it there, not the output in the documents folder.
TEST_F(ImportDriverTest, StickyNotesWorkFileFailureNamesItsFolder) {
    std::filesystem::create_directory(dir.file("notes"));
    std::filesystem::create_directory(dir.file("docs"));
    TStickyImport args;
    args.stickyFile = dir.file("notes/StickyNotes.snt");
    WriteFileBytes(args.stickyFile, ReadFileBytes(std::string(TESSALY_TESTDATA) + "/sticky/v2_three.snt"));
    args.documentsFolder = dir.file("docs");
    store::TFaultPlan plan;
    plan.failFileReadAtByte = 1;
    store::TScopedFaultPlan scoped(plan);
    try {
        RunStickyNotesImport(frame, args);
        ADD_FAILURE() << "no failure";
    } catch (const platform::Exception& e) {
        EXPECT_EQ(std::string(e.what()), SCanNotCreate + dir.file("notes/StickyNotes.tmp") + ": Input/output error");
    }
    EXPECT_EQ(FilesUnder(dir.file("docs")), std::set<std::string>{});
}

// Once the new, complete document has the output's name, a failure of a step after
// it (opening it again, the settings step) is told in one message that says the
// document was made, what could not be done and why; the import counts as done,
// and the document opens whole.
struct AfterNamingCase {
    const char* name;
    TTextImportCase importCase;
    bool oldDocument;
    bool noUnnamedFiles;
    bool inSettingsStep;  // else while it is opened again
    const char* notDone;
};

void PrintTo(const AfterNamingCase& c, std::ostream* os) { *os << c.name; }

class AfterNamingTest : public ImportDriverTest, public testing::WithParamInterface<AfterNamingCase> {};

TEST_P(AfterNamingTest, IsToldOnceWithTheDocumentMade) {
    const AfterNamingCase& c = GetParam();
    const bool opml = c.importCase == TTextImportCase::Opml;
    const std::string source = dir.file(opml ? "plan.opml" : "plan.txt"), output = dir.file("plan.varnook");
    WriteFileBytes(source, opml ? "<opml><body><outline text=\"One\" _note=\"first\"/><outline text=\"Two\"/></body></opml>"
                                : "One\n\tfirst\nTwo\n\tsecond\n");
    if (c.oldDocument) {
        WriteFileBytes(dir.file("old.txt"), "Topic: Old\r\nold\r\n");
        BuildDocumentFromTopicText(dir.file("old.txt"), output);
        ui.answers = {ModalResult::Yes};
    }
    HookedHost host(frame);
    int faults = 0;
    auto failingReads = [&](const auto& step) {
        ++faults;
        store::TFaultPlan plan;
        plan.failReadAt = 1;
        store::TScopedFaultPlan scoped(plan);
        return step();
    };
    if (c.inSettingsStep) host.settings = failingReads;
    else host.reopen = failingReads;
    store::TFaultPlan noUnnamed;
    noUnnamed.noUnnamedFiles = c.noUnnamedFiles;
    {
        store::TScopedFaultPlan scoped(noUnnamed);
        EXPECT_TRUE(RunTextImport(host, source, c.importCase));
    }
    EXPECT_EQ(faults, 1);
    frame.CloseDocumentAndRefresh();
    std::vector<testing_support::Told> told = ui.told;
    ASSERT_EQ(told.size(), 1u) << told.back().text;
    EXPECT_EQ(told[0].kind, platform::MsgKind::Warning);
    const std::string lead = "The document " + output + c.notDone + ": ";
    EXPECT_EQ(told[0].text.rfind(lead, 0), 0u) << told[0].text;
    EXPECT_GT(told[0].text.size(), lead.size());
    // No question but the one whether to replace the old document.
    EXPECT_EQ(ui.asked.size(), c.oldDocument ? 1u : 0u);
    ui.told.clear();
    ui.asked.clear();
    EXPECT_EQ(ReadDocument(output).outline, "One0 Two0");
    EXPECT_TRUE(ui.told.empty()) << ui.told.front().text;
    EXPECT_EQ(FilesUnder(dir.path()).count("plan.varnook"), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, AfterNamingTest,
    testing::Values(
        AfterNamingCase{"ReopenOverOld", TTextImportCase::IndentedText, true, false, false, SMadeNotOpened},
        AfterNamingCase{"ReopenNamedFromTheStart", TTextImportCase::IndentedText, false, true, false, SMadeNotOpened},
        AfterNamingCase{"OpmlReopenOverOld", TTextImportCase::Opml, true, false, false, SMadeNotOpened},
        AfterNamingCase{"FirstOpmlSettingsStep", TTextImportCase::Opml, false, false, true, SMadeTopicNotShown}),
    [](const testing::TestParamInfo<AfterNamingCase>& info) { return std::string(info.param.name); });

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
// A failure after the new document took the output's name says that it was made.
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
        EXPECT_EQ(ReadFileBytes(source), sourceBytes);
        // No temporary document or topic-text file.
        std::set<std::string> now = FilesUnder(dir.path());
        if (!c.oldDocument) now.erase(outputName);
        EXPECT_EQ(now, files);
        EXPECT_FALSE(ui.ToldContains(DoneMessage()));
        // The disk that refuses writes is told once, of the document the user chose,
        // in one message with all it cost.
        std::vector<testing_support::Told> failures;
        for (const testing_support::Told& t : ui.told)
            if (t.kind != platform::MsgKind::Information) failures.push_back(t);
        ASSERT_EQ(failures.size(), 1u) << failures.size() << " messages, the first " << failures.front().text;
        const std::string& told = failures[0].text;
        const bool made = c.oldDocument ? ReadFileBytes(output) != oldBytes : std::filesystem::exists(output);
        if (!made) {
            EXPECT_FALSE(imported);
            EXPECT_EQ(failures[0].kind, platform::MsgKind::Error);
            EXPECT_EQ(told.rfind("Error in writing file " + output, 0), 0u) << told;
            ++(c.oldDocument ? kept : absent);
            continue;
        }
        // The failure came once the complete new document had taken the output's
        // name, while it was opened again: it is kept on disk, and the one message
        // says so with the reason. It opens whole, with nothing said or asked.
        EXPECT_TRUE(imported);
        EXPECT_EQ(failures[0].kind, platform::MsgKind::Warning);
        EXPECT_EQ(told.rfind("The document " + output + " has been created, but ", 0), 0u) << told;
        EXPECT_NE(told.find(": Error in writing file " + output), std::string::npos) << told;
        if (c.oldDocument)
            ++replaced;
        else
            ++complete;
        if (told.find(SMadeNotOpened) != std::string::npos) {
            EXPECT_FALSE(leftOpen);
        }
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
    // The system refused a link or rename, not a deletion.
    EXPECT_EQ(ui.told.back().text, SCanNotCreate + output + ": Input/output error");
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
