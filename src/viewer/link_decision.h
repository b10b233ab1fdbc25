#pragma once
// What following a link that leaves the shown document does, decided once for every
// route a link takes: a link command clicked in a viewer (JUMPFILE, JUMPTXT,
// JUMPVKN, detected addresses included), a link topic's double-click, and the
// viewer's own web links (hyperlink fields, Ctrl+H on an address).
//
// Web addresses (http, https or ftp with a host, mailto without attachments,
// "www." as http), "." and existing folders open without the external-file
// question; every other target asks it first with the resolved absolute path. A
// web address asks the web-site question instead when the link's shown text is its
// own. Nothing here changes the process's current folder, and programs only ever
// get argument lists.
#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "platform/launcher.h"

namespace viewer {

// The command the viewer's own web links go through (the hover command of an
// address).
inline constexpr const char* WebLinkCommand = "URL";

enum class TPathKind { Missing, File, Folder };
// Tells what an absolute path names.
using TExistenceProbe = std::function<TPathKind(const QString& absolutePath)>;
// The file system's answer.
TPathKind ProbePath(const QString& absolutePath);

struct TLinkRequest {
    std::string command;     // JUMPFILE, JUMPTXT, JUMPVKN or WebLinkCommand, any letter case
    QString target;
    bool confirmWeb = false;  // the link shows a text of its own: ask before a web site
    QString documentFolder;   // relative names resolve against it
    TExistenceProbe probe;    // unset: ProbePath
};

enum class TLinkAction {
    Nothing,                  // an empty or blank target, or a command that leaves nothing
    OpenDocument,             // a document, at `key`
    DocumentMissing,          // "JumpFile error: File does not exist!"
    OpenWebAddress,           // no question unless `askWebSite`
    OpenFolder,               // in the file manager, no question
    OpenExternal,             // the external-file question, then the desktop's opener
    StartTextApplication,     // the external-file question, then the text application
    FileMissing,              // "JumpFile error: File does not exist!"
};

// How a target is handed to the launcher.
enum class TLaunchKind { None, WebAddress, Path, OtherAddress, TextApplication };

struct TLinkDecision {
    TLinkAction action = TLinkAction::Nothing;
    // The absolute path, or the address ("www." made "http://").
    QString target;
    // OpenDocument: the topic key (empty: the document's own start), and whether the
    // target named more than the file.
    QString key;
    bool hasKey = false;
    bool askWebSite = false;
    TLaunchKind launch = TLaunchKind::None;
};

TLinkDecision DecideLink(const TLinkRequest& request);

// How a target given to a shell-open is handed over: web address, another scheme's
// address, or a path.
TLaunchKind LaunchKindOf(const QString& target);
// Hands the target over; relative paths resolve against baseFolder.
platform::LaunchResult LaunchTarget(TLaunchKind kind, const QString& target, const QString& baseFolder = {});

// The two questions; an unset one counts as No.
struct TLinkQuestions {
    std::function<bool(const QString& address)> askWebSite;
    std::function<bool(const QString& path)> askExternalFile;
};

// The texts of the two questions.
QString WebSiteQuestion(const QString& address);
QString ExternalFileQuestion(const QString& path);

// Asks what the decision calls for; true when it may go on.
bool ConfirmLinkDecision(const TLinkDecision& decision, const TLinkQuestions& questions);
// Asks, then launches. nullopt: nothing to launch here (nothing, a document, or a
// declined question); a missing file answers FileNotFound without a question.
std::optional<platform::LaunchResult> RunLinkDecision(const TLinkDecision& decision, const TLinkQuestions& questions);

// base + "/" + rel, with one "/" dropped from each side where it doubles.
QString JoinUrl(QString base, QString rel);

// The viewer's own web links (hyperlink fields, Ctrl+H on an address): decided as
// above, the web-site question when the shown text is not the address itself; a
// target that is not there is tried once more against the topic's first line when
// that line is a web address. Failures are not told.
enum class TWebLinkOutcome { Opened, Declined, NotFound, Failed };

struct TWebLinkContext {
    QString shown;           // the link's shown text
    QString documentFolder;  // relative targets resolve against it
    std::function<QString()> firstLine;                        // line 0 of the topic's plain text
    std::function<bool(const QString& address)> askWebSite;    // unset: declined
    std::function<bool(const QString& path)> confirmExternal;  // unset: declined
    TExistenceProbe probe;                                     // unset: the file system
};

TWebLinkOutcome OpenWebLinkTarget(const QString& urlText, const TWebLinkContext& context);

}  // namespace viewer
