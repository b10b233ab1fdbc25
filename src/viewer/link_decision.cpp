/*
 * Decides what following a link does and carries it out. DecideLink sorts the target into a web
 * address, mail address, other scheme or path. It resolves paths against the document's folder,
 * checks them with an existence probe and returns a decision with an action, a target and a launch
 * kind. ConfirmLinkDecision asks the caller's question callbacks and RunLinkDecision launches
 * through the platform openers. OpenWebLinkTarget chains these for a web link and retries once
 * against the topic's first line when the target is missing.
 */
#include "viewer/link_decision.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include "common/core/path_utils.h"
#include "viewer/core/link_commands.h"

namespace viewer {

namespace {

bool StartsWith(const QString& s, const char* prefix) { return s.startsWith(QLatin1StringView(prefix), Qt::CaseInsensitive); }

bool IsCommand(const std::string& command, const char* keyword) {
    return QString::fromStdString(command).compare(QLatin1StringView(keyword), Qt::CaseInsensitive) == 0;
}

// What a target names before it is looked up on disk.
enum class TTargetKind { WebAddress, Mailto, OtherAddress, Path };

struct TClassified {
    TTargetKind kind = TTargetKind::Path;
    QString text;  // the address as opened, or the path still to resolve
};

// Two or more scheme characters before the colon: one letter is a drive, not a scheme.
QString SchemeOf(const QString& target) {
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.\\-]+):"));
    const QRegularExpressionMatch match = scheme.match(target);
    return match.hasMatch() ? match.captured(1).toLower() : QString();
}

// Mail programs take ";" between fields as well as "&"; the query is decoded first,
// so an encoded separator or name can only add a field to look at, never hide one.
bool HasAttachment(const QUrl& mailto) {
    static const QRegularExpression separator(QStringLiteral("[&;]"));
    // "mailto:a@b?subject=x;attach=c" splits into "subject=x" and "attach=c", so it has an
    // attachment; keys are compared blank-trimmed and in any case.
    for (const QString& field : mailto.query(QUrl::FullyDecoded).split(separator)) {
        const QString key = field.section(u'=', 0, 0).trimmed().toLower();
        if (key == QLatin1StringView("attach") || key == QLatin1StringView("attachment")) return true;
    }
    return false;
}

TClassified Classify(const QString& target) {
    if (StartsWith(target, "www.")) {
        const QString address = QStringLiteral("http://") + target;
        const QUrl url(address);
        if (url.isValid() && !url.host().isEmpty()) return {TTargetKind::WebAddress, address};
        return {TTargetKind::Path, target};
    }
    const QString scheme = SchemeOf(target);
    if (scheme.isEmpty()) return {TTargetKind::Path, target};
    const QUrl url(target);
    if (scheme == QLatin1StringView("http") || scheme == QLatin1StringView("https") ||
        scheme == QLatin1StringView("ftp")) {
        // http, https or ftp without a host, such as "http:page", is handed on as an other
        // address.
        if (url.isValid() && !url.host().isEmpty()) return {TTargetKind::WebAddress, target};
        return {TTargetKind::OtherAddress, target};
    }
    if (scheme == QLatin1StringView("mailto")) {
        // A mail address that asks for an attachment is not opened as a web address; it becomes an
        // other address, which then needs the external-file question.
        if (url.isValid() && !HasAttachment(url)) return {TTargetKind::Mailto, target};
        return {TTargetKind::OtherAddress, target};
    }
    // A file address becomes its local path; an invalid one gives empty text, which later ends as
    // a missing file.
    if (scheme == QLatin1StringView("file")) return {TTargetKind::Path, url.isValid() ? url.toLocalFile() : QString()};
    return {TTargetKind::OtherAddress, target};
}

TLinkDecision Decided(TLinkAction action, const QString& target, TLaunchKind launch = TLaunchKind::None) {
    TLinkDecision decision;
    decision.action = action;
    decision.target = target;
    decision.launch = launch;
    return decision;
}

bool IsDocumentName(const std::string& name) {
    for (const char* ext : {".vkn", ".varnook", ".vkhelp"})
        if (common::HasFileExt(name, ext)) return true;
    return false;
}

// JUMPVKN and JUMPFILE to a document: the file, then the topic key after "::".
std::optional<TLinkDecision> DecideDocument(const QString& target, const QString& folder, const TExistenceProbe& probe) {
    int keywordLength = 0;
    // Wrapping the target as a command reuses the "::" split: "help.vkn::Intro::3" gives the parts
    // x, help.vkn, Intro and 3, so the key is "Intro::3".
    const std::vector<std::string> parts = SplitLinkCommand("[~x " + target.toStdString() + "]", false, keywordLength);
    // A first part without a document extension returns nothing, and the caller handles the target
    // as an ordinary file or address.
    if (parts.size() < 2 || !IsDocumentName(parts[1])) return std::nullopt;
    const QString path = platform::ResolveTarget(QString::fromStdString(parts[1]), folder);
    // The missing decision carries the resolved path, which is empty when nothing could be
    // resolved.
    if (path.isEmpty() || probe(path) != TPathKind::File) return Decided(TLinkAction::DocumentMissing, path);
    TLinkDecision decision = Decided(TLinkAction::OpenDocument, path);
    if (parts.size() > 2) {
        // Only a key of exactly two parts is joined again (name::number); more are cut.
        decision.key = QString::fromStdString(parts.size() == 4 ? parts[2] + "::" + parts[3] : parts[2]);
        decision.hasKey = true;
    }
    return decision;
}

}  // namespace

TPathKind ProbePath(const QString& absolutePath) {
    const QFileInfo info(absolutePath);
    if (!info.exists()) return TPathKind::Missing;
    return info.isDir() ? TPathKind::Folder : TPathKind::File;
}

TLinkDecision DecideLink(const TLinkRequest& request) {
    const QString target = request.target.trimmed();
    if (target.isEmpty()) return {};
    // Without a probe in the request, the file system is asked through ProbePath.
    const TExistenceProbe probe = request.probe ? request.probe : TExistenceProbe(ProbePath);
    const QString& folder = request.documentFolder;

    if (IsCommand(request.command, "JUMPTXT")) {
        // A text file only: web addresses and folders are no text files to edit.
        const TClassified classified = Classify(target);
        // Only a path target is resolved. Any address, or an invalid file address, leaves the path
        // empty and so gives a missing file.
        const QString path = classified.kind == TTargetKind::Path && !classified.text.isEmpty()
                                 ? platform::ResolveTarget(classified.text, folder)
                                 : QString();
        if (path.isEmpty() || probe(path) != TPathKind::File) return Decided(TLinkAction::FileMissing, path);
        return Decided(TLinkAction::StartTextApplication, path, TLaunchKind::TextApplication);
    }
    const bool command = IsCommand(request.command, "JUMPFILE") || IsCommand(request.command, "JUMPVKN");
    // Commands other than JUMPTXT, JUMPFILE, JUMPVKN and the web link command give a
    // default-constructed decision.
    if (!command && !IsCommand(request.command, WebLinkCommand)) return {};
    if (command) {
        // For JUMPFILE and JUMPVKN, a document target ends here; any other target goes on like a
        // web link.
        if (auto document = DecideDocument(target, folder, probe)) return *document;
    }

    // "." is resolved against the document folder and opened as a folder without probing.
    if (target == QLatin1StringView(".")) {
        return Decided(TLinkAction::OpenFolder, platform::ResolveTarget(target, folder), TLaunchKind::Path);
    }
    const TClassified classified = Classify(target);
    switch (classified.kind) {
    case TTargetKind::WebAddress: {
        TLinkDecision decision = Decided(TLinkAction::OpenWebAddress, classified.text, TLaunchKind::WebAddress);
        // Only http, https, ftp and www addresses carry the web-site question; mail addresses open
        // without it.
        decision.askWebSite = request.confirmWeb;
        return decision;
    }
    case TTargetKind::Mailto:
        return Decided(TLinkAction::OpenWebAddress, classified.text, TLaunchKind::WebAddress);
    case TTargetKind::OtherAddress:
        return Decided(TLinkAction::OpenExternal, classified.text, TLaunchKind::OtherAddress);
    case TTargetKind::Path: break;
    }
    const QString path = classified.text.isEmpty() ? QString() : platform::ResolveTarget(classified.text, folder);
    // A path that could not be resolved counts as missing without calling the probe.
    switch (path.isEmpty() ? TPathKind::Missing : probe(path)) {
    case TPathKind::Folder: return Decided(TLinkAction::OpenFolder, path, TLaunchKind::Path);
    case TPathKind::File: return Decided(TLinkAction::OpenExternal, path, TLaunchKind::Path);
    case TPathKind::Missing: break;
    }
    // The missing-file decision names the resolved path, or the trimmed target when nothing
    // resolved.
    return Decided(TLinkAction::FileMissing, path.isEmpty() ? target : path);
}

TLaunchKind LaunchKindOf(const QString& target) {
    // Follows DecideLink's classification: mail addresses launch as web addresses, and file
    // addresses and plain text launch as paths.
    switch (Classify(target.trimmed()).kind) {
    case TTargetKind::WebAddress:
    case TTargetKind::Mailto: return TLaunchKind::WebAddress;
    case TTargetKind::OtherAddress: return TLaunchKind::OtherAddress;
    case TTargetKind::Path: break;
    }
    return TLaunchKind::Path;
}

platform::LaunchResult LaunchTarget(TLaunchKind kind, const QString& target, const QString& baseFolder) {
    switch (kind) {
    case TLaunchKind::WebAddress: return platform::OpenWebAddress(target);
    case TLaunchKind::Path: return platform::OpenPath(target, baseFolder);
    case TLaunchKind::OtherAddress: return platform::OpenOtherAddress(target);
    case TLaunchKind::TextApplication:
        return platform::StartTextApplication(platform::ResolveTarget(target, baseFolder));
    case TLaunchKind::None: break;
    }
    return platform::LaunchResult::Failed;
}

QString WebSiteQuestion(const QString& address) {
    return QStringLiteral(
               "This link is going to open the following web site. Please read the warning below. Click on Yes to "
               "proceed.\r\n\r\n%1\r\n\r\nWARNING: If you do not trust the the web site address shown above, please do "
               "not proceed and cancel.")
        .arg(address);
}

QString ExternalFileQuestion(const QString& path) {
    return QStringLiteral(
               "This link is going to open an external file shown at the bottom. Are you sure you want to "
               "proceed?\r\n\r\nUnknown external files may contain viruses or can otherwise harm your computer. Proceed "
               "only if you recognize and trust the following external file.\r\n\r\n") +
           path;
}

bool ConfirmLinkDecision(const TLinkDecision& decision, const TLinkQuestions& questions) {
    switch (decision.action) {
    case TLinkAction::OpenWebAddress:
        // The web question is asked only when the decision asks for it, and a missing callback
        // then declines. Files and text applications always need a yes from their callback.
        return !decision.askWebSite || (questions.askWebSite && questions.askWebSite(decision.target));
    case TLinkAction::OpenExternal:
    case TLinkAction::StartTextApplication:
        return questions.askExternalFile && questions.askExternalFile(decision.target);
    default: return true;
    }
}

std::optional<platform::LaunchResult> RunLinkDecision(const TLinkDecision& decision, const TLinkQuestions& questions) {
    switch (decision.action) {
    case TLinkAction::Nothing:
    case TLinkAction::OpenDocument:
    // Documents are opened by the caller, so these give no launch result; a missing file reports
    // FileNotFound without launching anything.
    case TLinkAction::DocumentMissing: return std::nullopt;
    case TLinkAction::FileMissing: return platform::LaunchResult::FileNotFound;
    default: break;
    }
    // A declined question also gives no result, which OpenWebLinkTarget reports as Declined.
    if (!ConfirmLinkDecision(decision, questions)) return std::nullopt;
    return LaunchTarget(decision.launch, decision.target);
}

QString JoinUrl(QString base, QString rel) {
    if (base.endsWith(u'/')) base.chop(1);
    if (rel.size() > 1 && rel.startsWith(u'/')) rel.remove(0, 1);
    return base + u'/' + rel;
}

TWebLinkOutcome OpenWebLinkTarget(const QString& urlText, const TWebLinkContext& context) {
    TLinkRequest request;
    request.command = WebLinkCommand;
    // A link whose shown text is its own address, in any case, opens without the web-site
    // question.
    request.confirmWeb = context.shown.compare(urlText, Qt::CaseInsensitive) != 0;
    request.documentFolder = context.documentFolder;
    request.probe = context.probe;
    const TLinkQuestions questions{context.askWebSite, context.confirmExternal};
    QString target = urlText;
    QString base;
    while (true) {
        request.target = target;
        const TLinkDecision decision = DecideLink(request);
        if (decision.action != TLinkAction::FileMissing && decision.action != TLinkAction::Nothing) {
            const std::optional<platform::LaunchResult> result = RunLinkDecision(decision, questions);
            if (!result) return TWebLinkOutcome::Declined;
            if (*result == platform::LaunchResult::Ok) return TWebLinkOutcome::Opened;
            return *result == platform::LaunchResult::FileNotFound ? TWebLinkOutcome::NotFound
                                                                   : TWebLinkOutcome::Failed;
        }
        // Once more against the topic's first line, when that is a web address.
        if (target.size() <= 3 || StartsWith(base, "http://") || StartsWith(base, "https://"))
            return TWebLinkOutcome::NotFound;
        base = context.firstLine ? context.firstLine() : QString();
        if (base.trimmed().isEmpty() || !(StartsWith(base, "http://") || StartsWith(base, "https://")) ||
            base.size() < 13)
            return TWebLinkOutcome::NotFound;
        target = JoinUrl(base, target);
    }
}

}  // namespace viewer
