/*
 * Implements the value lists. IKWList's Exchange and AddList work only through the virtual Get,
 * Put, Add and Count, so they serve both kinds. TKWList keeps values in a vector with
 * bounds-checked access and a cap checked in Add. TKWDList writes each value as four little-endian
 * bytes at offset 4*index of a temporary file, using pread and pwrite, and unlinks the file when
 * destroyed.
 */
#include "store/kw_list.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "common/core/temp_file.h"

namespace store {

void IKWList::Exchange(int index1, int index2) {
    // Saving the first value before overwriting makes the swap work; Exchange(i, i) leaves the
    // value unchanged.
    const int32_t first = Get(index1);
    Put(index1, Get(index2));
    Put(index2, first);
}

void IKWList::AddList(const IKWList& other) {
    const int n = other.Count();
    // Count is read once, so adding a list to itself copies only the values it held at the start.
    for (int i = 0; i < n; ++i) Add(other.Get(i));
}

TKWList::TKWList() { values_.reserve(80); }

int32_t TKWList::Get(int index) const {
    if (index < 0 || index >= Count()) throw EFarrayError();
    return values_[static_cast<size_t>(index)];
}

void TKWList::Put(int index, int32_t value) {
    if (index < 0 || index >= Count()) throw EFarrayError();
    values_[static_cast<size_t>(index)] = value;
}

void TKWList::Add(int32_t value) {
    if (Count() >= kMaxValues) throw EKWListFull();
    values_.push_back(value);
}

TKWDList::TKWDList() {
    common::TempFile file = common::CreateTempFile("KWL");
    fileName_ = file.name;
    fd_ = file.fd;
}

TKWDList::~TKWDList() {
    ::close(fd_);
    ::unlink(fileName_.c_str());
}

int32_t TKWDList::Get(int index) const {
    if (index < 0 || index >= count_) throw EFarrayError();
    unsigned char b[4];
    const off_t at = static_cast<off_t>(index) * 4;
    if (::pread(fd_, b, 4, at) != 4) {
        throw EKWListFileError("Could not read " + fileName_ + ": " + std::strerror(errno));
    }
    const uint32_t v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    return static_cast<int32_t>(v);
}

void TKWDList::Put(int index, int32_t value) {
    if (index < 0 || index >= count_) throw EFarrayError();
    WriteAt(index, value);
}

void TKWDList::Add(int32_t value) {
    // count_ rises only after the write succeeds, so a failed write leaves Count unchanged.
    WriteAt(count_, value);
    ++count_;
}

void TKWDList::WriteAt(int index, int32_t value) {
    const uint32_t v = static_cast<uint32_t>(value);
    const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    const off_t at = static_cast<off_t>(index) * 4;
    if (::pwrite(fd_, b, 4, at) != 4) {
        throw EKWListFileError("Could not write " + fileName_ + ": " + std::strerror(errno));
    }
}

}  // namespace store
