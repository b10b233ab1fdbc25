/*
 * Places an imported topic by its level, as the last child of the nearest ancestor shallower than
 * it.
 */
#include "topics/model/topic_placement.h"

namespace topics {

TTopicNode* PlaceTopicNode(TNodeTree& tree, int level, TTopicNode* insertionNode, TTopicNode* last) {
    if (level == -1)
        return insertionNode ? tree.Add(insertionNode, TAttachMode::Before) : tree.AddChild(nullptr);
    const uint32_t wanted = static_cast<uint32_t>(level);
    TTopicNode* node = insertionNode ? tree.GetPrevious(insertionNode) : last ? last : tree.GetLast();
    while (node && node->Level() >= wanted) node = node->Parent();
    return tree.AddChild(node);
}

}  // namespace topics
