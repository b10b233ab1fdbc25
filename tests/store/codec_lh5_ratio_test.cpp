// The -lh5- compressor against the sizes an independent archiver reaches on the
// same files: speed work on the match finder must not cost more than a few percent,
// and the match search and block splitting keep the output no larger than the archiver's.
#include "store/codec_lh5.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using Bytes = std::vector<uint8_t>;

struct SizeCase {
    const char* name;
    size_t referenceSize;
};

class Lh5Ratio : public testing::TestWithParam<SizeCase> {};

TEST_P(Lh5Ratio, WithinThreePercentOfTheReferenceArchiver) {
    const auto path = std::filesystem::path(TESSALY_TESTDATA) / "compression" / "plain" / GetParam().name;
    std::ifstream file(path, std::ios::binary);
    ASSERT_TRUE(file) << path;
    const Bytes plain((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    Bytes coded;
    store::ByteInput in(plain);
    store::ByteOutput out(coded);
    store::Lh5Codec().Compress(in, out);
    RecordProperty("coded_size", static_cast<int>(coded.size()));
    std::cout << "[ size     ] " << GetParam().name << ": " << coded.size() << " (reference "
              << GetParam().referenceSize << ")\n";
    EXPECT_LE(coded.size() * 100, GetParam().referenceSize * 103);
    EXPECT_LE(coded.size(), GetParam().referenceSize);
}

INSTANTIATE_TEST_SUITE_P(Compression, Lh5Ratio,
                         testing::Values(SizeCase{"gpl3.txt", 12633}, SizeCase{"licenses.txt", 27466},
                                         SizeCase{"notes.rtf", 10090}, SizeCase{"run100k.bin", 61}),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (c == '.') c = '_';
                             return name;
                         });

}  // namespace
