/*
 * Tests the import's source side: the output name made beside the source, the overwrite question,
 * reading a source whole, refusing a source that is locked or is not a regular file, and turning
 * sources in several encodings into topic text in a temporary topic file. Each test works in its
 * own TempDir. The conversion cases read the temporary file back and also check that the source's
 * bytes are unchanged. A last test checks that two spellings of one path count as the source being
 * its own output.
 */
#include "app/import_text_source.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include "app/temp_topic_file.h"
#include "not_a_file.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"

namespace app {
namespace {

using testing_support::ReadFileBytes;
using testing_support::ScriptedUi;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

TEST(ImportTextSource, OutputNameAndQuestion) {
    // The source's extension gives way to ".varnook"; the next line shows that a dot in a folder
    // name is not taken as an extension, so "/a.b/notes" gains ".varnook" and does not become
    // "/a.varnook".
    EXPECT_EQ(ImportOutputName("/a/notes.txt"), "/a/notes.varnook");
    EXPECT_EQ(ImportOutputName("/a.b/notes"), "/a.b/notes.varnook");
    EXPECT_EQ(OverwriteQuestion("/a/n.varnook"),
              "WARNING: Output file \"/a/n.varnook\" exists and will be overwritten! Do you want to proceed?");
}

TEST(ImportTextSource, ReadsTheWholeFileOrNothingWhenMissing) {
    TempDir dir;
    // 200,000 bytes with a NUL at offset 123456 check that every byte comes back, including the
    // bytes after the NUL.
    std::string big(200000, 'x');
    big[123456] = '\0';
    WriteFileBytes(dir.path() / "s.txt", big);
    EXPECT_EQ(ReadFileToString(dir.file("s.txt")), big);
    // A missing file reads as an empty string with no error, while a directory's path throws
    // ESourceReadError.
    EXPECT_EQ(ReadFileToString(dir.file("none.txt")), "");
    EXPECT_THROW(ReadFileToString(dir.path().string()), ESourceReadError);
}

TEST(ImportTextSource, ASourceLockedByAnotherProgramIsInUse) {
    TempDir dir;
    std::string source = dir.file("s.txt");
    WriteFileBytes(source, "A\n");
    // A second descriptor takes an exclusive flock to stand for another program holding the
    // source; the lock lasts until the close below.
    int other = ::open(source.c_str(), O_RDWR);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    try {
        ReadFileToString(source);
        ADD_FAILURE() << "no error";
    } catch (const ESourceReadError& e) {
        EXPECT_TRUE(e.InUse());
        EXPECT_EQ(std::string(e.what()), SSourceInUse + source);
    }
    // The ScriptedUi collects what the code tells the user. The conversion must report the locked
    // source as exactly one Error message, return false and leave the temporary file empty.
    ScriptedUi ui;
    TTempTopicFile temp(source);
    EXPECT_FALSE(ConvertIndentedTextSource(source, false, temp));
    EXPECT_EQ(ReadFileBytes(temp.Path()), "");
    ASSERT_EQ(ui.told.size(), 1u);
    EXPECT_EQ(ui.told[0].kind, platform::MsgKind::Error);
    EXPECT_EQ(ui.told[0].text, SSourceInUse + source);
    ::close(other);
    // Removed only after the lock is released.
    temp.Remove();
}

// A pipe, a device or a socket in the source's place is refused at once with
// what it is, never opened to wait for a writer or read without end.
class NotAFileTest : public testing::TestWithParam<NotAFile> {};

TEST_P(NotAFileTest, IsRefusedWithWhatItIs) {
    TempDir dir;
    const std::string source = dir.file("s.txt");
    // Puts a pipe, device or socket at the path s.txt. The read must throw with InUse false, and
    // the message must join the path with NotAFileReason for that kind.
    NotAFileSource made(GetParam(), source);
    try {
        ReadFileToString(source);
        ADD_FAILURE() << "no error";
    } catch (const ESourceReadError& e) {
        EXPECT_FALSE(e.InUse());
        EXPECT_EQ(std::string(e.what()), "Can not read the file " + source + ": " + NotAFileReason(GetParam()));
    }
}

// Each instance is named by NotAFileName, so a failure shows which kind was refused.
INSTANTIATE_TEST_SUITE_P(Kinds, NotAFileTest, testing::Values(NotAFile::Pipe, NotAFile::Device, NotAFile::Socket),
                         [](const testing::TestParamInfo<NotAFile>& info) { return std::string(NotAFileName(info.param)); });

// One source case: the raw source bytes, the namesOnly flag passed to the conversion, and the
// exact topic text expected.
struct SourceCase {
    const char* name;
    std::string bytes;
    bool namesOnly;
    std::string topicText;
};

class ConvertSourceTest : public testing::TestWithParam<SourceCase> {};

TEST_P(ConvertSourceTest, WritesTheTopicTextBesideTheSource) {
    TempDir dir;
    std::string source = dir.file("outline.txt");
    WriteFileBytes(source, GetParam().bytes);
    // With false the file is named, outline.tmp beside outline.txt, which the next line checks.
    TTempTopicFile temp(source, false);  // named, to be found by its name
    EXPECT_EQ(temp.Path(), dir.file("outline.tmp"));
    EXPECT_TRUE(ConvertIndentedTextSource(source, GetParam().namesOnly, temp));
    EXPECT_EQ(ReadFileBytes(temp.Path()), GetParam().topicText);
    EXPECT_EQ(ReadFileBytes(source), GetParam().bytes);
    EXPECT_TRUE(temp.Remove());
}

// Prepends the little-endian BOM FF FE and follows each byte with a zero byte. For example "A"
// becomes FF FE 41 00, and "\xE9" becomes E9 00, which is U+00E9.
std::string Utf16Le(const std::string& ascii) {
    std::string out("\xFF\xFE", 2);
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

// The expected text is one byte per character: é comes out as E9, € (E2 82 AC) as 80, and a
// character the output cannot hold, such as 中, the UTF-16BE surrogate pair D83D DE00 or a cut-off
// trailing C3, comes out as "?". Bytes that are not UTF-8 and carry no BOM pass through unchanged.
// An empty source converts successfully to empty text.
const SourceCase kSources[] = {
    {"CodePage", "Caf\xE9\n\tnote\n", false, "Topic: Caf\xE9\r\n~level: 0\r\nnote\r\n"},
    {"Utf8", "Caf\xC3\xA9 \xE2\x82\xAC\n\t\xE4\xB8\xAD\n", false, "Topic: Caf\xE9 \x80\r\n~level: 0\r\n?\r\n"},
    {"Utf8Bom", "\xEF\xBB\xBF" "A\n\tb\n", true, "Topic: A\r\n~level: 0\r\nTopic: b\r\n~level: 1\r\n"},
    {"Utf16Bom", Utf16Le("R\xE9sum\xE9\r\n\tb\r\n"), false, "Topic: R\xE9sum\xE9\r\n~level: 0\r\nb\r\n"},
    {"Utf16BeBomCharacterBeyondTheCodePage", std::string("\xFE\xFF\0A\0\n\0\t\xD8\x3D\xDE\x00", 12), false,
     "Topic: A\r\n~level: 0\r\n?\r\n"},
    {"Utf8BomBrokenSequence", "\xEF\xBB\xBF" "A\n\tx\xC3", false, "Topic: A\r\n~level: 0\r\nx?\r\n"},
    {"Empty", "", false, ""},
};

INSTANTIATE_TEST_SUITE_P(Sources, ConvertSourceTest, testing::ValuesIn(kSources),
                         [](const testing::TestParamInfo<SourceCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace app

namespace app {
namespace {

// The path with "." in it names the same existing file, so it counts as the source; the different
// names on the next line do not.
TEST(ImportOutput, TheSourceCannotBeItsOwnOutput) {
    TempDir dir;
    WriteFileBytes(dir.path() / "n.varnook", "x");
    EXPECT_TRUE(OutputIsSource(dir.file("n.varnook"), (dir.path() / "." / "n.varnook").string()));
    EXPECT_FALSE(OutputIsSource(dir.file("n.txt"), dir.file("n.varnook")));
}

}  // namespace
}  // namespace app
