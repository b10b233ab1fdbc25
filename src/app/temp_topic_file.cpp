/*
 * Creates the import's temporary file beside its source, unnamed where possible, else exclusively
 * under the first free ".tmp" name, noting its device and inode. Close ends the writing but keeps
 * an unnamed file open for reading; Remove deletes a named file only while its path still leads to
 * that inode.
 */
#include "app/temp_topic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/file_names.h"
#include "store/file_io.h"

namespace app {
namespace {
// Variants tried after the plain name: "-1" up to "-1000", so 1001 names in all.
constexpr int kMaxVariants = 1000;
}

std::string FileNameWithoutExt(std::string_view path) {
    std::string name = ExtractFileName(path);
    std::string ext = ExtractFileExt(path);
    if (!ext.empty()) name.erase(name.find(ext), ext.size());
    return name;
}

std::string TempTopicFileName(std::string_view source) {
    return ExtractFilePath(source) + FileNameWithoutExt(source) + ".tmp";
}

TTempTopicFile::TTempTopicFile(std::string_view source, bool unnamed) {
    const std::string folder = ExtractFilePath(source);
    if (unnamed && (fd_ = store::CreateUnnamedFile(folder.empty() ? "./" : folder)) >= 0) {
        unnamed_ = writing_ = true;
        path_ = store::UnnamedFilePath(fd_);
        // An unnamed file has no name of its own, so messages call it by the name a named file
        // would get.
        shownName_ = TempTopicFileName(source);
        return;
    }
    const std::string stem = folder + FileNameWithoutExt(source);
    for (int n = 0; n <= kMaxVariants; ++n) {
        std::string candidate = n == 0 ? stem + ".tmp" : stem + "-" + std::to_string(n) + ".tmp";
        // O_EXCL makes creation fail with EEXIST instead of opening an existing file, which moves
        // the loop on to the next variant.
        int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            struct stat st {};
            ::fstat(fd, &st);
            fd_ = fd;
            writing_ = true;
            // Device and inode let Remove tell whether the path still names this file.
            dev_ = st.st_dev;
            ino_ = st.st_ino;
            path_ = std::move(candidate);
            shownName_ = path_;
            return;
        }
        // Any error other than an existing name stops the search at once.
        if (errno != EEXIST) {
            throw ETempTopicFileError("Can not create file ", candidate, std::strerror(errno));
        }
    }
    throw ETempTopicFileError("Can not create file ", stem + ".tmp", "no free name");
}

TTempTopicFile::~TTempTopicFile() {
    if (fd_ >= 0) ::close(fd_);
}

void TTempTopicFile::Write(std::string_view bytes) {
    if (!writing_) throw ETempTopicFileError("Can not write file ", shownName_, "it is closed");
    while (!bytes.empty()) {
        ssize_t written = ::write(fd_, bytes.data(), bytes.size());
        if (written < 0) {
            // A write interrupted by a signal is retried; a partial write advances the view and
            // writes the rest.
            if (errno == EINTR) continue;
            throw ETempTopicFileError("Can not write file ", shownName_, std::strerror(errno));
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
}

void TTempTopicFile::Truncate(size_t size) {
    if (!writing_) throw ETempTopicFileError("Can not write file ", shownName_, "it is closed");
    const auto at = static_cast<off_t>(size);
    // The offset moves to the new end too, so the next Write continues there rather than past a
    // gap.
    if (::ftruncate(fd_, at) != 0 || ::lseek(fd_, at, SEEK_SET) != at)
        throw ETempTopicFileError("Can not write file ", shownName_, std::strerror(errno));
}

void TTempTopicFile::Close() {
    writing_ = false;
    // An unnamed file's descriptor stays open until Remove closes it.
    if (unnamed_ || fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
}

bool TTempTopicFile::Remove() {
    Close();
    if (unnamed_) {
        const bool held = fd_ >= 0;
        if (held) ::close(fd_);
        fd_ = -1;
        return held;
    }
    if (path_.empty()) return false;
    struct stat st {};
    // lstat, not stat: a link placed at the path is not followed, and a different file found there
    // is left alone.
    if (::lstat(path_.c_str(), &st) != 0 || st.st_dev != dev_ || st.st_ino != ino_) return false;
    return ::unlink(path_.c_str()) == 0;
}

}  // namespace app
