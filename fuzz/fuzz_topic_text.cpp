// Topic-text reader over arbitrary bytes: always ends, never keeps more text than
// its limit, and never counts more bytes than the input holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "topics/model/topic_placement.h"
#include "topics/model/topic_text_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t limits[] = {topics::TopicTextLimit, topics::VknTopicTextLimit, 64, 1};
    const size_t limit = limits[data[0] % 4];
    std::istringstream in(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    topics::TTopicTextReader reader(in, "Topic:", limit);
    topics::TTopicBlock block;
    topics::TNodeTree tree;
    size_t blocks = 0;
    while (reader.HasMore() && reader.ReadBlock(block)) {
        if (block.text.size() > limit) std::abort();
        if (block.name.empty()) std::abort();
        if (++blocks > size) std::abort();  // each block consumes at least one line
        // Placed as the import places it: the new node is always the last in tree order.
        topics::TTopicNode* node = topics::PlaceTopicNode(tree, block.level, nullptr);
        if (tree.GetLast() != node) std::abort();
        if (block.level >= 0 && node->Level() > static_cast<uint32_t>(block.level)) std::abort();
    }
    if (tree.TotalCount() != blocks) std::abort();
    if (reader.BytesRead() > static_cast<int64_t>(size)) std::abort();
    return 0;
}
