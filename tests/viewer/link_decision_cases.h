/*
 * Supplies the shared rows for external links and the helpers that make each row reproducible.
 * MakeFolder builds the document folder on disk, and ProbeLayout answers for the same layout from
 * strings alone. Fill swaps "%F" for the folder's path, so expected targets, questions and
 * launches compare verbatim. PrivateTempFolder points TMPDIR at a fresh folder for its lifetime
 * and can report whether anything was written there. Cases() builds the rows once and returns the
 * same vector on every call.
 */
#pragma once
// The rows every route of a link that leaves the document is checked against: the
// decision itself, the viewer's own web links, and the frame's ExecuteLink. Each row
// runs in a folder (the document's) holding notes.txt, sub/, tool.sh, other.varnook
// and o.varnook; gone.txt and missing.varnook are not there.
#include <QString>
#include <QtGlobal>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "viewer/link_decision.h"

// QString and its lists as text in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace link_cases {

enum class Route {
    Both,         // a link command and the viewer's own web link
    CommandOnly,  // documents and JUMPTXT exist only as link commands
};

// answers and asked line up by position. EmptyTarget holds a Yes answer yet expects no question at
// all. Empty asked and launched lists mean nothing may be asked or launched.
struct LinkCase {
    const char* name;
    const char* command;  // as the link command names it
    const char* target;   // "%F" stands for the document's folder
    bool showText;        // written as JUMPFILESHOWTEXT, with a shown text of its own
    std::vector<bool> answers;  // Yes or No to the questions, in order
    viewer::TLinkAction action;
    const char* decided;  // the decision's target
    const char* key;      // OpenDocument's topic key
    std::vector<const char*> asked;     // "web:<address>" or "file:<path>", in order
    std::vector<const char*> launched;  // what the recording launcher saw
    const char* told;                   // the frame's message, "" for none
    Route route;
};

// Names the row in failure messages.
inline void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

// A temporary folder of the row's own: whatever a link leaves behind shows there.
class PrivateTempFolder {
public:
    // Members initialise in declaration order. dir_ therefore exists before the body reads its
    // path, and the old TMPDIR is captured before the body replaces it.
    PrivateTempFolder() : wasSet_(qEnvironmentVariableIsSet("TMPDIR")), previous_(qgetenv("TMPDIR")) {
        qputenv("TMPDIR", dir_.path().string().c_str());
    }
    // Restores an unset variable as unset; qputenv with the empty previous_ would instead leave it
    // set to an empty value.
    ~PrivateTempFolder() {
        if (wasSet_)
            qputenv("TMPDIR", previous_);
        else
            qunsetenv("TMPDIR");
    }
    // std::filesystem::is_empty throws if the folder cannot be read.
    bool IsEmpty() const { return std::filesystem::is_empty(dir_.path()); }

private:
    testing_support::TempDir dir_;
    bool wasSet_;
    QByteArray previous_;
};

// The frame's message in every row whose action is FileMissing or DocumentMissing.
inline constexpr const char* kFileMissing = "JumpFile error: File does not exist!";

inline QString Fill(QString s, const QString& folder) { return s.replace(QStringLiteral("%F"), folder); }

inline void MakeFolder(const std::filesystem::path& folder) {
    for (const char* name : {"notes.txt", "other.varnook", "o.varnook"})
        testing_support::WriteFileBytes(folder / name, "x");
    // Running the script creates a file named ran in its working folder, so a launch leaves a
    // trace.
    testing_support::WriteFileBytes(folder / "tool.sh", "#!/bin/sh\ntouch ran\n");
    // Replaces the permissions with owner read, write and execute, leaving group and others none.
    std::filesystem::permissions(folder / "tool.sh", std::filesystem::perms::owner_all);
    // gone.txt and missing.varnook are not created. create_directory returns false without an
    // error if sub already exists.
    std::filesystem::create_directory(folder / "sub");
}

inline viewer::TPathKind ProbeLayout(const QString& path, const QString& folder) {
    for (const char* name : {"/notes.txt", "/tool.sh", "/other.varnook", "/o.varnook"})
        if (path == folder + QLatin1StringView(name)) return viewer::TPathKind::File;
    if (path == folder || path == folder + QStringLiteral("/sub")) return viewer::TPathKind::Folder;
    return viewer::TPathKind::Missing;
}

using viewer::TLinkAction;

// A function-local static, which C++ initialises once even with concurrent first callers.
inline const std::vector<LinkCase>& Cases() {
    static const std::vector<LinkCase> cases = {
        {"HttpPlain", "JUMPFILE", "http://a.example/x", false, {}, TLinkAction::OpenWebAddress,
         "http://a.example/x", "", {}, {"http://a.example/x"}, "", Route::Both},
        {"HttpShowTextYes", "JUMPFILE", "http://a.example/x", true, {true}, TLinkAction::OpenWebAddress,
         "http://a.example/x", "", {"web:http://a.example/x"}, {"http://a.example/x"}, "", Route::Both},
        {"HttpShowTextNo", "JUMPFILE", "https://a.example/", true, {false}, TLinkAction::OpenWebAddress,
         "https://a.example/", "", {"web:https://a.example/"}, {}, "", Route::Both},
        {"MailtoNeverAsks", "JUMPFILE", "mailto:a@b.example", true, {}, TLinkAction::OpenWebAddress,
         "mailto:a@b.example", "", {}, {"mailto:a@b.example"}, "", Route::Both},
        {"MailtoAttachAsksNo", "JUMPFILE", "mailto:a@b.example?attach=/etc/passwd", false, {false},
         TLinkAction::OpenExternal, "mailto:a@b.example?attach=/etc/passwd", "",
         {"file:mailto:a@b.example?attach=/etc/passwd"}, {}, "", Route::Both},
        {"MailtoAttachmentAsksYes", "JUMPFILE", "mailto:a@b.example?subject=x&Attachment=notes.txt", false, {true},
         TLinkAction::OpenExternal, "mailto:a@b.example?subject=x&Attachment=notes.txt", "",
         {"file:mailto:a@b.example?subject=x&Attachment=notes.txt"},
         {"mailto:a@b.example?subject=x&Attachment=notes.txt"}, "", Route::Both},
        {"MailtoAttachAfterSemicolonAsksNo", "JUMPFILE", "mailto:a@b.example?subject=x;attach=/etc/passwd", false,
         {false}, TLinkAction::OpenExternal, "mailto:a@b.example?subject=x;attach=/etc/passwd", "",
         {"file:mailto:a@b.example?subject=x;attach=/etc/passwd"}, {}, "", Route::Both},
        {"Ftp", "JUMPFILE", "ftp://f.example/pub", false, {}, TLinkAction::OpenWebAddress, "ftp://f.example/pub",
         "", {}, {"ftp://f.example/pub"}, "", Route::Both},
        {"FtpShowTextAsks", "JUMPFILE", "ftp://f.example/pub", true, {true}, TLinkAction::OpenWebAddress,
         "ftp://f.example/pub", "", {"web:ftp://f.example/pub"}, {"ftp://f.example/pub"}, "", Route::Both},
        {"HttpWithoutHostAsks", "JUMPFILE", "http:notes.txt", false, {false}, TLinkAction::OpenExternal,
         "http:notes.txt", "", {"file:http:notes.txt"}, {}, "", Route::Both},
        {"DotOpensTheFolder", "JUMPFILE", ".", false, {}, TLinkAction::OpenFolder, "%F", "", {}, {"file://%F"},
         "", Route::Both},
        {"ExistingFolder", "JUMPFILE", "sub", true, {}, TLinkAction::OpenFolder, "%F/sub", "", {},
         {"file://%F/sub"}, "", Route::Both},
        {"MissingFile", "JUMPFILE", "gone.txt", false, {}, TLinkAction::FileMissing, "%F/gone.txt", "", {}, {},
         kFileMissing, Route::Both},
        {"ProgramNo", "JUMPFILE", "tool.sh", false, {false}, TLinkAction::OpenExternal, "%F/tool.sh", "",
         {"file:%F/tool.sh"}, {}, "", Route::Both},
        {"ProgramYes", "JUMPFILE", "./sub/../tool.sh", false, {true}, TLinkAction::OpenExternal, "%F/tool.sh", "",
         {"file:%F/tool.sh"}, {"file://%F/tool.sh"}, "", Route::Both},
        {"FileUrl", "JUMPFILE", "file://%F/notes.txt", false, {true}, TLinkAction::OpenExternal, "%F/notes.txt",
         "", {"file:%F/notes.txt"}, {"file://%F/notes.txt"}, "", Route::Both},
        {"SmbAsksThenOpener", "JUMPFILE", "smb://server/share/a.doc", false, {true}, TLinkAction::OpenExternal,
         "smb://server/share/a.doc", "", {"file:smb://server/share/a.doc"}, {"smb://server/share/a.doc"}, "",
         Route::Both},
        {"WwwOpensAsHttp", "JUMPFILE", "www.example.org/x", false, {}, TLinkAction::OpenWebAddress,
         "http://www.example.org/x", "", {}, {"http://www.example.org/x"}, "", Route::Both},
        {"WwwShowTextAsks", "JUMPFILE", "www.example.org/x", true, {false}, TLinkAction::OpenWebAddress,
         "http://www.example.org/x", "", {"web:http://www.example.org/x"}, {}, "", Route::Both},
        {"JumpTxtYes", "JUMPTXT", "notes.txt", false, {true}, TLinkAction::StartTextApplication, "%F/notes.txt",
         "", {"file:%F/notes.txt"}, {"text:%F/notes.txt"}, "", Route::CommandOnly},
        {"JumpTxtNo", "JUMPTXT", "notes.txt", false, {false}, TLinkAction::StartTextApplication, "%F/notes.txt",
         "", {"file:%F/notes.txt"}, {}, "", Route::CommandOnly},
        {"JumpTxtMissing", "JUMPTXT", "gone.txt", false, {true}, TLinkAction::FileMissing, "%F/gone.txt", "", {},
         {}, kFileMissing, Route::CommandOnly},
        {"JumpTxtFolderIsNoTextFile", "JUMPTXT", "sub", false, {true}, TLinkAction::FileMissing, "%F/sub", "", {},
         {}, kFileMissing, Route::CommandOnly},
        {"DocumentAtKeyWithNumber", "JUMPVKN", "other.varnook::Intro::12", false, {}, TLinkAction::OpenDocument,
         "%F/other.varnook", "Intro::12", {}, {}, "", Route::CommandOnly},
        {"DocumentKeyOfFiveItemsIsCut", "JUMPFILE", "o.varnook::A::B::C", false, {}, TLinkAction::OpenDocument,
         "%F/o.varnook", "A", {}, {}, "", Route::CommandOnly},
        {"DocumentMissing", "JUMPVKN", "missing.varnook::Intro", false, {}, TLinkAction::DocumentMissing,
         "%F/missing.varnook", "", {}, {}, kFileMissing, Route::CommandOnly},
        {"DocumentExtensionAnyCase", "JUMPFILE", "gone.VarNook", false, {true}, TLinkAction::DocumentMissing,
         "%F/gone.VarNook", "", {}, {}, kFileMissing, Route::CommandOnly},
        {"EmptyTarget", "JUMPFILE", "", false, {true}, TLinkAction::Nothing, "", "", {}, {}, "", Route::Both},
        {"BlankTarget", "JUMPVKN", " ", true, {true}, TLinkAction::Nothing, "", "", {}, {}, "", Route::Both},
    };
    return cases;
}

}  // namespace link_cases
