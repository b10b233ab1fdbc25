#pragma once
// Opening web addresses, files and folders with their associated programs, and
// starting programs. Never through a shell: programs get an argument list, files
// and folders go to the desktop's opener as URLs. Relative targets resolve against
// a given folder; the process's current folder never changes.
#include <QString>
#include <QStringList>
#include <QUrl>

namespace platform {

enum class LaunchResult {
    Ok,
    FileNotFound,         // the file, folder or program does not exist
    NoAssociatedProgram,  // the file exists but nothing is set up to open its type
    NotAWebAddress,       // OpenWebAddress was given something else
    Failed,               // the opener or the program could not be started
};

// What actually opens and starts things. The default opens through GIO (which
// tells when nothing opens the address or its start failed) and starts programs
// with QProcess::startDetached; tests install one that only records.
class LaunchBackend {
public:
    virtual ~LaunchBackend() = default;
    // Ok, NoAssociatedProgram, FileNotFound or Failed.
    virtual LaunchResult OpenUrl(const QUrl& url) = 0;
    virtual bool StartDetached(const QString& program, const QStringList& arguments,
                               const QString& workingFolder) = 0;
    virtual bool HasAssociatedProgram(const QString& localFile) = 0;
    // Starts the desktop's default application for text/plain on the file (an
    // absolute path, given as a file, never as an option); NoAssociatedProgram when
    // there is none.
    virtual LaunchResult StartTextApplication(const QString& absolutePath) = 0;
};

LaunchBackend& Launcher();
// Installs a backend (nullptr restores the default); returns the previous one.
LaunchBackend* SetLaunchBackend(LaunchBackend* backend);

// http, https, ftp and mailto addresses, and addresses starting with "www.".
bool IsWebAddress(const QString& target);
// The target made absolute against baseFolder ("." and ".." resolved); a file:
// URL becomes its local path. An empty base means the current folder.
QString ResolveTarget(const QString& target, const QString& baseFolder);

LaunchResult OpenWebAddress(const QString& address);
// An address of any other scheme (smb:, a mailto with attachments, ...), handed to
// the desktop's opener as it is.
LaunchResult OpenOtherAddress(const QString& address);
// Opens an existing file with its associated program, or a folder in the file
// manager.
LaunchResult OpenPath(const QString& target, const QString& baseFolder = {});
// Opens an existing file with the desktop's text application, whatever its type.
LaunchResult StartTextApplication(const QString& absolutePath);
// Starts a program (a path, resolved against baseFolder, or a name looked up in
// PATH) with the arguments as given, in baseFolder when that exists.
LaunchResult StartProgram(const QString& program, const QStringList& arguments, const QString& baseFolder = {});

}  // namespace platform
