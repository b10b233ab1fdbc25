// The link decision over arbitrary commands, targets and answers of the file
// system: nothing is ever launched without the user's Yes except a web address
// (whose shown text is its own), ".", an existing folder; a document only opens when
// it exists; no program is started; the current folder never changes.
//
// Input: byte 0 flags (bit 0 confirm-web, bit 1 the user's answer, bit 2 the viewer's
// web-link route), byte 1 the file system's answers (two bits a look-up, in turn),
// then the command, a 0 byte, and the target (UTF-8).
#include <QDir>
#include <QtGlobal>
#include <QUrl>
#include <QUrlQuery>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/launcher.h"
#include "viewer/link_decision.h"

namespace {

class CountingBackend : public platform::LaunchBackend {
public:
    platform::LaunchResult OpenUrl(const QUrl& url) override {
        ++launches;
        last = url;
        return platform::LaunchResult::Ok;
    }
    bool StartDetached(const QString&, const QStringList&, const QString&) override {
        std::abort();  // no link starts a program
    }
    bool HasAssociatedProgram(const QString&) override { return true; }
    platform::LaunchResult StartTextApplication(const QString& path) override {
        if (!QDir::isAbsolutePath(path) || path.startsWith(u'-')) std::abort();
        ++launches;
        return platform::LaunchResult::Ok;
    }
    int launches = 0;
    QUrl last;
};

bool IsWebTarget(const QString& target) {
    const QUrl url(target);
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1StringView("mailto")) {
        // ";" separates fields as "&" does.
        QString query = url.query(QUrl::FullyDecoded);
        query.replace(u';', u'&');
        for (const auto& item : QUrlQuery(query).queryItems(QUrl::FullyDecoded)) {
            const QString key = item.first.trimmed().toLower();
            if (key == QLatin1StringView("attach") || key == QLatin1StringView("attachment")) return false;
        }
        return true;
    }
    return (scheme == QLatin1StringView("http") || scheme == QLatin1StringView("https") ||
            scheme == QLatin1StringView("ftp")) &&
           !url.host().isEmpty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A target holding a 0 character makes Qt's file calls warn on every run.
    static const QtMessageHandler quiet = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    (void)quiet;
    static CountingBackend backend;
    static const bool installed = (platform::SetLaunchBackend(&backend), true);
    (void)installed;
    static const QString cwd = QDir::currentPath();
    if (size < 2) return 0;
    const bool confirmWeb = data[0] & 1;
    const bool answer = data[0] & 2;
    const bool webRoute = data[0] & 4;
    const uint8_t fileSystem = data[1];
    const std::string rest(reinterpret_cast<const char*>(data + 2), size - 2);
    const size_t split = rest.find('\0');
    const std::string command = split == std::string::npos ? std::string("JUMPFILE") : rest.substr(0, split);
    const std::string target = split == std::string::npos ? rest : rest.substr(split + 1);

    int lookups = 0;
    QString lastFolder, lastFile;
    viewer::TLinkRequest request;
    request.command = webRoute ? std::string(viewer::WebLinkCommand) : command;
    request.target = QString::fromUtf8(target);
    request.confirmWeb = confirmWeb;
    request.documentFolder = QStringLiteral("/nonexistent-tessaly-fuzz/docs/");
    request.probe = [&](const QString& path) {
        const auto kind = static_cast<viewer::TPathKind>(((fileSystem >> (2 * (lookups++ % 4))) & 3) % 3);
        if (kind == viewer::TPathKind::Folder) lastFolder = path;
        if (kind == viewer::TPathKind::File) lastFile = path;
        return kind;
    };

    int asked = 0;
    const auto ask = [&](const QString&) {
        ++asked;
        return answer;
    };
    const viewer::TLinkQuestions questions{ask, ask};
    const viewer::TLinkDecision decision = viewer::DecideLink(request);
    backend.launches = 0;
    viewer::RunLinkDecision(decision, questions);

    using viewer::TLinkAction;
    switch (decision.action) {
    case TLinkAction::OpenWebAddress:
        if (!IsWebTarget(decision.target)) std::abort();
        if (decision.askWebSite != (confirmWeb && !decision.target.startsWith(QLatin1StringView("mailto:"),
                                                                               Qt::CaseInsensitive)))
            std::abort();
        if (decision.askWebSite && !answer && backend.launches) std::abort();
        break;
    case TLinkAction::OpenFolder:
        if (decision.target != lastFolder && request.target.trimmed() != QLatin1StringView(".")) std::abort();
        if (asked) std::abort();
        break;
    case TLinkAction::OpenDocument:
    case TLinkAction::DocumentMissing:
        if (webRoute || backend.launches) std::abort();
        if (decision.action == TLinkAction::OpenDocument && decision.target != lastFile) std::abort();
        break;
    case TLinkAction::OpenExternal:
    case TLinkAction::StartTextApplication:
        if (asked != 1) std::abort();
        if (!answer && backend.launches) std::abort();
        if (decision.target.isEmpty()) std::abort();
        break;
    case TLinkAction::Nothing:
    case TLinkAction::FileMissing:
        if (backend.launches || asked) std::abort();
        break;
    }
    if (backend.launches > 1) std::abort();
    if (QDir::currentPath() != cwd) std::abort();
    return 0;
}
