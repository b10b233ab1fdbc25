// -lh5- and LZHUF beside zlib level 6 on a 20 MB mix of RTF and text built from
// the compression test files; -lh5- beside zlib also on topic-sized texts (the
// store's writes) and on the store's tree record (expanded on every open).
#include "store/codec_lh5.h"
#include "store/codec_lzh.h"
#include "store/compress.h"
#include "store/tree_stream.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

namespace {

using Bytes = std::vector<uint8_t>;

// Builds the 20 MB mix once, on first use, and keeps it for every benchmark. The four files are
// repeated in turn until the size is reached.
const Bytes& Mix() {
    static const Bytes mix = [] {
        // Not __FILE__: a compiler cache may make it relative to the build.
        const auto dir = std::filesystem::path(TESSALY_TESTDATA) / "compression" / "plain";
        std::vector<Bytes> files;
        for (const char* name : {"notes.rtf", "gpl3.txt", "licenses.txt", "hello.txt"}) {
            std::ifstream in(dir / name, std::ios::binary);
            files.emplace_back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // An unreadable or empty file would leave nothing to repeat, so the benchmark stops
            // here instead.
            if (files.back().empty()) throw std::runtime_error("missing " + (dir / name).string());
        }
        Bytes out;
        // 20 << 20 is 20,971,520 bytes, so the mix is exactly that long.
        constexpr size_t kSize = 20u << 20;
        for (size_t i = 0; out.size() < kSize; ++i) {
            const Bytes& f = files[i % files.size()];
            // The last copy is cut short: once out holds kSize - 100 bytes, only 100 bytes of the
            // next file go in, and the loop ends.
            out.insert(out.end(), f.begin(), f.begin() + std::min(f.size(), kSize - out.size()));
        }
        return out;
    }();
    return mix;
}

// Runs one codec over all of in and returns the coded bytes. The reserve only sets a starting
// capacity sized for about 2:1.
Bytes Encode(store::Codec& codec, const Bytes& in) {
    Bytes out;
    out.reserve(in.size() / 2);
    store::ByteInput input(in);
    store::ByteOutput output(out);
    codec.Compress(input, output);
    return out;
}

// The mix's -lh5- size from the independent archiver (tests/data/compression/README.md).
constexpr double kReferenceLh5MixSize = 5758202;

// Times compressing the whole mix. A new codec is built inside the timed loop, so its construction
// counts too.
template <typename C>
void BM_Compress(benchmark::State& state) {
    const Bytes& data = Mix();
    size_t coded = 0;
    for (auto _ : state) {
        C codec;
        coded = Encode(codec, data).size();
        benchmark::DoNotOptimize(coded);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
    // coded holds the size from the last iteration; every iteration codes the same input.
    state.counters["ratio"] = double(coded) / double(data.size());
    // Only the -lh5- codec has an outside size to compare with, so only it reports vs_reference.
    if constexpr (std::is_same_v<C, store::Lh5Codec>) state.counters["vs_reference"] = double(coded) / kReferenceLh5MixSize;
}

// The mix is coded once, untimed. Each iteration then expands it back and compares it with the
// original, and that comparison is part of the time.
template <typename C>
void BM_Expand(benchmark::State& state) {
    const Bytes& data = Mix();
    C encoder;
    const Bytes coded = Encode(encoder, data);
    for (auto _ : state) {
        C codec;
        Bytes out;
        out.reserve(data.size());
        store::ByteInput input(coded);
        // The expected length is passed in, so the codec knows where to stop.
        codec.Expand(input, out, data.size());
        if (out != data) state.SkipWithError("expanded bytes differ");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

// Compresses the whole mix through the item layer with coLH5 and expands it again, both timed.
void BM_ItemLh5RoundTrip(benchmark::State& state) {
    const Bytes& data = Mix();
    store::TCompress compress;
    for (auto _ : state) {
        const Bytes item = compress.Compress(data, store::coLH5);
        benchmark::DoNotOptimize(compress.Expand(item));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

// Topic-sized texts (2 KB) through the item layer, as the object store sends them.
void BM_ItemLh5SmallTexts(benchmark::State& state) {
    const Bytes& data = Mix();
    store::TCompress compress;
    constexpr size_t kText = 2048;
    size_t at = 0;
    for (auto _ : state) {
        // The 2 KB window starts at at. Because at stays below size - 2048, the window always ends
        // inside the mix.
        const std::span<const uint8_t> text(data.data() + at, kText);
        const Bytes item = compress.Compress(text, store::coLH5);
        benchmark::DoNotOptimize(compress.Expand(item));
        // Moves the window on for the next iteration. From 0 it goes to 7919, then 15838, and so
        // on, wrapping around modulo size - 2048.
        at = (at + 7919) % (data.size() - kText);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kText));
}

// zlib at level 6 on the same moving 2 KB windows. Both buffers are allocated once, outside the
// loop.
void BM_ZlibSmallTexts(benchmark::State& state) {
    const Bytes& data = Mix();
    constexpr size_t kText = 2048;
    // compressBound(2048) is large enough for any 2048-byte input, so compress2 always has room.
    Bytes coded(compressBound(kText)), back(kText);
    size_t at = 0;
    for (auto _ : state) {
        uLongf size = coded.size();
        compress2(coded.data(), &size, data.data() + at, kText, 6);
        uLongf backSize = back.size();
        uncompress(back.data(), &backSize, coded.data(), size);
        benchmark::DoNotOptimize(back.data());
        at = (at + 7919) % (data.size() - kText);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kText));
}

// Texts of 200 B to 8 KB cut from a corpus of twenty words and RTF controls, as
// the store benchmark writes them: per-text costs and very repetitive data.
struct TopicTexts {
    // A single shared text that every slice is cut from.
    Bytes corpus;
    // Each pair is an offset and a length in the corpus.
    std::vector<std::pair<uint32_t, uint32_t>> slices;
    // The sum of all slice lengths, used for throughput and ratio.
    size_t bytes = 0;
};

const TopicTexts& Topics() {
    static const TopicTexts texts = [] {
        TopicTexts t;
        // The seed is fixed, so each run cuts the same texts.
        std::mt19937 rng(20261214);
        const char* words[] = {"the", "topic", "notes", "outline", "varnook", "{\\b bold}", "\\par", "link",
                               "[~JUMPVKN::Topic]", "meeting", "project", "keyword", "1999", "and", "of",
                               "\\tab", "document", "import", "{\\i text}", "list"};
        // The corpus is at least 1 MiB + 8 KB. That way a slice at the largest offset, 1 << 20,
        // with the largest size, 8192, still ends inside it.
        while (t.corpus.size() < (1u << 20) + 8192) {
            // The array has 20 words, so rng() % 20 picks one of them.
            const std::string w = std::string(words[rng() % 20]) + ' ';
            t.corpus.insert(t.corpus.end(), w.begin(), w.end());
        }
        std::uniform_int_distribution<uint32_t> size(200, 8192), offset(0, 1u << 20);
        // 2000 slices, each with a random offset and a length from 200 to 8192.
        for (int i = 0; i < 2000; ++i) {
            t.slices.emplace_back(offset(rng), size(rng));
            t.bytes += t.slices.back().second;
        }
        return t;
    }();
    return texts;
}

void BM_Lh5CompressTopics(benchmark::State& state) {
    const TopicTexts& t = Topics();
    size_t coded = 0;
    for (auto _ : state) {
        // The total is reset each iteration, so the ratio covers one pass over all 2000 texts.
        coded = 0;
        for (const auto& [at, size] : t.slices) {
            // A new codec and a copy of the slice for each text, both timed, so per-text setup
            // costs are counted.
            store::Lh5Codec codec;
            coded += Encode(codec, Bytes(t.corpus.begin() + at, t.corpus.begin() + at + size)).size();
        }
        benchmark::DoNotOptimize(coded);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(t.bytes));
    state.counters["ratio"] = double(coded) / double(t.bytes);
}

void BM_ZlibCompressTopics6(benchmark::State& state) {
    const TopicTexts& t = Topics();
    // Sized for the largest slice, 8192 bytes, so one buffer fits every text.
    Bytes out(compressBound(8192));
    size_t coded = 0;
    for (auto _ : state) {
        coded = 0;
        for (const auto& [at, size] : t.slices) {
            uLongf outSize = out.size();
            compress2(out.data(), &outSize, t.corpus.data() + at, size, 6);
            coded += outSize;
        }
        benchmark::DoNotOptimize(coded);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(t.bytes));
    state.counters["ratio"] = double(coded) / double(t.bytes);
}

// The store's tree record of a 100,000-topic document: a very repetitive 5 MB
// stream, expanded through the item layer on every document open.
const Bytes& TreeRecord() {
    // 100,000 nodes in groups of four: every node with i % 4 == 0 is a root, and the next three
    // are its children. That gives 25,000 roots with 3 children each.
    static const Bytes stream = [] {
        store::TTreeStreamData tree;
        int32_t parent = store::TTreeStreamData::kNoParent;
        for (int32_t i = 0; i < 100000; ++i) {
            uint8_t payload[10] = {};
            const int32_t rec = 500 + 2 * i;
            // Writes rec into the first four payload bytes, least significant first. For i = 1,
            // rec = 502 = 0x1F6, giving F6 01 00 00. The other six bytes stay zero.
            for (int b = 0; b < 4; ++b) payload[b] = static_cast<uint8_t>(rec >> (8 * b));
            const bool child = i % 4 != 0;
            const int32_t node =
                tree.Add(child ? parent : store::TTreeStreamData::kNoParent, store::TTreeNodeHeader{}, payload);
            // Only roots become the parent of the nodes that follow.
            if (!child) parent = node;
        }
        return store::WriteTreeStream(tree);
    }();
    return stream;
}

void BM_ItemLh5ExpandTree(benchmark::State& state) {
    const Bytes& stream = TreeRecord();
    store::TCompress compress;
    // Compressed once, untimed; only the expansion is timed.
    const Bytes item = compress.Compress(stream, store::coLH5);
    for (auto _ : state) benchmark::DoNotOptimize(compress.Expand(item));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
    // Item size over the raw stream size.
    state.counters["ratio"] = double(item.size()) / double(stream.size());
}

void BM_ZlibInflateTree(benchmark::State& state) {
    const Bytes& stream = TreeRecord();
    Bytes coded(compressBound(stream.size()));
    uLongf codedSize = coded.size();
    compress2(coded.data(), &codedSize, stream.data(), stream.size(), 6);
    for (auto _ : state) {
        // The output buffer is allocated and zero-filled inside the timed loop.
        Bytes out(stream.size());
        uLongf size = out.size();
        uncompress(out.data(), &size, coded.data(), codedSize);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
    state.counters["ratio"] = double(codedSize) / double(stream.size());
}

void BM_ZlibCompress6(benchmark::State& state) {
    const Bytes& data = Mix();
    Bytes out(compressBound(data.size()));
    // After the loop, size holds the coded length from the last iteration, which the ratio uses.
    uLongf size = 0;
    for (auto _ : state) {
        size = out.size();
        compress2(out.data(), &size, data.data(), data.size(), 6);
        benchmark::DoNotOptimize(size);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
    state.counters["ratio"] = double(size) / double(data.size());
}

void BM_ZlibInflate(benchmark::State& state) {
    const Bytes& data = Mix();
    Bytes coded(compressBound(data.size()));
    uLongf codedSize = coded.size();
    compress2(coded.data(), &codedSize, data.data(), data.size(), 6);
    // The output buffer is reused across iterations, so allocation is not timed here.
    Bytes out(data.size());
    for (auto _ : state) {
        uLongf size = out.size();
        uncompress(out.data(), &size, coded.data(), codedSize);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

// Pairs of registrations put each -lh5- benchmark beside its zlib counterpart.
BENCHMARK(BM_Compress<store::Lh5Codec>)->Name("Lh5Compress")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibCompress6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Expand<store::Lh5Codec>)->Name("Lh5Expand")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lh5CompressTopics)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibCompressTopics6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ItemLh5ExpandTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibInflateTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ItemLh5RoundTrip)->Unit(benchmark::kMillisecond);
// These two have no unit set, so they report in the library's default unit.
BENCHMARK(BM_ItemLh5SmallTexts);
BENCHMARK(BM_ZlibSmallTexts);
BENCHMARK(BM_Compress<store::LzhCodec>)->Name("LzhCompress")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Expand<store::LzhCodec>)->Name("LzhExpand")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
