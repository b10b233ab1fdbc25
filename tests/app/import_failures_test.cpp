// An import that fails on its way, run from the main window's menu as the user
// runs it: the work file cannot be made, written or read, or the document's writes
// are cut short. The user is told once, the cause first, of the output; no document
// of the output's name is left unless one was there (then byte for byte); and the
// output reaches neither Recent Files nor the settings file.
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QFileDialog>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "app/data_module.h"
#include "app/form_main.h"
#include "app/import_driver.h"
#include "app/import_text_source.h"
#include "app/viewer_frame.h"
#include "store/file_io.h"
#include "support/file_size_limit.h"
#include "support/scoped_env.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"
#include "topics/model/topic_list.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using platform::ModalResult;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

// A topic-text source of a few hundred topics; case 3 copies it unchanged into the
// work file, so a byte of one is the same byte of the other.
std::string ManyTopicsText() {
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += "Topic: Topic " + std::to_string(i) + "\r\n~level: " + std::to_string(i % 3) + "\r\nthe text of topic " +
                std::to_string(i) + ", long enough to fill a line\r\n";
    return text;
}

// A folder of its own file system, mounted where only this thread sees it (a
// mount namespace of its own), and unmounted with the object. Needs the right to
// mount; Mounted() tells whether it got it.
class PrivateDisk {
public:
    PrivateDisk(const fs::path& where, const std::string& size) : where_(where) {
        fs::create_directories(where);
        mounted_ = ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                   ::mount("tmpfs", where.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
    }
    ~PrivateDisk() {
        if (mounted_) ::umount2(where_.c_str(), MNT_DETACH);
    }
    PrivateDisk(const PrivateDisk&) = delete;
    PrivateDisk& operator=(const PrivateDisk&) = delete;
    bool Mounted() const { return mounted_; }
    // Fills what is left with one file, so that the next write finds no room.
    void Fill() const {
        const std::string block(4096, 'f');
        FILE* f = std::fopen((where_ / "filler").c_str(), "wb");
        while (f && std::fwrite(block.data(), 1, block.size(), f) == block.size() && std::fflush(f) == 0) {
        }
        if (f) std::fclose(f);
    }
    bool MakeReadOnly() const {
        return ::mount(nullptr, where_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    fs::path where_;
    bool mounted_ = false;
};

enum class Road {
    ReadError,       // a read of the work file fails (EIO) half-way through it
    FullDisk,        // the disk is full when the work file is written
    FileSizeLimit,   // the work file outgrows the file-size limit
    ReadOnlyFolder,  // no file can be made in the source's folder
    DocumentWriteCut // a write of the document is cut short at a byte
};

struct FailureCase {
    const char* name;
    Road road;
    bool oldDocument;     // a document of the output's name is there and the user agrees to replace it
    const char* told;     // what the one message says after the output's name
    bool toldAsPrefix;    // "Can not create file " + output + told, else the message is told + output
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class ImportFromMenuTest : public testing::Test {
protected:
    testing_support::ScriptedUi ui;
    testing_support::TempDir dir;
    testing_support::ScopedEnv dataHome{"XDG_DATA_HOME", dir.path().string()};
    std::unique_ptr<TFormMain> form = std::make_unique<TFormMain>(dir.file("tessaly"), false);
    fs::path folder = dir.path() / "docs";
    std::string source = (folder / "outline.txt").string();
    std::string output = (folder / "outline.varnook").string();
    std::string other = dir.file("other.varnook");

    // The import command from the File menu, its open dialog answered with the source.
    void ImportFromTheMenu() {
        const TFileDialogRunner previous = SetFileDialogRunner([this](QFileDialog& dialog) {
            dialog.selectFile(QString::fromStdString(source));
            return int(QDialog::Accepted);
        });
        form->mConvertVNDelimitedLevels->trigger();
        SetFileDialogRunner(previous);
    }
    std::string RecentFilesOnDisk() const {
        const fs::path recent = fs::path(form->SettingsFile()).parent_path() / "tessaly.vvfiles";
        return fs::exists(recent) ? ReadFileBytes(recent) : std::string();
    }
    // The other document, opened and closed: Recent Files and the settings file
    // name it. Gives the settings file's content.
    std::string OpenAndCloseOther() {
        const std::string topics = dir.file("other.txt");
        WriteFileBytes(topics, "Topic: Other\r\nx\r\n");
        BuildDocumentFromTopicText(topics, other);
        form->SetParamList({});
        form->show();
        form->Frame()->OpenDocument(other, "", false, true, 0);
        form->Frame()->CloseDocumentAndRefresh();
        return ReadFileBytes(form->SettingsFile());
    }
};

// Once complete, the new document has its name and is recorded as any opened one.
TEST_F(ImportFromMenuTest, ACompleteImportEntersRecentFilesAndTheSettingsFile) {
    fs::create_directories(folder);
    WriteFileBytes(source, ManyTopicsText());
    OpenAndCloseOther();
    ImportFromTheMenu();
    ASSERT_EQ(ui.told.size(), 1u);
    EXPECT_EQ(ui.told[0].text, SImportDone);
    ASSERT_TRUE(form->Frame()->ShownTopic());
    const uint32_t shown = form->Frame()->ShownTopic()->recNum;
    EXPECT_EQ(form->Frame()->Persistence().Recent().Files(), (std::vector<std::string>{output, other}));
    EXPECT_EQ(LastDocumentFolder, folder.string() + "/");
    form->close();
    EXPECT_EQ(RecentFilesOnDisk(), output + "\r\n" + other + "\r\n");
    const std::string settings = ReadFileBytes(form->SettingsFile());
    EXPECT_NE(settings.find("lastdoc=" + output + "\r\nlastMainTopic=" + std::to_string(shown) + "\r\n"),
              std::string::npos)
        << settings;
}

class FailedImportTest : public ImportFromMenuTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(FailedImportTest, IsToldOnceWithItsCauseAndLeavesNothingThatNamesTheOutput) {
    const FailureCase& c = GetParam();
    std::unique_ptr<PrivateDisk> disk;
    if (c.road == Road::FullDisk || c.road == Road::ReadOnlyFolder) {
        disk = std::make_unique<PrivateDisk>(folder, "256k");
        if (!disk->Mounted()) GTEST_SKIP() << "no right to mount a file system here";
    }
    fs::create_directories(folder);
    const std::string text = ManyTopicsText();
    WriteFileBytes(source, text);
    const std::string settings = OpenAndCloseOther();
    std::string oldBytes;
    if (c.oldDocument) {
        fs::copy_file(other, output);
        oldBytes = ReadFileBytes(output);
        ui.answers = {ModalResult::Yes};
    }
    ASSERT_NE(settings.find("lastdoc=" + other + "\r\n"), std::string::npos) << settings;
    if (disk && c.road == Road::FullDisk) disk->Fill();
    if (disk && c.road == Road::ReadOnlyFolder) {
        ASSERT_TRUE(disk->MakeReadOnly());
    }
    const auto before = testing_support::FilesUnder(folder);

    store::TFaultPlan plan;
    if (c.road == Road::ReadError) plan.failFileReadAtByte = static_cast<int64_t>(text.size() / 2);
    if (c.road == Road::DocumentWriteCut) plan.cutWriteAtByte = 20000;
    {
        store::TScopedFaultPlan scoped(plan);
        std::unique_ptr<testing_support::FileSizeLimit> limit;
        if (c.road == Road::FileSizeLimit) limit = std::make_unique<testing_support::FileSizeLimit>(text.size() / 2);
        ImportFromTheMenu();
    }
    EXPECT_EQ(plan.fileReadFailed, c.road == Road::ReadError);
    EXPECT_EQ(plan.writeFailed, c.road == Road::DocumentWriteCut);

    std::string toldTexts;
    for (const testing_support::Told& t : ui.told) toldTexts += "[" + t.text + "] ";
    ASSERT_EQ(ui.told.size(), 1u) << toldTexts;
    EXPECT_EQ(ui.told[0].kind, platform::MsgKind::Error);
    EXPECT_EQ(ui.told[0].text, c.toldAsPrefix ? SCanNotCreate + output + c.told : c.told + output);
    EXPECT_FALSE(form->Frame()->IsDocumentOpen());
    // The source, the old document when there was one, nothing else.
    EXPECT_EQ(testing_support::FilesUnder(folder), before);
    EXPECT_TRUE(ReadFileBytes(source) == text) << "the source changed";
    if (c.oldDocument) {
        EXPECT_TRUE(ReadFileBytes(output) == oldBytes) << "the old document changed";
    }

    EXPECT_EQ(form->Frame()->Persistence().Recent().Files(), std::vector<std::string>{other});
    form->close();
    EXPECT_EQ(RecentFilesOnDisk(), other + "\r\n");
    EXPECT_EQ(ReadFileBytes(form->SettingsFile()), settings);
}

constexpr FailureCase kFailureCases[] = {
    {"ReadErrorInTheWorkFile", Road::ReadError, false, ": Input/output error", true},
    {"ReadErrorInTheWorkFileOverOld", Road::ReadError, true, ": Input/output error", true},
    {"FullDiskWhileTheWorkFileIsWritten", Road::FullDisk, false, ": No space left on device", true},
    {"FileSizeLimitWhileTheWorkFileIsWritten", Road::FileSizeLimit, false, ": File too large", true},
    {"FileSizeLimitOverOld", Road::FileSizeLimit, true, ": File too large", true},
    {"ReadOnlyFolder", Road::ReadOnlyFolder, false, ": Read-only file system", true},
    // The document is gone with the failure: nothing is left to fix.
    {"DocumentWriteCut", Road::DocumentWriteCut, false, "Error in writing file ", false},
    {"DocumentWriteCutOverOld", Road::DocumentWriteCut, true, "Error in writing file ", false},
};

INSTANTIATE_TEST_SUITE_P(Roads, FailedImportTest, testing::ValuesIn(kFailureCases),
                         [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// Reads of the document that the system refuses (EIO): told once with the reason
// and the output's name, never taken for damage, so no repair is asked and no
// byte of a document is written.
class RefusedReadImportTest : public ImportFromMenuTest {
protected:
    static constexpr int kLevels = 6;
    static constexpr size_t kSourceTopics = 240;

    void SetUp() override {
        fs::create_directories(folder);
        std::string text;
        for (size_t i = 0; i < kSourceTopics; ++i)
            text += "Topic: Deep " + std::to_string(i) + "\r\n~level: " + std::to_string(i % kLevels) +
                    "\r\ntext of topic " + std::to_string(i) + "\r\n";
        WriteFileBytes(source, text);
        OpenAndCloseOther();
    }
    // The old document: the source's outline, built before.
    std::string MakeOldDocument() {
        fs::remove(output);
        BuildDocumentFromTopicText(source, output);
        return ReadFileBytes(output);
    }
    void ImportUnder(store::TFaultPlan& plan) {
        if (form->Frame()->IsDocumentOpen()) form->Frame()->CloseDocumentAndRefresh();
        ui.told.clear();
        ui.asked.clear();
        ui.answers = {ModalResult::Yes};
        ui.fallback = ModalResult::Yes;  // a repair question would be agreed to
        store::TScopedFaultPlan scoped(plan);
        ImportFromTheMenu();
    }
    void ExpectToldOnceWithoutQuestion(bool overOld) {
        EXPECT_EQ(ui.asked, overOld ? std::vector<std::string>{OverwriteQuestion(output)} : std::vector<std::string>{});
        std::string told;
        for (const testing_support::Told& t : ui.told) told += "[" + t.text + "] ";
        ASSERT_EQ(ui.told.size(), 1u) << told;
        EXPECT_NE(ui.told[0].text.find(std::strerror(EIO)), std::string::npos) << told;
        EXPECT_NE(ui.told[0].text.find(output), std::string::npos) << told;
    }
    // The outline as a fresh opening shows it: topics and deepest level.
    std::pair<size_t, int> OutlineOf(const std::string& path) {
        topics::TVTTopicList list;
        list.SetODBFileName(path);
        list.SetActive(true);
        int depth = -1;
        for (topics::TTopicNode* n = list.Tree().GetFirst(); n; n = list.Tree().GetNext(n))
            depth = std::max(depth, static_cast<int>(n->Level()));
        const std::pair<size_t, int> outline{list.Tree().TotalCount(), depth};
        list.SetActive(false);
        return outline;
    }
};

// Every read of the build, up to the moment the new document takes the output's
// name, refused from there on: the import fails, said once, and leaves the old
// document as it was (or, first time, nothing).
TEST_F(RefusedReadImportTest, WhileTheDocumentIsBuiltIsToldOnceAndTouchesNothing) {
    const std::string oldBytes = MakeOldDocument();
    store::TFaultPlan counting;
    int64_t readsBuilding = 0;
    counting.beforeRename = [&](const std::string&) { readsBuilding = counting.reads; };
    ImportUnder(counting);
    ASSERT_GT(readsBuilding, 5);
    for (const bool overOld : {true, false}) {
        for (int64_t k = 1; k <= readsBuilding; ++k) {
            SCOPED_TRACE((overOld ? "over the old document, reads refused from " : "reads refused from ") +
                         std::to_string(k));
            if (overOld)
                WriteFileBytes(output, oldBytes);
            else
                fs::remove(output);
            const auto before = testing_support::FilesUnder(folder);
            store::TFaultPlan plan;
            plan.failReadAt = k;
            plan.readErrno = EIO;
            ImportUnder(plan);
            EXPECT_TRUE(plan.readFailed);
            ExpectToldOnceWithoutQuestion(overOld);
            EXPECT_FALSE(form->Frame()->IsDocumentOpen());
            EXPECT_EQ(testing_support::FilesUnder(folder), before);
            if (overOld) {
                EXPECT_TRUE(ReadFileBytes(output) == oldBytes) << "the old document changed";
            }
        }
        if (overOld) {
            EXPECT_EQ(OutlineOf(output), std::make_pair(kSourceTopics, kLevels - 1));
        }
    }
}

// The new, complete document has replaced the old one when its reopening meets
// refused reads: not repaired, not said to be created, and whole once read again.
TEST_F(RefusedReadImportTest, AtTheReopenOverAnOldDocumentNothingIsRepaired) {
    // Reads refused from the n-th of the reopening on, or those of the last bytes.
    const std::pair<int64_t, int64_t> refusals[] = {{1, 0}, {3, 0}, {6, 0}, {0, 4096}, {0, 200}};
    for (const auto& [from, tail] : refusals) {
        SCOPED_TRACE("reads of the reopening refused from " + std::to_string(from) + ", of the last " +
                     std::to_string(tail) + " bytes");
        MakeOldDocument();
        store::TFaultPlan plan;
        plan.readErrno = EIO;
        std::string madeBytes;
        plan.beforeRename = [&](const std::string& named) {
            madeBytes = ReadFileBytes(named);
            if (from > 0) plan.failReadAt = plan.reads + from;
            plan.failReadFrom = static_cast<int64_t>(madeBytes.size()) - tail;
            plan.failReadTo = tail > 0 ? static_cast<int64_t>(madeBytes.size()) : 0;
        };
        ImportUnder(plan);
        ExpectToldOnceWithoutQuestion(true);
        EXPECT_FALSE(ui.ToldContains(SImportDone));
        ASSERT_FALSE(madeBytes.empty());
        EXPECT_TRUE(ReadFileBytes(output) == madeBytes) << "the new document changed";
        EXPECT_EQ(OutlineOf(output), std::make_pair(kSourceTopics, kLevels - 1));
    }
}

}  // namespace
}  // namespace app
