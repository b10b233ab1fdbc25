/*
 * Checks and resolves targets, then hands them to a LaunchBackend. By default that is one built on
 * the desktop helpers and QProcess::startDetached; otherwise it is the one installed by
 * SetLaunchBackend. The opening and starting functions first settle scheme, existence, file type
 * or executability. The backend is called only for targets that pass, and failures found here come
 * back as LaunchResult values.
 */
#include "platform/launcher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include "platform/text_application.h"

namespace platform {

namespace {

// Desktop results map one to one; Failed, and any value not listed, becomes Failed.
LaunchResult FromDesktop(DesktopStart start) {
    switch (start) {
    case DesktopStart::Started: return LaunchResult::Ok;
    case DesktopStart::NoApplication: return LaunchResult::NoAssociatedProgram;
    case DesktopStart::NotFound: return LaunchResult::FileNotFound;
    case DesktopStart::Failed: break;
    }
    return LaunchResult::Failed;
}

// Paths go to the desktop helpers as file-system bytes (QFile::encodeName), and URLs in their
// encoded form.
class DesktopBackend : public LaunchBackend {
public:
    LaunchResult OpenUrl(const QUrl& url) override {
        return FromDesktop(OpenWithDefaultApplication(url.toEncoded().toStdString()));
    }

    bool StartDetached(const QString& program, const QStringList& arguments, const QString& workingFolder) override {
        return QProcess::startDetached(program, arguments, workingFolder);
    }

    bool HasAssociatedProgram(const QString& localFile) override {
        return HasApplicationForFile(QFile::encodeName(localFile).toStdString());
    }

    LaunchResult StartTextApplication(const QString& absolutePath) override {
        return FromDesktop(StartDefaultTextApplication(QFile::encodeName(absolutePath).toStdString()));
    }
};

// Not owned; null selects the built-in desktop backend.
LaunchBackend* g_backend = nullptr;

bool HasScheme(const QString& target, const char* scheme) {
    return target.startsWith(QLatin1String(scheme), Qt::CaseInsensitive);
}

}  // namespace

LaunchBackend& Launcher() {
    static DesktopBackend desktop;
    return g_backend ? *g_backend : desktop;
}

LaunchBackend* SetLaunchBackend(LaunchBackend* backend) {
    LaunchBackend* previous = g_backend;
    g_backend = backend;
    return previous;
}

bool IsWebAddress(const QString& target) {
    for (const char* scheme : {"http://", "https://", "ftp://", "mailto:", "www."})
        if (HasScheme(target, scheme)) return true;
    return false;
}

// Example: target "../b/./c" with base "/home/a" gives "/home/b/c"; an absolute target ignores the
// base.
QString ResolveTarget(const QString& target, const QString& baseFolder) {
    QString path = target;
    if (HasScheme(target, "file:")) path = QUrl(target).toLocalFile();
    const QDir base(baseFolder.isEmpty() ? QDir::currentPath() : baseFolder);
    return QDir::cleanPath(base.absoluteFilePath(path));
}

LaunchResult OpenWebAddress(const QString& address) {
    const QString text = address.trimmed();
    if (!IsWebAddress(text)) return LaunchResult::NotAWebAddress;
    const QUrl url = HasScheme(text, "www.") ? QUrl(QStringLiteral("http://") + text) : QUrl(text);
    if (!url.isValid()) return LaunchResult::NotAWebAddress;
    return Launcher().OpenUrl(url);
}

LaunchResult OpenOtherAddress(const QString& address) {
    const QUrl url(address.trimmed());
    // A text without a scheme, such as a bare path, is NotAWebAddress.
    if (!url.isValid() || url.scheme().isEmpty()) return LaunchResult::NotAWebAddress;
    return Launcher().OpenUrl(url);
}

LaunchResult StartTextApplication(const QString& absolutePath) {
    const QFileInfo info(absolutePath);
    // A relative path is FileNotFound even when it exists, and so are folders.
    if (!info.isAbsolute() || !info.isFile()) return LaunchResult::FileNotFound;
    return Launcher().StartTextApplication(QDir::cleanPath(info.absoluteFilePath()));
}

LaunchResult OpenPath(const QString& target, const QString& baseFolder) {
    if (target.isEmpty()) return LaunchResult::FileNotFound;
    const QString path = ResolveTarget(target, baseFolder);
    const QFileInfo info(path);
    if (!info.exists()) return LaunchResult::FileNotFound;
    // Folders skip the association check; a file with no program is refused before the opener is
    // called.
    if (!info.isDir() && !Launcher().HasAssociatedProgram(path)) return LaunchResult::NoAssociatedProgram;
    return Launcher().OpenUrl(QUrl::fromLocalFile(path));
}

LaunchResult StartProgram(const QString& program, const QStringList& arguments, const QString& baseFolder) {
    QString path;
    // A name with a slash is a path, so a program in baseFolder must be written "./name"; a bare
    // name is looked up in PATH only.
    if (program.contains(QLatin1Char('/'))) {
        path = ResolveTarget(program, baseFolder);
        const QFileInfo info(path);
        if (!info.isFile() || !info.isExecutable()) return LaunchResult::FileNotFound;
    } else {
        path = QStandardPaths::findExecutable(program);
        if (path.isEmpty()) return LaunchResult::FileNotFound;
    }
    // An empty working folder leaves the started program in this process's current folder.
    const QString folder = QFileInfo(baseFolder).isDir() ? QDir(baseFolder).absolutePath() : QString();
    return Launcher().StartDetached(path, arguments, folder) ? LaunchResult::Ok : LaunchResult::Failed;
}

}  // namespace platform
