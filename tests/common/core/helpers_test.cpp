// Version text, colours, the bounded random number, temporary files, resources
// and length-prefixed strings.
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "common/core/colour_utils.h"
#include "common/core/random_range.h"
#include "common/core/resource_text.h"
#include "common/core/stream_string.h"
#include "common/core/temp_file.h"
#include "common/core/version_text.h"
#include "support/temp_dir.h"

using namespace common;

struct VersionCase {
    const char* version;
    const char* trimmed;
};

class VersionTextTest : public testing::TestWithParam<VersionCase> {};

TEST_P(VersionTextTest, DropsTrailingZeroGroups) {
    EXPECT_EQ(TrimVersionText(GetParam().version), GetParam().trimmed);
}

INSTANTIATE_TEST_SUITE_P(Cases, VersionTextTest, testing::Values(
    VersionCase{"3.2.2.0", "3.2.2"}, VersionCase{"1.0.0.0", "1.0"}, VersionCase{"2.10.0.0", "2.10"},
    VersionCase{"10.0.0.0", "10.0"}, VersionCase{"1.0", "1.0"}, VersionCase{"4.0.10.0", "4.0.10"},
    VersionCase{"7", "7"}, VersionCase{"", ""}));

TEST(VersionText, ProgramVersionIsTrimmed) {
    EXPECT_EQ(GetAppFileVersion(), TrimVersionText(GetAppProductVersion()));
    EXPECT_FALSE(GetAppFileVersion().empty());
}

// PRETTY_NAME is preferred over NAME, and surrounding quotes are removed. A plain NAME is used
// when no PRETTY_NAME is present. Text with neither gives "Unknown".
TEST(VersionText, SystemNameFromOsRelease) {
    EXPECT_EQ(OsReleaseName("NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"),
              "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(OsReleaseName("NAME=Fedora\n"), "Fedora");
    EXPECT_EQ(OsReleaseName("garbage"), "Unknown");
    EXPECT_FALSE(GetWindowsVersionName().empty());
}

struct ColourCase {
    uint32_t background;
    uint32_t text;
};

class ContrastTextColorTest : public testing::TestWithParam<ColourCase> {};

// 0x808080 counts as light and 0x7F7F7F as dark, so the cut-off lies between them. 0x0000FF and
// 0x00FF00 each hold one full channel yet give different answers, so the channels are not weighted
// equally. IsLightColor must agree with the chosen text colour.
TEST_P(ContrastTextColorTest, PicksReadableText) {
    EXPECT_EQ(ContrastTextColor(GetParam().background), GetParam().text) << std::hex << GetParam().background;
    EXPECT_EQ(IsLightColor(GetParam().background), GetParam().text == kBlack);
}

INSTANTIATE_TEST_SUITE_P(Cases, ContrastTextColorTest, testing::Values(
    ColourCase{0xFFFFFF, kBlack}, ColourCase{0x000000, kWhite}, ColourCase{0x808080, kBlack},
    ColourCase{0x7F7F7F, kWhite}, ColourCase{0x0000FF, kWhite}, ColourCase{0x00FF00, kBlack}));

namespace {

// Hands out scripted draws and records seeds.
class ScriptedRandom : public RandomGenerator {
public:
    // Installs itself as the generator on construction and puts the previous one back on
    // destruction. Asking for more draws than scripted throws from at().
    explicit ScriptedRandom(std::vector<int> draws) : draws_(std::move(draws)) { previous_ = SetRandom(this); }
    ~ScriptedRandom() override { SetRandom(previous_); }
    void Seed(uint32_t seed) override { seeds.push_back(seed); }
    int Draw(int range) override {
        ranges.push_back(range);
        return draws_.at(next_++);
    }
    std::vector<uint32_t> seeds;
    std::vector<int> ranges;

private:
    std::vector<int> draws_;
    size_t next_ = 0;
    RandomGenerator* previous_;
};

}  // namespace

struct RandomCase {
    int range, min;
    std::vector<int> draws;
    int expected;
    int drawsUsed;
};

class RandomInRangeTest : public testing::TestWithParam<RandomCase> {};

// Every draw must be requested with the full range, as many times as drawsUsed. No seed is set
// when reseeding is off.
TEST_P(RandomInRangeTest, FollowsTheDraws) {
    const auto& c = GetParam();
    ScriptedRandom random(c.draws);
    EXPECT_EQ(RandomInRange(false, c.range, c.min), c.expected);
    EXPECT_EQ(random.ranges, std::vector<int>(size_t(c.drawsUsed), c.range));
    EXPECT_TRUE(random.seeds.empty());
}

// A draw d at or above min is returned as it is: 920 gives 920. A draw below range - min is
// returned as d + min: 50 gives 950. Anything else is drawn again: 150 with min 900 is redrawn,
// and 99 gives 999.
INSTANTIATE_TEST_SUITE_P(Cases, RandomInRangeTest, testing::Values(
    RandomCase{10, 0, {7}, 7, 1},
    RandomCase{1000, 900, {50}, 950, 1},
    RandomCase{1000, 900, {920}, 920, 1},
    RandomCase{1000, 400, {700}, 700, 1},
    RandomCase{1000, 900, {150, 99}, 999, 2}));  // 150 fits neither way: drawn again

// Reseeding seeds once with a value under 1000. 200 real draws stay in [900, 1000), and a range
// equal to min throws.
TEST(RandomInRange, ReseedUsesMillisecondsAndRealDrawsStayInRange) {
    {
        ScriptedRandom random({5});
        RandomInRange(true, 10, 0);
        ASSERT_EQ(random.seeds.size(), 1u);
        EXPECT_LT(random.seeds[0], 1000u);
    }
    for (int i = 0; i < 200; ++i) {
        const int r = RandomInRange(i == 0, 1000, 900);
        ASSERT_GE(r, 900);
        ASSERT_LT(r, 1000);
    }
    EXPECT_THROW(RandomInRange(false, 5, 5), platform::Exception);
}

struct PrefixCase {
    const char* prefix;
    const char* start;
};

class TempFileTest : public testing::TestWithParam<PrefixCase> {};

// Only the first three prefix characters are used, so "~VKD" becomes "~VK" and "VKTMP" becomes
// "VKT". They are followed by 8 characters and ".tmp". Each call creates a new, empty, owner-only
// (0600) file in TMPDIR.
TEST_P(TempFileTest, PrivateUniqueFileFromThreeCharacters) {
    testing_support::TempDir dir;
    setenv("TMPDIR", dir.path().c_str(), 1);
    const std::string a = CreateTempFileName(GetParam().prefix);
    const std::string b = CreateTempFileName(GetParam().prefix);
    unsetenv("TMPDIR");
    EXPECT_NE(a, b);
    for (const auto& name : {a, b}) {
        const std::filesystem::path p(name);
        EXPECT_EQ(p.parent_path(), dir.path());
        EXPECT_EQ(p.filename().string().rfind(GetParam().start, 0), 0u) << name;
        EXPECT_EQ(p.extension(), ".tmp");
        EXPECT_EQ(p.filename().string().size(), std::string(GetParam().start).size() + 8 + 4);
        struct stat st {};
        ASSERT_EQ(::stat(name.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(st.st_size, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Prefixes, TempFileTest, testing::Values(
    PrefixCase{"VNJ", "VNJ"}, PrefixCase{"KWL", "KWL"}, PrefixCase{"VKI", "VKI"},
    PrefixCase{"~VKD", "~VK"}, PrefixCase{"VNC", "VNC"}, PrefixCase{"VKTMP", "VKT"}));

// A missing folder throws. On success the caller gets an open descriptor, which it must close. A
// prefix containing '/' also throws.
TEST(TempFile, FolderHasTrailingSlashAndFailureRaises) {
    EXPECT_EQ(GetTempFolder().back(), '/');
    testing_support::TempDir dir;
    EXPECT_THROW(CreateTempFileIn(dir.file("gone"), "KWL"), ETempFileError);
    const TempFile made = CreateTempFileIn(dir.path().string(), "KWL");
    ::close(made.fd);
    EXPECT_EQ(std::filesystem::path(made.name).parent_path(), dir.path());
    EXPECT_THROW(CreateTempFileName("a/b"), ETempFileError);
}

// Names are looked up regardless of case. Both LF and CRLF line ends become CRLF, and the last
// line gains one.
TEST(ResourceText, LinesEndWithCrLfAndUnknownNamesRaise) {
    RegisterResourceText("TestHelp", "one\ntwo\r\nthree");
    EXPECT_EQ(GetResourceText("testhelp"), "one\r\ntwo\r\nthree\r\n");
    try {
        GetResourceText("nosuch");
        FAIL();
    } catch (const EResNotFound& e) {
        EXPECT_STREQ(e.what(), "Resource nosuch not found");
    }
}

// A string is a 4-byte little-endian length followed by its raw bytes, embedded NUL included, so
// an empty string takes exactly those four bytes. One byte is written raw, and reading past the
// end throws.
TEST(StreamString, RoundTripsAndEmptyTakesFourBytes) {
    std::stringstream s;
    WriteStreamString(s, "");
    WriteStreamString(s, std::string("a\0b", 3));
    WriteStreamByte(s, 0xC8);
    EXPECT_EQ(s.str(), std::string("\0\0\0\0\3\0\0\0a\0b\xC8", 12));
    std::string text = "x";
    ReadStreamString(s, text);
    EXPECT_EQ(text, "");
    EXPECT_EQ(s.tellg(), 4);
    ReadStreamString(s, text);
    EXPECT_EQ(text, std::string("a\0b", 3));
    uint8_t byte = 0;
    ReadStreamByte(s, byte);
    EXPECT_EQ(byte, 0xC8);
    EXPECT_THROW(ReadStreamByte(s, byte), EStreamReadError);
}

// A failing read leaves the target string untouched. A header shorter than four bytes throws as
// well.
TEST(StreamString, LengthBeyondTheBytesLeftRaises) {
    // Claims 4 GB - 1 bytes but holds three.
    std::stringstream s(std::string("\xFF\xFF\xFF\xFF" "abc", 7));
    std::string text = "kept";
    EXPECT_THROW(ReadStreamString(s, text), EStreamReadError);
    EXPECT_EQ(text, "kept");
    std::stringstream shortHeader(std::string("\1\0", 2));
    EXPECT_THROW(ReadStreamString(shortHeader, text), EStreamReadError);
}

// The buffer reader advances pos past each string. An 8-byte slice holds the header for 5 bytes
// but only "hell", so the read throws and pos stays at 0.
TEST(StreamString, BufferFormBoundsEveryRead) {
    std::string bytes;
    AppendStreamString(bytes, "hello");
    AppendStreamString(bytes, "");
    const std::span<const uint8_t> all(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    size_t pos = 0;
    EXPECT_EQ(ReadStreamString(all, pos), "hello");
    EXPECT_EQ(ReadStreamString(all, pos), "");
    EXPECT_EQ(pos, bytes.size());
    EXPECT_THROW(ReadStreamString(all, pos), EStreamReadError);
    size_t at = 0;
    EXPECT_THROW(ReadStreamString(all.first(8), at), EStreamReadError);
    EXPECT_EQ(at, 0u);
}
