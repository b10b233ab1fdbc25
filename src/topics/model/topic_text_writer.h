#pragma once
// Writes the lines of the topic-text file into a byte buffer: the marker line
// "Topic: " + name, the level line "~level: %d" and body lines, each ended by CR LF.
// Imported content must not change the file's structure, so a body line that
// would start with the marker or a header prefix the reader recognises ("Topic:",
// "~level: ", "~keywords:", "~selkeywords:", in any letter case of the locale)
// gets one leading blank.
#include <algorithm>
#include <string>
#include <string_view>

namespace topics {

inline constexpr std::string_view TopicMarker = "Topic:";

class TTopicTextWriter {
public:
    explicit TTopicTextWriter(std::string& out) : out_(out) {}

    void Reserve(size_t bytes) { out_.reserve(out_.size() + bytes); }
    // What has been written, and going back to an earlier size (a writer that fails
    // late leaves nothing of its own).
    size_t Size() const { return out_.size(); }
    void Truncate(size_t size) { out_.resize(std::min(size, out_.size())); }
    // Lines another writer has made, appended as they are.
    void Append(std::string_view lines) { out_ += lines; }
    void WriteTopic(std::string_view name);
    void WriteLevel(int level);
    // One body line; must not hold a line break (use WriteBodyText for several).
    void WriteBodyLine(std::string_view line);
    // Several body lines separated by CR LF, CR or LF (SplitTextLines).
    void WriteBodyText(std::string_view text);

private:
    std::string& out_;
};

// Whether a body line would be read as a marker or header line.
bool NeedsBodyGuard(std::string_view line);

}  // namespace topics
