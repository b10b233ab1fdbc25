// The viewer frame on protected documents and on older-format documents.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>

#include "app/import_driver.h"
#include "app/viewer_frame.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"
#include "topics/model/topic_list.h"
#include "topics/topic_tree_view.h"
#include "viewer/nv_rich_edit.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

// Each test gets a scripted UI, a private temporary directory and a new TImportFrame over a file
// in that directory. TMPDIR points at the directory for the whole test, so WorkingStoreLeft can
// look for working-store files in one known place.
class FrameDocumentsTest : public testing::Test {
protected:
    // Answers password prompts from its queued `passwords` (nullopt acts as Cancel). It records
    // the files and hints each prompt was given in `passwordFiles` and `passwordHints`, and every
    // message shown to the user in `told`.
    testing_support::ScriptedUi ui;
    testing_support::TempDir dir;
    // Holds the caller's TMPDIR so TearDown can restore it. Empty means it was unset, so an empty
    // TMPDIR that was set comes back unset.
    std::string savedTmp;
    std::unique_ptr<TImportFrame> frame;

    void SetUp() override {
        if (const char* t = std::getenv("TMPDIR")) savedTmp = t;
        ::setenv("TMPDIR", dir.path().c_str(), 1);
        frame = std::make_unique<TImportFrame>(nullptr, dir.file("tessaly"));
    }
    void TearDown() override {
        // The frame is released first, while TMPDIR still points at the test directory, so
        // anything it creates or removes on close stays in that directory.
        frame.reset();
        if (savedTmp.empty()) ::unsetenv("TMPDIR");
        else ::setenv("TMPDIR", savedTmp.c_str(), 1);
    }
    // Copies a vkn fixture into the test directory under a new name, so a test can open or cut the
    // copy without touching the shared data. copy_file throws if the target name already exists.
    std::string Copy(const std::string& fixture, const std::string& as) {
        const std::string to = dir.file(as);
        fs::copy_file(std::string(TESSALY_TESTDATA) + "/vkn/" + fixture, to);
        return to;
    }
    // Walks the topic tree in display order with GetFirst/GetNext and joins the names with single
    // spaces. A tree holding D, C, A gives "D C A".
    std::string Names() {
        std::string out;
        auto& list = frame->TopicList();
        for (auto* n = list.Tree().GetFirst(); n; n = list.Tree().GetNext(n))
            out += (out.empty() ? "" : " ") + list.GetTopicName(n);
        return out;
    }
    // True when any entry in the test directory starts with "~VKD". Tests use it to check that a
    // failed open or a close left no working store behind.
    bool WorkingStoreLeft() {
        for (const auto& e : fs::directory_iterator(dir.path()))
            if (e.path().filename().string().rfind("~VKD", 0) == 0) return true;
        return false;
    }
    // Builds a two-topic document from topic text. A separate topic list then sets password
    // "secret" with hint "a hint", changing from an empty old password. The list is deactivated
    // again before the frame opens the file.
    std::string ProtectedDocument() {
        const std::string doc = dir.file("locked.varnook");
        const std::string topicFile = dir.file("locked.tmp");
        WriteFileBytes(topicFile, "Topic: One\r\nfirst text\r\nTopic: Two\r\nsecond text\r\n");
        BuildDocumentFromTopicText(topicFile, doc);
        topics::TVTTopicList list;
        list.SetODBFileName(doc);
        list.SetActive(true);
        EXPECT_TRUE(list.ChangePassword("secret", "", "a hint"));
        list.SetActive(false);
        return doc;
    }
};

// The first queued answer, "wrong", leads to a second prompt, and "secret" opens the document.
// Both prompts carry the document's own file name and hint. The first topic's text is shown, and
// no message is told.
TEST_F(FrameDocumentsTest, ProtectedDocumentAsksUntilTheRightPassword) {
    const std::string doc = ProtectedDocument();
    ui.passwords = {"wrong", "secret"};
    frame->OpenDocument(doc, "", false, true, 0);
    ASSERT_TRUE(frame->IsDocumentOpen());
    ASSERT_EQ(ui.passwordFiles.size(), 2u);
    EXPECT_EQ(fs::path(ui.passwordFiles[0]).filename(), "locked.varnook");
    EXPECT_EQ(ui.passwordHints[0], "a hint");
    EXPECT_EQ(frame->Viewer()->GetPlainText(), "first text\r\n");
    EXPECT_TRUE(ui.told.empty());
}

// A cancelled prompt ends the open with exactly one message. The document's bytes are compared
// with a copy taken beforehand, to show the open wrote nothing.
TEST_F(FrameDocumentsTest, CancelEndsTheOpenWithNothingOpen) {
    const std::string doc = ProtectedDocument();
    const std::string before = ReadFileBytes(doc);
    ui.passwords = {std::nullopt};
    frame->OpenDocument(doc, "", false, true, 0);
    EXPECT_FALSE(frame->IsDocumentOpen());
    ASSERT_EQ(ui.told.size(), 1u);
    EXPECT_EQ(ui.told[0].text, "Password could not be verified");
    EXPECT_EQ(ReadFileBytes(doc), before);
}

// The basic.vkn header supplies the font, point size, tab size and plain-text mode checked here.
// The third name holds one non-ASCII byte, which is kept as it is. Closing clears the old-format
// flag, removes the working store and leaves the .vkn bytes unchanged.
TEST_F(FrameDocumentsTest, OlderFormatDocumentOpensWithItsHeaderSettings) {
    const std::string vkn = Copy("basic.vkn", "basic.vkn");
    const std::string before = ReadFileBytes(vkn);
    frame->OpenDocument(vkn, "", false, true, 0);
    ASSERT_TRUE(frame->IsDocumentOpen());
    EXPECT_TRUE(frame->IsOldFormatDocument());
    EXPECT_EQ(Names(), "First Second Caf\xE9");
    EXPECT_EQ(frame->TopicTree()->font().family(), "Courier New");
    EXPECT_EQ(frame->TopicTree()->font().pointSize(), 10);
    EXPECT_EQ(frame->Viewer()->TabSize(), 4);
    EXPECT_TRUE(frame->Viewer()->PlainTextMode());
    EXPECT_EQ(frame->Viewer()->GetPlainText(), "one\r\nline two\r\n");
    EXPECT_EQ(frame->CurrentFileName(), vkn);
    EXPECT_TRUE(ui.told.empty());
    frame->CloseDocumentAndRefresh();
    EXPECT_FALSE(frame->IsOldFormatDocument());
    EXPECT_FALSE(WorkingStoreLeft());
    EXPECT_EQ(ReadFileBytes(vkn), before);
}

// sizeBefore is read before the open, so the point size can be compared after opening a header
// that carries no font values. The names keep the file's stored order rather than a sorted one,
// and SSortedViewOff is told once.
TEST_F(FrameDocumentsTest, ReorderedDocumentTellsTheSortedViewIsOff) {
    const int sizeBefore = frame->TopicTree()->font().pointSize();
    frame->OpenDocument(Copy("ordered.vkn", "ordered.vkn"), "", false, true, 0);
    ASSERT_TRUE(frame->IsDocumentOpen());
    EXPECT_EQ(Names(), "D C A B E");
    ASSERT_EQ(ui.told.size(), 1u);
    EXPECT_EQ(ui.told[0].text, SSortedViewOff);
    // Arial and the current size stay for a header without font values.
    EXPECT_EQ(frame->TopicTree()->font().family(), "Arial");
    EXPECT_EQ(frame->TopicTree()->font().pointSize(), sizeBefore);
}

TEST_F(FrameDocumentsTest, BackupExtensionAndDamagedFilesAreRefused) {
    frame->OpenDocument(Copy("basic.vkn", "basic.~vknbak"), "", false, true, 0);
    EXPECT_FALSE(frame->IsDocumentOpen());
    ASSERT_EQ(ui.told.size(), 1u);
    EXPECT_EQ(ui.told[0].text, SInvalidFileType);
    const std::string damaged = dir.file("damaged.vkn");
    WriteFileBytes(damaged, ReadFileBytes(dir.file("basic.~vknbak")).substr(0, 843));  // the first name cut short
    frame->OpenDocument(damaged, "", false, true, 0);
    EXPECT_FALSE(frame->IsDocumentOpen());
    EXPECT_EQ(ui.told.back().text, "Stream read error");
    EXPECT_FALSE(WorkingStoreLeft());
}

TEST_F(FrameDocumentsTest, WrongFormatWordIsToldOnce) {
    // Three inputs: an empty file, one byte, and two bytes followed by 900 zero bytes. Each must
    // produce exactly one version message and no working store. told is cleared per round because
    // the same frame and file name are reused.
    for (const std::string bytes : {std::string(), std::string("\x59"), std::string("\x58\x23", 2) + std::string(900, '\0')}) {
        SCOPED_TRACE(bytes.size());
        const std::string file = dir.file("short.vkn");
        WriteFileBytes(file, bytes);
        ui.told.clear();
        frame->OpenDocument(file, "", false, true, 0);
        EXPECT_FALSE(frame->IsDocumentOpen());
        ASSERT_EQ(ui.told.size(), 1u);
        EXPECT_EQ(ui.told[0].text, "Unrecognized VKN file version!");
        EXPECT_FALSE(WorkingStoreLeft());
    }
}

// With an explicit work-store path, the converted document lives at that path. It is not flagged
// as old format, survives the close, and reopens with the same topic names as the source.
TEST_F(FrameDocumentsTest, GivenWorkStoreKeepsTheNewDocument) {
    const std::string vkn = Copy("basic.vkn", "basic.vkn");
    const std::string work = dir.file("converted.varnook");
    ASSERT_TRUE(frame->OpenFile(vkn, work));
    EXPECT_FALSE(frame->IsOldFormatDocument());
    EXPECT_EQ(frame->CurrentFileName(), work);
    frame->CloseDocumentAndRefresh();
    EXPECT_TRUE(fs::exists(work));
    frame->OpenDocument(work, "", false, true, 0);
    EXPECT_EQ(Names(), "First Second Caf\xE9");
}

}  // namespace
}  // namespace app
