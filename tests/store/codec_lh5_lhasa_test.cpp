// Our -lh5- streams checked by an independent decoder: each is wrapped in an LHA
// level-0 archive and tested with `lhasa t`.
#include "store/codec_lh5.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace {

using Bytes = std::vector<uint8_t>;

// This is a bitwise CRC-16 with the reflected polynomial 0xA001 and a zero start value. It is
// computed over the plain data for the level-0 header.
uint16_t Crc16(const Bytes& data) {
    uint16_t crc = 0;
    for (uint8_t b : data) {
        crc ^= b;
        for (int i = 0; i < 8; ++i) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    return crc;
}

// Writes the value least significant byte first.
void PutU32(Bytes& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The header body holds, in order: the method id, the coded size, the plain size, the time stamp,
// the attribute, the level, the name with a one-byte length, and the CRC of the plain data. The
// header size byte and the checksum byte are placed before the body.
Bytes LhaLevel0(const std::string& name, const Bytes& plain, const Bytes& coded) {
    Bytes h = {'-', 'l', 'h', '5', '-'};
    PutU32(h, static_cast<uint32_t>(coded.size()));
    PutU32(h, static_cast<uint32_t>(plain.size()));
    PutU32(h, 0x5A210000);  // 2025-01-01 00:00 in MS-DOS form
    h.push_back(0x20);      // archive attribute
    h.push_back(0);         // header level
    h.push_back(static_cast<uint8_t>(name.size()));
    h.insert(h.end(), name.begin(), name.end());
    const uint16_t crc = Crc16(plain);
    h.push_back(static_cast<uint8_t>(crc));
    h.push_back(static_cast<uint8_t>(crc >> 8));
    uint8_t sum = 0;
    // The checksum is the sum of the body bytes modulo 256, which the uint8_t wrap-around
    // produces.
    for (uint8_t b : h) sum = static_cast<uint8_t>(sum + b);
    Bytes archive;
    // The 3 covers the size byte, the checksum byte and the trailing zero.
    archive.reserve(h.size() + coded.size() + 3);
    archive.push_back(static_cast<uint8_t>(h.size()));
    archive.push_back(sum);
    archive.insert(archive.end(), h.begin(), h.end());
    archive.insert(archive.end(), coded.begin(), coded.end());
    archive.push_back(0);  // end of archive
    return archive;
}

// Returns true when the shell's command -v finds lhasa on the PATH.
bool LhasaAvailable() { return std::system("command -v lhasa >/dev/null 2>&1") == 0; }

struct Sample {
    std::string name;
    Bytes plain;
};

std::vector<Sample> Samples() {
    std::vector<Sample> out;
    // Every file in the plain test-data folder becomes one sample, named after its file.
    const auto dir = std::filesystem::path(TESSALY_TESTDATA) / "compression" / "plain";
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::ifstream in(entry.path(), std::ios::binary);
        out.push_back({entry.path().filename().string(),
                       Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>())});
    }
    // Several blocks and slides of the text buffer, with long matches and runs.
    std::mt19937 rng(5);
    Bytes big;
    while (big.size() < 200000) {
        const size_t run = rng() % 300;
        // Copies start only after 9000 bytes, so from = size - 1 - (up to 8189) stays in range.
        // Distances of up to 8190 stay inside the 8 KiB window of -lh5-.
        if (rng() % 3 == 0 && big.size() > 9000) {
            const size_t from = big.size() - 1 - rng() % 8190;
            // from + i always stays below the current size, because each push grows the buffer by
            // one. A copy can therefore overlap the bytes it is still appending, as a long run
            // does.
            for (size_t i = 0; i < run; ++i) big.push_back(big[from + i]);
        } else {
            for (size_t i = 0; i < run; ++i) big.push_back(static_cast<uint8_t>('a' + rng() % 20));
        }
    }
    out.push_back({"mixed.bin", big});
    return out;
}

TEST(Lh5Lhasa, IndependentDecoderAcceptsOurStreams) {
    if (!LhasaAvailable()) {
        // A missing tool is a failure when CI is set to "true", and a skip otherwise.
        if (const char* ci = std::getenv("CI"); ci && std::string(ci) == "true")
            FAIL() << "lhasa is missing (scripts/install-deps.sh installs it)";
        GTEST_SKIP() << "lhasa is not installed";
    }
    testing_support::TempDir dir;
    for (const Sample& s : Samples()) {
        Bytes coded;
        store::ByteInput in(s.plain);
        store::ByteOutput out(coded);
        store::Lh5Codec codec;
        codec.Compress(in, out);
        const Bytes archive = LhaLevel0(s.name, s.plain, coded);
        const std::string path = dir.file(s.name + ".lzh");
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(archive.data()), archive.size());

        // The path is single-quoted for the shell, and stderr is merged into the captured output.
        const std::string command = "lhasa t '" + path + "' 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string output;
        char buf[256];
        while (fgets(buf, sizeof buf, pipe)) output += buf;
        const int status = pclose(pipe);
        EXPECT_EQ(status, 0) << s.name << ": " << output;
        // Each sample passes only if lhasa exits with status 0, prints "- Tested", and prints no
        // "error".
        EXPECT_NE(output.find("- Tested"), std::string::npos) << s.name << ": " << output;
        EXPECT_EQ(output.find("error"), std::string::npos) << s.name << ": " << output;
    }
}

}  // namespace
