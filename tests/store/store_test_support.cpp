/*
 * Builds literal byte sequences for the store tests and implements the in-memory tree that holds a
 * parsed tree stream. Hex, U32, Short and Text each return a vector, and Cat joins such vectors in
 * the order given; U32 writes its value little-endian. TMemoryTree::LoadTreeStream clears the
 * tree, counts the load, parses the stream and only then may refuse it before replacing data. Fill
 * and Mark write and read the first root's one-byte payload.
 */
#include "store_test_support.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace store_testing {

std::vector<uint8_t> Hex(const std::string& digits) {
    std::vector<uint8_t> out;
    int high = -1;
    for (char c : digits) {
        if (c == ' ') continue;
        // Digits map to 0-9, and letters, after lowercasing, to 10 upward: 'f' gives 15.
        const int v = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10;
        // Digits pair up into bytes, high digit first, so a trailing odd digit is dropped: "ABC"
        // gives {0xAB}.
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<uint8_t>(high * 16 + v));
            high = -1;
        }
    }
    return out;
}

std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

std::vector<uint8_t> U32(uint32_t value) {
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
            static_cast<uint8_t>(value >> 24)};
}

std::vector<uint8_t> Short(const std::string& text) {
    std::vector<uint8_t> out(text.size() + 1);
    out[0] = static_cast<uint8_t>(text.size());
    std::copy(text.begin(), text.end(), out.begin() + 1);
    return out;
}

std::vector<uint8_t> Text(const std::string& text) { return {text.begin(), text.end()}; }

void TMemoryTree::LoadTreeStream(std::span<const uint8_t> stream) {
    ClearTree();
    ++loads;
    store::TTreeStreamData read = store::ReadTreeStream(stream);
    // Refusal needs the first node's payload to be exactly one byte equal to refuseMark. When it
    // throws, the tree has already been cleared and the load counted, and data stays empty.
    if (refuseMark >= 0 && !read.Nodes().empty() && read.UserData(0).size() == 1 &&
        read.UserData(0)[0] == refuseMark)
        throw std::runtime_error("List is corrupted");
    data = std::move(read);
}

void TMemoryTree::Fill(int roots, uint8_t mark) {
    data.Clear();
    const uint8_t payload[1] = {mark};
    for (int i = 0; i < roots; ++i) data.Add(store::TTreeStreamData::kNoParent, store::TTreeNodeHeader{}, payload);
}

// An empty tree reads as mark 0; otherwise the first node's payload must hold at least one byte.
uint8_t TMemoryTree::Mark() const { return data.Nodes().empty() ? 0 : data.UserData(0)[0]; }

}  // namespace store_testing
