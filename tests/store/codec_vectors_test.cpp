// The expanders against independent reference streams, and every compressor
// round-tripping the same files.
#include "store/codec_lh5.h"
#include "store/codec_lzh.h"
#include "store/codec_rle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // EXPECT_TRUE does not stop the test, so an unreadable file gives an empty buffer and the
    // comparison then fails with the path reported.
    EXPECT_TRUE(in) << path;
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::filesystem::path DataDir() { return std::filesystem::path(TESSALY_TESTDATA) / "compression"; }

// Expand's return value, whether the expansion finished, is passed out only when the caller asks
// for it.
Bytes ExpandWith(store::Codec& codec, const Bytes& coded, uint64_t size, bool* complete = nullptr) {
    store::ByteInput in(coded);
    Bytes out;
    const bool done = codec.Expand(in, out, size);
    if (complete) *complete = done;
    return out;
}

Bytes CompressWith(store::Codec& codec, const Bytes& plain) {
    store::ByteInput in(plain);
    Bytes out;
    store::ByteOutput sink(out);
    codec.Compress(in, sink);
    return out;
}

struct VectorCase {
    const char* name;
    const char* folder;
    const char* suffix;
};

class ReferenceStream : public testing::TestWithParam<VectorCase> {};

TEST_P(ReferenceStream, ExpandsToPlainExactly) {
    const VectorCase& c = GetParam();
    const Bytes plain = ReadFile(DataDir() / "plain" / c.name);
    const Bytes coded = ReadFile(DataDir() / c.folder / (std::string(c.name) + c.suffix));
    // The folder name picks the codec: "lzhuf" streams go to LzhCodec, and all others go to
    // Lh5Codec.
    std::unique_ptr<store::Codec> codec;
    if (std::string(c.folder) == "lzhuf")
        codec = std::make_unique<store::LzhCodec>();
    else
        codec = std::make_unique<store::Lh5Codec>();
    bool complete = false;
    EXPECT_EQ(ExpandWith(*codec, coded, plain.size(), &complete), plain);
    // Matching the bytes is not enough: the expander must also report that it finished.
    EXPECT_TRUE(complete);
}

INSTANTIATE_TEST_SUITE_P(
    Compression, ReferenceStream,
    testing::Values(VectorCase{"gpl3.txt", "lzhuf", ".lzhuf"}, VectorCase{"hello.txt", "lzhuf", ".lzhuf"},
                    VectorCase{"licenses.txt", "lzhuf", ".lzhuf"}, VectorCase{"notes.rtf", "lzhuf", ".lzhuf"},
                    VectorCase{"one.bin", "lzhuf", ".lzhuf"}, VectorCase{"random4k.bin", "lzhuf", ".lzhuf"},
                    VectorCase{"run100k.bin", "lzhuf", ".lzhuf"}, VectorCase{"gpl3.txt", "lh5", ".lh5"},
                    VectorCase{"hello.txt", "lh5", ".lh5"}, VectorCase{"licenses.txt", "lh5", ".lh5"},
                    VectorCase{"notes.rtf", "lh5", ".lh5"}, VectorCase{"run100k.bin", "lh5", ".lh5"}),
    [](const testing::TestParamInfo<VectorCase>& info) {
        // gtest parameter names accept only letters, digits and underscores, so the dots become
        // '_'.
        std::string n = std::string(info.param.folder) + "_" + info.param.name;
        for (char& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

struct CodecCase {
    const char* name;
    std::function<std::unique_ptr<store::Codec>()> make;
};

class RoundTrip : public testing::TestWithParam<CodecCase> {};

TEST_P(RoundTrip, EveryPlainFile) {
    for (const auto& entry : std::filesystem::directory_iterator(DataDir() / "plain")) {
        const Bytes plain = ReadFile(entry.path());
        // Compressing and expanding use separate codec objects, so the expansion depends only on
        // the coded bytes.
        auto codec = GetParam().make();
        const Bytes coded = CompressWith(*codec, plain);
        auto expander = GetParam().make();
        EXPECT_EQ(ExpandWith(*expander, coded, plain.size()), plain) << entry.path();
    }
}

TEST_P(RoundTrip, RandomInputs) {
    std::mt19937 rng(12345);
    for (int round = 0; round < 40; ++round) {
        // The first 20 rounds use sizes below 300, and the rest go up to 40000. Alphabets range
        // from 1 to 256 values.
        const size_t size = rng() % (round < 20 ? 300 : 40000);
        const int alphabet = 1 + rng() % 256;
        Bytes plain(size);
        for (auto& b : plain) b = static_cast<uint8_t>(rng() % alphabet);
        // Some runs and repeats so that matches of every length occur.
        for (size_t i = 0; i + 300 < size && rng() % 2; i += rng() % 1000)
            std::fill_n(plain.begin() + i, rng() % 300, plain[i]);
        auto codec = GetParam().make();
        const Bytes coded = CompressWith(*codec, plain);
        auto expander = GetParam().make();
        ASSERT_EQ(ExpandWith(*expander, coded, plain.size()), plain) << "round " << round;
    }
}

TEST_P(RoundTrip, EmptyInputMakesNoOutput) {
    auto codec = GetParam().make();
    // Each codec must write nothing at all for empty input.
    EXPECT_TRUE(CompressWith(*codec, {}).empty());
}

// Each codec factory makes both sides of every round trip.
INSTANTIATE_TEST_SUITE_P(
    Compression, RoundTrip,
    testing::Values(CodecCase{"RLE", [] { return std::make_unique<store::RleCodec>(); }},
                    CodecCase{"LZH", [] { return std::make_unique<store::LzhCodec>(); }},
                    CodecCase{"LH5", [] { return std::make_unique<store::Lh5Codec>(); }}),
    [](const testing::TestParamInfo<CodecCase>& info) { return std::string(info.param.name); });

}  // namespace
