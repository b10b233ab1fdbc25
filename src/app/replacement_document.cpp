#include "app/replacement_document.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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

}  // namespace

bool OutputCanBeReplaced(const std::string& output) { return OutputLock(output).Held(); }

TReplacementDocument::TReplacementDocument(const std::string& output) : output_(output) {
    std::string folder = ExtractFilePath(output);
    if (folder.empty()) folder = "./";
    common::TempFile file = common::CreateTempFileIn(folder, kPrefix, DocumentExt);
    ::close(file.fd);
    path_ = std::move(file.name);
    // The user chose the output; the messages of the store speak of it.
    key_ = FileKey(path_);
    store::SetShownFileName(path_, output_);
    store::SetShownFileName(key_, output_);
}

TReplacementDocument::~TReplacementDocument() {
    if (!gone_) Remove();
    store::SetShownFileName(path_, "");
    store::SetShownFileName(key_, "");
}

bool TReplacementDocument::ReplaceOutput() {
    if (gone_) return false;
    OutputLock lock(output_);
    if (!lock.Held()) return false;
    struct stat st {};
    if (lock.Fd() >= 0 && ::fstat(lock.Fd(), &st) == 0)
        ::chmod(path_.c_str(), (st.st_mode & 0777) | S_IRUSR | S_IWUSR);
    if (store::RenameFile(path_, output_) != 0) return false;
    gone_ = true;
    return true;
}

bool TReplacementDocument::Remove() {
    if (gone_) return true;
    const int error = store::RemoveFile(path_);
    gone_ = error == 0 || error == ENOENT;
    return gone_;
}

}  // namespace app
