// LZHUF codes longer than 16 bits: the adaptive tree is driven into a Fibonacci
// chain of frequencies, which no text a match finder parses makes reliably.
#include "store/codec_lzh.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Bytes = std::vector<uint8_t>;

// Characters 'A'.. with Fibonacci frequencies times 5, the most frequent first
// (the order in which the adaptive tree grows deepest), then every other byte
// value once: the first of those gets a 17-bit code.
Bytes SkewedText() {
    std::vector<unsigned> freq = {5, 5};
    while (freq.size() < 17) freq.push_back(freq[freq.size() - 1] + freq[freq.size() - 2]);
    Bytes text;
    for (size_t i = freq.size(); i-- > 0;) text.insert(text.end(), freq[i], static_cast<uint8_t>('A' + i));
    for (int b = 0; b < 256; ++b)
        if (b < 'A' || b >= 'A' + 17) text.push_back(static_cast<uint8_t>(b));
    return text;
}

TEST(LzhLongCodes, CodesPastSixteenBitsAreWrittenWholeAndExpand) {
    const Bytes text = SkewedText();
    Bytes coded;
    store::ByteOutput out(coded);
    store::LzhWriter writer(out);
    for (uint8_t b : text) writer.Char(b);
    writer.Match(60, 1);
    writer.Match(3, 4096);
    writer.Finish();
    EXPECT_GT(writer.LongestCode(), 16);

    Bytes expected = text;
    expected.insert(expected.end(), 60, text.back());
    for (int k = 0; k < 3; ++k) expected.push_back(expected[expected.size() - 4096]);

    store::ByteInput in(coded);
    Bytes back;
    store::LzhCodec codec;
    EXPECT_TRUE(codec.Expand(in, back, expected.size()));
    EXPECT_EQ(back, expected);
}

TEST(LzhLongCodes, CompressorRoundTripsTheSkewedText) {
    Bytes text = SkewedText();
    // Repeated with a changing stride so the match finder meets long and short matches.
    for (int r = 0; r < 4; ++r) text.insert(text.end(), text.begin() + r * 37, text.begin() + 3000 + r * 500);
    Bytes coded;
    store::ByteInput in(text);
    store::ByteOutput out(coded);
    store::LzhCodec codec;
    codec.Compress(in, out);
    store::ByteInput back(coded);
    Bytes expanded;
    store::LzhCodec expander;
    expander.Expand(back, expanded, text.size());
    EXPECT_EQ(expanded, text);
}

TEST(LzhExpand, MatchBeforeTheStartReadsTheInitialRing) {
    // Distances up to 4036 reach the leading spaces, beyond them the zero tail.
    Bytes coded;
    store::ByteOutput out(coded);
    store::LzhWriter writer(out);
    writer.Match(4, 4036);
    writer.Match(3, 4096);
    writer.Finish();
    store::ByteInput in(coded);
    Bytes back;
    store::LzhCodec codec;
    codec.Expand(in, back, 7);
    EXPECT_EQ(back, Bytes({0x20, 0x20, 0x20, 0x20, 0x00, 0x00, 0x00}));
}

}  // namespace
