#pragma once
// Compound files (structured storage), read only: storages, streams and their
// errors. Nothing here ever writes a compound file; creating one has no caller.
// Damage that the underlying reader would pass over (a directory cycle, a FAT
// loop, a stream larger than its file) raises ECDStorageError, so a damaged file
// never reads as a shorter list of entries.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/exception.h"

namespace platform {

class ECompDocError : public Exception {
public:
    using Exception::Exception;
};
class ECDStorageError : public ECompDocError {
public:
    using ECompDocError::ECompDocError;
};
class ECDStreamError : public ECompDocError {
public:
    using ECompDocError::ECompDocError;
};

inline constexpr const char* SNoStorageName = "no storage name given";
inline constexpr const char* SNotAStorageFile = "not a storage file";
inline constexpr const char* SRootOpenFailed = "root storage open failed";
inline constexpr const char* SNoParentStorage = "no parent storage speciified";
inline constexpr const char* SStorageOpenFailed = "storage open failed";
inline constexpr const char* SNoStreamName = "no stream name given";
inline constexpr const char* SStreamOpenFailed = "stream open failed";
inline constexpr const char* SStreamReadFailed = "stream read failed";
inline constexpr const char* SFailedEnumeration = "failed enumeration";

// A stream's name and size as the storage lists it.
struct TStreamEntry {
    std::string name;
    int64_t size = 0;
};

struct TCompoundData;  // the reader's objects and the file's bytes, shared by a tree of storages

class TStorage {
public:
    // Opens the sub-storage `name` of `parent`.
    TStorage(const std::string& name, TStorage* parent);
    virtual ~TStorage();
    TStorage(const TStorage&) = delete;
    TStorage& operator=(const TStorage&) = delete;

    const std::string& Name() const { return name_; }
    TStorage* Parent() const { return parent_; }

    // The storage's streams and sub-storages, in the directory's order.
    void ListStreams(std::vector<TStreamEntry>& list);
    void ListStorages(std::vector<std::string>& list);
    // Both lists in one pass over the directory.
    void ListElements(std::vector<TStreamEntry>& streams, std::vector<std::string>& storages) {
        EnumElements(&streams, &storages);
    }

protected:
    TStorage() = default;
    friend class TStorageStream;
    // The walk behind both lists.
    void EnumElements(std::vector<TStreamEntry>* streams, std::vector<std::string>* storages);

    std::string name_;
    TStorage* parent_ = nullptr;
    std::shared_ptr<TCompoundData> data_;
    void* infile_ = nullptr;  // the reader's storage object (GsfInfile)
    // The entries the last listing opened, kept so that opening one by name
    // neither searches the directory again nor reads the entry twice.
    std::vector<void*> children_;
    std::vector<std::string> childNames_;
    size_t nextChild_ = 0;  // entries are mostly opened in the listing's order
    void ReleaseChildren();
    // A new reference to the entry `name`, or nullptr.
    void* OpenChild(const std::string& name);
};

class TRootStorage : public TStorage {
public:
    // Opens a compound file for reading: the name must not be empty, the file must
    // be a compound file. Its bytes are read once and held while the storage lives.
    explicit TRootStorage(const std::string& fileName);
    // The same over bytes already in memory (copied).
    static std::unique_ptr<TRootStorage> FromMemory(std::string_view bytes, const std::string& name = {});
    // The same over bytes the caller keeps alive, and unchanged, while any storage
    // or stream of the file lives.
    static std::unique_ptr<TRootStorage> OverMemory(std::string_view bytes, const std::string& name = {});

private:
    struct FromBytes {};
    TRootStorage(FromBytes, std::string bytes, std::string_view view, const std::string& name);
    // Reads `view` when it is given, else the bytes held.
    void Open(std::string bytes, std::string_view view);
};

class TStorageStream {
public:
    // Opens the stream `name` of `parent`.
    TStorageStream(const std::string& name, TStorage* parent);
    ~TStorageStream();
    TStorageStream(const TStorageStream&) = delete;
    TStorageStream& operator=(const TStorageStream&) = delete;

    const std::string& Name() const { return name_; }
    int64_t Size() const { return size_; }
    // Up to `count` bytes from the current position; the number read (0 at the end
    // or on failure, which raises ECDStreamError when the reader reported damage).
    int64_t Read(void* buffer, int64_t count);
    // The whole stream from its start.
    std::string ReadAll();

private:
    std::string name_;
    TStorage* parent_ = nullptr;
    std::shared_ptr<TCompoundData> data_;
    void* input_ = nullptr;  // GsfInput
    int64_t size_ = 0;
};

// Held around a walk of many entries: the reader's messages are captured once for
// the whole walk instead of once per call (each call still raises on damage).
class TCompoundReadScope {
public:
    TCompoundReadScope();
    ~TCompoundReadScope();
    TCompoundReadScope(const TCompoundReadScope&) = delete;
    TCompoundReadScope& operator=(const TCompoundReadScope&) = delete;

private:
    struct Capture;
    std::unique_ptr<Capture> capture_;
};

// The compound file signature at the start of the bytes.
bool IsStorageData(std::string_view bytes);
bool IsStorageFile(const std::string& fileName);

}  // namespace platform
