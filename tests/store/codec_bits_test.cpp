// The bounded bit reader and the canonical Huffman tables under the codecs.
#include "store/bit_io.h"
#include "store/compress_errors.h"
#include "store/huffman.h"

#include <gtest/gtest.h>

#include <numeric>
#include <utility>

namespace {

using Bytes = std::vector<uint8_t>;

// The three bytes hold 10110010 01111000 11111111, and the fields are cut from them in order,
// starting with the most significant bit of each byte.
TEST(BitReader, ReadsMostSignificantFirstAcrossBytes) {
    const Bytes data = {0b10110010, 0b01111000, 0xFF};
    store::ByteInput in(data);
    store::BitReader bits(in);
    EXPECT_EQ(bits.Get(3), 0b101u);
    // Peek does not move the position: the nine bits that the next Get returns begin with the same
    // seven bits, 1001001.
    EXPECT_EQ(bits.Peek(7), 0b1001001u);
    EXPECT_EQ(bits.Get(9), 0b100100111u);
    // This takes the last four bits of the second byte (1000) and all eight bits of 0xFF. That
    // makes 3 + 9 + 12 = 24 bits read out of 24, so no padding is counted.
    EXPECT_EQ(bits.Get(12), 0b100011111111u);
    EXPECT_EQ(bits.PaddingUsed(), 0u);
    EXPECT_FALSE(bits.RanDry());
}

// Reading past the end yields zero bits that PaddingUsed counts. The test expects 32 such bits to
// be tolerated, and the 33rd to set RanDry.
TEST(BitReader, CountsZeroPaddingAndRunsDryPastALookAhead) {
    const Bytes data = {0xFF};
    store::ByteInput in(data);
    store::BitReader bits(in);
    EXPECT_EQ(bits.Get(8), 0xFFu);
    EXPECT_EQ(bits.Get(16), 0u);
    EXPECT_EQ(bits.Get(16), 0u);
    // Two reads of 16 bits past the single byte give 32 padding bits, and all of them read as
    // zero.
    EXPECT_EQ(bits.PaddingUsed(), 32u);
    EXPECT_FALSE(bits.RanDry());
    bits.Get(1);
    EXPECT_TRUE(bits.RanDry());
}

TEST(BitWriter, PacksMostSignificantFirstAndPadsTheLastByte) {
    Bytes out;
    store::ByteOutput sink(out);
    store::BitWriter bits(sink);
    bits.Put(3, 0b101);
    bits.Put(9, 0b100100111);
    bits.Put(1, 1);
    // The fields add up to 13 bits: 10110010 then 01111. Flush fills the remaining three bits of
    // the second byte with zeros, which gives 01111000.
    bits.Flush();
    EXPECT_EQ(out, Bytes({0b10110010, 0b01111000}));
}

// Fields of every width 1..32, far more than the writer holds back, read back exactly.
TEST(BitWriter, LongRunsOfMixedWidthsReadBackExactly) {
    Bytes out;
    store::ByteOutput sink(out);
    store::BitWriter bits(sink);
    std::vector<std::pair<int, uint32_t>> fields;
    // A linear congruential step supplies varied 32-bit values. Unsigned arithmetic wraps modulo
    // 2^32, so the sequence is the same on every run.
    uint32_t x = 12345;
    for (int i = 0; i < 5000; ++i) {
        x = x * 1103515245u + 12345u;
        const int n = 1 + i % 32;
        // The expected value is x masked to its low n bits. Width 32 takes x whole, because 1u <<
        // 32 is undefined.
        fields.emplace_back(n, n == 32 ? x : x & ((1u << n) - 1));
        bits.Put(n, x);  // bits above n must be ignored
    }
    bits.Flush();
    size_t total = 0;
    for (const auto& f : fields) total += f.first;
    // The output must be exactly the total bit count rounded up to whole bytes, so Flush pads at
    // most seven bits.
    ASSERT_EQ(out.size(), (total + 7) / 8);
    store::ByteInput in(out);
    store::BitReader reader(in);
    for (size_t i = 0; i < fields.size(); ++i) ASSERT_EQ(reader.Get(fields[i].first), fields[i].second) << i;
    // Reading exactly the written bits never goes past the last byte, so no padding may be
    // counted.
    EXPECT_EQ(reader.PaddingUsed(), 0u);
}

// The sink allows 100 bytes, while 1000 fields of 32 bits need 4000 bytes. The throw may come from
// Put or from Flush.
TEST(BitWriter, AllowanceStillEndsAnOutputThatWouldGrowTooLong) {
    Bytes out;
    store::ByteOutput sink(out, 100);
    store::BitWriter bits(sink);
    EXPECT_THROW(
        {
            for (int i = 0; i < 1000; ++i) bits.Put(32, 0xFFFFFFFFu);
            bits.Flush();
        },
        store::EUnableToCompress);
}

// With an allowance of 2, the third byte is the first one refused.
TEST(ByteOutput, AllowanceEndsAnOutputThatWouldGrowTooLong) {
    Bytes out;
    store::ByteOutput sink(out, 2);
    sink.Put(1);
    sink.Put(2);
    EXPECT_THROW(sink.Put(3), store::EUnableToCompress);
}

// Decodes every symbol of a code written with its canonical codes.
void ExpectDecodesAll(const std::vector<uint8_t>& lengths, int tableBits) {
    // Each symbol with a nonzero length is written in index order and then decoded in the same
    // order. Symbols of length zero have no code and are skipped both times.
    std::vector<uint16_t> codes(lengths.size());
    store::BuildCanonicalCodes(lengths, codes);
    Bytes data;
    store::ByteOutput sink(data);
    store::BitWriter writer(sink);
    for (size_t s = 0; s < lengths.size(); ++s)
        if (lengths[s]) writer.Put(lengths[s], codes[s]);
    writer.Flush();
    store::HuffmanDecoder decoder;
    decoder.Build(lengths, tableBits);
    store::ByteInput in(data);
    store::BitReader reader(in);
    for (size_t s = 0; s < lengths.size(); ++s) {
        if (lengths[s]) {
            EXPECT_EQ(decoder.Decode(reader), static_cast<int>(s));
        }
    }
}

// Shorter codes come first. Symbol 5 (length 2) gets 00. The length-3 codes start at (00 + 1) << 1
// = 010, so symbols 0 to 4 get 010 to 110. Length 4 starts at (110 + 1) << 1 = 1110. The code
// space sums to 1/4 + 5/8 + 2/16 = 1.
TEST(Huffman, CanonicalCodesShorterFirstAscendingWithinALength) {
    const std::vector<uint8_t> lengths = {3, 3, 3, 3, 3, 2, 4, 4};
    std::vector<uint16_t> codes(lengths.size());
    store::BuildCanonicalCodes(lengths, codes);
    EXPECT_EQ(codes, (std::vector<uint16_t>{0b010, 0b011, 0b100, 0b101, 0b110, 0b00, 0b1110, 0b1111}));
    ExpectDecodesAll(lengths, 8);
}

// Lengths 1 to 15 fill all but 1/2^15 of the space, and the two 16-bit codes fill exactly that
// remainder. Codes of 13 to 16 bits are longer than the 12-bit table.
TEST(Huffman, CodesLongerThanTheTableDecodeThroughTheSlowPath) {
    std::vector<uint8_t> lengths;
    for (int len = 1; len <= 15; ++len) lengths.push_back(static_cast<uint8_t>(len));
    lengths.push_back(16);
    lengths.push_back(16);
    ExpectDecodesAll(lengths, 12);
}

struct TableCase {
    const char* name;
    std::vector<uint8_t> lengths;
    bool valid;
};

class HuffmanTable : public testing::TestWithParam<TableCase> {};

// Build must throw ELZHBadDecodeTable unless the code space sums to exactly 1, or every length is
// zero.
TEST_P(HuffmanTable, AcceptsOnlyExactlyFullOrEmptyCodes) {
    store::HuffmanDecoder decoder;
    if (GetParam().valid)
        EXPECT_NO_THROW(decoder.Build(GetParam().lengths, 8));
    else
        EXPECT_THROW(decoder.Build(GetParam().lengths, 8), store::ELZHBadDecodeTable);
}

// {1,2,2} gives 1/2 + 1/4 + 1/4 = 1. {1,2} gives 3/4, and {0,1} gives 1/2, so both are underfull.
// {1,1,1} gives 3/2, which is overfull. A length of 17 is refused on its own.
INSTANTIATE_TEST_SUITE_P(Compression, HuffmanTable,
                         testing::Values(TableCase{"Full", {1, 2, 2}, true},
                                         TableCase{"Empty", {0, 0, 0}, true},
                                         TableCase{"Underfull", {1, 2}, false},
                                         TableCase{"OneCodeOfOneBit", {0, 1}, false},
                                         TableCase{"Overfull", {1, 1, 1}, false},
                                         TableCase{"LongerThanSixteen", {1, 17}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// An all-zero table builds without error, and only a Decode call throws.
TEST(Huffman, EmptyTableFailsOnlyWhenASymbolIsDecoded) {
    store::HuffmanDecoder decoder;
    decoder.Build(std::vector<uint8_t>(19, 0), 8);
    const Bytes data = {0x55, 0x55};
    store::ByteInput in(data);
    store::BitReader reader(in);
    EXPECT_THROW(decoder.Decode(reader), store::ELZHBadDecodeTable);
}

// BuildSingle makes symbol 7 decode without consuming input, so the full byte 0xAB is still there
// to read afterwards.
TEST(Huffman, SingleSymbolTakesNoBits) {
    store::HuffmanDecoder decoder;
    decoder.BuildSingle(7, 8);
    const Bytes data = {0xAB};
    store::ByteInput in(data);
    store::BitReader reader(in);
    EXPECT_EQ(decoder.Decode(reader), 7);
    EXPECT_EQ(reader.Get(8), 0xABu);
}

TEST(Huffman, BuiltLengthsStayWithinSixteenBitsAndFillTheCode) {
    // Fibonacci frequencies would give a 24-bit code unlimited.
    std::vector<uint32_t> freq = {1, 1};
    while (freq.size() < 25) freq.push_back(freq[freq.size() - 1] + freq[freq.size() - 2]);
    std::vector<uint8_t> lengths(freq.size());
    // The result is the number of symbols that received a code, here all 25, with every length
    // capped at 16.
    EXPECT_EQ(store::BuildCodeLengths(freq, 16, lengths), 25);
    uint32_t space = 0;
    for (uint8_t len : lengths) {
        EXPECT_GE(len, 1);
        EXPECT_LE(len, 16);
        // A code of length len takes 2^(16-len) of the 2^16 slots, so a total of exactly 2^16
        // means the code is full, neither over nor under.
        space += 1u << (16 - len);
    }
    EXPECT_EQ(space, 1u << 16);
    // In the Fibonacci sequence the last frequency is the largest.
    EXPECT_LT(lengths.back(), lengths.front()) << "the most frequent symbol gets the shortest code";
    ExpectDecodesAll(lengths, 12);
}

TEST(Huffman, FewerThanTwoSymbolsAskForTheSingleForm) {
    std::vector<uint8_t> lengths(5);
    // With only one nonzero frequency, the function returns 1 and leaves every length at zero, so
    // Build cannot be used; the single-symbol form above can.
    EXPECT_EQ(store::BuildCodeLengths(std::vector<uint32_t>{0, 0, 9, 0, 0}, 16, lengths), 1);
    EXPECT_EQ(lengths, std::vector<uint8_t>(5, 0));
}

}  // namespace
