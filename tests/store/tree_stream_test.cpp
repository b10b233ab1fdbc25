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

std::vector<uint8_t> Payload(int32_t recNum) {
    // The topic tree's node payload: record number, store 0, expanded, selected.
    auto out = U32(static_cast<uint32_t>(recNum));
    auto zero = U32(0);
    out.insert(out.end(), zero.begin(), zero.end());
    out.push_back(0);
    out.push_back(0);
    return out;
}

TTreeStreamData TwoRootsAndAChild() {
    TTreeStreamData tree;
    TTreeNodeHeader expanded;
    expanded.states = kNodeVisible | kNodeExpanded;
    const int32_t a = tree.Add(TTreeStreamData::kNoParent, expanded, Payload(500));
    tree.Add(a, TTreeNodeHeader{}, Payload(502));
    tree.Add(TTreeStreamData::kNoParent, TTreeNodeHeader{}, Payload(504));
    return tree;
}

TEST(TreeStream, TwoRootsAndAChildArePinned) {
    const auto bytes = WriteTreeStream(TwoRootsAndAChild());
    const auto identifier = Hex("4520 5600 5400 0200 2000 4620");
    // A node: node chunk (1, size), base chunk (2, size), 17-byte body, children, user chunk.
    const auto child = Cat({Hex("01000000 2B000000"), Hex("02000000 11000000"),
                            Hex("00000000 12000000 8000 32 00 00 00000000"), Hex("04000000 0A000000"),
                            Payload(502)});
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

TEST(TreeStream, AddOutOfPreOrderIsRefused) {
    TTreeStreamData tree;
    const int32_t a = tree.Add(TTreeStreamData::kNoParent, TTreeNodeHeader{}, {});
    tree.Add(TTreeStreamData::kNoParent, TTreeNodeHeader{}, {});
    EXPECT_THROW(tree.Add(a, TTreeNodeHeader{}, {}), ETreeStreamError);
}

TEST(TreeStream, VersionOneHasNoCountAndRunsToTheEnd) {
    auto bytes = WriteTreeStream(TwoRootsAndAChild());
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
    for (int i = 0; i < 100000; ++i) parent = tree.Add(parent, TTreeNodeHeader{}, Payload(500 + i));
    const auto back = ReadTreeStream(WriteTreeStream(tree));
    ASSERT_EQ(back.Nodes().size(), 100000u);
    EXPECT_EQ(back.Nodes().back().parent, 99998);
}

struct DamageCase {
    const char* name;
    size_t offset;      // where to patch, in the stream of TwoRootsAndAChild
    uint32_t value;     // u32 written there
    size_t truncateTo;  // 0: keep length
};

class DamagedTreeStream : public testing::TestWithParam<DamageCase> {};

TEST_P(DamagedTreeStream, RaisesTreeStreamError) {
    auto bytes = WriteTreeStream(TwoRootsAndAChild());
    const auto& c = GetParam();
    if (c.offset) {
        const auto v = U32(c.value);
        std::copy(v.begin(), v.end(), bytes.begin() + static_cast<long>(c.offset));
    }
    if (c.truncateTo) bytes.resize(c.truncateTo);
    EXPECT_THROW(ReadTreeStream(bytes), ETreeStreamError);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedTreeStream,
    testing::Values(DamageCase{"identifier", 2, 0x41, 0}, DamageCase{"version_3", 6, 3, 0},
                    DamageCase{"root_count_too_large", 12, 1000, 0},
                    DamageCase{"node_chunk_type", 16, 7, 0},
                    DamageCase{"node_size_past_end", 20, 0x7FFFFFF0, 0},
                    DamageCase{"negative_node_size", 20, 0xFFFFFFFF, 0},
                    DamageCase{"base_chunk_missing", 24, 4, 0},
                    DamageCase{"base_size_past_node", 28, 0x60, 0},
                    DamageCase{"base_body_short", 28, 16, 0},
                    DamageCase{"child_count_too_large", 32, 0x10000000, 0},
                    DamageCase{"truncated", 0, 0, 60}, DamageCase{"no_identifier", 0, 0, 5}),
    [](const auto& info) { return info.param.name; });

}  // namespace
