#pragma once
// Lists of 32-bit values (record numbers). A TKWList keeps up to 9979 values in
// memory; a TKWDList keeps any number in a private temporary file. The block file
// lists a record group into a TKWList and moves to a TKWDList when that is full.
// Lists are shared through std::shared_ptr and freed with their last reference.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/exception.h"

namespace store {

class EKWListFull : public platform::Exception {
public:
    EKWListFull() : platform::Exception("List exceeds small set size.") {}
};

class EFarrayError : public platform::Exception {
public:
    EFarrayError() : platform::Exception("Invalid usage, index beyond end.") {}
};

// A read or write of the temporary file failed.
class EKWListFileError : public platform::Exception {
public:
    using platform::Exception::Exception;
};

class IKWList {
public:
    virtual ~IKWList() = default;
    virtual int32_t Get(int index) const = 0;
    virtual void Put(int index, int32_t value) = 0;
    virtual int Count() const = 0;
    virtual void Add(int32_t value) = 0;
    // Swaps two values through Get and Put.
    virtual void Exchange(int index1, int index2);
    // Adds every value of `other`, in order.
    virtual void AddList(const IKWList& other);
};

using KWListPtr = std::shared_ptr<IKWList>;

class TKWList : public IKWList {
public:
    // Capacity starts at 80 and grows by 50 up to at most 10000 slots; the Add that
    // fills the last slot of capacity 9980 would need 10030, so 9979 values is all.
    static constexpr int kMaxValues = 9979;

    TKWList();
    int32_t Get(int index) const override;
    void Put(int index, int32_t value) override;
    int Count() const override { return static_cast<int>(values_.size()); }
    // Raises EKWListFull, and keeps the list unchanged, when it holds kMaxValues.
    void Add(int32_t value) override;

private:
    std::vector<int32_t> values_;
};

// Value i lives at byte offset 4 * i of the file, little-endian. The file
// ("KWL" prefix) exists from construction to destruction.
class TKWDList : public IKWList {
public:
    TKWDList();
    ~TKWDList() override;
    TKWDList(const TKWDList&) = delete;
    TKWDList& operator=(const TKWDList&) = delete;

    int32_t Get(int index) const override;
    void Put(int index, int32_t value) override;
    int Count() const override { return count_; }
    void Add(int32_t value) override;

    const std::string& FileName() const { return fileName_; }

private:
    void WriteAt(int index, int32_t value);

    std::string fileName_;
    int fd_ = -1;
    int count_ = 0;
};

}  // namespace store
