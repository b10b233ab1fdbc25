#include "app/replacement_document.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

// The permissions a new file gets here.
mode_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

bool OutputCanBeReplaced(const std::string& output) { return OutputLock(output).Held(); }

TReplacementDocument::TReplacementDocument(const std::string& output, bool unnamed, bool asOutput) : output_(output) {
    std::string folder = ExtractFilePath(output);
    if (folder.empty()) folder = "./";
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

bool TReplacementDocument::ReplaceOutput() {
    if (gone_) return false;
    OutputLock lock(output_);
    if (!lock.Held()) return false;
    struct stat st {};
    const bool known = lock.Fd() >= 0 && ::fstat(lock.Fd(), &st) == 0;
    const mode_t mode = (st.st_mode & 0777) | S_IRUSR | S_IWUSR;
    // An unnamed file is named beside the output for the rename: a rename is what
    // takes the output's place in one step.
    std::string named = path_;
    if (fd_ >= 0) {
        if (known) ::fchmod(fd_, mode);
        if (!NameBeside(named)) return false;
    } else if (known) {
        ::chmod(path_.c_str(), mode);
    }
    if (store::RenameFile(named, output_) != 0) {
        if (fd_ >= 0) ::unlink(named.c_str());
        return false;
    }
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
        ::chmod(path_.c_str(), NewFileMode());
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
