#pragma once
// Where an imported topic of a given level goes in the tree.
#include "topics/model/node_tree.h"

namespace topics {

// Level -1: before the insertion node, else appended at the top level. Level 0 or
// more: from the last node in tree order (or the node before the insertion node)
// up to the first node whose level is below it; the new node becomes its last
// child, or a top-level node when none is left. Levels compare as unsigned
// 32-bit values, so any other negative level gives a child of the start node.
// Without an insertion node the new node is the last in tree order; a caller that
// places one after another passes it back as `last`, since finding the last node
// walks down every level of a deep tree.
TTopicNode* PlaceTopicNode(TNodeTree& tree, int level, TTopicNode* insertionNode, TTopicNode* last = nullptr);

}  // namespace topics
