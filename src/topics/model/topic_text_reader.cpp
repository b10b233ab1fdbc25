#include "topics/model/topic_text_reader.h"

#include <cstring>
#include <exception>
#include <streambuf>

#include "common/core/text_utils.h"
#include "topics/model/extra_option_values.h"

namespace topics {

namespace {

constexpr std::string_view LevelPrefix = "~level: ";
constexpr std::string_view KeywordsPrefix = "~keywords:";
constexpr std::string_view SelKeywordsPrefix = "~selkeywords:";

using common::TextStartsWith;
using common::Trim;

}  // namespace

bool IsTopicHeaderLine(std::string_view line) {
    return TextStartsWith(line, LevelPrefix) || TextStartsWith(line, KeywordsPrefix) ||
           TextStartsWith(line, SelKeywordsPrefix);
}

TTopicTextReader::TTopicTextReader(std::istream& in, std::string marker, size_t textLimit)
    : in_(in), marker_(std::move(marker)), textLimit_(textLimit) {}

bool TTopicTextReader::IsMarkerLine(std::string_view line) const { return TextStartsWith(line, marker_); }

bool TTopicTextReader::Fill() const {
    pos_ = end_ = 0;
    lfFrom_ = SIZE_MAX;
    std::streambuf* buf = in_.rdbuf();
    if (readError_ || !in_.good() || buf == nullptr) return false;
    if (buffer_.empty()) buffer_.resize(size_t{1} << 16);
    // The stream's buffer reports a failing read by throwing (a file's buffer
    // does), not by a short count: that is a read error, not the end of the file.
    std::streamsize got = 0;
    try {
        got = buf->sgetn(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    } catch (const std::system_error& e) {
        readError_ = e.code();
    } catch (const std::exception&) {
        readError_ = std::make_error_code(std::errc::io_error);
    }
    if (readError_ || got < 0) {
        if (!readError_) readError_ = std::make_error_code(std::errc::io_error);
        return false;
    }
    end_ = static_cast<size_t>(got);
    return end_ > 0;
}

bool TTopicTextReader::Eof() const { return pos_ == end_ && !Fill(); }

bool TTopicTextReader::HasMore() const { return !Eof() || IsMarkerLine(pendingLine_); }

void TTopicTextReader::ReadLine(std::string& line) {
    line.clear();
    while (pos_ < end_ || Fill()) {
        const char* const from = buffer_.data() + pos_;
        const char* const stop = buffer_.data() + end_;
        // The next LF (kept, so a piece without one is searched once, not per
        // line), then the first CR before it: whichever ends the line.
        if (!(lfFrom_ <= pos_ && pos_ <= lfAt_)) {
            const void* lf = std::memchr(from, '\n', static_cast<size_t>(stop - from));
            lfFrom_ = pos_;
            lfAt_ = lf ? static_cast<size_t>(static_cast<const char*>(lf) - buffer_.data()) : end_;
        }
        const char* const limit = buffer_.data() + lfAt_;
        const auto* cr = static_cast<const char*>(std::memchr(from, '\r', static_cast<size_t>(limit - from)));
        const char* const p = cr ? cr : limit;
        line.append(from, p);
        pos_ = static_cast<size_t>(p - buffer_.data());
        if (p == stop) continue;
        ++pos_;
        // CR LF is one line end, also when the piece ends between the two.
        if (*p == '\r' && (pos_ < end_ || Fill()) && buffer_[pos_] == '\n') ++pos_;
        break;
    }
    bytesRead_ += static_cast<int64_t>(line.size());
}

// Header lines are taken only at the body's start and in their order:
// stage 0 expects the level, 1 the keywords, 2 selected keywords, 3 text.
void TTopicTextReader::AddBodyLine(TTopicBlock& block, const std::string& line, int& headerStage) {
    if (headerStage == 0) {
        headerStage = 1;
        if (TextStartsWith(line, LevelPrefix)) {
            block.level = DecimalOrZero(std::string_view(line).substr(LevelPrefix.size()));
            return;
        }
    }
    if (headerStage == 1) {
        headerStage = 2;
        if (TextStartsWith(line, KeywordsPrefix)) {
            block.keywords = Trim(std::string_view(line).substr(KeywordsPrefix.size()));
            return;
        }
    }
    if (headerStage == 2) {
        if (TextStartsWith(line, SelKeywordsPrefix)) {
            block.selKeywords.push_back(Trim(std::string_view(line).substr(SelKeywordsPrefix.size())));
            return;
        }
        headerStage = 3;
    }
    if (block.shortened) return;
    const size_t room = textLimit_ - block.text.size();
    if (line.size() + 2 <= room) {
        block.text += line;
        block.text += "\r\n";
        return;
    }
    block.text += line.substr(0, room);
    if (block.text.size() < textLimit_) block.text += std::string("\r\n").substr(0, textLimit_ - block.text.size());
    block.shortened = true;
}

bool TTopicTextReader::ReadBlock(TTopicBlock& block) {
    // Emptied, not replaced: a block read again and again keeps its memory.
    block.name.clear();
    block.level = -1;
    block.keywords.clear();
    block.selKeywords.clear();
    block.text.clear();
    block.shortened = false;
    if (pendingLine_.empty()) ReadLine(pendingLine_);
    while (!Eof() && !IsMarkerLine(pendingLine_)) ReadLine(pendingLine_);
    // A marker line that ends the file still starts a (bodiless) block.
    if (!IsMarkerLine(pendingLine_)) return false;

    std::string name = Trim(std::string_view(pendingLine_).substr(marker_.size()));
    std::string firstBodyLine;
    bool haveFirstBodyLine = false;
    while (name.empty() && !Eof()) {
        std::string line;
        ReadLine(line);
        name = Trim(line);
        if (!name.empty() && IsTopicHeaderLine(line)) {
            // A header is never a name: the topic gets the default name instead.
            name = std::string(NewTopicName);
            firstBodyLine = std::move(line);
            haveFirstBodyLine = true;
        }
    }
    if (name.empty()) return false;
    block.name = std::move(name);
    pendingLine_.clear();
    // A line of megabytes (a name, most often) gives its room back at once rather
    // than holding twice its size through the rest of the import.
    if (pendingLine_.capacity() > kKeptLineCapacity) std::string().swap(pendingLine_);

    int headerStage = 0;
    if (haveFirstBodyLine) AddBodyLine(block, firstBodyLine, headerStage);
    if (!Eof()) {
        ReadLine(pendingLine_);
        bool stoppedAtMarker = false;
        do {
            if (IsMarkerLine(pendingLine_)) {
                stoppedAtMarker = true;
                break;
            }
            AddBodyLine(block, pendingLine_, headerStage);
            ReadLine(pendingLine_);
        } while (!Eof());
        // Reading at the end gives one more empty line, which the body keeps;
        // a marker line there is kept back for the next block.
        if (!stoppedAtMarker && !IsMarkerLine(pendingLine_)) {
            AddBodyLine(block, pendingLine_, headerStage);
            pendingLine_.clear();
        }
    }
    // A block is whole once the next marker line is read, whatever failed after it.
    if ((readError_ || in_.bad()) && !IsMarkerLine(pendingLine_)) {
        // What was read of the block is let go with it.
        pendingLine_.clear();
        block = TTopicBlock();
        return false;
    }
    return true;
}

}  // namespace topics
