/*
 * Pins the byte layout of the tree stream and checks that reading it back keeps the tree's shape,
 * its node headers and its user data. Trees are built in pre-order with TTreeStreamData::Add and
 * written with WriteTreeStream. They are read back with ReadTreeStream, ReadTreeRootCount or the
 * step-by-step TTreeStreamReader. The damage cases patch a little-endian u32 in, or truncate, the
 * stream of TwoRootsAndAChild, and expect both ReadTreeStream and CheckTreeStream to throw
 * ETreeStreamError with the same message.
 */
#include "store/tree_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store_test_support.h"

namespace {

using namespace store;
using store_testing::Cat;
using store_testing::Hex;
using store_testing::U32;

// Ten bytes in all, which is the user chunk size 0x0A in the pinned stream.
std::vector<uint8_t> Payload(int32_t recNum) {
    // The topic tree's node payload: record number, store 0, expanded, selected.
    auto out = U32(static_cast<uint32_t>(recNum));
    auto zero = U32(0);
    out.insert(out.end(), zero.begin(), zero.end());
    out.push_back(0);
    out.push_back(0);
    return out;
}

// Node 0 is an expanded root whose child is node 1, then comes root node 2; the indices follow the
// order of the Add calls.
TTreeStreamData TwoRootsAndAChild() {
    TTreeStreamData tree;
    TTreeNodeHeader expanded;
    // Together these flags read as 160 (0xA0) in the reader test, against 128 for a default
    // header.
    expanded.states = kNodeVisible | kNodeExpanded;
    const int32_t a = tree.Add(TTreeStreamData::kNoParent, expanded, Payload(500));
    tree.Add(a, TTreeNodeHeader{}, Payload(502));
    tree.Add(TTreeStreamData::kNoParent, TTreeNodeHeader{}, Payload(504));
    return tree;
}

TEST(TreeStream, TwoRootsAndAChildArePinned) {
    const auto bytes = WriteTreeStream(TwoRootsAndAChild());
    // The 12-byte identifier is followed by the u32 root count, so the first node of a version 2
    // stream begins at offset 16.
    const auto identifier = Hex("4520 5600 5400 0200 2000 4620");
    // A node: node chunk (1, size), base chunk (2, size), 17-byte body, children, user chunk.
    const auto child = Cat({Hex("01000000 2B000000"), Hex("02000000 11000000"),
                            Hex("00000000 12000000 8000 32 00 00 00000000"), Hex("04000000 0A000000"),
                            Payload(502)});
    // The root's base chunk of 0x44 = 68 bytes holds its 17-byte body and its 51-byte child (8 +
    // 0x2B). The node chunk of 0x5E = 94 bytes is 8 + 68 + 18: the base chunk with its header,
    // then the user chunk.
    const auto first = Cat({Hex("01000000 5E000000"), Hex("02000000 44000000"),
                            Hex("01000000 12000000 A000 32 00 00 00000000"), child, Hex("04000000 0A000000"),
                            Payload(500)});
    const auto second = Cat({Hex("01000000 2B000000"), Hex("02000000 11000000"),
                             Hex("00000000 12000000 8000 32 00 00 00000000"), Hex("04000000 0A000000"),
                             Payload(504)});
    EXPECT_EQ(bytes, Cat({identifier, U32(2), first, second}));
    EXPECT_EQ(ReadTreeRootCount(bytes), 2u);
}

TEST(TreeStream, RoundTripKeepsShapeHeadersAndUserData) {
    const auto tree = TwoRootsAndAChild();
    const auto back = ReadTreeStream(WriteTreeStream(tree));
    ASSERT_EQ(back.Nodes().size(), 3u);
    EXPECT_EQ(back.RootCount(), 2u);
    EXPECT_EQ(back.Nodes()[1].parent, 0);
    EXPECT_EQ(back.Nodes()[2].parent, TTreeStreamData::kNoParent);
    EXPECT_EQ(back.Nodes()[0].childCount, 1u);
    EXPECT_EQ(back.Nodes()[0].header.states, kNodeVisible | kNodeExpanded);
    for (int i = 0; i < 3; ++i) {
        const auto a = tree.UserData(i);
        const auto b = back.UserData(i);
        EXPECT_EQ(std::vector<uint8_t>(a.begin(), a.end()), std::vector<uint8_t>(b.begin(), b.end()));
    }
}

TEST(TreeStream, NodeWithoutUserDataHasNoUserChunkAndOtherChunksAreSkipped) {
    TTreeStreamData tree;
    // The false argument adds a node without user data. The stream is then 49 bytes: identifier,
    // root count, node chunk header, base chunk header and body.
    tree.Add(TTreeStreamData::kNoParent, TTreeNodeHeader{}, {}, false);
    auto bytes = WriteTreeStream(tree);
    EXPECT_EQ(bytes.size(), 12u + 4u + 8u + 8u + 17u);
    // A caption chunk (3) inside the node chunk is read past.
    bytes[16 + 4] += 12;  // node chunk size
    const auto caption = Hex("03000000 04000000 41004200");
    bytes.insert(bytes.end(), caption.begin(), caption.end());
    const auto back = ReadTreeStream(bytes);
    ASSERT_EQ(back.Nodes().size(), 1u);
    EXPECT_FALSE(back.Nodes()[0].hasUserData);
}

TEST(TreeStream, SecondUserChunkIsRefused) {
    TTreeStreamData tree;
    tree.Add(TTreeStreamData::kNoParent, TTreeNodeHeader{}, {}, false);
    auto bytes = WriteTreeStream(tree);
    // Room for two empty 8-byte user chunks.
    bytes[16 + 4] += 16;  // node chunk size
    const auto user = Hex("04000000 00000000");
    for (int i = 0; i < 2; ++i) bytes.insert(bytes.end(), user.begin(), user.end());
    try {
        ReadTreeStream(bytes);
        ADD_FAILURE() << "no error";
    } catch (const ETreeStreamError& e) {
        EXPECT_STREQ(e.what(), "Tree stream corrupted: a node has two user chunks");
    }
    // With one user chunk and its 8 bytes taken off the size, the single empty user chunk is
    // accepted, and the node counts as having user data.
    bytes.resize(bytes.size() - user.size());
    bytes[16 + 4] -= 8;
    EXPECT_TRUE(ReadTreeStream(bytes).Nodes()[0].hasUserData);
}

TEST(TreeStream, AddOutOfPreOrderIsRefused) {
    TTreeStreamData tree;
    const int32_t a = tree.Add(TTreeStreamData::kNoParent, TTreeNodeHeader{}, {});
    tree.Add(TTreeStreamData::kNoParent, TTreeNodeHeader{}, {});
    // Once a later root has been added, node a is no longer on the open path, so a child for it
    // would break pre-order.
    EXPECT_THROW(tree.Add(a, TTreeNodeHeader{}, {}), ETreeStreamError);
}

TEST(TreeStream, VersionOneHasNoCountAndRunsToTheEnd) {
    auto bytes = WriteTreeStream(TwoRootsAndAChild());
    // A version 1 stream has no 4-byte count at offset 12; ReadTreeRootCount then reports
    // 0x7FFFFFFF, and the reader takes roots until the data ends.
    bytes[6] = 1;                                   // version character
    bytes.erase(bytes.begin() + 12, bytes.begin() + 16);  // no root count
    EXPECT_EQ(ReadTreeRootCount(bytes), 0x7FFFFFFFu);
    const auto back = ReadTreeStream(bytes);
    EXPECT_EQ(back.version, 1);
    EXPECT_EQ(back.Nodes().size(), 3u);
}

TEST(TreeStream, DeepChainIsReadIteratively) {
    TTreeStreamData tree;
    int32_t parent = TTreeStreamData::kNoParent;
    // Each node is the child of the one before, giving a chain 100000 deep, so the last node's
    // parent is 99998.
    for (int i = 0; i < 100000; ++i) parent = tree.Add(parent, TTreeNodeHeader{}, Payload(500 + i));
    const auto back = ReadTreeStream(WriteTreeStream(tree));
    ASSERT_EQ(back.Nodes().size(), 100000u);
    EXPECT_EQ(back.Nodes().back().parent, 99998);
}

TEST(TreeStream, ReaderReportsEachNodeBeforeAndAfterTheNodesBeneathIt) {
    const auto bytes = WriteTreeStream(TwoRootsAndAChild());
    TTreeStreamReader reader(bytes);
    std::vector<std::string> steps;
    // Next reports NodeStart when a node's header has been read, and its end step only after all
    // nodes beneath it. User data is read at the end step, and Done is reported again after the
    // end.
    for (auto step = reader.Next(); step != TTreeStreamReader::TStep::Done; step = reader.Next()) {
        if (step == TTreeStreamReader::TStep::NodeStart) {
            steps.push_back("start:" + std::to_string(reader.ChildCount()) + ":" +
                            std::to_string(reader.Header().states));
        } else {
            const auto data = reader.UserData();
            // The first two payload bytes give the low 16 bits of the record number, such as 502.
            steps.push_back("end:" + (reader.HasUserData() ? std::to_string(data[0] | data[1] << 8) : "-"));
        }
    }
    EXPECT_EQ(steps, (std::vector<std::string>{"start:1:160", "start:0:128", "end:502", "end:500", "start:0:128",
                                               "end:504"}));
    EXPECT_EQ(reader.Next(), TTreeStreamReader::TStep::Done);
}

struct DamageCase {
    const char* name;
    size_t offset;      // where to patch, in the stream of TwoRootsAndAChild
    uint32_t value;     // u32 written there
    size_t truncateTo;  // 0: keep length
    const char* why;
};

class DamagedTreeStream : public testing::TestWithParam<DamageCase> {};

TEST_P(DamagedTreeStream, RaisesTreeStreamError) {
    auto bytes = WriteTreeStream(TwoRootsAndAChild());
    const auto& c = GetParam();
    // An offset of 0 means nothing is patched, and a truncateTo of 0 means the length is kept.
    if (c.offset) {
        const auto v = U32(c.value);
        std::copy(v.begin(), v.end(), bytes.begin() + static_cast<long>(c.offset));
    }
    if (c.truncateTo) bytes.resize(c.truncateTo);
    const std::string expected = std::string("Tree stream corrupted: ") + c.why;
    // The unary plus turns each captureless lambda into a function pointer, so both fit one
    // initializer list.
    for (auto read : {+[](std::span<const uint8_t> b) { ReadTreeStream(b); }, +[](std::span<const uint8_t> b) {
             CheckTreeStream(b);
         }}) {
        try {
            read(bytes);
            ADD_FAILURE() << "no error";
        } catch (const ETreeStreamError& e) {
            EXPECT_EQ(e.what(), expected);
        }
    }
}

// Cut at 60, only 44 bytes follow the count, fewer than two bare nodes of 33 bytes (8 + 8 + 17),
// and the count is refused. Cut at 110, the first root's node chunk, which runs to 118, overruns
// instead.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedTreeStream,
    testing::Values(DamageCase{"identifier", 2, 0x41, 0, "no identifier"},
                    DamageCase{"version_3", 6, 0x00200003, 0, "unknown version"},
                    DamageCase{"root_count_too_large", 12, 1000, 0, "root count exceeds the data"},
                    DamageCase{"node_chunk_type", 16, 7, 0, "a node chunk was expected"},
                    DamageCase{"node_size_past_end", 20, 0x7FFFFFF0, 0, "a chunk is larger than what holds it"},
                    DamageCase{"negative_node_size", 20, 0xFFFFFFFF, 0, "a chunk is larger than what holds it"},
                    DamageCase{"base_chunk_missing", 24, 4, 0, "a node has no base chunk"},
                    DamageCase{"base_size_past_node", 28, 0x60, 0, "a chunk is larger than what holds it"},
                    DamageCase{"base_body_short", 28, 16, 0, "a base chunk is too short"},
                    DamageCase{"child_count_too_large", 32, 0x10000000, 0, "child count exceeds the data"},
                    DamageCase{"truncated", 0, 0, 110, "a chunk is larger than what holds it"},
                    DamageCase{"truncated_before_roots", 0, 0, 60, "root count exceeds the data"},
                    DamageCase{"no_identifier", 0, 0, 5, "no identifier"},
                    DamageCase{"root_count_cut", 0, 0, 14, "data ends inside a node"},
                    // The child's user chunk emptied: its payload reads as a
                    // chunk, after which two bytes are left in the node.
                    DamageCase{"chunk_header_cut", 86, 0, 0, "data ends inside a node"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
