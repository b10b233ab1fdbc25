/*
 * Opens a clicked link's target with the web browser, the platform's path opener, or not at all,
 * and tries a target that was not found once more as a path under the topic's first line when that
 * line is an http or https address. OpenWebLinkTarget loops: it may first ask the web-site
 * question, then hands the target to Launch. On NotFound it joins the target to the first line
 * with JoinUrl and goes round again. Launch turns platform launch results into TWebLinkOutcome
 * values through FromLaunch.
 */
#include "viewer/web_link.h"

#include <QFileInfo>

#include "platform/launcher.h"

namespace viewer {

namespace {

bool StartsWith(const QString& s, const char* prefix) { return s.startsWith(QLatin1StringView(prefix), Qt::CaseInsensitive); }

TWebLinkOutcome FromLaunch(platform::LaunchResult result) {
    switch (result) {
    case platform::LaunchResult::Ok: return TWebLinkOutcome::Opened;
    case platform::LaunchResult::FileNotFound: return TWebLinkOutcome::NotFound;
    // Any launch result other than Ok and FileNotFound counts as Failed.
    default: return TWebLinkOutcome::Failed;
    }
}

TWebLinkOutcome Launch(const QString& target, const TWebLinkContext& context) {
    if (IsSafeWebTarget(target)) {
        // Web addresses skip resolving and the existence check, and a failure here is Failed,
        // never NotFound, so they are never retried against the first line.
        return platform::OpenWebAddress(target) == platform::LaunchResult::Ok ? TWebLinkOutcome::Opened
                                                                             : TWebLinkOutcome::Failed;
    }
    // "." goes to the opener with the document folder, without the existence check or the
    // external-file confirmation.
    if (target == QLatin1StringView(".")) return FromLaunch(platform::OpenPath(target, context.documentFolder));
    const QString resolved = platform::ResolveTarget(target, context.documentFolder);
    const QFileInfo info(resolved);
    if (resolved.isEmpty() || !info.exists()) return TWebLinkOutcome::NotFound;
    if (info.isDir()) return FromLaunch(platform::OpenPath(resolved));
    // An unset confirmExternal counts as declined, so an existing file never opens without a
    // confirmation callback.
    if (!context.confirmExternal || !context.confirmExternal(resolved)) return TWebLinkOutcome::Declined;
    return FromLaunch(platform::OpenPath(resolved));
}

}  // namespace

QString WebSiteQuestion(const QString& address) {
    return QStringLiteral(
               "This link is going to open the following web site. Please read the warning below. Click on Yes to "
               "proceed.\r\n\r\n%1\r\n\r\nWARNING: If you do not trust the the web site address shown above, please do "
               "not proceed and cancel.")
        .arg(address);
}

bool IsSafeWebTarget(const QString& target) {
    return StartsWith(target, "http:") || StartsWith(target, "https:") || StartsWith(target, "ftp:") ||
           StartsWith(target, "mailto:");
}

QString JoinUrl(QString base, QString rel) {
    if (base.endsWith(u'/')) base.chop(1);
    if (rel.size() > 1 && rel.startsWith(u'/')) rel.remove(0, 1);
    return base + u'/' + rel;
}

TWebLinkOutcome OpenWebLinkTarget(const QString& urlText, const TWebLinkContext& context) {
    QString target = urlText;
    QString base;
    while (true) {
        // The shown text is compared with the original urlText, not the current target, case
        // ignored; the "http" prefix also matches https.
        if (StartsWith(target, "http") && context.shown.compare(urlText, Qt::CaseInsensitive) != 0) {
            if (!context.askWebSite || !context.askWebSite(target)) return TWebLinkOutcome::Declined;
        }
        const TWebLinkOutcome outcome = Launch(target, context);
        if (outcome != TWebLinkOutcome::NotFound) return outcome;
        // Once more against the topic's first line, when that is a web address.
        if (target.size() <= 3 || StartsWith(base, "http://") || StartsWith(base, "https://")) return outcome;
        base = context.firstLine ? context.firstLine() : QString();
        if (base.trimmed().isEmpty() || !(StartsWith(base, "http://") || StartsWith(base, "https://")) ||
            base.size() < 13)
            return outcome;
        target = JoinUrl(base, target);
    }
}

}  // namespace viewer
