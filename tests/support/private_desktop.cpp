/*
 * Builds, once per process, a throwaway XDG tree: a shell-script editor that records its
 * arguments, two .desktop entries, and a mimeapps.list that sends text/plain and
 * NeedsTerminalScheme to them. It then points all four XDG variables at the tree. NoTerminal
 * borrows the tree's empty bin folder as PATH and restores the old PATH when it is destroyed.
 */
#include "support/private_desktop.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace testing_support {

namespace fs = std::filesystem;

PrivateDesktop& PrivateDesktop::Get() {
    // A function-local static, built on the first call and destroyed at exit, which also removes
    // its TempDir.
    static PrivateDesktop desktop;
    return desktop;
}

PrivateDesktop::PrivateDesktop() {
    const fs::path applications = dir_.path() / "data/applications";
    fs::create_directories(applications);
    fs::create_directories(dir_.path() / "config");
    fs::create_directories(dir_.path() / "empty-bin");
    record = dir_.file("record.txt");
    const std::string editor = dir_.file("editor.sh");
    // The script writes record.part and then renames it with mv, so WaitForRecord's exists check
    // never sees a half-written record.
    WriteFileBytes(editor, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + record + ".part\" && mv \"" + record +
                               ".part\" \"" + record + "\"\n");
    // owner_all makes the script executable for the Exec= lines below.
    fs::permissions(editor, fs::perms::owner_all);
    WriteFileBytes(applications / "tessaly-test-editor.desktop",
                   "[Desktop Entry]\nType=Application\nName=Test editor\nExec=" + editor +
                       " %f\nMimeType=text/plain;\n");
    WriteFileBytes(applications / "tessaly-test-console.desktop",
                   "[Desktop Entry]\nType=Application\nName=Test console\nExec=" + editor +
                       " %u\nTerminal=true\nMimeType=x-scheme-handler/" + NeedsTerminalScheme + ";\n");
    WriteFileBytes(dir_.path() / "config/mimeapps.list",
                   std::string("[Default Applications]\ntext/plain=tessaly-test-editor.desktop\nx-scheme-handler/") +
                       NeedsTerminalScheme + "=tessaly-test-console.desktop\n");
    const std::string data = dir_.file("data"), config = dir_.file("config");
    // Both the _HOME and the _DIRS variables name the private folders, so the machine's
    // system-wide XDG folders are not searched.
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    setenv("XDG_DATA_DIRS", data.c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv("XDG_CONFIG_DIRS", config.c_str(), 1);
}

std::string PrivateDesktop::WaitForRecord() const {
    for (int i = 0; i < 100 && !fs::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // If the record has not appeared after 100 waits of 50 ms, the result is empty.
    return fs::exists(record) ? ReadFileBytes(record) : std::string();
}

NoTerminal::NoTerminal() {
    const char* path = std::getenv("PATH");
    had_ = path != nullptr;
    if (path) saved_ = path;
    // Calling Get here builds the private desktop if it does not exist yet, so a NoTerminal made
    // first also sets up XDG.
    setenv("PATH", PrivateDesktop::Get().dir().file("empty-bin").c_str(), 1);
}

NoTerminal::~NoTerminal() {
    // PATH is unset, rather than set to empty, when it did not exist before.
    if (had_)
        setenv("PATH", saved_.c_str(), 1);
    else
        unsetenv("PATH");
}

}  // namespace testing_support
