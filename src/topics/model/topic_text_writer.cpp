#include "topics/model/topic_text_writer.h"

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

void TTopicTextWriter::WriteTopic(std::string_view name) {
    out_ += "Topic: ";
    out_ += name;
    out_ += "\r\n";
}

void TTopicTextWriter::WriteLevel(int level) {
    out_ += "~level: ";
    out_ += std::to_string(level);
    out_ += "\r\n";
}

void TTopicTextWriter::WriteBodyLine(std::string_view line) {
    if (NeedsBodyGuard(line)) out_ += ' ';
    out_ += line;
    out_ += "\r\n";
}

void TTopicTextWriter::WriteBodyText(std::string_view text) {
    ForEachTextLine(text, [this](std::string_view line) { WriteBodyLine(line); });
}

}  // namespace topics
