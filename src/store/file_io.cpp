#include "store/file_io.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <vector>
#include <sys/stat.h>
#include <sys/uio.h>
#include <thread>
#include <unistd.h>

#include "common/core/path_utils.h"
#include "platform/core/ui_port.h"
#include "store/file_lock.h"

namespace store {
namespace {

TFaultPlan* g_plan = nullptr;
// Reads may come from several threads at once (the block tiling scan); a plan's
// read counter is shared between them.
std::mutex g_readPlanMutex;

// Counts one operation of a kind; true when the plan says it must fail.
bool ShouldFail(int64_t& counter, int64_t failAt, bool& failedBefore, bool sticky) {
    ++counter;
    if (failedBefore && sticky) return true;
    if (failAt > 0 && counter == failAt) {
        failedBefore = true;
        return true;
    }
    return false;
}

bool InjectedWriteFailure() {
    return g_plan && ShouldFail(g_plan->writes, g_plan->failWriteAt, g_plan->writeFailed, g_plan->sticky);
}

// Whether a read of [offset, offset + count) meets the plan's bad bytes.
bool InFailingRange(int64_t offset, size_t count) {
    return g_plan && g_plan->failReadTo > g_plan->failReadFrom && count > 0 && offset < g_plan->failReadTo &&
           offset + static_cast<int64_t>(count) > g_plan->failReadFrom;
}

// True when the plan fails this read; error then receives the plan's errno (0:
// the read comes back short).
bool InjectedReadFailure(int64_t offset, size_t count, int* error) {
    if (!g_plan) return false;
    std::lock_guard lock(g_readPlanMutex);
    const bool counted = ShouldFail(g_plan->reads, g_plan->failReadAt, g_plan->readFailed, g_plan->sticky);
    if (!counted && !InFailingRange(offset, count)) return false;
    if (error) *error = g_plan->readErrno;
    return true;
}

int LockWithPlan(int fd, TLockKind kind) {
    if (g_plan) {
        ++g_plan->locks;
        if (g_plan->failLockAt > 0 && g_plan->locks == g_plan->failLockAt) return g_plan->lockErrno;
    }
    return TryLockFile(fd, kind);
}

// Gathered writes go out once this much has gathered: few, large write requests,
// and the memory an import holds for them stays small.
constexpr size_t kGatherPages = 64;  // 4 MB
// Pages kept after they went out, the last of the file: a new block's link is
// written into the block before it in its chain, usually not far back.
constexpr int64_t kKeptPages = 16;
// Pages in one write request (the system's limit on pieces).
constexpr size_t kPagesPerWrite = 1024;

// pwritev of the whole count, going on after short writes; the bytes written.
size_t WriteAll(int fd, int64_t offset, iovec* io, size_t pieces, size_t count, int& error) {
    size_t done = 0, first = 0;
    while (done < count) {
        ssize_t n = ::pwritev(fd, io + first, static_cast<int>(pieces - first), static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = errno;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
        // A short write goes on from where it stopped.
        for (auto left = static_cast<size_t>(n); first < pieces && left > 0;) {
            const size_t step = std::min(left, io[first].iov_len);
            io[first].iov_base = static_cast<char*>(io[first].iov_base) + step;
            io[first].iov_len -= step;
            left -= step;
            if (io[first].iov_len == 0) ++first;
        }
    }
    return done;
}

// One write request under the fault plan: an injected failure writes nothing, a
// cut writes the bytes before it.
size_t PlannedWrite(int fd, int64_t offset, iovec* io, size_t pieces, size_t count, int& error) {
    if (g_plan && g_plan->beforeWrite) g_plan->beforeWrite(offset, {io, pieces});
    if (InjectedWriteFailure()) return 0;
    size_t allowed = count;
    if (g_plan && g_plan->cutWriteAtByte > 0) {
        const int64_t left = std::max<int64_t>(0, g_plan->cutWriteAtByte - 1 - g_plan->bytesWritten);
        if (g_plan->writeFailed) return 0;
        if (left < static_cast<int64_t>(count)) {
            allowed = static_cast<size_t>(left);
            g_plan->writeFailed = true;
            size_t kept = 0, used = 0;
            while (used < pieces && kept + io[used].iov_len <= allowed) kept += io[used++].iov_len;
            if (used < pieces && kept < allowed) io[used++].iov_len = allowed - kept;
            pieces = used;
        }
    }
    const size_t done = allowed == 0 ? 0 : WriteAll(fd, offset, io, pieces, allowed, error);
    if (g_plan) g_plan->bytesWritten += static_cast<int64_t>(done);
    return done;
}

std::mutex g_standInsMutex;
std::map<std::string, int> g_standIns;

// The path to open for `path`: its unnamed file's when it is a stand-in.
std::string OpenablePath(const std::string& path, int& flags) {
    std::lock_guard lock(g_standInsMutex);
    auto it = g_standIns.find(path);
    if (it == g_standIns.end()) return path;
    flags &= ~O_CREAT;
    return UnnamedFilePath(it->second);
}

}  // namespace

TScopedFaultPlan::TScopedFaultPlan(TFaultPlan& plan) : previous_(g_plan) { g_plan = &plan; }
TScopedFaultPlan::~TScopedFaultPlan() { g_plan = previous_; }

TFileIo::~TFileIo() { Close(); }

bool TFileIo::Open(const std::string& path, TFileAccess access, TFileOpenError& error) {
    CloseDescriptor();
    int flags = O_CLOEXEC;
    TLockKind lock = TLockKind::Exclusive;
    switch (access) {
        case TFileAccess::Create: flags |= O_RDWR | O_CREAT; break;
        case TFileAccess::ReadWrite: flags |= O_RDWR; break;
        case TFileAccess::ReadShared: flags |= O_RDONLY; lock = TLockKind::Shared; break;
        case TFileAccess::ReadExclusive: flags |= O_RDONLY; break;
    }
    auto fail = [&](int code) {
        error.code = code;
        error.message = std::strerror(code);
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        return false;
    };
    const std::string openable = OpenablePath(path, flags);
    do {
        fd_ = ::open(openable.c_str(), flags, 0666);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) return fail(errno);
    if (int code = LockWithPlan(fd_, lock); code != 0) return fail(code);
    // Truncating only now: a file that someone else holds is never emptied.
    if (access == TFileAccess::Create && ::ftruncate(fd_, 0) != 0) return fail(errno);
    size_ = -1;
    return true;
}

bool TFileIo::Close() {
    const bool sent = EndGathering();
    CloseDescriptor();
    return sent;
}

void TFileIo::CloseDescriptor() {
    if (fd_ >= 0) ::close(fd_);  // closing also drops the lock
    fd_ = -1;
    size_ = -1;
}

bool FaultPlanInstalled() { return g_plan != nullptr; }

int RenameFile(const std::string& from, const std::string& to) {
    if (g_plan && g_plan->beforeRename) g_plan->beforeRename(from);
    if (g_plan && ShouldFail(g_plan->renames, g_plan->failRenameAt, g_plan->renameFailed, g_plan->sticky)) return EIO;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int RemoveFile(const std::string& path) {
    if (g_plan && ShouldFail(g_plan->removes, g_plan->failRemoveAt, g_plan->removeFailed, g_plan->sticky)) return EIO;
    return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

ssize_t ReadFile(int fd, void* buffer, size_t count) {
    if (g_plan && g_plan->failFileReadAtByte > 0) {
        const int64_t before = g_plan->failFileReadAtByte - 1 - g_plan->fileBytesRead;
        if (g_plan->fileReadFailed || (count > 0 && before <= 0)) {
            g_plan->fileReadFailed = true;
            errno = EIO;
            return -1;
        }
        count = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(count), before));
    }
    ssize_t n;
    do {
        n = ::read(fd, buffer, count);
    } while (n < 0 && errno == EINTR);
    if (g_plan && n > 0) g_plan->fileBytesRead += n;
    return n;
}

int ChangeFileGroup(int fd, gid_t group) {
    if (g_plan && g_plan->chownErrno != 0) return g_plan->chownErrno;
    return ::fchown(fd, static_cast<uid_t>(-1), group) == 0 ? 0 : errno;
}

int CreateUnnamedFile(const std::string& folder) {
    if (g_plan && g_plan->noUnnamedFiles) return -1;
    int fd;
    do {
        fd = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    // Reached again through /proc, which must be there.
    if (fd >= 0 && ::access(UnnamedFilePath(fd).c_str(), R_OK | W_OK) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::string UnnamedFilePath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

void SetStandIn(const std::string& path, int fd) {
    std::lock_guard lock(g_standInsMutex);
    if (fd < 0) g_standIns.erase(path);
    else g_standIns[path] = fd;
}

bool DocumentExists(const std::string& path) {
    {
        std::lock_guard lock(g_standInsMutex);
        if (g_standIns.count(path)) return true;
    }
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

int LinkUnnamedFile(int fd, const std::string& to) {
    if (g_plan && ShouldFail(g_plan->renames, g_plan->failRenameAt, g_plan->renameFailed, g_plan->sticky)) return EIO;
    return ::linkat(AT_FDCWD, UnnamedFilePath(fd).c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

size_t TFileIo::ReadAt(int64_t offset, void* buffer, size_t count, int* error) {
    if (error) *error = 0;
    if (fd_ < 0 || offset < 0) return 0;
    if (InjectedReadFailure(offset, count, error)) return 0;
    if (gathering_) return ReadGathered(offset, buffer, count, error);
    return ReadMore(offset, buffer, count, error);
}

size_t TFileIo::ReadMore(int64_t offset, void* buffer, size_t count, int* error) {
    auto* out = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < count) {
        ssize_t n = ::pread(fd_, out + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && error) *error = errno;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

size_t TFileIo::ReadAt2(int64_t offset, void* first, size_t firstCount, void* second, size_t secondCount,
                        int* error) {
    if (error) *error = 0;
    if (fd_ < 0 || offset < 0) return 0;
    if (InjectedReadFailure(offset, firstCount + secondCount, error)) return 0;
    if (gathering_) {
        const size_t got = ReadGathered(offset, first, firstCount, error);
        if (got < firstCount) return got;
        return got + ReadGathered(offset + static_cast<int64_t>(firstCount), second, secondCount, error);
    }
    iovec parts[2] = {{first, firstCount}, {second, secondCount}};
    ssize_t n;
    do {
        n = ::preadv(fd_, parts, 2, static_cast<off_t>(offset));
    } while (n < 0 && errno == EINTR);
    if (n < 0 && error) *error = errno;
    if (n <= 0) return 0;
    const size_t done = static_cast<size_t>(n);
    const size_t total = firstCount + secondCount;
    // A short answer is finished with plain reads, as a file may give less at once.
    if (done >= total || done < firstCount) return done;
    return done + ReadMore(offset + static_cast<int64_t>(done), static_cast<char*>(second) + (done - firstCount),
                           total - done, error);
}

size_t TFileIo::WriteAt(int64_t offset, const void* data, size_t count) {
    const TWritePart part{data, count};
    return Write(offset, {&part, 1}, false);
}

size_t TFileIo::WriteLink(int64_t offset, const void* data, size_t count) {
    const TWritePart part{data, count};
    return Write(offset, {&part, 1}, true);
}

size_t TFileIo::WriteParts(int64_t offset, std::span<const TWritePart> parts) { return Write(offset, parts, false); }

size_t TFileIo::Write(int64_t offset, std::span<const TWritePart> parts, bool link) {
    if (fd_ < 0 || offset < 0 || parts.size() > 4) return 0;
    lastWriteError_ = 0;
    if (!gathering_) return WriteDirect(offset, parts);
    if (sendFailed_) {
        lastWriteError_ = sendError_;
        return 0;
    }
    if (link || offset >= diskSize_) return Gather(offset, parts);
    // What the file holds changes only once all that gathered before is there.
    if (!WriteGathered()) return 0;
    size_t count = 0;
    for (const TWritePart& p : parts) count += p.count;
    const size_t done = WriteDirect(offset, parts);
    if (done < count) {
        sendFailed_ = true;
        sendError_ = lastWriteError_;
        return done;
    }
    CopyIntoPages(offset, parts);
    diskSize_ = std::max(diskSize_, offset + static_cast<int64_t>(count));
    gatheredSize_ = std::max(gatheredSize_, diskSize_);
    return done;
}

size_t TFileIo::WriteDirect(int64_t offset, std::span<const TWritePart> parts) {
    iovec io[4];
    size_t pieces = 0, count = 0;
    for (const TWritePart& p : parts) {
        if (p.count == 0) continue;
        io[pieces++] = {const_cast<void*>(p.data), p.count};
        count += p.count;
    }
    if (count == 0) return 0;
    int error = 0;
    const size_t done = PlannedWrite(fd_, offset, io, pieces, count, error);
    return Written(offset, done, count, error);
}

void TFileIo::CopyIntoPages(int64_t offset, std::span<const TWritePart> parts) {
    int64_t at = offset;
    for (const TWritePart& p : parts) {
        const auto* in = static_cast<const uint8_t*>(p.data);
        for (size_t left = p.count; left > 0;) {
            const auto within = static_cast<size_t>(at % kPageSize);
            const size_t step = std::min(left, static_cast<size_t>(kPageSize) - within);
            if (auto it = pages_.find(at / kPageSize); it != pages_.end())
                std::memcpy(it->second.bytes.get() + within, in, step);
            in += step;
            at += static_cast<int64_t>(step);
            left -= step;
        }
    }
}

size_t TFileIo::Written(int64_t offset, size_t done, size_t count, int error) {
    if (done < count) {
        size_ = -1;  // a failed write may still have grown the file
        lastWriteError_ = error;
    } else if (size_ >= 0 && offset + static_cast<int64_t>(done) > size_) {
        size_ = offset + static_cast<int64_t>(done);
    }
    return done;
}

int64_t TFileIo::Size() {
    if (fd_ < 0) return 0;
    if (gathering_) return gatheredSize_;
    if (size_ < 0) {
        struct stat st {};
        if (::fstat(fd_, &st) != 0) return 0;
        size_ = st.st_size;
    }
    return size_;
}

bool TFileIo::Flush() {
    if (fd_ < 0) return false;
    lastWriteError_ = 0;
    if (gathering_ && !WriteGathered()) return false;
    lastWriteError_ = ::fsync(fd_) == 0 ? 0 : errno;
    return lastWriteError_ == 0;
}

// --- gathered writes ------------------------------------------------------------

void TFileIo::BeginGathering() {
    if (fd_ < 0 || gathering_) return;
    diskSize_ = Size();
    gatheredSize_ = diskSize_;
    sendFailed_ = false;
    sendError_ = 0;
    gathering_ = true;
}

bool TFileIo::EndGathering() {
    if (!gathering_) return true;
    lastWriteError_ = 0;
    const bool sent = WriteGathered();
    if (!sent) lastWriteError_ = sendError_;
    pages_.clear();
    sparePages_.clear();
    dirtyPages_ = 0;
    gathering_ = false;
    sendFailed_ = false;
    size_ = sent ? gatheredSize_ : -1;
    return sent;
}

bool TFileIo::PagesFor(int64_t offset, size_t count) {
    const int64_t last = (offset + static_cast<int64_t>(count) - 1) / kPageSize;
    for (int64_t number = offset / kPageSize; number <= last; ++number) {
        auto [it, added] = pages_.try_emplace(number);
        if (!added) continue;
        if (sparePages_.empty()) {
            it->second.bytes = std::make_unique<uint8_t[]>(kPageSize);
        } else {
            it->second.bytes = std::move(sparePages_.back());
            sparePages_.pop_back();
            std::memset(it->second.bytes.get(), 0, kPageSize);  // zeros past the file's end
        }
        const int64_t start = number * kPageSize;
        const auto onDisk = static_cast<size_t>(std::clamp<int64_t>(diskSize_ - start, 0, kPageSize));
        if (onDisk == 0) continue;
        int error = 0;
        bool read = false;
        // The plan's bad bytes fail this read too; it is not one the plan counts.
        if (InFailingRange(start, onDisk))
            error = g_plan->readErrno;
        else
            read = ReadMore(start, it->second.bytes.get(), onDisk, &error) == onDisk;
        if (!read) {
            if (error != 0) lastWriteError_ = error;
            pages_.erase(it);
            return false;
        }
    }
    return true;
}

size_t TFileIo::Gather(int64_t offset, std::span<const TWritePart> parts) {
    if (parts.size() > 4) return 0;
    size_t count = 0;
    for (const TWritePart& p : parts) count += p.count;
    if (count == 0) return 0;
    // What gathered before goes first, so a failure takes none of this write in.
    if (dirtyPages_ >= kGatherPages && !WriteGathered()) return 0;
    if (!PagesFor(offset, count)) return 0;
    int64_t at = offset;
    for (const TWritePart& p : parts) {
        const auto* in = static_cast<const uint8_t*>(p.data);
        for (size_t left = p.count; left > 0;) {
            TPage& page = pages_[at / kPageSize];
            const auto within = static_cast<size_t>(at % kPageSize);
            const size_t step = std::min(left, static_cast<size_t>(kPageSize) - within);
            std::memcpy(page.bytes.get() + within, in, step);
            if (!page.dirty) ++dirtyPages_;
            page.dirty = true;
            in += step;
            at += static_cast<int64_t>(step);
            left -= step;
        }
    }
    gatheredSize_ = std::max(gatheredSize_, at);
    return count;
}

size_t TFileIo::ReadGathered(int64_t offset, void* buffer, size_t count, int* error) {
    if (offset >= gatheredSize_) return 0;
    count = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(count), gatheredSize_ - offset));
    auto* out = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < count) {
        const int64_t at = offset + static_cast<int64_t>(done);
        const int64_t number = at / kPageSize;
        auto it = pages_.lower_bound(number);
        if (it != pages_.end() && it->first == number) {
            const auto within = static_cast<size_t>(at % kPageSize);
            const size_t step = std::min(count - done, static_cast<size_t>(kPageSize) - within);
            std::memcpy(out + done, it->second.bytes.get() + within, step);
            done += step;
            continue;
        }
        // Up to the next page held here, the file has it.
        const int64_t stop = it == pages_.end() ? offset + static_cast<int64_t>(count)
                                                : std::min(offset + static_cast<int64_t>(count), it->first * kPageSize);
        const auto want = static_cast<size_t>(stop - at);
        const size_t got = ReadMore(at, out + done, want, error);
        done += got;
        if (got < want) break;
    }
    return done;
}

bool TFileIo::Send(int64_t offset, std::vector<iovec>& io, size_t count) {
    int error = 0;
    if (PlannedWrite(fd_, offset, io.data(), io.size(), count, error) == count) return true;
    sendFailed_ = true;
    sendError_ = lastWriteError_ = error;
    return false;
}

// A sending keeps the file whole at every byte it may be cut at but those inside a
// changed field of the old end (see the header). At its start the file is whole
// and nothing in it leads past its end, and the only bytes gathered inside it are
// links and the counter: every other change there went straight to the file once
// all before it was there. So it goes out in two steps:
// 1. everything past the old end: blocks nothing on disk leads to yet;
// 2. the pages inside the old end, in file order, holding links only, each of
//    which leads to a block of step 1 or one the file already held as it now must
//    be: any whole set of them is as good as any other, so a cut between two
//    fields leaves at worst a block that no list leads to yet. The first page holds
//    the record counter, which goes before every link that may lead to a new
//    number (the free-list head before it leads to free blocks only).
// A failure ends the sendings; nothing is sent a second time.
bool TFileIo::WriteGathered() {
    if (sendFailed_) return false;
    if (dirtyPages_ == 0) return true;
    static const std::vector<uint8_t> zeros(kPageSize, 0);  // a page never written
    const int64_t old = diskSize_;
    std::vector<iovec> io;
    for (int64_t at = old; at < gatheredSize_;) {
        io.clear();
        const int64_t from = at;
        while (at < gatheredSize_ && io.size() < kPagesPerWrite) {
            const auto within = static_cast<size_t>(at % kPageSize);
            const auto step = static_cast<size_t>(std::min<int64_t>(kPageSize - static_cast<int64_t>(within),
                                                                    gatheredSize_ - at));
            auto it = pages_.find(at / kPageSize);
            const uint8_t* bytes = it != pages_.end() ? it->second.bytes.get() : zeros.data();
            io.push_back({const_cast<uint8_t*>(bytes) + within, step});
            at += static_cast<int64_t>(step);
        }
        if (!Send(from, io, static_cast<size_t>(at - from))) return false;
        diskSize_ = at;
    }
    for (auto it = pages_.begin(); it != pages_.end() && it->first * kPageSize < old;) {
        if (!it->second.dirty) {
            ++it;
            continue;
        }
        const int64_t start = it->first * kPageSize;
        io.clear();
        int64_t end = start;
        for (; it != pages_.end() && it->second.dirty && it->first * kPageSize == end && end < old &&
               io.size() < kPagesPerWrite;
             ++it) {
            const int64_t stop = std::min(end + kPageSize, old);
            io.push_back({it->second.bytes.get(), static_cast<size_t>(stop - end)});
            end = stop;
        }
        if (!Send(start, io, static_cast<size_t>(end - start))) return false;
    }
    for (auto& [number, page] : pages_) page.dirty = false;
    dirtyPages_ = 0;
    // Only the pages a next write will likely touch stay: the header's and the last.
    const int64_t keepFrom = (gatheredSize_ - 1) / kPageSize - kKeptPages;
    for (auto it = pages_.begin(); it != pages_.end();) {
        if (it->first == 0 || it->first >= keepFrom) {
            ++it;
            continue;
        }
        if (sparePages_.size() < kGatherPages) sparePages_.push_back(std::move(it->second.bytes));
        it = pages_.erase(it);
    }
    return true;
}

namespace {
std::mutex g_shownNamesMutex;
std::map<std::string, std::string> g_shownNames;
}  // namespace

void SetShownFileName(const std::string& path, const std::string& shownName) {
    std::lock_guard lock(g_shownNamesMutex);
    if (shownName.empty()) g_shownNames.erase(path);
    else g_shownNames[path] = shownName;
}

std::string ShownFileName(const std::string& path) {
    std::lock_guard lock(g_shownNamesMutex);
    auto it = g_shownNames.find(path);
    return it == g_shownNames.end() ? path : it->second;
}

bool DocumentBeingBuilt(const std::string& path) {
    {
        std::lock_guard lock(g_standInsMutex);
        if (g_standIns.count(path)) return true;
    }
    std::lock_guard lock(g_shownNamesMutex);
    return g_shownNames.count(path) > 0;
}

bool DocumentDriveReady(const std::string& path) {
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (folder.empty()) folder = ".";
    return common::IsDriveReady(folder.string());
}

bool WaitForDrive(const std::string& path, std::chrono::milliseconds interval) {
    for (int64_t waited = 0;; waited += interval.count()) {
        platform::Ui().ProcessEvents();
        if (DocumentDriveReady(path)) return true;
        if (!platform::Ui().Progress(waited, 0)) return false;
        std::this_thread::sleep_for(interval);
    }
}

}  // namespace store
