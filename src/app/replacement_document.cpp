#include "app/replacement_document.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <random>
#include <string_view>

#include "app/app_constants.h"
#include "app/file_names.h"
#include "common/core/temp_file.h"
#include "store/file_io.h"
#include "store/file_lock.h"

namespace app {
namespace {

constexpr const char* kPrefix = "VKI";
// The mark on a document being built: "name\nboot pid-namespace\npid".
constexpr const char* kBuildMark = "user.tessaly.build";

// The output opened and locked exclusively for as long as the object lives; not
// held when another program has the document open.
class OutputLock {
public:
    // Opened without waiting: a pipe in the output's place waits for a writer.
    explicit OutputLock(const std::string& output)
        : fd_(::open(output.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {
        if (fd_ < 0) {
            held_ = errno == ENOENT;
            return;
        }
        struct stat st {};
        // Only a file in the output's place is replaced by a document.
        held_ = ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) &&
                store::TryLockFile(fd_, store::TLockKind::Exclusive) == 0;
    }
    ~OutputLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    OutputLock(const OutputLock&) = delete;
    OutputLock& operator=(const OutputLock&) = delete;
    bool Held() const { return held_; }
    int Fd() const { return fd_; }

private:
    int fd_;
    bool held_ = false;
};

// A private name in `folder` ("VKI" and eight random letters), free or not.
std::string RandomName(const std::string& folder) {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::string name = folder + kPrefix;
    for (int i = 0; i < 8; ++i) name += letters[random() % (sizeof(letters) - 1)];
    return name + DocumentExt;
}

// The process's file-creation mask, read without setting it: umask(2) can only
// read it by changing it, and other threads may create files meanwhile. Where it
// cannot be read, the strictest mask stands in.
mode_t CurrentUmask() {
    constexpr mode_t kStrictest = 077;
    FILE* status = std::fopen("/proc/self/status", "re");
    if (!status) return kStrictest;
    mode_t mask = kStrictest;
    char line[256];
    while (std::fgets(line, sizeof line, status)) {
        unsigned value = 0;
        if (std::sscanf(line, "Umask: %o", &value) == 1) {
            mask = static_cast<mode_t>(value) & 0777;
            break;
        }
    }
    std::fclose(status);
    return mask;
}

// The permissions a new file gets here.
mode_t NewFileMode() { return 0666 & ~CurrentUmask(); }

// Whether a file name is one this program gives the document it builds ("VKI",
// eight letters or digits, the document extension).
bool IsBuildName(const char* name) {
    const size_t prefix = std::strlen(kPrefix), ext = std::strlen(DocumentExt), length = std::strlen(name);
    if (length != prefix + 8 + ext || std::strncmp(name, kPrefix, prefix) != 0 ||
        std::strcmp(name + prefix + 8, DocumentExt) != 0)
        return false;
    for (size_t i = prefix; i < prefix + 8; ++i) {
        const char c = name[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

// The first line of a small file of /proc; empty when it cannot be read.
std::string FirstLine(const char* path) {
    std::string line;
    if (FILE* file = std::fopen(path, "re")) {
        char buffer[128];
        if (std::fgets(buffer, sizeof buffer, file)) line = buffer;
        std::fclose(file);
    }
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
}

// Where a process number means one process: this boot and this process's pid
// namespace. Empty when the system does not tell.
const std::string& ProcessSpace() {
    static const std::string space = [] {
        const std::string boot = FirstLine("/proc/sys/kernel/random/boot_id");
        char ns[64] = {};
        const ssize_t length = ::readlink("/proc/self/ns/pid", ns, sizeof ns - 1);
        if (boot.empty() || length <= 0) return std::string();
        return boot + ' ' + std::string(ns, static_cast<size_t>(length));
    }();
    return space;
}

// Marks the file as a document this process builds, under `path`'s file name. A
// file system without such marks keeps none: the file is then never taken for a
// leftover.
void MarkBuild(int fd, const std::string& path) {
    if (ProcessSpace().empty()) return;
    const std::string mark = ExtractFileName(path) + '\n' + ProcessSpace() + '\n' + std::to_string(::getpid());
    ::fsetxattr(fd, kBuildMark, mark.data(), mark.size(), 0);
}

// Whether the mark on the file open at `fd` names it `name` and was set by a
// process of this boot and namespace that has ended.
bool MarkedByEndedImport(int fd, const char* name) {
    char value[256];
    const ssize_t size = ::fgetxattr(fd, kBuildMark, value, sizeof value);
    if (size <= 0 || ProcessSpace().empty()) return false;
    const std::string_view mark(value, static_cast<size_t>(size));
    const size_t first = mark.find('\n'), second = mark.rfind('\n');
    if (first == std::string_view::npos || first == second) return false;
    if (mark.substr(0, first) != name || mark.substr(first + 1, second - first - 1) != ProcessSpace()) return false;
    pid_t pid = 0;
    const std::string_view number = mark.substr(second + 1);
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), pid);
    if (error != std::errc() || end != number.data() + number.size() || pid <= 0 || pid == ::getpid()) return false;
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// Removes the documents that imports killed before they took their output's name
// left in `folder`: each bears the mark naming it, of an import that has ended, is
// ours and open in no store. The output stays whatever it bears.
void RemoveLeftBuilds(const std::string& folder, const std::string& output) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir)) {
        if (!IsBuildName(entry->d_name)) continue;
        const std::string path = folder + entry->d_name;
        if (path == output) continue;
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
        if (fd < 0) continue;
        struct stat st {}, named {};
        const bool leftOver = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                              MarkedByEndedImport(fd, entry->d_name) &&
                              store::TryLockFile(fd, store::TLockKind::Exclusive) == 0;
        // Removed under the lock, and only while the name still leads to that file.
        if (leftOver && ::lstat(path.c_str(), &named) == 0 && named.st_dev == st.st_dev && named.st_ino == st.st_ino)
            ::unlink(path.c_str());
        ::close(fd);
    }
    ::closedir(dir);
}

}  // namespace

bool OutputCanBeReplaced(const std::string& output) { return OutputLock(output).Held(); }

TReplacementDocument::TReplacementDocument(const std::string& output, bool unnamed, bool asOutput) : output_(output) {
    std::string folder = ExtractFilePath(output);
    if (folder.empty()) folder = "./";
    RemoveLeftBuilds(folder, output);
    fd_ = unnamed ? store::CreateUnnamedFile(folder) : -1;
    if (fd_ >= 0) {
        path_ = asOutput ? output : RandomName(folder);
    } else {
        common::TempFile file = common::CreateTempFileIn(folder, kPrefix, DocumentExt);
        file_ = file.fd;
        ::fcntl(file_, F_SETFD, FD_CLOEXEC);
        path_ = std::move(file.name);
        MarkBuild(file_, path_);
    }
    // The user chose the output; the messages of the store speak of it.
    key_ = FileKey(path_);
    if (path_ != output_) {
        store::SetShownFileName(path_, output_);
        store::SetShownFileName(key_, output_);
    }
    if (fd_ >= 0) {
        store::SetStandIn(path_, fd_);
        store::SetStandIn(key_, fd_);
    }
}

TReplacementDocument::~TReplacementDocument() {
    if (!gone_) Remove();
    Forget();
    if (path_ == output_) return;
    store::SetShownFileName(path_, "");
    store::SetShownFileName(key_, "");
}

std::string TReplacementDocument::ContentPath() const { return fd_ >= 0 ? store::UnnamedFilePath(fd_) : path_; }

void TReplacementDocument::Forget() {
    if (file_ >= 0) ::close(file_);
    file_ = -1;
    if (fd_ < 0) return;
    store::SetStandIn(path_, -1);
    store::SetStandIn(key_, -1);
    ::close(fd_);
    fd_ = -1;
}

void TReplacementDocument::Named() {
    // A mark left by a failure here names the file as it was, not as it is now.
    ::fremovexattr(OwnFd(), kBuildMark);
    gone_ = true;
    Forget();
}

int TReplacementDocument::NameBeside(std::string& named) {
    std::string folder = ExtractFilePath(output_);
    if (folder.empty()) folder = "./";
    for (int tries = 0; tries < 100; ++tries) {
        named = RandomName(folder);
        MarkBuild(fd_, named);
        const int error = store::LinkUnnamedFile(fd_, named);
        if (error != EEXIST) return error;
    }
    return EEXIST;
}

bool TReplacementDocument::ReplaceOutput() {
    error_ = ENOENT;
    if (gone_) return false;
    OutputLock lock(output_);
    error_ = kOutputHeld;
    if (!lock.Held()) return false;
    struct stat st {};
    if (lock.Fd() >= 0 && ::fstat(lock.Fd(), &st) == 0) {
        // The output's group where the user may give it (an owner in that group);
        // otherwise, or where the file system refuses, the group a new file gets.
        // Before the mode: a change of group may clear set-id bits.
        store::ChangeFileGroup(OwnFd(), st.st_gid);
        ::fchmod(OwnFd(), (st.st_mode & 0777) | S_IRUSR | S_IWUSR);
    }
    // An unnamed file is named beside the output for the rename: a rename is what
    // takes the output's place in one step.
    std::string named = path_;
    if (fd_ >= 0) error_ = NameBeside(named);
    if (fd_ >= 0 && error_ != 0) return false;
    error_ = store::RenameFile(named, output_);
    if (error_ != 0) {
        if (fd_ >= 0) ::unlink(named.c_str());
        return false;
    }
    Named();
    return true;
}

bool TReplacementDocument::BecomeOutput() {
    error_ = ENOENT;
    if (gone_) return false;
    if (fd_ >= 0) {
        ::fchmod(fd_, NewFileMode());
        error_ = store::LinkUnnamedFile(fd_, output_);
    } else {
        // Never over a file that appeared meanwhile.
        if (store::DocumentExists(output_)) {
            error_ = EEXIST;
            return false;
        }
        ::fchmod(file_, NewFileMode());
        error_ = store::RenameFile(path_, output_);
    }
    if (error_ != 0) return false;
    Named();
    return true;
}

bool TReplacementDocument::Remove() {
    error_ = 0;
    if (gone_) return true;
    if (fd_ >= 0) {
        Forget();
        gone_ = true;
        return true;
    }
    const int error = store::RemoveFile(path_);
    gone_ = error == 0 || error == ENOENT;
    if (gone_) Forget();
    else error_ = error;
    return gone_;
}

}  // namespace app
