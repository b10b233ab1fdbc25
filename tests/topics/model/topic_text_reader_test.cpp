/*
 * Checks how TTopicTextReader splits a text stream into topic blocks at lines that start with a
 * marker, here "Topic:". ReadAll shows the calling order: HasMore before each ReadBlock, stopping
 * at the first false from either. The table pins down names, the ~level, ~keywords and
 * ~selkeywords header lines, CR LF normalising of body text and inputs with no topic. Further
 * tests cover the byte count, lines that straddle the reader's 64 KiB read pieces, the text-size
 * limit and a stream that throws in mid-read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <istream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "topics/model/topic_text_reader.h"

namespace topics {
namespace {

// Level -1 in a row means no ~level header was taken; keywords and selKeywords default to empty
// for rows without those headers.
struct BlockExpect {
    std::string name;
    int level;
    std::string text;
    std::string keywords = {};
    std::vector<std::string> selKeywords = {};
};

struct ReaderCase {
    const char* name;
    std::string file;
    std::vector<BlockExpect> blocks;
};

// The same block object is reused for every read and copied into the result; any text before the
// first marker yields no block.
std::vector<TTopicBlock> ReadAll(const std::string& file, size_t limit = TopicTextLimit) {
    std::istringstream in(file);
    TTopicTextReader reader(in, "Topic:", limit);
    std::vector<TTopicBlock> blocks;
    TTopicBlock block;
    while (reader.HasMore() && reader.ReadBlock(block)) blocks.push_back(block);
    return blocks;
}

class TopicTextReaderTest : public testing::TestWithParam<ReaderCase> {};

TEST_P(TopicTextReaderTest, Blocks) {
    const ReaderCase& c = GetParam();
    const std::vector<TTopicBlock> blocks = ReadAll(c.file);
    ASSERT_EQ(blocks.size(), c.blocks.size());
    for (size_t i = 0; i < blocks.size(); ++i) {
        SCOPED_TRACE(i);
        // Names are trimmed; an empty name takes the next non-blank line, even one that looks like
        // a marker, while meeting a header line first gives "New Topic", and a bare marker that
        // ends the file gives no block.
        EXPECT_EQ(blocks[i].name, c.blocks[i].name);
        EXPECT_EQ(blocks[i].level, c.blocks[i].level);
        // Body lines always end in CR LF: lone CR or LF become CR LF, a last line without one gets
        // it, and a one-line body that ends the file gains an extra empty line.
        EXPECT_EQ(blocks[i].text, c.blocks[i].text);
        EXPECT_EQ(blocks[i].keywords, c.blocks[i].keywords);
        EXPECT_EQ(blocks[i].selKeywords, c.blocks[i].selKeywords);
        // No table row is long enough to reach the text limit.
        EXPECT_FALSE(blocks[i].shortened);
    }
}

// ~level needs a blank after the colon: "~level:   7" gives 7 and "~level: -2" gives -2, "~level:
// x" and "~level: 3 " are still taken as headers but give 0, and "~level:3" stays body text with
// level -1; headers count only in the order level, keywords, selkeywords, so an earlier one makes
// later ones text.
INSTANTIATE_TEST_SUITE_P(
    Table, TopicTextReaderTest,
    testing::Values(
        ReaderCase{"MarkerAnyCaseAndBlanks",
                   "junk\r\nTopic:Alpha\r\none\r\ntopic: Alpha \r\nTOPIC:\tBeta\r\ntwo\r\nthree\r\n",
                   {{"Alpha", -1, "one\r\n"}, {"Alpha", -1, ""}, {"Beta", -1, "two\r\nthree\r\n"}}},
        ReaderCase{"WordWithoutColonIsText",
                   "Topic: A\r\nTopic B\r\nx\r\n",
                   {{"A", -1, "Topic B\r\nx\r\n"}}},
        ReaderCase{"NameOnNextNonBlankLine",
                   "Topic:\r\n\r\n   \r\n  Alpha \r\nbody\r\nmore\r\n",
                   {{"Alpha", -1, "body\r\nmore\r\n"}}},
        ReaderCase{"NameLineMayLookLikeMarker",
                   "Topic:\r\nTopic: X\r\nb\r\nc\r\n",
                   {{"Topic: X", -1, "b\r\nc\r\n"}}},
        ReaderCase{"HeaderAfterEmptyNameGetsDefaultName",
                   "Topic: \r\n\r\n~level: 1\r\nbody\r\nTopic: B\r\n~LEVEL: 2\r\nx\r\n",
                   {{"New Topic", 1, "body\r\n"}, {"B", 2, "x\r\n"}}},
        ReaderCase{"LevelLines",
                   "Topic: A\r\n~level:   7\r\nt\r\nu\r\nTopic: B\r\n~level: x\r\nt\r\nu\r\n"
                   "Topic: C\r\n~level:3\r\nt\r\nTopic: D\r\n~level: -2\r\nt\r\nu\r\n",
                   {{"A", 7, "t\r\nu\r\n"}, {"B", 0, "t\r\nu\r\n"}, {"C", -1, "~level:3\r\nt\r\n"},
                    {"D", -2, "t\r\nu\r\n"}}},
        ReaderCase{"LevelWithTrailingBlankIsNoNumber",
                   "Topic: A\r\n~level: 3 \r\nt\r\nu\r\n",
                   {{"A", 0, "t\r\nu\r\n"}}},
        ReaderCase{"Keywords",
                   "Topic: K\r\n~level: 0\r\n~keywords:  a, b \r\n~selkeywords: one \r\n~SelKeywords:two\r\ntext\r\nend\r\n",
                   {{"K", 0, "text\r\nend\r\n", "a, b", {"one", "two"}}}},
        ReaderCase{"HeadersOutOfOrderAreText",
                   "Topic: K\r\n~keywords: a\r\n~level: 1\r\n~keywords: b\r\nx\r\n",
                   {{"K", -1, "~level: 1\r\n~keywords: b\r\nx\r\n", "a"}}},
        ReaderCase{"FirstBodyLineAlsoLastGetsEmptyLine",
                   "Topic: X\r\nHello\r\n",
                   {{"X", -1, "Hello\r\n\r\n"}}},
        ReaderCase{"OnlyMarkerLineGivesEmptyTopic", "Topic: X\r\n", {{"X", -1, ""}}},
        ReaderCase{"MarkerEndingFileIsTopic",
                   "Topic: A\r\nb\r\nc\r\nTopic: Z",
                   {{"A", -1, "b\r\nc\r\n"}, {"Z", -1, ""}}},
        ReaderCase{"MarkerRightAfterMarkerAtEnd",
                   "Topic: A\r\nTopic: Z\r\n",
                   {{"A", -1, ""}, {"Z", -1, ""}}},
        ReaderCase{"BareMarkerAtEndIsNoTopic", "Topic: A\r\nb\r\nc\r\nTopic:\r\n\r\n", {{"A", -1, "b\r\nc\r\n"}}},
        ReaderCase{"NoMarker", "just\r\ntext\r\n", {}},
        ReaderCase{"Empty", "", {}},
        ReaderCase{"LoneCrAndLfLineEnds", "Topic: A\rx\ny\r\nz", {{"A", -1, "x\r\ny\r\nz\r\n"}}}),
    [](const testing::TestParamInfo<ReaderCase>& info) { return std::string(info.param.name); });

TEST(TopicTextReader, CountsBytesReadWithoutLineEnds) {
    std::istringstream in("Topic: A\r\nab\r\ncd\r\n");
    TTopicTextReader reader(in, "Topic:");
    TTopicBlock block;
    ASSERT_TRUE(reader.ReadBlock(block));
    // "Topic: A" is 8 bytes, "ab" and "cd" 2 each, giving 12 with the three CR LF pairs left out.
    EXPECT_EQ(reader.BytesRead(), 12);
    // The last line was consumed by the first block, so nothing is left even before ReadBlock
    // returns false.
    EXPECT_FALSE(reader.HasMore());
}

// The reader takes the file in pieces of 64 KiB: a line end, a lone CR or a
// marker line that straddles two pieces reads as in one piece.
TEST(TopicTextReader, LinesAcrossReadPieces) {
    constexpr size_t kPiece = 65536;
    const std::string head = "Topic: A\r\n";
    // at runs from 65533 to 65537, placing the line end before, across and after the piece border;
    // with "\r\n" at 65535 the CR is the first piece's last byte and the LF the second's first.
    for (size_t at = kPiece - 3; at <= kPiece + 1; ++at) {
        SCOPED_TRACE(at);
        // The first line end of the body starts at byte `at` of the file.
        const std::string pad(at - head.size(), 'x');
        // A lone "\r" at the border can only be told from CR LF by looking into the next piece.
        for (const std::string end : {"\r\n", "\r", "\n"}) {
            const auto blocks = ReadAll(head + pad + end + "Q\r\nTopic: B\r\nz\r\nw");
            ASSERT_EQ(blocks.size(), 2u);
            EXPECT_EQ(blocks[0].text, pad + "\r\nQ\r\n");
            EXPECT_EQ(blocks[1].text, "z\r\nw\r\n");
        }
    }
}

// Files with lone CR or lone LF line ends over many pieces read line by line
// as CR LF files do.
TEST(TopicTextReader, LoneLineEndsOverManyPieces) {
    for (const std::string end : {"\r", "\n"}) {
        std::string file = "Topic: A" + end;
        std::string expected;
        // Every seventh line ends in CR LF, so endings mix; 30000 lines come to more than 300 000
        // bytes, several pieces.
        for (int i = 0; i < 30000; ++i) {
            const std::string line = "line " + std::to_string(i) + (i % 7 == 0 ? "\r\n" : end);
            file += line;
            expected += "line " + std::to_string(i) + "\r\n";
        }
        // The final "w" has no line end and still gets CR LF in the text.
        file += "Topic: B" + end + "z" + end + "w";
        const auto blocks = ReadAll(file);
        ASSERT_EQ(blocks.size(), 2u);
        EXPECT_EQ(blocks[0].text, expected);
        EXPECT_EQ(blocks[1].text, "z\r\nw\r\n");
    }
}

// lineLength is the single body line without its CR LF; expectLength is the size of the resulting
// text.
struct LimitCase {
    const char* name;
    size_t lineLength;
    size_t limit;
    size_t expectLength;
    bool shortened;
};

class TopicTextLimitTest : public testing::TestWithParam<LimitCase> {};

TEST_P(TopicTextLimitTest, CutsAtLimit) {
    const LimitCase& c = GetParam();
    const std::string line(c.lineLength, 'x');
    const auto blocks = ReadAll("Topic: A\r\n" + line + "\r\nTopic: B\r\nnext\r\nz\r\n", c.limit);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].text.size(), c.expectLength);
    EXPECT_EQ(blocks[0].shortened, c.shortened);
    // Comparing up to the shorter length shows the kept text is the start of the line.
    EXPECT_EQ(blocks[0].text.substr(0, std::min(c.lineLength, c.expectLength)),
              line.substr(0, std::min(c.lineLength, c.expectLength)));
    // The block after a shortened one is read whole, so the cut does not swallow the next marker.
    EXPECT_EQ(blocks[1].text, "next\r\nz\r\n");
}

// FitsExactly: limit - 2 characters plus CR LF fill the limit and stay whole; OneOver gives limit
// + 1 bytes, cut to the limit; OlderFormat's 40002 bytes exceed VknTopicTextLimit.
INSTANTIATE_TEST_SUITE_P(
    Table, TopicTextLimitTest,
    testing::Values(LimitCase{"FitsExactly", TopicTextLimit - 2, TopicTextLimit, TopicTextLimit, false},
                    LimitCase{"OneOver", TopicTextLimit - 1, TopicTextLimit, TopicTextLimit, true},
                    LimitCase{"LineOverLimit", TopicTextLimit + 10, TopicTextLimit, TopicTextLimit, true},
                    LimitCase{"OlderFormat", 40000, VknTopicTextLimit, VknTopicTextLimit, true}),
    [](const testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.name); });

TEST(TopicTextReader, OneOverLimitKeepsFirstCharacters) {
    const std::string line(TopicTextLimit - 1, 'y');
    const auto blocks = ReadAll("Topic: A\r\n" + line + "\r\nTopic: B\r\n");
    ASSERT_EQ(blocks.size(), 2u);
    // limit + 1 bytes cut to the limit keep the whole line and its CR, dropping only the LF.
    EXPECT_EQ(blocks[0].text, line + "\r");
}

// Serves its bytes, then fails the next read the way a file's buffer does: by throwing.
class FailingBuffer : public std::streambuf {
public:
    explicit FailingBuffer(std::string bytes) : bytes_(std::move(bytes)) {}

protected:
    // The first call copies at most n bytes from the start and returns; every later call throws,
    // so bytes beyond that first n are never served.
    std::streamsize xsgetn(char* s, std::streamsize n) override {
        if (served_) throw std::ios_base::failure("error reading the file");
        served_ = true;
        const auto count = std::min<std::streamsize>(n, static_cast<std::streamsize>(bytes_.size()));
        std::copy_n(bytes_.data(), count, s);
        return count;
    }
    // Single-character reads fail at once too, whatever has been served.
    int_type underflow() override { throw std::ios_base::failure("error reading the file"); }

private:
    std::string bytes_;
    bool served_ = false;
};

// A read error is not the end of the file: the block it cuts off is dropped,
// reading ends there, and the reader tells why.
TEST(TopicTextReader, ReadErrorDropsTheBlockItMeetsAndIsKept) {
    // One cut ends inside block B's body, the other right after B's marker line; either way the
    // error falls within block B.
    for (const std::string& cut : {std::string("Topic: B\r\ntwo\r\nthr"), std::string("Topic: B\r\n")}) {
        SCOPED_TRACE(cut);
        FailingBuffer buffer("Topic: A\r\none\r\n" + cut);
        std::istream in(&buffer);
        TTopicTextReader reader(in, "Topic:");
        TTopicBlock block;
        ASSERT_TRUE(reader.HasMore());
        // A is complete because B's marker, inside the served bytes, ends it before the failing
        // read.
        ASSERT_TRUE(reader.ReadBlock(block));
        EXPECT_EQ(block.name, "A");
        EXPECT_EQ(block.text, "one\r\n");
        // The broken block B is not returned in part: ReadBlock fails and leaves the block
        // cleared.
        EXPECT_FALSE(reader.ReadBlock(block));
        EXPECT_EQ(block.name, "");
        EXPECT_EQ(block.text, "");
        EXPECT_FALSE(reader.HasMore());
        // An ios_base::failure built from a message alone carries std::io_errc::stream as its
        // error code, which is what ReadError is compared with.
        EXPECT_EQ(reader.ReadError(), std::io_errc::stream);
    }
}

}  // namespace
}  // namespace topics
