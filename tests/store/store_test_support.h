#pragma once
// Helpers shared by the object store tests: literal bytes and a tree that keeps
// its tree stream in memory.
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "store/tree_stream.h"

namespace store_testing {

// Hex digits, blanks ignored: "0A ff" -> {0x0A, 0xFF}.
std::vector<uint8_t> Hex(const std::string& digits);
std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts);
std::vector<uint8_t> U32(uint32_t value);
// A short string: its length byte, then its bytes.
std::vector<uint8_t> Short(const std::string& text);
std::vector<uint8_t> Text(const std::string& text);

// A tree for the store's tree records: it holds the parsed stream, and can be
// told to refuse a stream whose first root carries a given payload byte.
class TMemoryTree : public store::IStreamTree {
public:
    std::vector<uint8_t> SaveTreeStream() override { return store::WriteTreeStream(data); }
    void LoadTreeStream(std::span<const uint8_t> stream) override;
    void ClearTree() override {
        data.Clear();
        ++clears;
    }

    // A tree of `roots` top-level nodes whose payload is the byte `mark`.
    void Fill(int roots, uint8_t mark);
    uint8_t Mark() const;

    store::TTreeStreamData data;
    int refuseMark = -1;
    int clears = 0;
    int loads = 0;
};

}  // namespace store_testing
