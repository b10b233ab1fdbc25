#pragma once
// The file layer under the block file: positioned reads and writes on one open
// file held under an advisory lock, plus the "is the document's folder there"
// check that replaces the drive check.
//
// Promises to the layer above:
// - ReadAt/WriteAt never throw; they return how many bytes moved (short on end
//   of file or on any failure), so the caller decides which error it is. A read
//   that the system refused (an errno from pread: a failing disk, a dropped
//   mount) also gives its errno, so that it is never taken for a file that ends
//   too early.
// - One WriteAt is one write request: a failure injected by a TFaultPlan writes
//   nothing at all, so callers that hand a whole block to one WriteAt get an
//   all-or-nothing step under injection. A plan may also cut a write short at a
//   byte, as a full disk, a size limit or a kill does.
// - Open never truncates before it holds its lock.
//
// - ReadAt and ReadAt2 may run on several threads at once (pread: no shared
//   file position); everything else belongs to one thread.
//
// - While gathering (an import building its document), writes collect in memory
//   in pages of 64 KB and reach the file in large pieces: when enough has
//   gathered, on Flush, on EndGathering and, as a last resort, on Close. Reads and
//   Size see what was gathered. Gathered are the writes past the file's end on
//   disk and the links (WriteLink); a write that changes what the file already
//   holds first sends everything gathered and then goes straight to the file.
//   A sending puts the new end first, then the links in file order (see
//   WriteGathered). A write of it cut short at a byte leaves the file as a
//   completed sequence of the caller's writes left it, plus bytes past its end
//   that nothing leads to, unless the cut falls inside the four bytes of a field
//   the sending changes within what the file held (a header field, a block's
//   next): that field is then torn, its first bytes new and the rest old, and may
//   lead into the middle of a block (read as damage); the rest of the file is as
//   above. The format has no field to mark a link as half sent, so this cannot
//   be ruled out. Where it can happen: a write within what a file holds needs no
//   new space on a file system that writes in place, so a full disk or a size
//   limit does not cut it there, and Linux stops a buffered write for a kill only
//   at a 4 KB page boundary of the file, so only a field that begins in the last
//   three bytes of such a page can be torn.
//   Once a sending failed nothing more is sent; EndGathering then drops what is
//   left and the file is written through from there.
//
// A TFaultPlan installed with TScopedFaultPlan makes the k-th read, write, lock,
// rename or removal fail on purpose (process-wide; reads of every thread count),
// and a change of group fail or unnamed files be missing, so tests can prove how
// every failure surfaces. Ending the scope heals the medium.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <sys/types.h>
#include <sys/uio.h>

namespace store {

// How a document file is opened, and the lock it takes.
enum class TFileAccess {
    Create,         // create or truncate, read and write, exclusive lock
    ReadWrite,      // existing file, read and write, exclusive lock
    ReadShared,     // existing file, read only, shared lock (others may read)
    ReadExclusive,  // existing file, read only, exclusive lock (help documents)
};

// Counts reads, writes and locks from the moment it is installed; the k-th (1-based)
// of a kind fails when its fail...At is k. Sticky: every later one of the same kind
// fails too, as after a crash or a lost disk.
struct TFaultPlan {
    int64_t failWriteAt = 0;
    int64_t failReadAt = 0;
    // Reads that touch a byte of [failReadFrom, failReadTo) fail, whatever their
    // count: a disk whose bad part lies there. So do the reads of gathering that
    // bring in a page a write changes.
    int64_t failReadFrom = 0;
    int64_t failReadTo = 0;
    // How a read fails: 0 comes back short, as at the end of a cut file; an errno
    // (EIO) is the system refusing it.
    int readErrno = 0;
    int64_t failLockAt = 0;
    int lockErrno = 11;  // EWOULDBLOCK: "held elsewhere"
    // Renames and removals through RenameFile and RemoveFile count apart from the
    // writes, so a plan can fail a write and still see what the clean-up does.
    int64_t failRenameAt = 0;
    int64_t failRemoveAt = 0;
    // Called with the file's name as a RenameFile is about to rename it: the moment
    // a kill or another process may find the file under that name.
    std::function<void(const std::string& from)> beforeRename;
    // Called with every write request as it is about to go out whole (file offset,
    // its pieces), before a failure or cut is applied: so a test learns where in
    // the written bytes a given field of the file lies.
    std::function<void(int64_t offset, std::span<const iovec> pieces)> beforeWrite;
    // > 0: the write that would carry this byte (counted from 1 over every byte
    // written since the plan was installed) stops just before it, and every later
    // write fails: a full disk, a size limit or a kill inside a write.
    int64_t cutWriteAtByte = 0;
    // > 0: reads through ReadFile give every byte before this one (counted from 1
    // over all they read since the plan was installed), then fail with EIO, as a
    // disk that fails part-way through a file. They count apart from the reads
    // above, so a plan can aim at the one file read that way.
    int64_t failFileReadAtByte = 0;
    // Not 0: ChangeFileGroup fails with this errno and changes nothing.
    int chownErrno = 0;
    // True: CreateUnnamedFile finds no unnamed files, as on a file system without them.
    bool noUnnamedFiles = false;
    bool sticky = true;

    int64_t writes = 0;
    int64_t reads = 0;
    int64_t locks = 0;
    int64_t renames = 0;
    int64_t removes = 0;
    int64_t bytesWritten = 0;
    int64_t fileBytesRead = 0;
    bool fileReadFailed = false;
    bool writeFailed = false;
    bool readFailed = false;
    bool renameFailed = false;
    bool removeFailed = false;
};

// Installs a plan for its lifetime (the plan object must outlive it).
class TScopedFaultPlan {
public:
    explicit TScopedFaultPlan(TFaultPlan& plan);
    ~TScopedFaultPlan();
    TScopedFaultPlan(const TScopedFaultPlan&) = delete;
    TScopedFaultPlan& operator=(const TScopedFaultPlan&) = delete;

private:
    TFaultPlan* previous_;
};

// True while a plan is installed.
bool FaultPlanInstalled();

// Why an open failed: errno of the failing call (open, flock, ftruncate).
struct TFileOpenError {
    int code = 0;
    std::string message;  // strerror(code)
};

class TFileIo {
public:
    TFileIo() = default;
    ~TFileIo();
    TFileIo(const TFileIo&) = delete;
    TFileIo& operator=(const TFileIo&) = delete;

    // Opens (and for Create, truncates once locked); false with the error filled in.
    // What is gathered stays: opening again is for the same file after its folder
    // came back.
    bool Open(const std::string& path, TFileAccess access, TFileOpenError& error);
    // Writes what is gathered, then closes; false when that writing failed.
    bool Close();
    bool IsOpen() const { return fd_ >= 0; }

    // error, when given, receives the errno of a read the system refused, else 0.
    size_t ReadAt(int64_t offset, void* buffer, size_t count, int* error = nullptr);
    // One read into two buffers, back to back in the file (one read for a plan).
    size_t ReadAt2(int64_t offset, void* first, size_t firstCount, void* second, size_t secondCount,
                   int* error = nullptr);
    size_t WriteAt(int64_t offset, const void* data, size_t count);
    // One write of up to four pieces, back to back in the file (one write for a
    // plan), so a large record goes out without first being copied behind its header.
    struct TWritePart {
        const void* data;
        size_t count;
    };
    size_t WriteParts(int64_t offset, std::span<const TWritePart> parts);
    // A field whose new value leads to a block already written (or is 0), or bytes
    // nothing in the file leads to yet: while gathering they wait in memory also
    // where the file already holds them.
    size_t WriteLink(int64_t offset, const void* data, size_t count);
    // Current size in bytes; 0 when closed.
    int64_t Size();
    // What is gathered, then data to disk (fsync); false on failure.
    bool Flush();
    // errno of the last write or flush that failed in the system (ENOSPC, EFBIG,
    // ...); 0 when none did, or when a fault plan made it fail.
    int LastWriteError() const { return lastWriteError_; }

    void BeginGathering();
    // Writes what is gathered and stops gathering; false when that failed (what
    // was not written is dropped: the file stays as the last sending left it).
    bool EndGathering();
    bool Gathering() const { return gathering_; }

    static constexpr int64_t kPageSize = 64 * 1024;

private:
    struct TPage {
        std::unique_ptr<uint8_t[]> bytes;
        bool dirty = false;
    };

    size_t ReadMore(int64_t offset, void* buffer, size_t count, int* error);
    size_t Write(int64_t offset, std::span<const TWritePart> parts, bool link);
    size_t WriteDirect(int64_t offset, std::span<const TWritePart> parts);
    size_t Written(int64_t offset, size_t done, size_t count, int error);
    void CloseDescriptor();
    // Gathering: the pages a write of [offset, offset + count) touches, read in from
    // the file where it already holds them; false when such a read fell short (a
    // read the system refused is then the write's error).
    bool PagesFor(int64_t offset, size_t count);
    size_t Gather(int64_t offset, std::span<const TWritePart> parts);
    size_t ReadGathered(int64_t offset, void* buffer, size_t count, int* error);
    bool WriteGathered();
    // One write request of a sending; false (and no more sendings) when it fell short.
    bool Send(int64_t offset, std::vector<iovec>& io, size_t count);
    // Keeps the pages held in step with a write that went straight to the file.
    void CopyIntoPages(int64_t offset, std::span<const TWritePart> parts);

    int fd_ = -1;
    int64_t size_ = -1;  // cached; -1 when unknown
    int lastWriteError_ = 0;
    bool gathering_ = false;
    std::map<int64_t, TPage> pages_;  // page number -> page
    // Pages let go of, taken again before new memory is asked for: an import
    // goes through its pages over and over.
    std::vector<std::unique_ptr<uint8_t[]>> sparePages_;
    size_t dirtyPages_ = 0;
    bool sendFailed_ = false;
    int sendError_ = 0;

    int64_t diskSize_ = 0;      // what the file holds on disk while gathering
    int64_t gatheredSize_ = 0;  // the size with what is gathered
};

// The name that a file's messages give instead of its path while one is set: a
// document built under a temporary name speaks of the one it is to replace. An
// empty name goes back to the path.
void SetShownFileName(const std::string& path, const std::string& shownName);
std::string ShownFileName(const std::string& path);
// True while the document at `path` is one an import is building (reached through
// a stand-in, or shown under the name it is to take): a failure takes it away, so
// nothing of it is left to repair.
bool DocumentBeingBuilt(const std::string& path);

// rename(2) and unlink(2) under the fault plan; an injected failure changes nothing
// and answers EIO. 0 on success, else the errno.
int RenameFile(const std::string& from, const std::string& to);
int RemoveFile(const std::string& path);
// read(2) of a file read from its start to its end (the import's topic-text file)
// under the fault plan's failFileReadAtByte; -1 with errno set when it fails.
ssize_t ReadFile(int fd, void* buffer, size_t count);

// fchown(2) of the group alone under the fault plan's chownErrno. 0 on success,
// else the errno.
int ChangeFileGroup(int fd, gid_t group);

// Files with no name (O_TMPFILE) in a folder: they go with the process that holds
// them unless linked into place, so a killed import leaves none behind. Each is
// reached by a stand-in path that TFileIo::Open resolves; nothing of that name is
// on disk. CreateUnnamedFile answers -1 when the folder's file system has no such
// files (the caller then names one); the descriptor belongs to the caller.
int CreateUnnamedFile(const std::string& folder);
// The path through which this process reads an unnamed file's bytes.
std::string UnnamedFilePath(int fd);
// fd < 0 forgets the stand-in.
void SetStandIn(const std::string& path, int fd);
// Whether a document is there: a file on disk or a stand-in.
bool DocumentExists(const std::string& path);
// Gives an unnamed file a name; EEXIST when the name is taken. A plan counts it as
// a rename. 0 on success, else the errno.
int LinkUnnamedFile(int fd, const std::string& to);

// True when the drive of the document at `path` is ready: the file system holding
// the document's folder answers (common::IsDriveReady of that folder).
bool DocumentDriveReady(const std::string& path);

// Waits until DocumentDriveReady(path), checking every `interval`; before each check
// the user interface processes its events and UiPort::Progress is offered as the
// Cancel button. True when the drive came back, false when the user cancelled.
bool WaitForDrive(const std::string& path,
                  std::chrono::milliseconds interval = std::chrono::milliseconds(300));

}  // namespace store
