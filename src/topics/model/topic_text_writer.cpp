/*
 * Writes topic-text lines through a buffer that can spill into an optional sink. Put keeps bytes
 * in out_ until they would reach kSpillBytes, then flushes it, and sends a piece of that size or
 * more straight to the sink. spilled_ counts the bytes already in the sink, so Size and Truncate
 * treat the sink and the buffer as one stream.
 */
#include "topics/model/topic_text_writer.h"

#include <charconv>

#include "common/core/text_utils.h"
#include "topics/model/text_lines.h"

namespace topics {

bool NeedsBodyGuard(std::string_view line) {
    for (std::string_view prefix : {TopicMarker, std::string_view("~level: "), std::string_view("~keywords:"),
                                    std::string_view("~selkeywords:")}) {
        if (common::TextStartsWith(line, prefix)) return true;
    }
    return false;
}

void TTopicTextWriter::Put(std::string_view bytes) {
    if (!sink_) {
        out_ += bytes;
        return;
    }
    if (out_.size() + bytes.size() < kSpillBytes) {
        out_ += bytes;
        return;
    }
    Flush();
    if (bytes.size() < kSpillBytes) {
        out_ += bytes;
        return;
    }
    sink_->Write(bytes);
    spilled_ += bytes.size();
}

void TTopicTextWriter::Flush() {
    if (!sink_ || out_.empty()) return;
    sink_->Write(out_);
    spilled_ += out_.size();
    out_.clear();
}

void TTopicTextWriter::Truncate(size_t size) {
    // A size inside the buffered part cuts only out_. An earlier size cuts the sink and drops the
    // whole buffer, since all of it lay after that point.
    if (size >= spilled_) {
        out_.resize(std::min(size - spilled_, out_.size()));
        return;
    }
    sink_->Truncate(size);
    spilled_ = size;
    out_.clear();
}

void TTopicTextWriter::WriteTopic(std::string_view name) {
    Put("Topic: ");
    Put(name);
    Put("\r\n");
}

void TTopicTextWriter::WriteLevel(int level) {
    // The whole line made in place and put once: one comes with every topic.
    char line[32] = "~level: ";
    // Two bytes are kept back for CR LF. The 8-byte prefix plus at most 11 characters of an int,
    // as in -2147483648, fit well within the 30 left.
    char* end = std::to_chars(line + 8, line + sizeof line - 2, level).ptr;
    *end++ = '\r';
    *end++ = '\n';
    Put(std::string_view(line, static_cast<size_t>(end - line)));
}

void TTopicTextWriter::WriteBodyLine(std::string_view line) {
    if (NeedsBodyGuard(line)) Put(" ");
    Put(line);
    Put("\r\n");
}

void TTopicTextWriter::WriteBodyText(std::string_view text) {
    ForEachTextLine(text, [this](std::string_view line) { WriteBodyLine(line); });
}

}  // namespace topics
