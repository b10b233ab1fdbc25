// Run-length coding byte for byte.
#include "store/codec_rle.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<uint8_t>;

struct RleCase {
    const char* name;
    Bytes plain;
    Bytes coded;
};

class RleCoding : public testing::TestWithParam<RleCase> {};

// The compressor must produce exactly the listed bytes, and expanding those listed bytes must give
// back the plain bytes.
TEST_P(RleCoding, CodesAndExpandsExactly) {
    Bytes coded;
    {
        store::ByteInput in(GetParam().plain);
        store::ByteOutput out(coded);
        store::RleCodec().Compress(in, out);
    }
    EXPECT_EQ(coded, GetParam().coded);
    store::ByteInput in(GetParam().coded);
    Bytes plain;
    store::RleCodec().Expand(in, plain, 0);
    EXPECT_EQ(plain, GetParam().plain);
}

Bytes Run(size_t n, uint8_t b) { return Bytes(n, b); }

// 0x94 marks a run. 94 00 stands for a literal 0x94. "b 94 n" makes n copies of b in total, so 300
// × 0x41 splits into 255 (0xFF) + 45 (0x2D). At the start the previous byte is an implicit zero,
// which is why 94 04 yields three zeros.
INSTANTIATE_TEST_SUITE_P(
    Compression, RleCoding,
    testing::Values(RleCase{"LeadingZerosJoinTheImplicitOne", {0x00, 0x00, 0x00, 0x41}, {0x94, 0x04, 0x41}},
                    RleCase{"PairStaysLiteral", {0x41, 0x41}, {0x41, 0x41}},
                    RleCase{"MarkerIsEscaped", {0x94}, {0x94, 0x00}},
                    RleCase{"RunOf300Splits", Run(300, 0x41), {0x41, 0x94, 0xFF, 0x41, 0x94, 0x2D}},
                    RleCase{"SingleLeadingZero", {0x00, 0x42}, {0x00, 0x42}},
                    RleCase{"MarkerRunsArePairs", {0x94, 0x94, 0x94}, {0x94, 0x00, 0x94, 0x00, 0x94, 0x00}},
                    RleCase{"RunAfterMarkerRepeatsTheMarker", {0x94, 0x41, 0x41, 0x41}, {0x94, 0x00, 0x41, 0x94, 0x03}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RleExpand, CountAfterAMarkerPairRepeatsTheMarker) {
    // After 94 00, the previous byte is 0x94 itself.
    const Bytes coded = {0x94, 0x00, 0x94, 0x03};
    store::ByteInput in(coded);
    Bytes plain;
    store::RleCodec().Expand(in, plain, 0);
    EXPECT_EQ(plain, Bytes(3, 0x94));
}

}  // namespace
