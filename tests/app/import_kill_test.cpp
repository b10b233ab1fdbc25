// An import killed at any moment, in a process of its own: the folder keeps the
// source and, when there was one, the old document or the whole new one, and
// nothing else but, killed between naming its document beside the old one and
// the rename, that document; the next import into it removes that and runs as if
// nothing had happened.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "../../bench/headless_import_host.h"
#include "app/import_driver.h"
#include "store/file_io.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"
#include "topics/model/topic_list.h"

namespace app {
namespace {

using testing_support::FilesUnder;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;
using Clock = std::chrono::steady_clock;

constexpr size_t kOutlineTopics = 100000;

// Ten top-level outlines of 9,999 children each, every topic with a note.
std::string Outline() {
    std::string text = "<?xml version=\"1.0\"?><opml version=\"2.0\"><body>";
    for (size_t n = 0; n < kOutlineTopics;) {
        text += "<outline text=\"Part " + std::to_string(n) + "\" _note=\"part note\">";
        ++n;
        for (size_t i = 0; i + 1 < kOutlineTopics / 10; ++i, ++n)
            text += "<outline text=\"Topic " + std::to_string(n) + "\" _note=\"note of topic " + std::to_string(n) +
                    "\"/>";
        text += "</outline>";
    }
    return text + "</body></opml>";
}

class ImportKillTest : public testing::Test {
protected:
    bool Import() {
        bench_support::HeadlessHost host;
        const bool done = RunTextImport(host, source, TTextImportCase::Opml);
        host.CloseOpenDocument();
        return done;
    }

    // The topics of the document, opened with nothing said or asked.
    uint32_t OpenedTopics() {
        ui.told.clear();
        ui.asked.clear();
        topics::TVTTopicList list;
        list.SetODBFileName(output);
        list.SetActive(true);
        const uint32_t count = list.topicsCount;
        list.SetActive(false);
        EXPECT_TRUE(ui.told.empty()) << ui.told.front().text;
        EXPECT_TRUE(ui.asked.empty()) << ui.asked.front();
        return count;
    }

    // Imports in a child process killed once `share` of `took` has passed; true
    // when the kill came before the child was done.
    bool KilledImport(Clock::duration took, double share) {
        const pid_t child = ::fork();
        if (child == 0) _exit(Import() ? 0 : 1);
        EXPECT_GT(child, 0);
        std::this_thread::sleep_for(std::chrono::duration_cast<Clock::duration>(took * share));
        ::kill(child, SIGKILL);
        int status = 0;
        EXPECT_EQ(::waitpid(child, &status, 0), child);
        return WIFSIGNALED(status);
    }

    testing_support::ScriptedUi ui;
    testing_support::TempDir dir;
    std::string source = dir.file("outline.opml");
    std::string output = dir.file("outline.varnook");
};

TEST_F(ImportKillTest, KilledImportLeavesNoDamagedDocumentAndNoStrayFile) {
    WriteFileBytes(source, Outline());
    ui.fallback = platform::ModalResult::Yes;  // the old document is to be replaced
    const auto start = Clock::now();
    store::TFaultPlan counting;
    {
        store::TScopedFaultPlan scoped(counting);
        ASSERT_TRUE(Import());
    }
    const auto took = Clock::now() - start;
    const std::string whole = ReadFileBytes(output);
    // The document goes to the file in large pieces: at most two write requests per 64 KB.
    EXPECT_LE(counting.writes * store::TFileIo::kPageSize, 2 * static_cast<int64_t>(whole.size()));
    const std::set<std::string> sourceOnly = {"outline.opml"};
    const std::set<std::string> withDocument = {"outline.opml", "outline.varnook"};

    int killed = 0;
    for (double share : {0.15, 0.7}) {
        SCOPED_TRACE("no old document, killed at " + std::to_string(share) + " of the import's time");
        std::filesystem::remove(output);
        killed += KilledImport(took, share);
        // No document, or the whole new one.
        if (FilesUnder(dir.path()) != sourceOnly) {
            EXPECT_EQ(FilesUnder(dir.path()), withDocument);
            EXPECT_EQ(OpenedTopics(), static_cast<uint32_t>(kOutlineTopics));
        }
    }
    for (double share : {0.4, 1.0}) {
        SCOPED_TRACE("over an old document, killed at " + std::to_string(share) + " of the import's time");
        WriteFileBytes(output, whole);
        killed += KilledImport(took, share);
        // The old document, or the new one once it took its place.
        std::set<std::string> files = FilesUnder(dir.path());
        std::erase_if(files, [](const std::string& name) { return name.starts_with("VKI"); });
        EXPECT_EQ(files, withDocument);
        if (ReadFileBytes(output) != whole) {
            EXPECT_EQ(OpenedTopics(), static_cast<uint32_t>(kOutlineTopics));
        }
    }
    EXPECT_GE(killed, 3);

    std::filesystem::remove(output);
    ASSERT_TRUE(Import());
    EXPECT_EQ(FilesUnder(dir.path()), withDocument);
    EXPECT_EQ(OpenedTopics(), static_cast<uint32_t>(kOutlineTopics));
}

// An import killed as its document is renamed over the old one leaves that
// document under the name it was built by, named beside the old one or named from
// the start; the next import into the folder removes it, whatever its source, and a
// document of the user's under such a name stays.
TEST_F(ImportKillTest, WhatAKilledImportLeftGoesWithTheNextImportBeside) {
    WriteFileBytes(source, "<opml><body><outline text=\"One\"/><outline text=\"Two\"/></body></opml>");
    ui.fallback = platform::ModalResult::Yes;  // the old document is to be replaced
    ASSERT_TRUE(Import());
    const std::string oldBytes = ReadFileBytes(output);
    for (bool named : {false, true}) {
        SCOPED_TRACE(named ? "named from the start" : "named beside the old document");
        const pid_t child = ::fork();
        if (child == 0) {
            store::TFaultPlan plan;
            plan.noUnnamedFiles = named;
            plan.beforeRename = [](const std::string&) { ::raise(SIGKILL); };
            store::TScopedFaultPlan scoped(plan);
            Import();
            ::_exit(1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        // The one left by the kill before went with this import. Without unnamed
        // files the work file is named too, and stays as a kill leaves it.
        std::set<std::string> left = FilesUnder(dir.path());
        for (const char* name : {"outline.opml", "outline.varnook", "outline.tmp"}) left.erase(name);
        ASSERT_EQ(left.size(), 1u);
        EXPECT_TRUE(left.begin()->starts_with("VKI")) << *left.begin();
    }
    EXPECT_EQ(ReadFileBytes(output), oldBytes);
    WriteFileBytes(dir.file("VKIab12cd34.varnook"), oldBytes);

    source = dir.file("other.opml");
    output = dir.file("other.varnook");
    WriteFileBytes(source, "<opml><body><outline text=\"Other\"/></body></opml>");
    ASSERT_TRUE(Import());
    EXPECT_EQ(FilesUnder(dir.path()), (std::set<std::string>{"VKIab12cd34.varnook", "other.opml", "other.varnook",
                                                              "outline.opml", "outline.tmp", "outline.varnook"}));
    EXPECT_EQ(ReadFileBytes(dir.file("VKIab12cd34.varnook")), oldBytes);
    EXPECT_EQ(OpenedTopics(), 1u);
}

}  // namespace
}  // namespace app
