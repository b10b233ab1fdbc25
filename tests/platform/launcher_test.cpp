/*
 * Tests the launcher functions that open web addresses, local paths, programs, text files and
 * other addresses. RecordingBackend installs itself as the launch backend for its lifetime and
 * records every request instead of launching anything. Each test can then check what was passed on
 * and steer the results through succeed, associated and textResult. The DesktopLauncher tests go
 * through the real desktop backend over a private desktop, whose handler writes the opened path to
 * a record file that the test waits on.
 */
#include "platform/launcher.h"

#include <QDir>
#include <filesystem>
#include <gtest/gtest.h>

#include "support/private_desktop.h"
#include "support/temp_dir.h"

using platform::LaunchResult;

namespace {

// Records what would have been opened; nothing is launched.
class RecordingBackend : public platform::LaunchBackend {
public:
    // The constructor keeps the backend it replaced, and the destructor puts it back, so nested
    // instances must be destroyed in reverse order of creation.
    RecordingBackend() { previous_ = platform::SetLaunchBackend(this); }
    ~RecordingBackend() override { platform::SetLaunchBackend(previous_); }

    // Each request is recorded before the outcome is chosen, so even failing calls show what was
    // asked for.
    LaunchResult OpenUrl(const QUrl& url) override {
        urls.push_back(url);
        return succeed ? LaunchResult::Ok : LaunchResult::Failed;
    }
    bool StartDetached(const QString& program, const QStringList& arguments, const QString& folder) override {
        started.push_back({program, arguments, folder});
        return succeed;
    }
    bool HasAssociatedProgram(const QString& file) override {
        asked.push_back(file);
        return associated;
    }
    LaunchResult StartTextApplication(const QString& path) override {
        texts.push_back(path);
        return textResult;
    }

    struct Start {
        QString program;
        QStringList arguments;
        QString folder;
    };
    // Switches that tests flip to make recorded calls fail, or to say that a file has no
    // associated program.
    bool succeed = true;
    bool associated = true;
    std::vector<QUrl> urls;
    std::vector<Start> started;
    std::vector<QString> asked;
    std::vector<QString> texts;
    LaunchResult textResult = LaunchResult::Ok;

private:
    platform::LaunchBackend* previous_;
};

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// opened is the URL the backend is expected to receive after normalization; nullptr means the
// address must be refused before it reaches the backend.
struct WebCase {
    const char* address;
    LaunchResult result;
    const char* opened;  // nullptr: nothing opened
};

class OpenWebAddressTest : public testing::TestWithParam<WebCase> {};

TEST_P(OpenWebAddressTest, OpensOnlyWebAddresses) {
    RecordingBackend backend;
    const auto& c = GetParam();
    EXPECT_EQ(platform::OpenWebAddress(QString::fromUtf8(c.address)), c.result) << c.address;
    if (c.opened) {
        ASSERT_EQ(backend.urls.size(), 1u);
        EXPECT_EQ(backend.urls[0].toString(), QString::fromUtf8(c.opened));
    } else {
        EXPECT_TRUE(backend.urls.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, OpenWebAddressTest, testing::Values(
    WebCase{"https://example.org/a?b=1&c=2", LaunchResult::Ok, "https://example.org/a?b=1&c=2"},
    WebCase{"HTTP://example.org", LaunchResult::Ok, "http://example.org"},
    WebCase{"www.example.org", LaunchResult::Ok, "http://www.example.org"},
    WebCase{"mailto:a@example.org", LaunchResult::Ok, "mailto:a@example.org"},
    WebCase{"ftp://example.org/f", LaunchResult::Ok, "ftp://example.org/f"},
    WebCase{"javascript:alert(1)", LaunchResult::NotAWebAddress, nullptr},
    WebCase{"/etc/passwd", LaunchResult::NotAWebAddress, nullptr},
    WebCase{"", LaunchResult::NotAWebAddress, nullptr}));

TEST(Launcher, OpenerFailureIsReported) {
    RecordingBackend backend;
    backend.succeed = false;
    EXPECT_EQ(platform::OpenWebAddress("https://example.org"), LaunchResult::Failed);
}

// A relative path is resolved against the given folder, so sub/../notes.txt becomes the absolute
// notes.txt. The file's association is asked about before it is opened, and a missing or empty
// path is FileNotFound. The working directory must be unchanged afterwards.
TEST(Launcher, OpenPathResolvesAgainstTheFolderAndTellsFailuresApart) {
    testing_support::TempDir dir;
    testing_support::WriteFileBytes(dir.path() / "notes.txt", "x");
    std::filesystem::create_directory(dir.path() / "sub");
    const QString base = Q(dir.path().string());
    const QString cwd = QDir::currentPath();

    RecordingBackend backend;
    EXPECT_EQ(platform::OpenPath("sub/../notes.txt", base), LaunchResult::Ok);
    ASSERT_EQ(backend.urls.size(), 1u);
    EXPECT_EQ(backend.urls[0], QUrl::fromLocalFile(Q(dir.file("notes.txt"))));
    EXPECT_EQ(backend.asked, std::vector<QString>{Q(dir.file("notes.txt"))});

    EXPECT_EQ(platform::OpenPath("missing.txt", base), LaunchResult::FileNotFound);
    EXPECT_EQ(platform::OpenPath("", base), LaunchResult::FileNotFound);

    // "." resolves to the base folder itself, which is opened without asking about an association.
    EXPECT_EQ(platform::OpenPath(".", base), LaunchResult::Ok);  // folders need no association
    EXPECT_EQ(backend.urls.back(), QUrl::fromLocalFile(base));

    // With no association, the file fails whether it is given as a path or as a file URL, but the
    // folder still opens. In all, three URLs reach the backend: notes.txt, "." and sub.
    backend.associated = false;
    EXPECT_EQ(platform::OpenPath(Q(dir.file("notes.txt")), {}), LaunchResult::NoAssociatedProgram);
    EXPECT_EQ(platform::OpenPath("sub", base), LaunchResult::Ok);
    EXPECT_EQ(platform::OpenPath(QUrl::fromLocalFile(Q(dir.file("notes.txt"))).toString(), {}),
              LaunchResult::NoAssociatedProgram);
    EXPECT_EQ(backend.urls.size(), 3u);
    EXPECT_EQ(QDir::currentPath(), cwd);
}

// The arguments are expected to reach the backend as a list, unchanged, including their quotes,
// ';' and $(). The relative program is resolved against the folder to an absolute path, and a bare
// name such as sh is resolved to a full path.
TEST(Launcher, StartProgramPassesArgumentsUntouched) {
    testing_support::TempDir dir;
    const std::string tool = dir.file("tool.sh");
    testing_support::WriteFileBytes(tool, "#!/bin/sh\n");
    std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
    testing_support::WriteFileBytes(dir.path() / "plain.txt", "");
    const QString base = Q(dir.path().string());

    RecordingBackend backend;
    const QStringList args{"a file; rm -rf ~", "$(x)", "\"q\""};
    EXPECT_EQ(platform::StartProgram("./tool.sh", args, base), LaunchResult::Ok);
    ASSERT_EQ(backend.started.size(), 1u);
    EXPECT_EQ(backend.started[0].program, Q(tool));
    EXPECT_EQ(backend.started[0].arguments, args);
    EXPECT_EQ(backend.started[0].folder, base);

    EXPECT_EQ(platform::StartProgram("sh", {"-c", "true"}, {}), LaunchResult::Ok);
    EXPECT_TRUE(backend.started.back().program.endsWith("/sh"));
    EXPECT_TRUE(backend.started.back().folder.isEmpty());

    // A missing file, a file without execute permission and an unknown name all fail before the
    // backend is called, so only the two starts above are recorded.
    EXPECT_EQ(platform::StartProgram("./missing", {}, base), LaunchResult::FileNotFound);
    EXPECT_EQ(platform::StartProgram("./plain.txt", {}, base), LaunchResult::FileNotFound);
    EXPECT_EQ(platform::StartProgram("no-such-program-tessaly", {}, base), LaunchResult::FileNotFound);
    EXPECT_EQ(backend.started.size(), 2u);
}

// ResolveTarget only computes paths: ".." is folded, an absolute path passes through, and a file
// URL is decoded (%20 becomes a space).
TEST(Launcher, ResolveTargetIsPure) {
    EXPECT_EQ(platform::ResolveTarget("../b/c.txt", "/docs/a"), "/docs/b/c.txt");
    EXPECT_EQ(platform::ResolveTarget("/abs/x", "/docs"), "/abs/x");
    EXPECT_EQ(platform::ResolveTarget("file:///tmp/a%20b.txt", "/docs"), "/tmp/a b.txt");
    EXPECT_TRUE(platform::IsWebAddress("WWW.example.org"));
    EXPECT_FALSE(platform::IsWebAddress("file:///x"));
}

namespace {

// Only an existing absolute file reaches the backend, after normalization. A relative name (here
// one starting with '-'), a missing file, a folder and the empty string are each FileNotFound. The
// backend's own result is returned as is, and nothing goes through StartDetached.
TEST(Launcher, TextApplicationTakesOnlyAnExistingAbsoluteFile) {
    testing_support::TempDir dir;
    testing_support::WriteFileBytes(dir.path() / "-notes.txt", "x");
    std::filesystem::create_directory(dir.path() / "sub");
    const QString file = Q(dir.file("-notes.txt"));

    RecordingBackend backend;
    EXPECT_EQ(platform::StartTextApplication(Q(dir.file("sub/../-notes.txt"))), LaunchResult::Ok);
    EXPECT_EQ(backend.texts, std::vector<QString>{file});
    for (const QString& bad : {QStringLiteral("-notes.txt"), Q(dir.file("missing.txt")), Q(dir.file("sub")),
                               QString()})
        EXPECT_EQ(platform::StartTextApplication(bad), LaunchResult::FileNotFound) << bad.toStdString();
    backend.textResult = LaunchResult::NoAssociatedProgram;
    EXPECT_EQ(platform::StartTextApplication(file), LaunchResult::NoAssociatedProgram);
    EXPECT_EQ(backend.texts.size(), 2u);
    EXPECT_TRUE(backend.started.empty());
}

// Any address with a scheme goes to the backend as written, query part included. Text with no
// scheme, or empty text, is refused before it reaches the backend.
TEST(Launcher, OtherAddressesGoToTheOpenerAsWritten) {
    RecordingBackend backend;
    EXPECT_EQ(platform::OpenOtherAddress("smb://server/share/a.doc"), LaunchResult::Ok);
    EXPECT_EQ(platform::OpenOtherAddress("mailto:a@b.example?attach=/etc/passwd"), LaunchResult::Ok);
    ASSERT_EQ(backend.urls.size(), 2u);
    EXPECT_EQ(backend.urls[0].toString(), "smb://server/share/a.doc");
    EXPECT_EQ(backend.urls[1].scheme(), "mailto");
    EXPECT_EQ(platform::OpenOtherAddress("no scheme here"), LaunchResult::NotAWebAddress);
    EXPECT_EQ(platform::OpenOtherAddress(""), LaunchResult::NotAWebAddress);
    backend.succeed = false;
    EXPECT_EQ(platform::OpenOtherAddress("smb://server/share"), LaunchResult::Failed);
}

// The desktop backend goes through GIO, here over a private desktop: the default
// text/plain application is handed the file itself.
TEST(DesktopLauncher, TextApplicationIsTheDefaultForTextPlain) {
    const testing_support::PrivateDesktop& desktop = testing_support::PrivateDesktop::Get();
    testing_support::TempDir dir;
    testing_support::WriteFileBytes(dir.path() / "-x.md", "x");
    // Removing the record first means WaitForRecord can only see what this launch writes.
    std::filesystem::remove(desktop.record);

    EXPECT_EQ(platform::StartTextApplication(Q(dir.file("-x.md"))), LaunchResult::Ok);
    EXPECT_EQ(desktop.WaitForRecord(), dir.file("-x.md") + "\n");
}

// What nothing opens, and a program that cannot start, come back from GIO as such
// instead of as a started opener.
TEST(DesktopLauncher, WhatDoesNotOpenIsReported) {
    // Each of these requests must come back as NoAssociatedProgram, or as Failed, rather than Ok.
    // Only after them does a real open of notes.txt write to the record.
    const testing_support::PrivateDesktop& desktop = testing_support::PrivateDesktop::Get();
    testing_support::TempDir dir;
    std::filesystem::create_directory(dir.path() / "folder");
    testing_support::WriteFileBytes(dir.path() / "picture.tessaly-unknown", std::string("\x89\x01\x02", 3));
    testing_support::WriteFileBytes(dir.path() / "notes.txt", "x");
    const QString base = Q(dir.path().string());

    EXPECT_EQ(platform::OpenOtherAddress("tessaly-no-handler:x"), LaunchResult::NoAssociatedProgram);
    EXPECT_EQ(platform::OpenWebAddress("mailto:a@b.example"), LaunchResult::NoAssociatedProgram);
    EXPECT_EQ(platform::OpenPath("folder", base), LaunchResult::NoAssociatedProgram);
    EXPECT_EQ(platform::OpenPath("picture.tessaly-unknown", base), LaunchResult::NoAssociatedProgram);
    {
        // Within NoTerminal's scope, the handler for NeedsTerminalScheme is expected to fail to
        // start, and the call reports Failed.
        testing_support::NoTerminal noTerminal;
        EXPECT_EQ(platform::OpenOtherAddress(QString(testing_support::NeedsTerminalScheme) + ":x"),
                  LaunchResult::Failed);
    }
    std::filesystem::remove(desktop.record);
    EXPECT_EQ(platform::OpenPath("notes.txt", base), LaunchResult::Ok);
    EXPECT_EQ(desktop.WaitForRecord(), dir.file("notes.txt") + "\n");
}

}  // namespace
