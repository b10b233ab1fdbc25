// -lh5- block headers written bit by bit: what the table reader accepts, what it
// refuses, and how the expander ends on exhausted input.
#include "store/bit_io.h"
#include "store/codec_lh5.h"
#include "store/compress_errors.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using Bytes = std::vector<uint8_t>;

struct Bits {
    Bytes data;
    store::ByteOutput sink{data};
    store::BitWriter writer{sink};
    Bits& operator()(int n, uint32_t v) {
        writer.Put(n, v);
        return *this;
    }
    Bytes Done() {
        writer.Flush();
        return data;
    }
};

// Character-and-length table holding only `c`, with single-code position table.
void SingleCodeTables(Bits& b, uint32_t c) { b(5, 0)(5, 0)(9, 0)(9, c)(4, 0)(4, 0); }

bool Expand(const Bytes& coded, uint64_t size, Bytes& out) {
    store::ByteInput in(coded);
    store::Lh5Codec codec;
    return codec.Expand(in, out, size);
}

struct BadCase {
    const char* name;
    std::function<void(Bits&)> write;
};

class Lh5BadTable : public testing::TestWithParam<BadCase> {};

TEST_P(Lh5BadTable, RaisesBadDecodeTable) {
    Bits b;
    b(16, 1);
    GetParam().write(b);
    const Bytes coded = b(32, 0)(32, 0).Done();
    Bytes out;
    try {
        Expand(coded, 10, out);
        FAIL() << "accepted";
    } catch (const store::ELZHBadDecodeTable& e) {
        EXPECT_STREQ(e.what(), "Bad decode table in archive!");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Compression, Lh5BadTable,
    testing::Values(
        // Three code-length codes of one bit over-fill the code space.
        BadCase{"OverfullCodeLengthTable", [](Bits& b) { b(5, 3)(3, 1)(3, 1)(3, 1)(2, 0); }},
        BadCase{"UnderfullCodeLengthTable", [](Bits& b) { b(5, 2)(3, 1)(3, 2); }},
        BadCase{"CountLargerThanTable", [](Bits& b) { b(5, 20); }},
        BadCase{"SingleCodeOutOfRange", [](Bits& b) { b(5, 0)(5, 19); }},
        // 111, ten more ones, 0: length 17.
        BadCase{"LengthAboveSixteen", [](Bits& b) { b(5, 1)(3, 7)(10, 0x3FF)(1, 0); }},
        BadCase{"CharacterCountAbove510", [](Bits& b) { b(5, 0)(5, 3)(9, 511); }},
        BadCase{"CharacterSingleCodeOutOfRange", [](Bits& b) { b(5, 0)(5, 0)(9, 0)(9, 510); }},
        // Code-length codes 2 and 3 of one bit each; code 2 then asks for 20 + 500 zeros.
        BadCase{"ZeroRunPastCharacterTable",
                [](Bits& b) { b(5, 4)(3, 0)(3, 0)(3, 1)(2, 0)(3, 1)(9, 510)(1, 0)(9, 500); }},
        BadCase{"PositionCountAbove14", [](Bits& b) { b(5, 0)(5, 0)(9, 0)(9, 'a')(4, 15); }},
        // A character table with no codes at all, read through an empty code-length table.
        BadCase{"SymbolFromAnEmptyTable", [](Bits& b) { b(5, 3)(3, 0)(3, 0)(3, 0)(2, 0)(9, 1); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Lh5Expand, AllZeroPositionTableIsAcceptedWhenUnused) {
    Bits b;
    b(16, 5)(5, 0)(5, 0)(9, 0)(9, 'A')(4, 3)(3, 0)(3, 0)(3, 0);
    Bytes out;
    EXPECT_TRUE(Expand(b.Done(), 5, out));
    EXPECT_EQ(out, Bytes(5, 'A'));
}

TEST(Lh5Expand, BlockCountZeroMeans65536Codes) {
    Bits b;
    b(16, 0);
    SingleCodeTables(b, 'x');
    b(16, 4464);
    SingleCodeTables(b, 'y');
    Bytes out;
    EXPECT_TRUE(Expand(b.Done(), 70000, out));
    Bytes expected(65536, 'x');
    expected.insert(expected.end(), 4464, 'y');
    EXPECT_EQ(out, expected);
}

TEST(Lh5Expand, MatchBeforeTheStartReadsSpaces) {
    // One code: a match of 3 (code 256); position code 3 plus low bits 01: distance 6.
    Bits c;
    c(16, 1)(5, 0)(5, 0)(9, 0)(9, 256)(4, 0)(4, 3)(2, 1);
    Bytes out;
    EXPECT_TRUE(Expand(c.Done(), 3, out));
    EXPECT_EQ(out, Bytes(3, 0x20));
}

TEST(Lh5Expand, AppendsBehindEarlierBytesWhichTheWindowDoesNotSee) {
    Bits c;
    c(16, 1)(5, 0)(5, 0)(9, 0)(9, 256)(4, 0)(4, 3)(2, 1);
    Bytes out{'Q', 'Q'};
    EXPECT_TRUE(Expand(c.Done(), 3, out));
    EXPECT_EQ(out, Bytes({'Q', 'Q', 0x20, 0x20, 0x20}));
}

TEST(Lh5Expand, LastMatchRunningPastTheSizeIsCompleted) {
    // One code: a match of 10 (code 263) at distance 1.
    Bits c;
    c(16, 1)(5, 0)(5, 0)(9, 0)(9, 263)(4, 0)(4, 0);
    Bytes out;
    EXPECT_TRUE(Expand(c.Done(), 4, out));
    EXPECT_EQ(out, Bytes(10, 0x20));
}

TEST(Lh5Expand, AnExactReservationIsNeverOutgrown) {
    Bytes plain;
    for (int i = 0; i < 70000; ++i) plain.push_back(static_cast<uint8_t>("outline "[i % 8] + (i % 4099 == 0)));
    Bytes coded;
    store::ByteInput in(plain);
    store::ByteOutput sink(coded);
    store::Lh5Codec().Compress(in, sink);
    Bytes out;
    out.reserve(plain.size());
    const uint8_t* before = out.data();
    EXPECT_TRUE(Expand(coded, plain.size(), out));
    EXPECT_EQ(out, plain);
    EXPECT_EQ(out.data(), before) << "the output was reallocated";
}

TEST(Lh5Expand, ZeroInputWithHugeSizeStopsAfterItsInput) {
    // Zero bits make a valid block of 65536 zero-bit codes; the next header lies in padding.
    const Bytes zeros(8, 0);
    Bytes out;
    EXPECT_FALSE(Expand(zeros, uint64_t{1} << 40, out));
    EXPECT_EQ(out.size(), 65536u);
}

TEST(Lh5Expand, TruncatedStreamReportsIncomplete) {
    Bytes plain;
    for (int i = 0; i < 5000; ++i) plain.push_back(static_cast<uint8_t>("tessaly"[i % 7] + i / 700));
    Bytes coded;
    {
        store::ByteInput in(plain);
        store::ByteOutput out(coded);
        store::Lh5Codec codec;
        codec.Compress(in, out);
    }
    coded.resize(coded.size() / 2);
    Bytes out;
    EXPECT_FALSE(Expand(coded, plain.size(), out));
    EXPECT_LT(out.size(), plain.size());
}

}  // namespace
