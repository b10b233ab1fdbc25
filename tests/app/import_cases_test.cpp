// Cases 1, 5 and 6 through the import road into a document shown in the viewer
// frame, then the document read back.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QTextDocument>

#include <filesystem>
#include <iostream>

#include "app/import_driver.h"
#include "app/viewer_frame.h"
#include "app/import_text_source.h"
#include "app/file_names.h"
#include "laughing_entities.h"
#include "not_a_file.h"
#include "app/opml_converter.h"
#include "app/sticky_notes.h"
#include "app/temp_topic_file.h"
#include "platform/compound_file.h"
#include "platform/rtf/rtf.h"
#include "support/peak_memory.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"
#include "topics/model/topic_list.h"
#include "topics/model/topic_text_writer.h"
#include "viewer/nv_rich_edit.h"

namespace app {
namespace {

using platform::ModalResult;
using testing_support::FilesUnder;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;
namespace fs = std::filesystem;

// Compact read-back of a document: every topic name with its level appended, joined by single
// spaces, plus each topic's text in the same order. One string comparison then checks both the
// names and the nesting.
struct Outline {
    std::string names;               // "Name0 Child1"
    std::vector<std::string> texts;  // in tree order
};

// Opens the document at path in a fresh topic list, walks it with GetFirst/GetNext, and closes it
// again. The level is appended with no separator, so a name ending in a digit blends with it: the
// topic "Old 1" at level 0 reads "Old 10".
Outline ReadOutline(const std::string& path) {
    Outline out;
    topics::TVTTopicList list;
    list.SetODBFileName(path);
    list.SetActive(true);
    for (topics::TTopicNode* n = list.Tree().GetFirst(); n; n = list.Tree().GetNext(n)) {
        // The space goes only between names, so a document without topics gives an empty string,
        // which several checks below expect.
        if (!out.names.empty()) out.names += ' ';
        out.names += list.GetTopicName(n) + std::to_string(n->Level());
        out.texts.push_back(list.GetTopicText(n));
    }
    // The list is closed before the outline is returned, so nothing stays open on the file for the
    // checks that follow.
    list.SetActive(false);
    return out;
}

// Fixed instant handed to the case 5 import through args.clock, so whatever it writes from the
// clock is the same on every run.
const std::chrono::system_clock::time_point kNow = std::chrono::system_clock::from_time_t(1700000000);

// Each test gets its own scripted UI, which records what is told (told) and asked (asked) and
// hands out queued answers. It also gets its own temporary folder and an import frame.
class ImportCasesTest : public testing::Test {
protected:
    testing_support::ScriptedUi ui;
    testing_support::TempDir dir;
    // Members are built in declaration order, and this initializer calls dir.file, so frame must
    // stay declared after dir.
    TImportFrame frame{nullptr, dir.file("tessaly")};

    // The frame's document is closed first, and the output is then read through a separate topic
    // list. The checks therefore see the file the frame left on disk, not the frame's live state.
    Outline CloseAndRead(const std::string& output) {
        frame.CloseDocumentAndRefresh();
        return ReadOutline(output);
    }
    // Counts only direct entries of folder ending in ".tmp", not subfolders. The checks use it to
    // show that no temporary file was left beside the source.
    size_t TempFilesIn(const fs::path& folder) const {
        size_t n = 0;
        for (const auto& e : fs::directory_iterator(folder))
            if (e.path().extension() == ".tmp") ++n;
        return n;
    }
    // Case 5 with the Sticky Notes file copied from a fixture into notes/ and the
    // output going to docs/.
    TStickyImport Sticky(const std::string& fixture) {
        // Both folders must exist: notes/ holds the copy of the source and docs/ is the default
        // output folder; one test below points documentsFolder elsewhere on purpose.
        fs::create_directories(dir.path() / "notes");
        fs::create_directories(dir.path() / "docs");
        TStickyImport args;
        args.stickyFile = (dir.path() / "notes" / "StickyNotes.snt").string();
        // The fixture is copied so that a test may overwrite, remove or lock its own copy without
        // touching the test data.
        WriteFileBytes(args.stickyFile, ReadFileBytes(std::string(TESSALY_TESTDATA) + "/sticky/" + fixture));
        args.documentsFolder = (dir.path() / "docs").string();
        args.clock = [] { return kNow; };
        return args;
    }
};

// ---------------------------------------------------------------- case 6

TEST_F(ImportCasesTest, OpmlWithHeadNotesAndNonAscii) {
    const std::string source = dir.file("plan.opml");
    // The header declares ISO-8859-1 while the first name holds a two-byte UTF-8 sequence; the
    // expected names below carry it as the single byte \xE9. The &#10; in _note is a line break,
    // the empty text attribute becomes "New Topic", and the head's title becomes a topic of its
    // own.
    WriteFileBytes(source,
                   "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<opml version=\"2.0\">\n"
                   "<head><title>Plan</title></head>\n<body>\n"
                   "<outline text=\"Caf\xC3\xA9\" _note=\"Line one&#10;Line two\">\n"
                   "  <outline text=\"Inner\"/>\n</outline>\n<outline text=\"\"/>\n"
                   "<outline text=\"Last\"/>\n</body>\n</opml>\n");
    ASSERT_TRUE(RunTextImport(frame, source, TTextImportCase::Opml));
    EXPECT_TRUE(frame.IsDocumentOpen());
    // A successful import tells exactly one message, SImportDone.
    ASSERT_EQ(ui.told.size(), 1u);
    EXPECT_EQ(ui.told[0].text, SImportDone);
    // The settings step selects the first shown topic.
    ASSERT_TRUE(frame.ShownTopic());
    EXPECT_EQ(frame.TopicList().GetTopicName(frame.ShownTopic()), "title");
    // The temporary topic file made during conversion is gone once the import returns.
    EXPECT_EQ(TempFilesIn(dir.path()), 0u);

    // The output takes the source's name with the .varnook extension.
    const Outline doc = CloseAndRead(dir.file("plan.varnook"));
    // The literal is split after "Caf\xE9" because a hex escape runs on over hex digits. Written
    // together, "\xE90" would be read as one escape, not as the byte followed by the level digit
    // 0.
    EXPECT_EQ(doc.names, "title0 Caf\xE9" "0 Inner1 New Topic0 Last0");
    // Each line of a note ends in "\r\n", the last one included.
    EXPECT_EQ(doc.texts[0], "Plan\r\n");
    EXPECT_EQ(doc.texts[1], "Line one\r\nLine two\r\n");
}

// The outline A is never closed, so the parser fails at </body>, on the fourth line of the source.
// The import still returns true, and an empty document is opened and written under the output
// name.
TEST_F(ImportCasesTest, MalformedOpmlOpensAnEmptyDocumentAfterTheHint) {
    const std::string source = dir.file("bad.opml");
    WriteFileBytes(source, "<opml>\n<body>\n<outline text=\"A\">\n</body>\n</opml>\n");
    EXPECT_TRUE(RunTextImport(frame, source, TTextImportCase::Opml));
    ASSERT_EQ(ui.told.size(), 1u);
    EXPECT_EQ(ui.told[0].kind, platform::MsgKind::Error);
    // The message starts with SOpmlXmlErrors and then names the position of the failure.
    EXPECT_TRUE(ui.told[0].text.starts_with(SOpmlXmlErrors)) << ui.told[0].text;
    EXPECT_NE(ui.told[0].text.find("(line 4, column"), std::string::npos) << ui.told[0].text;
    EXPECT_TRUE(frame.IsDocumentOpen());
    EXPECT_EQ(frame.TopicList().topicsCount, 0);
    EXPECT_EQ(TempFilesIn(dir.path()), 0u);
    EXPECT_EQ(CloseAndRead(dir.file("bad.varnook")).names, "");
}

// The topic text reaches its file while it is made: a name longer than the
// writer's buffer goes straight on, and an error after it still leaves nothing.
TEST_F(ImportCasesTest, OpmlTopicTextLongerThanTheBufferReachesTheFileWholeOrNotAtAll) {
    // The second name is 3 bytes longer than the writer's buffer (kSpillBytes), so the writer must
    // pass it on to the file before the outline ends. In the first case the rest is well formed
    // and the file holds all three topics in the "Topic: name\r\n~level: N\r\n" form. In the
    // second the last outline is never closed, and the file must end up empty despite the bytes
    // already passed on.
    const std::string name(topics::TTopicTextWriter::kSpillBytes + 3, 'n');
    const std::string head = "<opml><body><outline text=\"Short\"/><outline text=\"" + name + "\"/>";
    const struct {
        std::string tail, topicText;
    } cases[] = {
        {"<outline text=\"After\"/></body></opml>",
         "Topic: Short\r\n~level: 0\r\nTopic: " + name + "\r\n~level: 0\r\nTopic: After\r\n~level: 0\r\n"},
        {"<outline text=\"After\"></body></opml>", ""},
    };
    for (const auto& c : cases) {
        ui.told.clear();
        // A new temporary topic file for each case, removed at the end of the round so that the
        // next case starts from nothing.
        TTempTopicFile temp(dir.file("long.opml"));
        // ConvertBytesToTopicText takes the source bytes directly and the case as a plain int.
        EXPECT_TRUE(ConvertBytesToTopicText(frame, head + c.tail, static_cast<int>(TTextImportCase::Opml), temp));
        // EXPECT_TRUE on the comparison keeps a failure message down to c.tail instead of printing
        // the long contents.
        EXPECT_TRUE(ReadFileBytes(temp.Path()) == c.topicText) << c.tail;
        // Success tells nothing here; the failed case tells exactly one message.
        EXPECT_EQ(ui.told.size(), c.topicText.empty() ? 1u : 0u) << c.tail;
        EXPECT_TRUE(temp.Remove());
    }
}

// Numbers 0, 3 and 7 each give a false result and SCaseNotSupported, one message per number, three
// in all. The temporary file is removed each round whether or not anything was written.
TEST_F(ImportCasesTest, UnsupportedCaseNumbersAreRefused) {
    const std::string source = dir.file("x.txt");
    WriteFileBytes(source, "A\n");
    for (int number : {0, 3, 7}) {
        TTempTopicFile temp(source);
        EXPECT_FALSE(ConvertToTopicText(frame, source, number, temp)) << number;
        temp.Remove();
    }
    ASSERT_EQ(ui.told.size(), 3u);
    for (const auto& t : ui.told) EXPECT_EQ(t.text, SCaseNotSupported);
}

// ---------------------------------------------------------------- case 5

TEST_F(ImportCasesTest, StickyNotesWithoutEarlierOutputAskNothing) {
    // With no output of the default name in docs/, the import must not call askOutput; the lambda
    // fails the test if it is called.
    TStickyImport args = Sticky("v2_three.snt");
    args.askOutput = [](const std::string&, const std::string&) -> std::string {
        ADD_FAILURE() << "no dialog expected";
        return {};
    };
    ASSERT_TRUE(RunStickyNotesImport(frame, args));
    EXPECT_TRUE(ui.asked.empty());
    ASSERT_EQ(ui.told.size(), 1u);
    EXPECT_EQ(ui.told[0].text, SStickyNotesDone);
    EXPECT_EQ(TempFilesIn(dir.path() / "notes"), 0u);
    // The document is written to docs/ under SStickyOutputName. It starts with a "How to use"
    // topic, followed by one level-0 topic per note whose text is RTF.
    const Outline doc = CloseAndRead((dir.path() / "docs" / SStickyOutputName).string());
    EXPECT_EQ(doc.names, "How to use0 note 10 note 20 note 30");
    EXPECT_TRUE(doc.texts[0].starts_with("You saved these copies of your sticky notes on "));
    EXPECT_TRUE(doc.texts[1].starts_with("{\\rtf1")) << doc.texts[1];
    EXPECT_NE(doc.texts[2].find("Anna"), std::string::npos);
}

// An existing file of the default name makes the import tell SStickyOutputExists and call
// askOutput with the documents folder and that default name as presets. The returned path has no
// extension; the document is written to it with ".varnook" added, and the earlier file keeps its
// bytes.
TEST_F(ImportCasesTest, StickyNotesWithEarlierOutputAskForAName) {
    TStickyImport args = Sticky("v2_three.snt");
    const std::string earlier = (dir.path() / "docs" / SStickyOutputName).string();
    WriteFileBytes(earlier, "earlier notes");
    std::string presetFolder, presetName;
    args.askOutput = [&](const std::string& folder, const std::string& name) {
        presetFolder = folder;
        presetName = name;
        return (dir.path() / "docs" / "More notes").string();
    };
    ASSERT_TRUE(RunStickyNotesImport(frame, args));
    EXPECT_EQ(presetFolder, args.documentsFolder);
    EXPECT_EQ(presetName, SStickyOutputName);
    ASSERT_GE(ui.told.size(), 2u);
    EXPECT_EQ(ui.told[0].text, SStickyOutputExists);
    EXPECT_EQ(ReadFileBytes(earlier), "earlier notes");
    EXPECT_EQ(CloseAndRead((dir.path() / "docs" / "More notes.varnook").string()).names,
              "How to use0 note 10 note 20 note 30");
}

// Two refusals. In the first run, askOutput returns an empty string and the run ends without a
// question. In the second, askOutput picks the earlier file itself, the import asks before
// overwriting it, and the queued No ends the run. Only that one question is recorded, the earlier
// file is unchanged and the frame stays closed.
TEST_F(ImportCasesTest, StickyNotesEarlierOutputKeptWhenTheDialogIsCancelledOrOverwriteRefused) {
    TStickyImport args = Sticky("v2_three.snt");
    const std::string earlier = (dir.path() / "docs" / SStickyOutputName).string();
    WriteFileBytes(earlier, "earlier notes");
    args.askOutput = [](const std::string&, const std::string&) { return std::string(); };
    EXPECT_FALSE(RunStickyNotesImport(frame, args));
    args.askOutput = [&](const std::string&, const std::string&) { return earlier; };
    ui.answers.push_back(ModalResult::No);
    EXPECT_FALSE(RunStickyNotesImport(frame, args));
    ASSERT_EQ(ui.asked.size(), 1u);
    EXPECT_NE(ui.asked[0].find("WARNING: Output file \"" + earlier + "\" exists"), std::string::npos);
    EXPECT_EQ(ReadFileBytes(earlier), "earlier notes");
    EXPECT_FALSE(frame.IsDocumentOpen());
}

// A missing documents folder stops the import with one message naming it, and the folder is not
// created.
TEST_F(ImportCasesTest, StickyNotesWithoutDocumentsFolderStop) {
    TStickyImport args = Sticky("v2_three.snt");
    args.documentsFolder = (dir.path() / "no such folder").string();
    EXPECT_FALSE(RunStickyNotesImport(frame, args));
    ASSERT_EQ(ui.told.size(), 1u);
    EXPECT_EQ(ui.told[0].text, SNoDocumentsFolder + args.documentsFolder);
    EXPECT_FALSE(fs::exists(args.documentsFolder));
}

// While this descriptor holds an exclusive flock on the source, the import returns false with one
// Information message, SStopStickyNotes, and writes no output. The lock is released only after the
// call returns.
TEST_F(ImportCasesTest, StickyNotesHeldByAnotherProgramCreateNothing) {
    TStickyImport args = Sticky("v2_three.snt");
    const int fd = ::open(args.stickyFile.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    EXPECT_FALSE(RunStickyNotesImport(frame, args));
    ::close(fd);
    ASSERT_EQ(ui.told.size(), 1u);
    EXPECT_EQ(ui.told[0].kind, platform::MsgKind::Information);
    EXPECT_EQ(ui.told[0].text, SStopStickyNotes);
    EXPECT_FALSE(fs::exists(dir.path() / "docs" / SStickyOutputName));
}

// An empty source path is reported with SCanNotFindStickyNotes.
TEST_F(ImportCasesTest, StickyNotesFileMissingOrNotChosen) {
    TStickyImport args = Sticky("v2_three.snt");
    args.stickyFile.clear();
    EXPECT_FALSE(RunStickyNotesImport(frame, args));
    ASSERT_EQ(ui.told.size(), 1u);
    EXPECT_EQ(ui.told[0].text, SCanNotFindStickyNotes);
}

// Both runs must leave no .tmp file in notes/. The first source is RTF text, not a compound file,
// and the run ends with SUnrecognizedSticky as the last message.
TEST_F(ImportCasesTest, StoppedStickyImportsLeaveNoTemporaryFile) {
    // Not a compound file: the reader refuses it and the command stops.
    TStickyImport args = Sticky("v2_three.snt");
    WriteFileBytes(args.stickyFile, "{\\rtf1 not a compound file}");
    EXPECT_FALSE(RunStickyNotesImport(frame, args));
    EXPECT_EQ(ui.told.back().text, SUnrecognizedSticky);
    EXPECT_EQ(TempFilesIn(dir.path() / "notes"), 0u);
    // Damage: the storage error ends the command.
    fs::remove(dir.path() / "docs" / SStickyOutputName);
    // Sticky copies the damaged fixture over the notes copy. The compound-file error then leaves
    // RunStickyNotesImport as ECompDocError, and the source keeps exactly the fixture's bytes.
    args = Sticky("damaged_dir_cycle.snt");
    EXPECT_THROW(RunStickyNotesImport(frame, args), platform::ECompDocError);
    EXPECT_EQ(TempFilesIn(dir.path() / "notes"), 0u);
    EXPECT_EQ(ReadFileBytes(args.stickyFile), ReadFileBytes(std::string(TESSALY_TESTDATA) + "/sticky/damaged_dir_cycle.snt"));
}

// ---------------------------------------------------------------- sources that are not files

struct NotAFileCase {
    const char* name;
    TTextImportCase importCase;
    const char* ext;
    bool emptyDocumentOpened;  // else, for case 6, left unopened; for case 5, nothing is made
};

// Lets gtest print a parameter by its name alone when a case fails.
void PrintTo(const NotAFileCase& c, std::ostream* os) { *os << c.name; }

// Every import case that reads a file. Only case 6 and case 5 report false, and case 5 is the only
// one that makes no output file.
const NotAFileCase kNotAFileCases[] = {
    {"Rtf", TTextImportCase::IndentedRtf, "rtf", true},
    {"Text", TTextImportCase::IndentedText, "txt", true},
    {"Delimited", TTextImportCase::DelimitedLevels, "txt", true},
    {"Names", TTextImportCase::IndentedNames, "txt", true},
    {"StickyNotes", TTextImportCase::StickyNotes, "snt", false},
    {"Opml", TTextImportCase::Opml, "opml", false},
};

// Parameterized over a kind of non-file source and an import case, combined below into 3 × 6 = 18
// tests.
class NotAFileImport : public ImportCasesTest,
                       public testing::WithParamInterface<std::tuple<NotAFile, NotAFileCase>> {};

// Every case that reads a file tells at once why such a source cannot be read, and
// then takes its own road for an unreadable source.
TEST_P(NotAFileImport, TellsWhatTheSourceIsAndGoesOnAsForAnUnreadableOne) {
    const auto& [kind, c] = GetParam();
    const bool sticky = c.importCase == TTextImportCase::StickyNotes;
    TStickyImport args;
    // Text cases use a source in the test folder with the case's extension and take the output
    // name from it. Case 5 instead removes its copied file, so the non-file can be made at the
    // path the import reads, and expects the default output in docs/.
    std::string source = dir.file(std::string("source.") + c.ext);
    std::string output = ImportOutputName(source);
    if (sticky) {
        args = Sticky("v2_three.snt");
        fs::remove(args.stickyFile);
        source = args.stickyFile;
        output = (dir.path() / "docs" / SStickyOutputName).string();
    }
    // Creates the pipe, device or socket at source before the import runs.
    NotAFileSource made(kind, source);
    const bool imported = sticky ? RunStickyNotesImport(frame, args) : RunTextImport(frame, source, c.importCase);
    EXPECT_EQ(imported, c.emptyDocumentOpened);
    ASSERT_EQ(ui.told.size(), 1u);
    EXPECT_EQ(ui.told[0].kind, platform::MsgKind::Error);
    // Every case reports the same sentence, naming the path and NotAFileReason(kind); case 5 puts
    // SVerifyStickyError in front of it.
    const std::string why = "Can not read the file " + source + ": " + NotAFileReason(kind);
    EXPECT_EQ(ui.told[0].text, sticky ? SVerifyStickyError + why : why);
    EXPECT_TRUE(ui.asked.empty());
    EXPECT_EQ(frame.IsDocumentOpen(), c.emptyDocumentOpened);
    // Text cases, case 6 included, leave an output file behind, which must read back with no
    // topics; case 5 leaves none.
    EXPECT_EQ(fs::exists(output), !sticky);
    if (!sticky) {
        EXPECT_EQ(CloseAndRead(output).names, "");
    }
    // The source's own folder is checked, which for case 5 is notes/.
    EXPECT_EQ(TempFilesIn(fs::path(source).parent_path()), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, NotAFileImport,
    testing::Combine(testing::Values(NotAFile::Pipe, NotAFile::Device, NotAFile::Socket),
                     testing::ValuesIn(kNotAFileCases)),
    [](const testing::TestParamInfo<std::tuple<NotAFile, NotAFileCase>>& info) {
        // Test names join NotAFileName of the kind with the case's name.
        return std::string(NotAFileName(std::get<0>(info.param))) + std::get<1>(info.param).name;
    });

// ---------------------------------------------------------------- over an existing document

// A source that fails to convert stops the command before anything is asked,
// deleted or created when a document of the output's name exists.
struct FailedSource {
    const char* name;
    TTextImportCase importCase;  // 5 or 6
    // The whole content written as the source.
    std::string bytes;
    const char* told;  // the start of the message; nullptr: the storage error ends the command
};

void PrintTo(const FailedSource& c, std::ostream* os) { *os << c.name; }

// 30 topics under `output`, made the way the help document is.
void MakeOldDocument(const testing_support::TempDir& dir, const std::string& output) {
    // Each of the 30 topics is "Topic: Old i" with the body "kept i", written as topic text and
    // built into the document. The text file is then removed, so later snapshots of the folder
    // show only the document.
    std::string text;
    for (int i = 1; i <= 30; ++i) text += "Topic: Old " + std::to_string(i) + "\r\nkept " + std::to_string(i) + "\r\n";
    const std::string topicText = dir.file("old-topics.txt");
    WriteFileBytes(topicText, text);
    BuildDocumentFromTopicText(topicText, output);
    fs::remove(topicText);
}

class FailedSourceOverDocument : public ImportCasesTest, public testing::WithParamInterface<FailedSource> {};

TEST_P(FailedSourceOverDocument, LeavesItByteForByteAndAsksNothing) {
    const FailedSource& c = GetParam();
    std::string output;
    TStickyImport args;
    std::string source;
    // Case 5 writes the bytes over the copied source and fails the test on any dialog. Case 6
    // writes them as an .opml source and takes the output name from it.
    if (c.importCase == TTextImportCase::StickyNotes) {
        args = Sticky("v2_three.snt");
        WriteFileBytes(args.stickyFile, c.bytes);
        args.askOutput = [](const std::string&, const std::string&) -> std::string {
            ADD_FAILURE() << "no dialog expected";
            return {};
        };
        output = (dir.path() / "docs" / SStickyOutputName).string();
    } else {
        source = dir.file("outline.opml");
        WriteFileBytes(source, c.bytes);
        output = ImportOutputName(source);
    }
    // The old document is made after the source is in place, so the snapshots below cover every
    // file the test made.
    MakeOldDocument(dir, output);
    const std::string before = ReadFileBytes(output);
    const std::set<std::string> files = FilesUnder(dir.path());
    // A Yes would permit overwriting, so only the empty asked list shows that no question came.
    ui.fallback = ModalResult::Yes;  // any question would be answered Yes

    auto run = [&] {
        return c.importCase == TTextImportCase::StickyNotes ? RunStickyNotesImport(frame, args)
                                                            : RunTextImport(frame, source, c.importCase);
    };
    // A null told means the compound-file error escapes as ECompDocError and no message is told.
    if (c.told) {
        EXPECT_FALSE(run());
        ASSERT_EQ(ui.told.size(), 1u);
        EXPECT_EQ(ui.told[0].kind, platform::MsgKind::Error);
        EXPECT_TRUE(ui.told[0].text.starts_with(c.told)) << ui.told[0].text;
    } else {
        EXPECT_THROW(run(), platform::ECompDocError);
        EXPECT_TRUE(ui.told.empty());
    }
    EXPECT_TRUE(ui.asked.empty());
    EXPECT_FALSE(frame.IsDocumentOpen());
    EXPECT_EQ(ReadFileBytes(output), before);
    EXPECT_EQ(FilesUnder(dir.path()), files);
    // The first twelve characters are "Old 1" with its level 0, a space, then "Old 2", so the old
    // document still reads back with its own topics.
    EXPECT_EQ(ReadOutline(output).names.substr(0, 12), "Old 10 Old 2");
}

// The source's doctype comes from LaughingDoctype, and the only outline's text refers to the
// entity l9. Both OPML cases expect the import to stop with SOpmlXmlErrors.
std::string EntityBomb() {
    return "<?xml version=\"1.0\"?>" + LaughingDoctype() + "<opml><body><outline text=\"&l9;\"/></body></opml>";
}

// Two OPML sources that fail as XML and two case 5 sources, one not a compound file and one with a
// damaged directory. The last has no message start because its error is thrown.
INSTANTIATE_TEST_SUITE_P(
    Sources, FailedSourceOverDocument,
    testing::Values(
        FailedSource{"OpmlNotXml", TTextImportCase::Opml, "This is an outline, but not XML.\n", SOpmlXmlErrors},
        FailedSource{"OpmlEntityBomb", TTextImportCase::Opml, EntityBomb(), SOpmlXmlErrors},
        FailedSource{"StickyNotACompoundFile", TTextImportCase::StickyNotes, "{\\rtf1 not a compound file}",
                     SUnrecognizedSticky},
        FailedSource{"StickyDamagedDirectory", TTextImportCase::StickyNotes,
                     ReadFileBytes(std::string(TESSALY_TESTDATA) + "/sticky/damaged_dir_cycle.snt"), nullptr}),
    [](const testing::TestParamInfo<FailedSource>& info) { return std::string(info.param.name); });

// Over an existing document the topics go into another file, one with no name: the
// old document is byte for byte itself while they are read and nothing else shows
// in the folder (so a crash there costs nothing), and the complete new one takes
// its place, opened under its own name.
TEST_F(ImportCasesTest, DeepOutlineReplacesAnExistingDocumentOnlyWhenComplete) {
    // 2000 outlines, each nested in the one before, give levels 0 to 1999 and 2000 topics.
    constexpr int kDepth = 2000;
    std::string opml = "<opml><body>";
    for (int i = 0; i < kDepth; ++i) opml += "<outline text=\"L" + std::to_string(i) + "\">";
    for (int i = 0; i < kDepth; ++i) opml += "</outline>";
    opml += "</body></opml>";
    const std::string source = dir.file("deep.opml");
    WriteFileBytes(source, opml);
    const std::string output = ImportOutputName(source);
    MakeOldDocument(dir, output);
    const std::string before = ReadFileBytes(output);
    const std::set<std::string> files = FilesUnder(dir.path());

    int reads = 0;
    bool oldKept = true;
    // The previous progress handler is saved, wrapped for the run and restored afterwards.
    auto progress = frame.TopicList().onShowProgressEvent;
    // On each progress call during the import, the old document must still have its bytes and the
    // folder its listing; reads counts those calls.
    frame.TopicList().onShowProgressEvent = [&](int current, int total) {
        if (frame.TopicList().isImporting) {
            ++reads;
            oldKept = oldKept && ReadFileBytes(output) == before && FilesUnder(dir.path()) == files;
        }
        // Answers as the previous handler does, or true when there was none.
        return progress ? progress(current, total) : true;
    };
    // A single Yes is queued for the import's question.
    ui.answers = {ModalResult::Yes};
    ASSERT_TRUE(RunTextImport(frame, source, TTextImportCase::Opml));
    frame.TopicList().onShowProgressEvent = progress;
    // At least one progress call per topic.
    EXPECT_GE(reads, kDepth);
    EXPECT_TRUE(oldKept);
    // The frame ends up showing the new document under the output's own name, read-only, with all
    // 2000 topics.
    EXPECT_TRUE(SameFileName(frame.CurrentFileName(), output));
    EXPECT_TRUE(frame.TopicList().isForcedReadOnly);
    EXPECT_EQ(frame.TopicList().topicsCount, static_cast<uint32_t>(kDepth));
    EXPECT_EQ(ui.told.back().text, SImportDone);
    frame.CloseDocumentAndRefresh();
    // After closing, the folder lists exactly the files of the snapshot: the new document took the
    // old one's name and nothing else remains.
    EXPECT_EQ(FilesUnder(dir.path()), files);
    const Outline doc = ReadOutline(output);
    EXPECT_EQ(doc.texts.size(), static_cast<size_t>(kDepth));
    // Names are "L" plus the depth, followed by the level, so the first three read "L00 L11 L22".
    EXPECT_TRUE(doc.names.starts_with("L00 L11 L22")) << doc.names.substr(0, 40);
}

// ---------------------------------------------------------------- case 1

TEST_F(ImportCasesTest, IndentedRtfBecomesTopicsWithRichBodies) {
    // The source starts with a UTF-8 byte order mark. The unindented first paragraph is not
    // imported. A paragraph indented by \li720 starts a level-0 topic and one indented by \li1440
    // a level-1 topic. Later paragraphs of the same block go into the body, and an empty \pard\par
    // ends the block.
    const std::string source = dir.file("outline.rtf");
    WriteFileBytes(source,
                   "\xEF\xBB\xBF{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\n"
                   "\\pard Title, not imported\\par\n"
                   "\\pard\\li720 Fruit\\par\n"
                   "\\pard\\li720 Fruit is {\\b good}.\\par\n"
                   "\\pard\\par\n"
                   "\\pard\\li1440 Apples\\par\n"
                   "\\pard\\li1440\\fi-360 Red and green.\\par\n"
                   "\\pard\\par\n"
                   "\\pard\\li720 http://example.org/veg\\par\n"
                   "\\pard\\li720 Vegetables\\par\n"
                   "}");
    ASSERT_TRUE(RunTextImport(frame, source, TTextImportCase::IndentedRtf));
    EXPECT_EQ(ui.told.back().text, SImportDone);
    EXPECT_EQ(TempFilesIn(dir.path()), 0u);
    const Outline doc = CloseAndRead(dir.file("outline.varnook"));
    // The name paragraph holding a web address becomes a topic named with the ~~jumpfile prefix.
    // The paragraph after it, Vegetables, goes into that topic's body and does not name a topic of
    // its own.
    EXPECT_EQ(doc.names, "Fruit0 Apples1 ~~jumpfile http://example.org/veg0");
    EXPECT_TRUE(doc.texts[0].starts_with("{\\rtf1")) << doc.texts[0];
    EXPECT_NE(doc.texts[0].find("\\b good"), std::string::npos) << doc.texts[0];
    EXPECT_NE(doc.texts[1].find("\\fi-360"), std::string::npos) << doc.texts[1];
    EXPECT_NE(doc.texts[2].find("http://example.org/veg"), std::string::npos) << doc.texts[2];
    EXPECT_NE(doc.texts[2].find("Vegetables"), std::string::npos);
    // The import leaves the work editor in rich text mode.
    EXPECT_EQ(frame.GetWorkEditor()->PlainTextMode(), false);
}

// A table in a topic's body keeps every row's cell count: an empty cell at the
// start, in the middle or at the end of a row stays a cell of its own.
TEST_F(ImportCasesTest, IndentedRtfTableRowsKeepTheirEmptyCells) {
    const std::string source = dir.file("table_empty_cells.rtf");
    WriteFileBytes(source, ReadFileBytes(fs::path(TESSALY_TESTDATA) / "rtf_outline/table_empty_cells.rtf"));
    ASSERT_TRUE(RunTextImport(frame, source, TTextImportCase::IndentedRtf));
    const Outline doc = CloseAndRead(dir.file("table_empty_cells.varnook"));
    EXPECT_EQ(doc.names, "Grid0");
    ASSERT_EQ(doc.texts.size(), 1u);
    QTextDocument body;
    platform::rtf::ReadRtf(QByteArray::fromStdString(doc.texts[0]), body);
    // Each row ends in "\n" and its cells are tab-separated. An empty cell therefore shows as two
    // tabs in a row (first row), a leading tab (second row) or a trailing tab (third row).
    EXPECT_EQ(body.toPlainText().toStdString(), "A1\t\tC1\tD1\n\tB2\tC2\tD2\nA3\tB3\tC3\t") << doc.texts[0];
}

// A word processor's numbered outline: each name paragraph starts with the label
// that its list writes (\listtext, or \pntext in the older form). Names are the
// paragraphs' own text without the label, and a tab in a name is a blank; the
// body keeps its label.
TEST_F(ImportCasesTest, IndentedRtfNamesLeaveListLabelsAndTabsOut) {
    const std::string source = dir.file("numbered.rtf");
    // The unindented "Plan" is skipped. "Body item" follows "One" in the same block and becomes
    // its body, label included. "Two" is indented by \li1440, so its level is 1. "Step\tone" shows
    // a tab inside a name turning into a blank.
    WriteFileBytes(source,
                   "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset2 Symbol;}}\n"
                   "\\pard Plan\\par\n"
                   "\\pard\\li720\\fi-360{\\listtext 1.\\tab}One\\par\n"
                   "\\pard\\li720\\fi-360{\\listtext a.\\tab}Body item\\par\n"
                   "\\pard\\par\n"
                   "\\pard\\li720\\fi-360{\\listtext\\pard\\plain\\f1 \\'b7\\tab}Bulleted\\par\n"
                   "\\pard\\par\n"
                   "\\pard\\li1440\\fi-360{\\pntext\\f0 2.\\tab}{\\*\\pn\\pnlvlbody\\pndec{\\pntxta .}}Two\\par\n"
                   "\\pard\\par\n"
                   "\\pard\\li720\\fi-360{\\listtext 3.\\tab}Setup notes\\par\n"
                   "\\pard\\par\n"
                   "\\pard\\li720 Step\\tab one\\par\n"
                   "\\pard\\par\n"
                   "\\pard\\li720 Plain name\\par\n"
                   "}");
    ASSERT_TRUE(RunTextImport(frame, source, TTextImportCase::IndentedRtf));
    const Outline doc = CloseAndRead(dir.file("numbered.varnook"));
    EXPECT_EQ(doc.names, "One0 Bulleted0 Two1 Setup notes0 Step one0 Plain name0");
    ASSERT_EQ(doc.texts.size(), 6u);
    EXPECT_NE(doc.texts[0].find("a.\\tab Body item"), std::string::npos) << doc.texts[0];
}

TEST_F(ImportCasesTest, IndentedRtfIsReadAsRtfWhenTheWorkEditorShowsPlainText) {
    // As it does after an older-format document was shown.
    frame.GetWorkEditor()->SetPlainTextMode(true);
    // The mode is set before the import; afterwards it is still plain, yet the body kept its
    // italic group as RTF.
    const std::string source = dir.file("plain-mode.rtf");
    WriteFileBytes(source, "{\\rtf1\\ansi \\pard\\li720 Name\\par\\pard\\li720 {\\i body}\\par\\pard\\par}");
    ASSERT_TRUE(RunTextImport(frame, source, TTextImportCase::IndentedRtf));
    EXPECT_TRUE(frame.GetWorkEditor()->PlainTextMode());
    const Outline doc = CloseAndRead(dir.file("plain-mode.varnook"));
    EXPECT_EQ(doc.names, "Name0");
    ASSERT_EQ(doc.texts.size(), 1u);
    EXPECT_NE(doc.texts[0].find("\\i body"), std::string::npos) << doc.texts[0];
}

// Counts matches that do not overlap, resuming each search just after the previous match.
size_t Occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// A million alternations of bold, a character in every group: two million changes of
// format in one body paragraph. They cost memory near the source's size, not a
// document's piece (and a laid-out line) per change.
TEST_F(ImportCasesTest, IndentedRtfWithTextInEveryGroupStaysNearItsSize) {
    // Each pair writes "{\b x{\b0 x", 11 bytes that open two groups. The 2,000,000 closing braces
    // come after all of them, so groups nest 2,000,000 deep and the source is about 13 bytes per
    // pair, near 13,000,000 bytes.
    const int pairs = 1000000;
    std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\r\n\\pard\\li720 Deep\\par\r\n\\pard\\li720 ";
    for (int i = 0; i < pairs; ++i) rtf += "{\\b x{\\b0 x";
    rtf.append(2 * static_cast<size_t>(pairs), '}');
    rtf += "\\par\r\n\\pard\\par\r\n}";
    std::string out;
    // PeakGrowth runs the lambda and reports how far memory use rose during it. ConvertIndentedRtf
    // is called directly here and writes topic text into out through the writer.
    const testing_support::Peak peak = testing_support::PeakGrowth([&] {
        topics::TTopicTextWriter writer(out);
        frame.ConvertIndentedRtf(rtf, writer);
    });
    ASSERT_TRUE(out.starts_with("Topic: Deep\r\n~level: 0\r\n{\\rtf1")) << out.substr(0, 200);
    // Every character keeps its own weight.
    EXPECT_EQ(Occurrences(out, "\\b x"), static_cast<size_t>(pairs));
    EXPECT_EQ(Occurrences(out, "\\b0 x"), static_cast<size_t>(pairs));
    // The content checks above run even where memory cannot be measured; only the size bound is
    // skipped.
    if (!peak.Measured()) GTEST_SKIP() << peak.whyNot;
    std::cout << "source " << rtf.size() << " bytes, peak growth " << peak.bytes << " bytes\n";
    // With about 13,000,000 source bytes, the bound allows about 65,000,000 bytes of growth.
    EXPECT_LT(peak.bytes, 5 * static_cast<int64_t>(rtf.size()));
}

}  // namespace
}  // namespace app

namespace app {
namespace {

// A fixture file under the test data, the case it is imported with, the expected names string and
// one piece of one topic's text.
struct FixtureCase {
    const char* file;
    TTextImportCase importCase;
    const char* names;
    int text;           // index of the topic whose text is checked
    const char* inText;  // a piece of that text
};

class ImportFixtures : public ImportCasesTest, public testing::WithParamInterface<FixtureCase> {};

TEST_P(ImportFixtures, ImportWithTheirLevels) {
    const FixtureCase& c = GetParam();
    const fs::path from = fs::path(TESSALY_TESTDATA) / c.file;
    // The fixture is copied into the temporary folder so that the output is made there, beside the
    // copy.
    const std::string source = dir.file(from.filename().string());
    WriteFileBytes(source, ReadFileBytes(from));
    ASSERT_TRUE(RunTextImport(frame, source, c.importCase));
    EXPECT_EQ(TempFilesIn(dir.path()), 0u);
    const Outline doc = CloseAndRead(ImportOutputName(source));
    EXPECT_EQ(doc.names, c.names);
    // Guards the index before the text is searched.
    ASSERT_LT(static_cast<size_t>(c.text), doc.texts.size());
    EXPECT_NE(doc.texts[c.text].find(c.inText), std::string::npos) << doc.texts[c.text];
}

// Expected names for the three hand-outline fixtures; each must give this same tree.
constexpr const char* kHandNames = "Garden0 Beds1 Tomatoes2 Kitchen0";
// Expected for all four OPML fixtures, whatever encoding each declares; the first topic, "title",
// comes from the head.
constexpr const char* kOpmlNames = "title0 Travel0 Rome1 Oslo1 Budget0";

INSTANTIATE_TEST_SUITE_P(
    Files, ImportFixtures,
    testing::Values(FixtureCase{"rtf_outline/pandoc.rtf", TTextImportCase::IndentedRtf, "Fruit0 Vegetables0", 0,
                                "\\b cool"},
                    FixtureCase{"rtf_outline/hand_outline.rtf", TTextImportCase::IndentedRtf, kHandNames, 1,
                                "hanging paragraph"},
                    FixtureCase{"rtf_outline/hand_outline_mac.rtf", TTextImportCase::IndentedRtf, kHandNames, 2,
                                "Stake them early."},
                    FixtureCase{"rtf_outline/hand_outline_dos_bom.rtf", TTextImportCase::IndentedRtf, kHandNames, 0,
                                "\\b sow"},
                    FixtureCase{"opml/pandoc.opml", TTextImportCase::Opml, kOpmlNames, 2, "caf\xE9"},
                    FixtureCase{"opml/latin1.opml", TTextImportCase::Opml, kOpmlNames, 2, "caf\xE9"},
                    FixtureCase{"opml/misdeclared_latin1.opml", TTextImportCase::Opml, kOpmlNames, 2, "caf\xE9"},
                    FixtureCase{"opml/misdeclared_utf8.opml", TTextImportCase::Opml, kOpmlNames, 3,
                                "-   Fjords\r\n-   Museums"}),
    [](const testing::TestParamInfo<FixtureCase>& info) {
        // Test names keep letters and digits and turn every other character into '_', so
        // "opml/latin1.opml" becomes "opml_latin1_opml".
        std::string n;
        // The cast to unsigned char keeps std::isalnum defined for bytes above 127.
        for (char ch : std::string(info.param.file)) n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return n;
    });

}  // namespace
}  // namespace app
