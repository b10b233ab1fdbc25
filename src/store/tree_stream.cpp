/*
 * Builds, writes and reads the tree stream laid out in its header. TTreeStreamData keeps nodes in
 * pre-order, with all user bytes in one shared buffer; Append keeps the path from the last node
 * added back to its root, so that it can reject an add made out of order. TTreeStreamWriter writes
 * each node's chunk headers with size zero on Open and patches the sizes on Close, once the
 * children and the user chunk are in place. WriteTreeStream drives the writer from a
 * TTreeStreamData. ReadTreeStream turns the reader's NodeStart and NodeEnd steps back into one,
 * keeping its own stack of open nodes.
 */
#include "store/tree_stream.h"
#include "platform/core/le_bytes.h"

#include <limits>

namespace store {
namespace {

constexpr int32_t kNodeChunk = TTreeStreamReader::kNodeChunk;
constexpr int32_t kBaseChunk = TTreeStreamReader::kBaseChunk;
constexpr int32_t kUserChunk = TTreeStreamReader::kUserChunk;
constexpr size_t kIdentifierSize = 12;
constexpr size_t kMinNodeChunk = TTreeStreamReader::kMinNodeChunk;
// Written and matched one UTF-16 unit at a time. ReadVersion skips the fourth unit and reads the
// version from it, and the writer writes this table unchanged.
const uint16_t kIdentifier[6] = {0x2045, 'V', 'T', 0x0002, ' ', 0x2046};

void PutU16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void PatchU32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Little-endian. Callers check the bounds first, as ReadVersion does with its size test.
uint16_t U16At(std::span<const uint8_t> data, size_t at) {
    return static_cast<uint16_t>(data[at] | (data[at + 1] << 8));
}

[[noreturn]] void Damaged(const char* why) { throw ETreeStreamError(why); }

// The stream version from the identifier.
int ReadVersion(std::span<const uint8_t> data) {
    if (data.size() < kIdentifierSize) Damaged("no identifier");
    int version = 0;
    // Units 0 to 2 and 4 to 5 must match the table. Unit 3 is taken as the version and must then
    // be 1 or 2.
    for (size_t i = 0; i < 6; ++i) {
        const uint16_t c = U16At(data, 2 * i);
        if (i == 3) version = c;
        else if (c != kIdentifier[i]) Damaged("no identifier");
    }
    if (version != 1 && version != 2) Damaged("unknown version");
    return version;
}

}  // namespace

TTreeStreamData::Node& TTreeStreamData::Append(int32_t parent, const TTreeNodeHeader& header) {
    while (!path_.empty() && path_.back() != parent) path_.pop_back();
    if (parent != kNoParent && path_.empty())
        throw ETreeStreamError("a node was added out of pre-order");
    path_.push_back(static_cast<int32_t>(nodes_.size()));
    if (parent == kNoParent) ++rootCount_;
    else ++nodes_[static_cast<size_t>(parent)].childCount;
    Node& node = nodes_.emplace_back();
    node.parent = parent;
    node.header = header;
    return node;
}

int32_t TTreeStreamData::Add(int32_t parent, const TTreeNodeHeader& header, std::span<const uint8_t> userData,
                             bool hasUserData) {
    Node& node = Append(parent, header);
    node.hasUserData = hasUserData;
    node.userOffset = static_cast<uint32_t>(userBytes_.size());
    node.userSize = static_cast<uint32_t>(userData.size());
    userBytes_.insert(userBytes_.end(), userData.begin(), userData.end());
    return static_cast<int32_t>(nodes_.size()) - 1;
}

std::span<const uint8_t> TTreeStreamData::UserData(int32_t index) const {
    // at() throws std::out_of_range for an index outside the nodes.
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

TTreeStreamWriter::TTreeStreamWriter(uint32_t rootCount, std::vector<uint8_t> prefix) : out_(std::move(prefix)) {
    for (uint16_t c : kIdentifier) PutU16(out_, c);
    platform::AppendU32LE(out_, rootCount);
}

void TTreeStreamWriter::ReserveNodes(size_t nodes, size_t userSize) {
    // Each node takes at least kMinNodeChunk (33) bytes plus an 8-byte user chunk header and its
    // user data. For example, 1000 nodes with 20 user bytes each reserve 61000 more bytes.
    out_.reserve(out_.size() + nodes * (kMinNodeChunk + TTreeStreamReader::kChunkHeader + userSize));
}

void TTreeStreamWriter::Open(const TTreeNodeHeader& header, uint32_t childCount) {
    const size_t at = out_.size();
    // kMinNodeChunk is exactly the two chunk headers and the 17-byte base body, so the bytes
    // written below end at out_.size().
    out_.resize(at + kMinNodeChunk);
    uint8_t* p = out_.data() + at;
    auto put32 = [&p](uint32_t v) {
        for (int i = 0; i < 4; ++i) *p++ = static_cast<uint8_t>(v >> (8 * i));
    };
    put32(kNodeChunk);
    put32(0);  // node chunk size, patched on Close
    put32(kBaseChunk);
    put32(0);  // base chunk size, patched on Close
    put32(childCount);
    put32(header.nodeHeight);
    *p++ = static_cast<uint8_t>(header.states);
    *p++ = static_cast<uint8_t>(header.states >> 8);
    *p++ = header.align;
    *p++ = header.checkState;
    *p++ = header.checkType;
    put32(0);
    // at+4 and at+12 are the size fields of the node chunk and the base chunk, which stay zero
    // until Close.
    open_.push_back({at + 4, at + 12});
}

void TTreeStreamWriter::Close(std::span<const uint8_t> userData, bool hasUserData) {
    const TOpenNode o = open_.back();
    open_.pop_back();
    // The base chunk ends after the children; the user chunk follows it.
    PatchU32(out_, o.baseSizeAt, static_cast<uint32_t>(out_.size() - (o.baseSizeAt + 4)));
    if (hasUserData) {
        platform::AppendU32LE(out_, kUserChunk);
        platform::AppendU32LE(out_, static_cast<uint32_t>(userData.size()));
        out_.insert(out_.end(), userData.begin(), userData.end());
    }
    // The node size covers the base chunk's header, its body, the children and the user chunk. A
    // leaf with 5 user bytes gets 8+17+8+5 = 38.
    PatchU32(out_, o.nodeSizeAt, static_cast<uint32_t>(out_.size() - (o.nodeSizeAt + 4)));
}

std::vector<uint8_t> TTreeStreamWriter::Take() { return std::move(out_); }

std::vector<uint8_t> WriteTreeStream(const TTreeStreamData& tree) {
    TTreeStreamWriter writer(tree.RootCount());
    std::vector<int32_t> open;  // indexes of the open nodes, innermost last
    const auto& nodes = tree.Nodes();
    auto close = [&] {
        const int32_t index = open.back();
        open.pop_back();
        writer.Close(tree.UserData(index), nodes[static_cast<size_t>(index)].hasUserData);
    };
    for (size_t i = 0; i < nodes.size(); ++i) {
        const auto& n = nodes[i];
        while (!open.empty() && open.back() != n.parent) close();
        writer.Open(n.header, n.childCount);
        open.push_back(static_cast<int32_t>(i));
    }
    while (!open.empty()) close();
    return writer.Take();
}

// Forwards to the namespace helper, so both raise ETreeStreamError with the same prefix.
void TTreeStreamReader::Damaged(const char* why) { ::store::Damaged(why); }

TTreeStreamReader::TTreeStreamReader(std::span<const uint8_t> stream)
    : data_(stream), version_(ReadVersion(stream)) {
    pos_ = kIdentifierSize;
    // Version 1 has no count, so the roots run until the data ends.
    rootsLeft_ = std::numeric_limits<uint64_t>::max();
    if (version_ == 2) {
        if (data_.size() - pos_ < 4) Damaged("data ends inside a node");
        rootsLeft_ = U32At(pos_);
        pos_ += 4;
        // Each root needs kMinNodeChunk bytes, so a count that cannot fit is rejected before any
        // node is read. For example, 100 bytes after the count allow at most 3 roots.
        if (rootsLeft_ > (data_.size() - pos_) / kMinNodeChunk) Damaged("root count exceeds the data");
    }
    open_.reserve(16);
}

TTreeStreamData ReadTreeStream(std::span<const uint8_t> stream) {
    TTreeStreamReader reader(stream);
    TTreeStreamData tree;
    tree.version = reader.Version();
    // Every node takes at least kMinNodeChunk bytes, so these bounds come from
    // the data; pages reserved and never written cost nothing.
    tree.nodes_.reserve(stream.size() / kMinNodeChunk);
    tree.userBytes_.reserve(stream.size());
    std::vector<int32_t> open;  // the nodes being read, innermost last
    for (;;) {
        switch (reader.Next()) {
            case TTreeStreamReader::TStep::NodeStart: {
                // The new node's parent is the innermost node still open; with nothing open, it is
                // a root.
                tree.Append(open.empty() ? TTreeStreamData::kNoParent : open.back(), reader.Header());
                open.push_back(static_cast<int32_t>(tree.nodes_.size()) - 1);
                break;
            }
            case TTreeStreamReader::TStep::NodeEnd: {
                // The user bytes are copied, because the reader's span points into the stream.
                if (reader.HasUserData()) {
                    TTreeStreamData::Node& n = tree.nodes_[static_cast<size_t>(open.back())];
                    const auto bytes = reader.UserData();
                    n.hasUserData = true;
                    n.userOffset = static_cast<uint32_t>(tree.userBytes_.size());
                    n.userSize = static_cast<uint32_t>(bytes.size());
                    tree.userBytes_.insert(tree.userBytes_.end(), bytes.begin(), bytes.end());
                }
                open.pop_back();
                break;
            }
            // The reader returns Done only when no node is left open, so the tree is complete
            // here.
            case TTreeStreamReader::TStep::Done:
                return tree;
        }
    }
}

void CheckTreeStream(std::span<const uint8_t> stream) {
    // Runs the same steps as ReadTreeStream, so it raises at the same damage without storing any
    // nodes.
    TTreeStreamReader reader(stream);
    while (reader.Next() != TTreeStreamReader::TStep::Done) {
    }
}

uint32_t ReadTreeRootCount(std::span<const uint8_t> stream) {
    if (ReadVersion(stream) == 1) return 0x7FFFFFFF;
    if (stream.size() - kIdentifierSize < 4) Damaged("data ends inside a node");
    return platform::ReadU32LE(stream, kIdentifierSize);
}

}  // namespace store
