#pragma once
// Opening the web address of a clicked link (or of the link at the caret). Web
// addresses (http, https, ftp, mailto), "." and existing folders open without a
// question, an http address whose shown text differs from it after the web-site
// confirmation; any other existing target (a file, a file: address, a program) only
// after the external-file confirmation. A target that does not exist is tried once
// more against the topic's first line when that line is a web address.
#include <QString>
#include <functional>

namespace viewer {

enum class TWebLinkOutcome { Opened, Declined, NotFound, Failed };

struct TWebLinkContext {
    QString shown;           // the link's shown text
    QString documentFolder;  // relative targets resolve against it
    std::function<QString()> firstLine;                       // line 0 of the topic's plain text
    std::function<bool(const QString& address)> askWebSite;   // true: go on
    std::function<bool(const QString& path)> confirmExternal;  // unset: declined
};

// The confirmation shown before a web site opens whose shown text differs.
QString WebSiteQuestion(const QString& address);

// http, https, ftp and mailto addresses (letter case ignored).
bool IsSafeWebTarget(const QString& target);

// base + "/" + rel, with one "/" dropped from each side where it doubles.
QString JoinUrl(QString base, QString rel);

TWebLinkOutcome OpenWebLinkTarget(const QString& urlText, const TWebLinkContext& context);

}  // namespace viewer
