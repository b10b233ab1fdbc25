#include "topics/model/scrambler.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "common/core/text_utils.h"

namespace topics {
namespace {

std::string Scrambled(std::string_view key, std::string data) {
    Scramble(key, reinterpret_cast<uint8_t*>(data.data()), data.size());
    return data;
}

std::string AllBytes() {
    std::string s;
    for (int b = 1; b <= 255; ++b) s.push_back(static_cast<char>(b));
    return s;
}

struct KeyCase {
    const char* name;
    std::string key;
};

class ScrambleRoundTrip : public testing::TestWithParam<KeyCase> {};

TEST_P(ScrambleRoundTrip, TwiceRestoresAndAnotherKeyDoesNot) {
    const std::string text = AllBytes() + AllBytes();
    const std::string once = Scrambled(GetParam().key, text);
    EXPECT_NE(once, text);
    EXPECT_EQ(once.find('\0'), std::string::npos);
    EXPECT_EQ(Scrambled(GetParam().key, once), text);
    EXPECT_NE(Scrambled(GetParam().key + "x", once), text);
}

INSTANTIATE_TEST_SUITE_P(Keys, ScrambleRoundTrip,
                         testing::Values(KeyCase{"Ascii", "secret"}, KeyCase{"HighBytes", "\x80\x81\x8D\xFE\xFF"},
                                         KeyCase{"Accented", "p\xE4ssw\xF6rd"},
                                         KeyCase{"Long", std::string(1000, 'k')}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Scrambler, ShortKeysActAsTheReplacement) {
    const std::string text = AllBytes();
    const std::string expected = Scrambled(scrambler_settings::kShortKeyReplacement, text);
    for (const std::string key : {"", "a", "\xFF", "ab", "\x80\x81"}) EXPECT_EQ(Scrambled(key, text), expected) << key;
    EXPECT_NE(Scrambled("abc", text), expected);
}

TEST(Scrambler, ByteEqualToTheKeyByteStays) {
    // Scrambling a zero byte shows the value it is XORed with at that place.
    for (const std::string key : {"secret", "\xE4\xF6\xFC"}) {
        for (size_t n = 1; n <= 40; ++n) {
            std::string zeros(n, '\0');
            const std::string k = Scrambled(key, zeros);
            EXPECT_EQ(Scrambled(key, k), k) << key << " " << n;
        }
    }
}

TEST(Scrambler, KeyHashByHand) {
    using scrambler_settings::kThreshold;
    static_assert(kThreshold == 3000000);
    // 1 + 97 + (98 + 1) + (99 + 2) = 298, doubled 14 times.
    EXPECT_EQ(KeyHash("abc"), 298 * 16384);
    // 1 doubled to the first power of two at or above the threshold.
    EXPECT_EQ(KeyHash(""), 4194304);
    // Bytes count unsigned: 1 + 255 = 256, not 1 - 1.
    EXPECT_EQ(KeyHash("\xFF"), 256 * 16384);
    EXPECT_EQ(KeyHash("\x80\x80"), (1 + 128 + 129) * 16384);
}

TEST(Scrambler, KeyHashWrapsLikeA32BitInteger) {
    // 92600 bytes: the position terms add 92600 * 92599 / 2 = 4287333700, the
    // bytes 7633595, and with the start value 1 the sum is exactly 2^32.
    const size_t n = 92600;
    const size_t high = 7633595 - 82 * n;
    std::string key(n, static_cast<char>(82));
    for (size_t i = 0; i < high; ++i) key[i] = static_cast<char>(83);
    uint64_t sum = 1;
    for (size_t p = 1; p <= n; ++p) sum += static_cast<unsigned char>(key[p - 1]) + p - 1;
    ASSERT_EQ(sum, uint64_t{1} << 32);
    EXPECT_EQ(KeyHash(key), 0);
    // 65300 bytes: 2132012350 from the positions and 15471297 from the bytes make
    // 2^31 with the start value: read as an Integer it is negative and doubles to
    // 0, where it stays.
    std::string half(65300, static_cast<char>(236));
    for (size_t i = 0; i < 60497; ++i) half[i] = static_cast<char>(237);
    sum = 1;
    for (size_t p = 1; p <= half.size(); ++p) sum += static_cast<unsigned char>(half[p - 1]) + p - 1;
    ASSERT_EQ(sum, uint64_t{1} << 31);
    EXPECT_EQ(KeyHash(half), 0);
    EXPECT_EQ(Scrambled(half, Scrambled(half, AllBytes())), AllBytes());
}

TEST(Scrambler, GoldenVector) {
    // Protected documents depend on these bytes: they change only with the
    // fixed values, and then every existing check text becomes unreadable.
    std::string result;
    {
        TScrambleKeyScope scope("P\xE4ss\x80w\xFF");
        result = ScrambleText("TSLYK12345678\x80\x9D\xFF");
    }
    EXPECT_EQ(common::BytesToHex({reinterpret_cast<const uint8_t*>(result.data()), result.size()}), "92304646ab1386715ee2686c9cd67de1");
    EXPECT_EQ(ScrambleText(""), "");
}

TEST(Scrambler, ScopeResetsToTheDefaultKeyOnEveryWayOut) {
    const std::string text = "TSLYK42";
    const std::string withDefault = Scrambled(scrambler_settings::kDefaultKey, text);
    EXPECT_EQ(ScrambleText(text), withDefault);
    try {
        TScrambleKeyScope scope("other");
        EXPECT_NE(ScrambleText(text), withDefault);
        throw std::runtime_error("out");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(ScrambleText(text), withDefault);
}

TEST(Scrambler, TextScramblesUpToItsFirstZero) {
    TScrambleKeyScope scope("secret");
    const std::string text("abc\0def", 7);
    const std::string out = ScrambleText(text);
    EXPECT_EQ(out.substr(3), std::string("\0def", 4));
    EXPECT_EQ(out.substr(0, 3), Scrambled("secret", "abc"));
}

TEST(Scrambler, HundredThousandCharacterKeyEnds) {
    const std::string key(100000, '\xFE');
    const std::string text = AllBytes();
    EXPECT_EQ(Scrambled(key, Scrambled(key, text)), text);
}

}  // namespace
}  // namespace topics
