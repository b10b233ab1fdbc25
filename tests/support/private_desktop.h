#pragma once
// A private desktop for the launcher's real road through GIO: XDG folders of the
// test's own, set up once per test program, since GLib reads the XDG variables
// once per process. Nothing of the machine's own desktop is seen.
//
// - text/plain opens with a recording editor: it writes its arguments, one a line,
//   to `record` (the file appears whole once the editor has run);
// - the scheme NeedsTerminalScheme opens with a program that needs a terminal,
//   which cannot start while NoTerminal is in force;
// - nothing else has an application (no folders, no mailto, no other scheme).
#include <memory>
#include <string>

#include "support/temp_dir.h"

namespace testing_support {

inline constexpr const char* NeedsTerminalScheme = "tessaly-needs-terminal";

class PrivateDesktop {
public:
    static PrivateDesktop& Get();

    const TempDir& dir() const { return dir_; }
    std::string record;
    // Waits up to five seconds for the editor's record; its content, or empty.
    std::string WaitForRecord() const;

private:
    PrivateDesktop();
    TempDir dir_;
};

// While it lives, PATH names only an empty folder, so no terminal program is found.
class NoTerminal {
public:
    NoTerminal();
    ~NoTerminal();
    NoTerminal(const NoTerminal&) = delete;
    NoTerminal& operator=(const NoTerminal&) = delete;

private:
    std::string saved_;
    bool had_;
};

}  // namespace testing_support
