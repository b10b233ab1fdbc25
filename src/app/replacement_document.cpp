#include "app/replacement_document.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "app/app_constants.h"
#include "app/file_names.h"
#include "common/core/temp_file.h"
#include "store/file_io.h"
#include "store/file_lock.h"

namespace app {
namespace {

constexpr const char* kPrefix = "VKI";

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

// Removes a document that an import killed before it took its output's name left
// in `folder`: a file of this program's own naming, ours, holding a document, that
// no running import holds (each holds its document's lock until it has its name).
void RemoveLeftBuilds(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir)) {
        if (!IsBuildName(entry->d_name)) continue;
        const std::string path = folder + entry->d_name;
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
        if (fd < 0) continue;
        struct stat st {}, named {};
        uint8_t tag[2] = {};
        // A document begins with its format tag, 10000.
        const bool leftOver = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                              ::pread(fd, tag, 2, 0) == 2 && tag[0] == 0x10 && tag[1] == 0x27 &&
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
    RemoveLeftBuilds(folder);
    fd_ = unnamed ? store::CreateUnnamedFile(folder) : -1;
    if (fd_ >= 0) {
        path_ = asOutput ? output : RandomName(folder);
    } else {
        common::TempFile file = common::CreateTempFileIn(folder, kPrefix, DocumentExt);
        ::close(file.fd);
        path_ = std::move(file.name);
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
    if (fd_ < 0) return;
    store::SetStandIn(path_, -1);
    store::SetStandIn(key_, -1);
    ::close(fd_);
    fd_ = -1;
}

bool TReplacementDocument::NameBeside(std::string& named) {
    std::string folder = ExtractFilePath(output_);
    if (folder.empty()) folder = "./";
    for (int tries = 0; tries < 100; ++tries) {
        named = RandomName(folder);
        const int error = store::LinkUnnamedFile(fd_, named);
        if (error == 0) return true;
        if (error != EEXIST) return false;
    }
    return false;
}

namespace {

// The document's own lock, held while it is named for the output: the next import
// beside it then knows it for one that is running, not one a kill left.
class BuildLock {
public:
    BuildLock(int unnamed, const std::string& path)
        : fd_(unnamed >= 0 ? unnamed : ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)),
          owned_(unnamed < 0) {
        held_ = fd_ >= 0 && store::TryLockFile(fd_, store::TLockKind::Exclusive) == 0;
    }
    ~BuildLock() { Release(); }
    BuildLock(const BuildLock&) = delete;
    BuildLock& operator=(const BuildLock&) = delete;
    bool Held() const { return held_; }
    int Fd() const { return fd_; }
    // Before the unnamed file's descriptor is closed by its owner.
    void Release() {
        if (fd_ < 0) return;
        if (owned_) ::close(fd_);
        else if (held_) ::flock(fd_, LOCK_UN);
        fd_ = -1;
        held_ = false;
    }

private:
    int fd_;
    bool owned_;
    bool held_ = false;
};

}  // namespace

bool TReplacementDocument::ReplaceOutput() {
    if (gone_) return false;
    OutputLock lock(output_);
    if (!lock.Held()) return false;
    BuildLock own(fd_, path_);
    if (!own.Held()) return false;
    struct stat st {};
    if (lock.Fd() >= 0 && ::fstat(lock.Fd(), &st) == 0) {
        // The output's group where the user may give it (an owner in that group);
        // otherwise the group a new file gets. Before the mode: a change of group
        // may clear set-id bits.
        if (::fchown(own.Fd(), static_cast<uid_t>(-1), st.st_gid) != 0 && errno != EPERM) return false;
        ::fchmod(own.Fd(), (st.st_mode & 0777) | S_IRUSR | S_IWUSR);
    }
    // An unnamed file is named beside the output for the rename: a rename is what
    // takes the output's place in one step.
    std::string named = path_;
    if (fd_ >= 0 && !NameBeside(named)) return false;
    if (store::RenameFile(named, output_) != 0) {
        if (fd_ >= 0) ::unlink(named.c_str());
        return false;
    }
    own.Release();
    gone_ = true;
    Forget();
    return true;
}

bool TReplacementDocument::BecomeOutput() {
    if (gone_) return false;
    if (fd_ >= 0) {
        ::fchmod(fd_, NewFileMode());
        if (store::LinkUnnamedFile(fd_, output_) != 0) return false;
    } else {
        // Never over a file that appeared meanwhile.
        if (store::DocumentExists(output_)) return false;
        BuildLock own(fd_, path_);
        if (!own.Held()) return false;
        ::fchmod(own.Fd(), NewFileMode());
        if (store::RenameFile(path_, output_) != 0) return false;
    }
    gone_ = true;
    Forget();
    return true;
}

bool TReplacementDocument::Remove() {
    if (gone_) return true;
    if (fd_ >= 0) {
        Forget();
        gone_ = true;
        return true;
    }
    const int error = store::RemoveFile(path_);
    gone_ = error == 0 || error == ENOENT;
    return gone_;
}

}  // namespace app
