// The item format of TCompress: headers byte for byte, raw items, keys, and the
// errors of damaged items.
#include "store/compress.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <sstream>

#include "store_test_support.h"

namespace {

using store::TCompress;
using Bytes = std::vector<uint8_t>;
using store_testing::Hex;

// Draws each byte from the low eight bits of a seeded mt19937, so a given seed always yields the
// same bytes and every test that uses it is reproducible.
Bytes Random(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes out(n);
    for (auto& b : out) b = static_cast<uint8_t>(rng());
    return out;
}

// Takes at most the first 21 bytes, the length of a header without size extension in these tests;
// std::min keeps a shorter raw result from being read past its end.
Bytes Header(const Bytes& item) { return Bytes(item.begin(), item.begin() + std::min<size_t>(21, item.size())); }

TEST(CompressItem, GoldenHeaderUnkeyed) {
    TCompress c;
    const Bytes item = c.Compress(Bytes(1000, 'A'), store::coLH5);
    // Bytes 8 to 11 hold the size little-endian (1000 = 0x03E8) and bytes 13 to 16 the checksum,
    // here the byte sum 1000 × 0x41 = 65000 = 0xFDE8.
    EXPECT_EQ(Header(item), Hex("53 50 49 53 1A 4C 48 35 E8 03 00 00 00 E8 FD 00 00 00 00 00 00"));
    // A run of one byte must shrink under LH5, so the item is a real compressed item and not a
    // stored copy.
    EXPECT_LT(item.size(), 1000u);
    EXPECT_EQ(c.Expand(item), Bytes(1000, 'A'));
}

TEST(CompressItem, GoldenHeaderKeyed) {
    TCompress c;
    c.SetKey(0x12345678);
    const Bytes item = c.Compress(Bytes(1000, 'A'), store::coLH5);
    // Checksum 65000 + key; flags 0x02.
    EXPECT_EQ(Header(item), Hex("53 50 49 53 1A 4C 48 35 E8 03 00 00 00 60 54 35 12 02 00 00 00"));
    EXPECT_EQ(c.Expand(item), Bytes(1000, 'A'));
}

TEST(CompressItem, GoldenHeaderWithSizeExtension) {
    // A size past 31 bits needs the extension flag: the low 31 bits (5) stay in the size field and
    // size >> 31 (3) follows the flags in four more bytes, making the header 25 bytes long.
    store::ItemHeader header;
    header.method = "LH5";
    header.size = (uint64_t{3} << 31) + 5;
    header.checksum = 0x01020304;
    header.flags = store::kItemFlagLocked | store::kItemFlagSizeExtension;
    const Bytes bytes = header.Encode();
    EXPECT_EQ(bytes, Hex("53 50 49 53 1A 4C 48 35 05 00 00 00 00 04 03 02 01 82 00 00 00 03 00 00 00"));
    store::ItemHeader back;
    size_t headerSize = 0;
    ASSERT_TRUE(store::ItemHeader::Decode(bytes, back, headerSize));
    EXPECT_EQ(headerSize, 25u);
    EXPECT_EQ(back.size, header.size);
    EXPECT_EQ(back.flags, header.flags);
    EXPECT_EQ(back.checksum, header.checksum);
}

TEST(CompressItem, CustomMethodThroughTheEvents) {
    TCompress c;
    const Bytes text(100, 'c');
    // The handler's id, size and sum go into the header as given. With 100 bytes of 'c' (0x63) the
    // sum is 100 × 99 = 9900 = 0x26AC, and the payload is the two bytes 0x64 0x63.
    c.OnCompress = [](Bytes& dest, std::span<const uint8_t> source, std::string& id, int64_t& size, int32_t& sum) {
        dest = {static_cast<uint8_t>(source.size()), source[0]};
        id = "TWO";
        size = 2;
        sum = static_cast<int32_t>(source.size() * source[0]);
    };
    const Bytes item = c.Compress(text, store::coCustom);
    EXPECT_EQ(item, Hex("53 50 49 53 1A 54 57 4F 64 00 00 00 00 AC 26 00 00 00 00 00 00 64 63"));
    // Expansion of a custom id needs both handlers: OnRecognize accepts the three-letter id and
    // OnExpand rebuilds the text from the payload alone.
    c.OnRecognize = [](const std::string& id, bool& ok) { ok = id == "TWO"; };
    c.OnExpand = [](Bytes& dest, std::span<const uint8_t> source, int64_t, int64_t, const std::string&, int32_t&) {
        dest.assign(source[0], source[1]);
    };
    EXPECT_EQ(c.Expand(item), text);
    EXPECT_EQ(TCompress().Compress(text, store::coCustom), text) << "without OnCompress the text is stored";
}

TEST(CompressItem, ShortTextsStayRawWithoutKey) {
    TCompress c;
    // Lengths 0, 1 and 20 are all below the 21-byte header, so without a key they come back
    // unchanged, and Expand passes such bytes through as they are.
    for (size_t n : {0, 1, 20}) {
        const Bytes text = Random(n, 7);
        EXPECT_EQ(c.Compress(text, store::coLH5), text) << n;
        EXPECT_EQ(c.Expand(text), text);
    }
}

TEST(CompressItem, ShortTextWithKeyIsScrambledUnderNonHeader) {
    TCompress c;
    c.SetKey(0x04030201);
    const Bytes item = c.Compress(Hex("10 20 30 40 50"), store::coLH5);
    // Sum 0xF0 + key; data XORed with 01 02 03 04 01.
    EXPECT_EQ(item, Hex("53 50 49 53 1A 4E 4F 4E 05 00 00 00 00 F1 02 03 04 02 00 00 00 11 22 33 44 51"));
    // The key is needed here: Expand uses it to undo the XOR and to check that the checksum minus
    // the key matches.
    EXPECT_EQ(c.Expand(item), Hex("10 20 30 40 50"));
}

TEST(CompressItem, IncompressibleDataIsStoredRawOrUnderNonHeader) {
    const Bytes data = Random(1000, 3);
    TCompress c;
    // Random bytes do not shrink, so without a key the input is returned as it is.
    EXPECT_EQ(c.Compress(data, store::coLH5), data);
    c.SetKey(99999999);
    const Bytes item = c.Compress(data, store::coLH5);
    // With a key, raw storage is no longer allowed, so the data is wrapped: 21 header bytes plus
    // 1000 data bytes under the method id found at bytes 5 to 7.
    ASSERT_EQ(item.size(), 1021u);
    EXPECT_EQ(Bytes(item.begin() + 5, item.begin() + 8), Hex("4E 4F 4E"));
    EXPECT_EQ(c.Expand(item), data);
}

TEST(CompressItem, UnkeyedTextThatLooksLikeAnItemKeepsAHeader) {
    // The text starts with the same eight bytes as an LH5 item. Stored raw, Expand would take it
    // for an item, so every method must wrap it in a header.
    Bytes text = Hex("53 50 49 53 1A 4C 48 35");
    const Bytes tail = Random(40, 5);
    text.insert(text.end(), tail.begin(), tail.end());
    TCompress c;
    for (int method : {store::coNone, store::coLH5}) {
        const Bytes item = c.Compress(text, method);
        ASSERT_GE(item.size(), 21u + text.size());
        EXPECT_EQ(Bytes(item.begin() + 5, item.begin() + 8), Hex("4E 4F 4E"));
        EXPECT_EQ(c.Expand(item), text);
    }
}

TEST(CompressItem, ChecksumIsByteSumPlusKey) {
    const Bytes text(300, 0xFF);
    TCompress c;
    auto checksum = [](const Bytes& item) {
        // Reads the little-endian checksum from bytes 13 to 16. For 300 bytes of 0xFF it is 300 ×
        // 255 = 76500, and with key 1000 it becomes 77500.
        return item[13] | item[14] << 8 | item[15] << 16 | static_cast<uint32_t>(item[16]) << 24;
    };
    EXPECT_EQ(checksum(c.Compress(text, store::coRLE)), 300u * 255u);
    c.SetKey(1000);
    EXPECT_EQ(checksum(c.Compress(text, store::coRLE)), 300u * 255u + 1000u);
}

struct MethodCase {
    const char* name;
    int method;
    const char* id;
};

// Runs one round-trip test for each MethodCase. Each case holds the option value and the
// three-letter id expected at bytes 5 to 7.
class EveryMethod : public testing::TestWithParam<MethodCase> {};

TEST_P(EveryMethod, RoundTripsWithAndWithoutKey) {
    std::string text;
    // The text repeats topic lines with varied padding, so every method finds runs and repeats to
    // compress.
    for (int i = 0; i < 200; ++i) text += "Topic " + std::to_string(i % 17) + " {\\rtf1 text}\r\n" + std::string(i % 9, ' ');
    TCompress c;
    const std::string plainItem = c.CompressString(text, GetParam().method);
    if (GetParam().method == store::coNone)
        EXPECT_EQ(plainItem, text) << "stored without a key: raw";
    else
        EXPECT_EQ(plainItem.substr(5, 3), GetParam().id);
    EXPECT_EQ(c.ExpandString(plainItem), text);
    c.SetKey(12345678);
    // An item written without a key has no lock flag, so a key set afterwards plays no part in its
    // expansion.
    EXPECT_EQ(c.ExpandString(plainItem), text) << "an unkeyed item ignores the key";
    const std::string locked = c.CompressString(text, GetParam().method);
    EXPECT_EQ(locked.substr(5, 3), GetParam().id);
    EXPECT_EQ(c.ExpandString(locked), text);
    c.SetKey(0);
    // A locked item is refused under a different key rather than expanded to wrong text.
    EXPECT_THROW(c.ExpandString(locked), store::EInvalidKey);
    c.SetKey(87654321);
    EXPECT_THROW(c.ExpandString(locked), store::EInvalidKey);
}

INSTANTIATE_TEST_SUITE_P(Compression, EveryMethod,
                         testing::Values(MethodCase{"Store", store::coNone, "NON"},
                                         MethodCase{"RLE", store::coRLE, "RLE"},
                                         MethodCase{"LZH", store::coLZH, "LZH"},
                                         MethodCase{"LH5", store::coLH5, "LH5"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CompressItem, StreamsCarryItemsToo) {
    TCompress c;
    const std::string text(5000, 'q');
    std::istringstream source(text);
    std::stringstream item;
    // The stream calls write the same item format as the byte calls, so ExpandStream can read
    // CompressStream's output back.
    c.CompressStream(item, source, store::coLH5);
    std::stringstream back;
    c.ExpandStream(back, item);
    EXPECT_EQ(back.str(), text);
}

TEST(CompressItem, ProgressRunsFromZeroToHundredAndCanCancel) {
    TCompress c;
    std::vector<int> seen;
    // The handler receives the percentage by reference. The first report is 0 and the last is 100,
    // and the values never go down.
    c.OnShowProgress = [&](int& p) { seen.push_back(p); };
    const Bytes text(50000, 'z');
    const Bytes item = c.Compress(text, store::coLH5);
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(seen.back(), 100);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));

    c.OnShowProgress = [](int& p) { p = -1; };
    // Setting the value to -1 at the first report cancels the run. Only the 21-byte header is
    // left, with no compressed data after it.
    EXPECT_EQ(c.Compress(text, store::coLH5).size(), 21u) << "cancelled before the method ran";
}

// A cancelled expansion is no text: it ends with its own result, never with the
// part expanded so far, whether it stops before the method runs or midway.
TEST(CompressItem, CancelledExpansionIsADistinctResult) {
    TCompress c;
    c.SetKey(4242);
    std::string text;
    for (int i = 0; i < 20000; ++i) text += std::to_string(i * 7919 % 10007) + ",";
    const std::string item = c.CompressString(text, store::coLZH);
    // The item must span more than three pipe chunks, so that the third report comes while the
    // method is still expanding rather than after it finishes.
    ASSERT_GT(item.size(), 3 * store::kPipeChunk);
    for (int stopAt : {1, 3}) {
        SCOPED_TRACE("cancelled at report " + std::to_string(stopAt));
        int reports = 0;
        c.OnShowProgress = [&](int& p) {
            if (++reports == stopAt) p = -1;
        };
        EXPECT_THROW(c.ExpandString(item), store::EExpandCancelled);
        // Counting the reports shows that none arrive after the cancel.
        EXPECT_EQ(reports, stopAt);
    }
    c.OnShowProgress = nullptr;
    EXPECT_EQ(c.ExpandString(item), text);
}

// Keys are eight-digit numbers. More than 190 distinct keys out of 200 draws shows that they do
// not repeat from call to call.
TEST(CompressItem, NewKeysAreEightDigitsAndVary) {
    std::set<int32_t> seen;
    for (int i = 0; i < 200; ++i) {
        const int32_t key = store::NewScrambleKey();
        EXPECT_GE(key, 10000000);
        EXPECT_LE(key, 99999999);
        seen.insert(key);
    }
    EXPECT_GT(seen.size(), 190u);
}

// ---- damaged items ----

Bytes GoodItem(int method) {
    // The lines differ in number and dash count, so the item is a real compressed item with a
    // header for the damage tests to alter.
    TCompress c;
    std::string text;
    for (int i = 0; i < 100; ++i) text += "line " + std::to_string(i) + " of a topic text" + std::string(i % 7 + 3, '-') + "\n";
    const std::string item = c.CompressString(text, method);
    return Bytes(item.begin(), item.end());
}

// Only exceptions of type E are caught and their message must match exactly. Any other exception
// escapes and fails the test, as does expanding without an error.
template <typename E>
void ExpectFailure(const Bytes& item, const char* message) {
    TCompress c;
    try {
        c.Expand(item);
        FAIL() << "expanded a damaged item";
    } catch (const E& e) {
        EXPECT_STREQ(e.what(), message);
    }
}

TEST(DamagedItem, UnknownMethodNamesIt) {
    Bytes item = GoodItem(store::coLH5);
    // Bytes 5 to 7 hold the method id. An unknown id is reported by name.
    item[5] = 'Z', item[6] = 'I', item[7] = 'P';
    ExpectFailure<store::EUnrecognizedCompressionMethod>(item, "Unrecognized compression method: \"ZIP\" in header");
}

TEST(DamagedItem, CustomMethodRecognizedByTheHandler) {
    TCompress c;
    // Thirty identical bytes compress past the header, so a real item exists to rename to XYZ.
    Bytes header = c.Compress(Bytes(30, 'x'), store::coLZH);
    ASSERT_GT(header.size(), 21u);
    header[5] = 'X', header[6] = 'Y', header[7] = 'Z';
    c.OnRecognize = [](const std::string& id, bool& ok) { ok = id == "XYZ"; };
    c.OnExpand = [](Bytes& dest, std::span<const uint8_t>, int64_t, int64_t size, const std::string&, int32_t&) {
        // The size argument carries the original length from the header (30), which is enough to
        // rebuild this text.
        dest.assign(static_cast<size_t>(size), 'x');
    };
    EXPECT_EQ(c.Expand(header), Bytes(30, 'x'));
}

TEST(DamagedItem, ArchiveTypeOtherThanZero) {
    Bytes item = GoodItem(store::coLH5);
    // Byte 12 is the archive type, and only 0 is accepted.
    item[12] = 1;
    ExpectFailure<store::EInvalidHeaderArchiveType>(item, "Expand can't handle caMulti archive type in compressed header");
}

TEST(DamagedItem, ChangedDataByteOfEachMethod) {
    for (int method : {store::coRLE, store::coLZH}) {
        Bytes item = GoodItem(method);
        ASSERT_EQ(item[5], method == store::coRLE ? 'R' : 'L');
        // Flipping one bit in the middle of the data still expands, but the byte sum no longer
        // matches.
        item[item.size() / 2] ^= 0x10;
        ExpectFailure<store::EBadChecksum>(item, "Bad checksum during expansion -- data may be invalid");
    }
}

TEST(DamagedItem, ChangedLh5DataGivesChecksumOrTableError) {
    Bytes item = GoodItem(store::coLH5);
    // Bytes 21 and 22 hold the block's code count, which a shorter stream need not reach.
    for (size_t at = 23; at < item.size(); at += 7) {
        Bytes damaged = item;
        damaged[at] ^= 0x44;
        TCompress c;
        try {
            c.Expand(damaged);
            ADD_FAILURE() << "byte " << at;
        } catch (const store::EBadChecksum&) {
        } catch (const store::ELZHBadDecodeTable& e) {
            EXPECT_STREQ(e.what(), "Bad decode table in archive!");
        }
    }
}

TEST(DamagedItem, TruncatedDataStopsWithChecksumFailure) {
    for (int method : {store::coLZH, store::coLH5}) {
        const Bytes item = GoodItem(method);
        // Lengths 21 (header only) and 30, and the item minus its last eight bytes, must each fail
        // rather than return partial text.
        for (size_t keep : {size_t{21}, size_t{30}, item.size() - 8}) {
            Bytes cut(item.begin(), item.begin() + keep);
            EXPECT_ANY_THROW(TCompress().Expand(cut)) << method << " " << keep;
        }
    }
}

TEST(DamagedItem, HugeSizeFieldNeitherAllocatesNorRunsOn) {
    for (int method : {store::coLZH, store::coLH5}) {
        Bytes item = GoodItem(method);
        // A size field of 0x7FFFFFFF with extension 0xFFFFFFFF gives (2^32 − 1) · 2^31 + 2^31 − 1.
        // The expansion must stop at the end of the data with a checksum error.
        item[8] = 0xFF, item[9] = 0xFF, item[10] = 0xFF, item[11] = 0x7F;
        item[17] |= 0x80;  // size extension: the size becomes about 2^63
        item.insert(item.begin() + 21, {0xFF, 0xFF, 0xFF, 0xFF});
        ExpectFailure<store::EBadChecksum>(item, "Bad checksum during expansion -- data may be invalid");
    }
}

TEST(DamagedItem, LockedItemWithBrokenTablesReportsTheKey) {
    TCompress c;
    c.SetKey(55555555);
    std::string item = c.CompressString(std::string(2000, 'k') + std::string(2000, 'j'), store::coLH5);
    item[21] ^= 0x7F;  // the block's count and tables
    item[22] ^= 0x7F;
    item[23] ^= 0x7F;
    // For a locked item, the broken tables are reported as a wrong key and not as a table error.
    EXPECT_THROW(c.ExpandString(item), store::EInvalidKey);
}

TEST(DamagedItem, NonItemsComeBackUnchanged) {
    const Bytes text = Random(100, 11);
    EXPECT_EQ(TCompress().Expand(text), text);
    Bytes nearly = GoodItem(store::coLH5);
    // Changing byte 4 breaks the signature, so Expand treats the whole buffer as raw bytes.
    nearly[4] = 0x1B;
    EXPECT_EQ(TCompress().Expand(nearly), nearly);
}

}  // namespace
