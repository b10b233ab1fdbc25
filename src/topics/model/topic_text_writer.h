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

// Where a writer's lines go once its buffer holds kSpillBytes: a file, so that a
// megabytes-long value is not held whole a second time.
class TTopicTextSink {
public:
    virtual ~TTopicTextSink() = default;
    virtual void Write(std::string_view bytes) = 0;
    // Back to the first `size` bytes written into it.
    virtual void Truncate(size_t size) = 0;
};

class TTopicTextWriter {
public:
    static constexpr size_t kSpillBytes = 1u << 20;

    explicit TTopicTextWriter(std::string& out) : out_(out) {}
    // The sink is empty; `out` keeps what has not reached it yet (Flush sends it).
    TTopicTextWriter(std::string& out, TTopicTextSink& sink) : out_(out), sink_(&sink) {}

    void Reserve(size_t bytes) {
        if (!sink_) out_.reserve(out_.size() + bytes);
    }
    // What has been written, and going back to an earlier size (a writer that fails
    // late leaves nothing of its own).
    size_t Size() const { return spilled_ + out_.size(); }
    void Truncate(size_t size);
    // Lines another writer has made, appended as they are.
    void Append(std::string_view lines) { Put(lines); }
    // What is still buffered goes to the sink.
    void Flush();
    void WriteTopic(std::string_view name);
    void WriteLevel(int level);
    // One body line; must not hold a line break (use WriteBodyText for several).
    void WriteBodyLine(std::string_view line);
    // Several body lines separated by CR LF, CR or LF (SplitTextLines).
    void WriteBodyText(std::string_view text);

private:
    void Put(std::string_view bytes);

    std::string& out_;
    TTopicTextSink* sink_ = nullptr;
    size_t spilled_ = 0;  // bytes already in the sink
};

// Whether a body line would be read as a marker or header line.
bool NeedsBodyGuard(std::string_view line);

}  // namespace topics
