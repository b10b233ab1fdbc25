#pragma once
// Reader of the topic-text file, the interchange text of every import:
//
//   Topic: <name>          marker line (marker compared without case); an empty
//   ~level: <n>            name is taken from the next non-blank line
//   ~keywords: <text>      optional header lines, only at the body's start and
//   ~selkeywords: <entry>  in this order (selkeywords may repeat)
//   <body lines>           the topic's text, each line followed by CR LF
//
// Lines end with CR LF, LF or CR. Lines before the first marker are ignored.
// The reader hands out one block at a time and never holds more than one
// topic's text, cut to the text limit.
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/core/exception.h"

namespace topics {

// A read of the topic-text file failed part-way: its name and the system's reason.
class ETopicTextReadError : public platform::Exception {
public:
    ETopicTextReadError(const std::string& fileName, std::error_code reason)
        : platform::Exception("Can not read file " + fileName + ": " + reason.message()), reason_(reason) {}
    const std::error_code& Reason() const { return reason_; }

private:
    std::error_code reason_;
};

// Longest topic text an import keeps, and the limit of the older format.
inline constexpr size_t TopicTextLimit = 5 * 1048576;
inline constexpr size_t VknTopicTextLimit = 32767;

// Name given to a block whose marker line names nothing before a header line.
inline constexpr std::string_view NewTopicName = "New Topic";

struct TTopicBlock {
    std::string name;  // as read; the caller makes it unique
    int level = -1;    // -1: no level line
    std::string keywords;
    std::vector<std::string> selKeywords;
    std::string text;  // body lines each followed by CR LF
    bool shortened = false;
};

class TTopicTextReader {
public:
    TTopicTextReader(std::istream& in, std::string marker, size_t textLimit = TopicTextLimit);

    // True while another block may follow (more lines, or a marker line kept back).
    bool HasMore() const;
    // Reads the next block into block (emptied first); false when there is none
    // (end of file, or a read error, which drops the block it met).
    bool ReadBlock(TTopicBlock& block);
    // Why the reading ended before the end of the file; empty while it has not.
    const std::error_code& ReadError() const { return readError_; }
    // Sum of the lengths of all lines read so far, without their line ends.
    int64_t BytesRead() const { return bytesRead_; }

    bool IsMarkerLine(std::string_view line) const;

private:
    bool Eof() const;
    // Takes the next piece of the stream into the buffer; false at its end.
    bool Fill() const;
    // The next line, without its end, into line (its memory reused).
    void ReadLine(std::string& line);
    void AddBodyLine(TTopicBlock& block, const std::string& line, int& headerStage);

    std::istream& in_;
    std::string marker_;
    size_t textLimit_;
    std::string pendingLine_;
    static constexpr size_t kKeptLineCapacity = size_t{1} << 20;
    int64_t bytesRead_ = 0;
    // Read ahead in pieces: lines are cut from the buffer, not taken a byte at a time.
    mutable std::vector<char> buffer_;
    mutable size_t pos_ = 0;
    mutable size_t end_ = 0;
    // No LF in the buffer from lfFrom_ up to lfAt_, where the next one is (end_: none).
    mutable size_t lfFrom_ = SIZE_MAX;
    mutable size_t lfAt_ = 0;
    // A read failed: the stream ends there and the block being read is dropped.
    mutable std::error_code readError_;
};

// True for a line that starts with one of the three header prefixes (any case).
bool IsTopicHeaderLine(std::string_view line);

}  // namespace topics
