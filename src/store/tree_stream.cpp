#include "store/tree_stream.h"
#include "platform/core/le_bytes.h"

#include <limits>

namespace store {
namespace {

constexpr int32_t kNodeChunk = 1;
constexpr int32_t kBaseChunk = 2;
constexpr int32_t kUserChunk = 4;
constexpr size_t kChunkHeader = 8;
constexpr size_t kBaseBody = 17;
constexpr size_t kIdentifierSize = 12;
// The smallest node chunk: its header, a base chunk header and body.
constexpr size_t kMinNodeChunk = kChunkHeader + kChunkHeader + kBaseBody;
const uint16_t kIdentifier[6] = {0x2045, 'V', 'T', 0x0002, ' ', 0x2046};

void PutU16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) { platform::AppendU32LE(out, v); }

void PatchU32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A bounded cursor over the stream.
class Cursor {
public:
    explicit Cursor(std::span<const uint8_t> data) : data_(data) {}
    size_t pos = 0;
    size_t Size() const { return data_.size(); }
    uint8_t U8(size_t limit) {
        Need(1, limit);
        return data_[pos++];
    }
    uint16_t U16(size_t limit) {
        Need(2, limit);
        const uint16_t v = static_cast<uint16_t>(data_[pos] | (data_[pos + 1] << 8));
        pos += 2;
        return v;
    }
    uint32_t U32(size_t limit) {
        Need(4, limit);
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(data_[pos + i]) << (8 * i);
        pos += 4;
        return v;
    }
    void Need(size_t count, size_t limit) const {
        if (limit > data_.size() || pos > limit || count > limit - pos)
            throw ETreeStreamError("data ends inside a node");
    }
    std::span<const uint8_t> Bytes(size_t count, size_t limit) {
        Need(count, limit);
        auto s = data_.subspan(pos, count);
        pos += count;
        return s;
    }

private:
    std::span<const uint8_t> data_;
};

struct ChunkHeader {
    int32_t type;
    size_t end;  // offset just after the chunk's body
};

ChunkHeader ReadChunkHeader(Cursor& in, size_t limit) {
    const auto type = static_cast<int32_t>(in.U32(limit));
    const auto size = static_cast<int32_t>(in.U32(limit));
    if (size < 0 || static_cast<size_t>(size) > limit - in.pos)
        throw ETreeStreamError("a chunk is larger than what holds it");
    return {type, in.pos + static_cast<size_t>(size)};
}

int ReadVersion(Cursor& in) {
    if (in.Size() < kIdentifierSize) throw ETreeStreamError("no identifier");
    int version = 0;
    for (int i = 0; i < 6; ++i) {
        const uint16_t c = in.U16(in.Size());
        if (i == 3) version = c;
        else if (c != kIdentifier[i]) throw ETreeStreamError("no identifier");
    }
    if (version != 1 && version != 2) throw ETreeStreamError("unknown version");
    return version;
}

}  // namespace

int32_t TTreeStreamData::Add(int32_t parent, const TTreeNodeHeader& header, std::span<const uint8_t> userData,
                             bool hasUserData) {
    while (!path_.empty() && path_.back() != parent) path_.pop_back();
    if (parent != kNoParent && path_.empty())
        throw ETreeStreamError("a node was added out of pre-order");
    Node node;
    node.parent = parent;
    node.header = header;
    node.hasUserData = hasUserData;
    node.userOffset = static_cast<uint32_t>(userBytes_.size());
    node.userSize = static_cast<uint32_t>(userData.size());
    userBytes_.insert(userBytes_.end(), userData.begin(), userData.end());
    const auto index = static_cast<int32_t>(nodes_.size());
    nodes_.push_back(node);
    if (parent == kNoParent) ++rootCount_;
    else ++nodes_[static_cast<size_t>(parent)].childCount;
    path_.push_back(index);
    return index;
}

std::span<const uint8_t> TTreeStreamData::UserData(int32_t index) const {
    const Node& n = nodes_.at(static_cast<size_t>(index));
    return std::span<const uint8_t>(userBytes_).subspan(n.userOffset, n.userSize);
}

void TTreeStreamData::Clear() {
    nodes_.clear();
    userBytes_.clear();
    path_.clear();
    rootCount_ = 0;
    version = 2;
}

std::vector<uint8_t> WriteTreeStream(const TTreeStreamData& tree) {
    std::vector<uint8_t> out;
    for (uint16_t c : kIdentifier) PutU16(out, c);
    PutU32(out, tree.RootCount());

    struct Open {
        int32_t index;
        size_t nodeSizeAt;
        size_t baseSizeAt;
    };
    std::vector<Open> open;
    const auto& nodes = tree.Nodes();
    // Closes the innermost open node: its base chunk ends, its user chunk follows.
    auto close = [&] {
        const Open o = open.back();
        open.pop_back();
        PatchU32(out, o.baseSizeAt, static_cast<uint32_t>(out.size() - (o.baseSizeAt + 4)));
        const auto& n = nodes[static_cast<size_t>(o.index)];
        if (n.hasUserData) {
            PutU32(out, kUserChunk);
            PutU32(out, n.userSize);
            auto data = tree.UserData(o.index);
            out.insert(out.end(), data.begin(), data.end());
        }
        PatchU32(out, o.nodeSizeAt, static_cast<uint32_t>(out.size() - (o.nodeSizeAt + 4)));
    };
    for (size_t i = 0; i < nodes.size(); ++i) {
        const auto& n = nodes[i];
        while (!open.empty() && open.back().index != n.parent) close();
        Open o{static_cast<int32_t>(i), 0, 0};
        PutU32(out, kNodeChunk);
        o.nodeSizeAt = out.size();
        PutU32(out, 0);
        PutU32(out, kBaseChunk);
        o.baseSizeAt = out.size();
        PutU32(out, 0);
        PutU32(out, n.childCount);
        PutU32(out, n.header.nodeHeight);
        PutU16(out, n.header.states);
        out.push_back(n.header.align);
        out.push_back(n.header.checkState);
        out.push_back(n.header.checkType);
        PutU32(out, 0);
        open.push_back(o);
    }
    while (!open.empty()) close();
    return out;
}

TTreeStreamData ReadTreeStream(std::span<const uint8_t> stream) {
    Cursor in(stream);
    TTreeStreamData tree;
    tree.version = ReadVersion(in);
    const size_t end = in.Size();
    uint64_t roots = std::numeric_limits<uint64_t>::max();  // version 1: up to the end
    if (tree.version == 2) {
        roots = in.U32(end);
        if (roots > (end - in.pos) / kMinNodeChunk) throw ETreeStreamError("root count exceeds the data");
    }

    // One frame per node being read: where its node chunk and base chunk end and
    // how many of its children are still to come.
    struct Frame {
        int32_t index;
        size_t nodeEnd;
        size_t baseEnd;
        uint32_t childrenLeft;
    };
    std::vector<Frame> open;
    uint64_t rootsRead = 0;
    // Every node takes at least kMinNodeChunk bytes, so this bound comes from the data.
    tree.nodes_.reserve(end / kMinNodeChunk);
    tree.userBytes_.reserve(end);

    auto beginNode = [&](int32_t parent, size_t limit) {
        const ChunkHeader node = ReadChunkHeader(in, limit);
        if (node.type != kNodeChunk) throw ETreeStreamError("a node chunk was expected");
        const ChunkHeader base = ReadChunkHeader(in, node.end);
        if (base.type != kBaseChunk) throw ETreeStreamError("a node has no base chunk");
        if (base.end - in.pos < kBaseBody) throw ETreeStreamError("a base chunk is too short");
        const uint32_t children = in.U32(base.end);
        TTreeNodeHeader h;
        h.nodeHeight = in.U32(base.end);
        h.states = in.U16(base.end);
        h.align = in.U8(base.end);
        h.checkState = in.U8(base.end);
        h.checkType = in.U8(base.end);
        in.U32(base.end);  // reserved
        if (children > (base.end - in.pos) / kMinNodeChunk)
            throw ETreeStreamError("child count exceeds the data");
        while (!tree.path_.empty() && tree.path_.back() != parent) tree.path_.pop_back();
        TTreeStreamData::Node n;
        n.parent = parent;
        n.header = h;
        const auto index = static_cast<int32_t>(tree.nodes_.size());
        tree.nodes_.push_back(n);
        tree.path_.push_back(index);
        if (parent == TTreeStreamData::kNoParent) ++tree.rootCount_;
        else ++tree.nodes_[static_cast<size_t>(parent)].childCount;
        open.push_back({index, node.end, base.end, children});
    };

    for (;;) {
        if (open.empty()) {
            if (rootsRead == roots || (tree.version == 1 && in.pos == end)) break;
            beginNode(TTreeStreamData::kNoParent, end);
            ++rootsRead;
            continue;
        }
        Frame& f = open.back();
        if (f.childrenLeft > 0) {
            --f.childrenLeft;
            beginNode(f.index, f.baseEnd);
            continue;
        }
        // Children done: the rest of the node chunk holds its user data.
        in.pos = f.baseEnd;
        while (in.pos < f.nodeEnd) {
            const ChunkHeader chunk = ReadChunkHeader(in, f.nodeEnd);
            if (chunk.type == kUserChunk) {
                auto& n = tree.nodes_[static_cast<size_t>(f.index)];
                if (n.hasUserData) throw ETreeStreamError("a node has two user chunks");
                auto bytes = in.Bytes(chunk.end - in.pos, chunk.end);
                n.hasUserData = true;
                n.userOffset = static_cast<uint32_t>(tree.userBytes_.size());
                n.userSize = static_cast<uint32_t>(bytes.size());
                tree.userBytes_.insert(tree.userBytes_.end(), bytes.begin(), bytes.end());
            }
            in.pos = chunk.end;
        }
        open.pop_back();
    }
    return tree;
}

uint32_t ReadTreeRootCount(std::span<const uint8_t> stream) {
    Cursor in(stream);
    if (ReadVersion(in) == 1) return 0x7FFFFFFF;
    return in.U32(in.Size());
}

}  // namespace store
