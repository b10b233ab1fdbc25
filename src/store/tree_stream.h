#pragma once
// The tree stream: the form in which the topic tree and the keyword index are
// kept in their records (the tree control's own stream, version 2, with the user
// data of every node written by the tree).
//
// Layout, little-endian:
//   OFFSET SIZE MEANING
//   0      12   identifier: UTF-16 U+2045 'V' 'T' U+0002 ' ' U+2046 (U+0001: version 1)
//   12     4    root count (version 2 only; version 1 has none and runs to the end)
//   16     -    one node chunk per root, in order
// A chunk is an 8-byte header (i32 type, i32 size of what follows) and its body.
//   node chunk (1): a base chunk, then optionally a user chunk; other chunk types
//                   inside a node chunk are skipped when read and never written
//   base chunk (2): 17-byte body: u32 child count, u32 node height, u16 state
//                   flags, u8 alignment, u8 check state, u8 check type, u32 reserved
//                   (0); then the node chunks of the children, in order (the base
//                   chunk's size covers them)
//   user chunk (4): the bytes the tree wrote for the node; absent when none
//
// Promises: reading never goes beyond the stream or beyond an enclosing chunk;
// a child count must fit the bytes of its base chunk; nesting is read with an
// explicit stack; damage raises ETreeStreamError.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/core/exception.h"

namespace store {

class ETreeStreamError : public platform::Exception {
public:
    explicit ETreeStreamError(const std::string& why) : Exception("Tree stream corrupted: " + why) {}
};

// Node state flags that the trees of this program rely on.
constexpr uint16_t kNodeExpanded = 0x0020;
constexpr uint16_t kNodeVisible = 0x0080;
constexpr uint16_t kNodeSelected = 0x0100;

struct TTreeNodeHeader {
    uint32_t nodeHeight = 18;
    uint16_t states = kNodeVisible;
    uint8_t align = 50;
    uint8_t checkState = 0;
    uint8_t checkType = 0;
};

// A whole tree in pre-order: every node is followed directly by its subtree.
class TTreeStreamData {
public:
    static constexpr int32_t kNoParent = -1;

    struct Node {
        int32_t parent = kNoParent;
        uint32_t childCount = 0;
        TTreeNodeHeader header;
        bool hasUserData = false;
        uint32_t userOffset = 0;
        uint32_t userSize = 0;
    };

    // Appends a node under `parent` (kNoParent for a root). The parent must be the
    // last node added or one of its ancestors, so the order stays pre-order.
    // Returns the new node's index.
    int32_t Add(int32_t parent, const TTreeNodeHeader& header, std::span<const uint8_t> userData,
                bool hasUserData = true);

    const std::vector<Node>& Nodes() const { return nodes_; }
    std::span<const uint8_t> UserData(int32_t index) const;
    uint32_t RootCount() const { return rootCount_; }
    void Clear();

    // Stream version read (1 or 2); writing always gives version 2.
    int version = 2;

private:
    friend TTreeStreamData ReadTreeStream(std::span<const uint8_t> stream);

    std::vector<Node> nodes_;
    std::vector<uint8_t> userBytes_;
    std::vector<int32_t> path_;  // the last node added and its ancestors
    uint32_t rootCount_ = 0;
};

std::vector<uint8_t> WriteTreeStream(const TTreeStreamData& tree);
TTreeStreamData ReadTreeStream(std::span<const uint8_t> stream);
// The root count of a stream; 0x7FFFFFFF for version 1, which has none.
uint32_t ReadTreeRootCount(std::span<const uint8_t> stream);

// A tree that the store saves into and loads from its records.
class IStreamTree {
public:
    virtual ~IStreamTree() = default;
    // The whole tree as a tree stream.
    virtual std::vector<uint8_t> SaveTreeStream() = 0;
    // Empties the tree, then loads it from a tree stream; raises when that fails.
    virtual void LoadTreeStream(std::span<const uint8_t> stream) = 0;
    virtual void ClearTree() = 0;
};

}  // namespace store
