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
// explicit stack; damage raises ETreeStreamError. TTreeStreamReader walks a
// stream without building anything; ReadTreeStream builds a TTreeStreamData.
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
    // Adds a node without user data, keeping the order pre-order (see Add).
    Node& Append(int32_t parent, const TTreeNodeHeader& header);

    std::vector<Node> nodes_;
    std::vector<uint8_t> userBytes_;
    std::vector<int32_t> path_;  // the last node added and its ancestors
    uint32_t rootCount_ = 0;
};

// Writes a tree stream node by node in pre-order without building the tree
// first: Open a node, write the nodes beneath it, then Close it with its user
// data. The child counts given must match what is written beneath each node.
class TTreeStreamWriter {
public:
    // The stream goes after the bytes of `prefix`.
    explicit TTreeStreamWriter(uint32_t rootCount, std::vector<uint8_t> prefix = {});
    // Makes room for that many more nodes, each with user data of the size.
    void ReserveNodes(size_t nodes, size_t userSize);
    void Open(const TTreeNodeHeader& header, uint32_t childCount);
    // Ends the innermost open node; its user chunk is left out without user data.
    void Close(std::span<const uint8_t> userData, bool hasUserData = true);
    // The stream; every opened node must have been closed.
    std::vector<uint8_t> Take();

private:
    struct TOpenNode {
        size_t nodeSizeAt;
        size_t baseSizeAt;
    };
    std::vector<uint8_t> out_;
    std::vector<TOpenNode> open_;
};

// Reads a tree stream node by node. Next() reports a node twice: when it starts
// (its header, before the nodes beneath it) and when it ends (its user data,
// after them). Damage raises ETreeStreamError at the step that meets it. The
// steps are inline: a load runs one per node, twice over.
class TTreeStreamReader {
public:
    enum class TStep { NodeStart, NodeEnd, Done };

    // Reads the identifier and, in version 2, the root count.
    explicit TTreeStreamReader(std::span<const uint8_t> stream);
    int Version() const { return version_; }
    inline TStep Next();
    // After NodeStart: the node's header and child count.
    const TTreeNodeHeader& Header() const { return header_; }
    uint32_t ChildCount() const { return childCount_; }
    // After NodeEnd: the node's user data, when it has a user chunk.
    bool HasUserData() const { return hasUserData_; }
    std::span<const uint8_t> UserData() const { return userData_; }

    static constexpr int32_t kNodeChunk = 1;
    static constexpr int32_t kBaseChunk = 2;
    static constexpr int32_t kUserChunk = 4;
    static constexpr size_t kChunkHeader = 8;
    static constexpr size_t kBaseBody = 17;
    // The smallest node chunk: its header, a base chunk header and body.
    static constexpr size_t kMinNodeChunk = kChunkHeader + kChunkHeader + kBaseBody;

private:
    struct TFrame {
        size_t nodeEnd;
        size_t baseEnd;
        uint32_t childrenLeft;
    };
    struct TChunk {
        int32_t type;
        size_t end;  // offset just after the chunk's body
    };
    [[noreturn]] static void Damaged(const char* why);
    // Little-endian fields at an offset already checked against its bounds
    // (through a pointer, which the compiler turns into one load).
    uint16_t U16At(size_t at) const {
        const uint8_t* p = data_.data() + at;
        return static_cast<uint16_t>(p[0] | (p[1] << 8));
    }
    uint32_t U32At(size_t at) const {
        const uint8_t* p = data_.data() + at;
        return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
               (static_cast<uint32_t>(p[3]) << 24);
    }
    inline TChunk ReadChunk(size_t limit);
    inline void StartNode(size_t limit);
    inline void EndNode();

    std::span<const uint8_t> data_;
    size_t pos_ = 0;
    int version_ = 2;
    uint64_t rootsLeft_ = 0;  // version 1: none counted, the roots run to the end
    std::vector<TFrame> open_;
    TTreeNodeHeader header_;
    uint32_t childCount_ = 0;
    bool hasUserData_ = false;
    std::span<const uint8_t> userData_;
};

// Reads the chunk header at the position (moved past it); the chunk must end by `limit`.
TTreeStreamReader::TChunk TTreeStreamReader::ReadChunk(size_t limit) {
    if (pos_ > limit || limit - pos_ < kChunkHeader) Damaged("data ends inside a node");
    const auto type = static_cast<int32_t>(U32At(pos_));
    const auto size = static_cast<int32_t>(U32At(pos_ + 4));
    pos_ += kChunkHeader;
    if (size < 0 || static_cast<size_t>(size) > limit - pos_) Damaged("a chunk is larger than what holds it");
    return {type, pos_ + static_cast<size_t>(size)};
}

void TTreeStreamReader::StartNode(size_t limit) {
    const TChunk node = ReadChunk(limit);
    if (node.type != kNodeChunk) Damaged("a node chunk was expected");
    const TChunk base = ReadChunk(node.end);
    if (base.type != kBaseChunk) Damaged("a node has no base chunk");
    if (base.end - pos_ < kBaseBody) Damaged("a base chunk is too short");
    childCount_ = U32At(pos_);
    header_.nodeHeight = U32At(pos_ + 4);
    header_.states = U16At(pos_ + 8);
    header_.align = data_[pos_ + 10];
    header_.checkState = data_[pos_ + 11];
    header_.checkType = data_[pos_ + 12];
    pos_ += kBaseBody;  // its last four bytes are reserved
    if (childCount_ > (base.end - pos_) / kMinNodeChunk) Damaged("child count exceeds the data");
    open_.push_back({node.end, base.end, childCount_});
}

// The children are done: the rest of the node chunk holds its user data.
void TTreeStreamReader::EndNode() {
    const TFrame f = open_.back();
    open_.pop_back();
    hasUserData_ = false;
    userData_ = {};
    pos_ = f.baseEnd;
    while (pos_ < f.nodeEnd) {
        const TChunk chunk = ReadChunk(f.nodeEnd);
        if (chunk.type == kUserChunk) {
            if (hasUserData_) Damaged("a node has two user chunks");
            hasUserData_ = true;
            userData_ = data_.subspan(pos_, chunk.end - pos_);
        }
        pos_ = chunk.end;
    }
}

TTreeStreamReader::TStep TTreeStreamReader::Next() {
    if (open_.empty()) {
        if (rootsLeft_ == 0 || (version_ == 1 && pos_ == data_.size())) return TStep::Done;
        --rootsLeft_;
        StartNode(data_.size());
        return TStep::NodeStart;
    }
    TFrame& f = open_.back();
    if (f.childrenLeft > 0) {
        --f.childrenLeft;
        StartNode(f.baseEnd);
        return TStep::NodeStart;
    }
    EndNode();
    return TStep::NodeEnd;
}

std::vector<uint8_t> WriteTreeStream(const TTreeStreamData& tree);
TTreeStreamData ReadTreeStream(std::span<const uint8_t> stream);
// Walks the whole stream, building nothing; raises where ReadTreeStream would.
void CheckTreeStream(std::span<const uint8_t> stream);
// The root count of a stream; 0x7FFFFFFF for version 1, which has none.
uint32_t ReadTreeRootCount(std::span<const uint8_t> stream);

// A tree that the store saves into and loads from its records.
class IStreamTree {
public:
    virtual ~IStreamTree() = default;
    // The whole tree as a tree stream.
    virtual std::vector<uint8_t> SaveTreeStream() = 0;
    // The same appended to `out`, which may hold bytes of the caller's before it;
    // a tree that writes its stream itself spares the copy of a large one.
    virtual void AppendTreeStream(std::vector<uint8_t>& out) {
        const std::vector<uint8_t> stream = SaveTreeStream();
        out.insert(out.end(), stream.begin(), stream.end());
    }
    // Empties the tree, then loads it from a tree stream; raises when that fails.
    virtual void LoadTreeStream(std::span<const uint8_t> stream) = 0;
    virtual void ClearTree() = 0;
};

}  // namespace store
