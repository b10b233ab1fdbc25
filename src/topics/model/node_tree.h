#pragma once
// The node tree under the topic tree and the keyword index: nodes in sibling
// chains under a hidden root, with the states that the document stores or acts
// on (expanded, visible, selected, check state), the focused node, the top node
// and scroll requests. Runs without a display; a view observes it.
//
// Structure changes made between BeginUpdate and the matching outermost
// EndUpdate are reported once, at that EndUpdate.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace topics {

enum class TCheckType : uint8_t { None, CheckBox };
enum class TCheckState : uint8_t { Unchecked, Checked };

// A handle that names a node only inside this process and tree; drag and
// clipboard data carry it instead of an address. It is the node's slot in its
// tree (low 32 bits) with a stamp drawn from a process-wide counter (high 32
// bits), so a handle outlives its node without ever naming another one until
// the counter wraps.
using TNodeHandle = uint64_t;

struct TTopicNode {
    // Node data of a topic (record number, owning store, cached colour and icon)
    // or of a keyword (its two strings).
    uint32_t recNum = 0;
    uint32_t store = 0;
    int32_t color = -1;
    int32_t imageIndex = 0;
    std::string keyword;
    std::string targets;
    // The topic's name as last read or written through the tree.
    std::string name;
    bool nameKnown = false;
    // Its item could not be read: the row stays, without a name.
    bool unreadable = false;

    bool expanded = false;
    bool visible = true;
    bool selected = false;
    TCheckType checkType = TCheckType::None;
    TCheckState checkState = TCheckState::Unchecked;

    TTopicNode* Parent() const { return parent_; }  // nullptr at the top level
    TTopicNode* FirstChild() const { return firstChild_; }
    TTopicNode* LastChild() const { return lastChild_; }
    TTopicNode* PrevSibling() const { return prev_; }
    TTopicNode* NextSibling() const { return next_; }
    uint32_t ChildCount() const { return childCount_; }
    uint32_t Level() const { return level_; }  // 0 at the top level
    TNodeHandle Handle() const { return handle_; }

private:
    friend class TNodeTree;
    TTopicNode* parent_ = nullptr;
    TTopicNode* firstChild_ = nullptr;
    TTopicNode* lastChild_ = nullptr;
    TTopicNode* prev_ = nullptr;
    TTopicNode* next_ = nullptr;
    uint32_t childCount_ = 0;
    uint32_t level_ = 0;
    uint32_t row_ = 0;  // position among its siblings, valid while its parent's row cache is
    TNodeHandle handle_ = 0;  // 0 while the slot is free
};

// What a view hears from the tree.
class TNodeTreeObserver {
public:
    virtual ~TNodeTreeObserver() = default;
    // Nodes were added, removed or moved (once per outermost update).
    virtual void StructureChanged() {}
    // A node's own data or state changed outside an update.
    virtual void NodeChanged(TTopicNode* /*node*/) {}
    // A node is about to go; views drop what refers to it.
    virtual void NodeRemoving(TTopicNode* /*node*/) {}
    // Every node is about to go at once (Clear); the tree is still whole.
    virtual void TreeClearing() {}
    // The node should be scrolled into view.
    virtual void ScrollRequested(TTopicNode* /*node*/) {}
};

enum class TAttachMode { Before, After, FirstChild, LastChild };

class TNodeTree {
public:
    TNodeTree();
    ~TNodeTree();
    TNodeTree(const TNodeTree&) = delete;
    TNodeTree& operator=(const TNodeTree&) = delete;

    // Observers hear of changes in the order they were added.
    void AddObserver(TNodeTreeObserver* observer);
    void RemoveObserver(TNodeTreeObserver* observer);

    // Called for every node that leaves the tree, children before parents.
    std::function<void(TTopicNode*)> onFreeNode;

    // Adds a node; a null target means the hidden root (only FirstChild/LastChild).
    TTopicNode* Add(TTopicNode* target, TAttachMode mode);
    TTopicNode* AddChild(TTopicNode* parent) { return Add(parent, TAttachMode::LastChild); }
    // Removes the node with everything beneath it.
    void DeleteNode(TTopicNode* node);
    // Removes every node in one sweep: observers hear TreeClearing once; the
    // freeing handler, when set, still hears of each node, children first.
    void Clear();
    // Moves the node with its subtree; refuses (false) a move into its own subtree.
    bool MoveTo(TTopicNode* node, TTopicNode* target, TAttachMode mode);

    // Walks in tree (display) order over all nodes, hidden or collapsed included.
    TTopicNode* GetFirst() const { return rootFirst_; }
    TTopicNode* GetNext(const TTopicNode* node) const;
    TTopicNode* GetPrevious(const TTopicNode* node) const;
    // The deepest last descendant: the last node in tree order.
    TTopicNode* GetLast() const;
    TTopicNode* GetFirstTop() const { return rootFirst_; }
    TTopicNode* GetLastTop() const { return rootLast_; }
    uint32_t TopCount() const { return rootCount_; }
    size_t TotalCount() const { return total_; }
    // Changes whenever a node is added, removed or moved.
    uint64_t StructureStamp() const { return structureStamp_; }
    // 0-based position in tree order.
    size_t AbsoluteIndex(const TTopicNode* node) const;
    // Position among its siblings.
    uint32_t SiblingIndex(const TTopicNode* node) const;
    // The row-th child of parent (nullptr: the top level), nullptr past the end.
    TTopicNode* ChildAt(const TTopicNode* parent, uint32_t row) const;

    // Shown: visible itself and every ancestor visible and expanded.
    bool IsShown(const TTopicNode* node) const;
    void SetExpanded(TTopicNode* node, bool expanded);
    void ExpandAncestors(TTopicNode* node);
    void SetVisible(TTopicNode* node, bool visible);

    // Selection and focus.
    void SetSelected(TTopicNode* node, bool selected);
    void ClearSelection();
    size_t SelectedCount() const { return selectedCount_; }
    std::vector<TTopicNode*> SelectedNodes() const;  // tree order
    TTopicNode* FocusedNode() const { return focused_; }
    void SetFocusedNode(TTopicNode* node) { focused_ = node; }
    // The top node of the view, set by the view when it scrolls.
    TTopicNode* TopNode() const { return topNode_; }
    void SetTopNode(TTopicNode* node) { topNode_ = node; }
    void RequestScroll(TTopicNode* node);

    void NotifyNodeChanged(TTopicNode* node);

    // Update nesting: structure notifications wait for the outermost EndUpdate.
    void BeginUpdate() { ++updateCount_; }
    void EndUpdate();
    int UpdateCount() const { return updateCount_; }

    // The node behind a handle of this tree, nullptr when it is none of its nodes.
    TTopicNode* FromHandle(TNodeHandle handle) const;
    // Identifies this tree inside this process.
    uint64_t TreeId() const { return treeId_; }

private:
    TTopicNode*& FirstOf(TTopicNode* parent) { return parent ? parent->firstChild_ : rootFirst_; }
    TTopicNode*& LastOf(TTopicNode* parent) { return parent ? parent->lastChild_ : rootLast_; }
    uint32_t& CountOf(TTopicNode* parent) { return parent ? parent->childCount_ : rootCount_; }
    void Link(TTopicNode* node, TTopicNode* target, TAttachMode mode);
    void Unlink(TTopicNode* node);
    void SetLevels(TTopicNode* node);
    void Forget(TTopicNode* node);
    void StructureChanged();
    // Tells the freeing handler and observers of one node about to go.
    void Removing(TTopicNode* node);
    TTopicNode& Slot(uint32_t slot) const { return blocks_[slot >> kBlockBits][slot & kBlockMask]; }
    TNodeHandle NextHandle(uint32_t slot);
    static std::unique_ptr<TTopicNode[]> TakeBlock();
    static void ResetNode(TTopicNode* node);
    void ReleaseBlocks();

    // Nodes live in fixed blocks, so their addresses stay put while more are
    // added; freed slots are reused, and an emptied tree's blocks go to a pool
    // that the next tree of the process draws from.
    static constexpr uint32_t kBlockBits = 8;
    static constexpr uint32_t kBlockMask = (1u << kBlockBits) - 1;
    std::vector<std::unique_ptr<TTopicNode[]>> blocks_;
    uint32_t slotsUsed_ = 0;  // slots ever handed out from the blocks
    std::vector<uint32_t> freeSlots_;
    uint32_t nextStamp_ = 0;
    uint32_t stampEnd_ = 0;
    TTopicNode* rootFirst_ = nullptr;
    TTopicNode* rootLast_ = nullptr;
    uint32_t rootCount_ = 0;
    size_t total_ = 0;
    size_t selectedCount_ = 0;
    TTopicNode* focused_ = nullptr;
    TTopicNode* topNode_ = nullptr;
    int updateCount_ = 0;
    bool structureDirty_ = false;
    // A view asks for children by row and for rows of nodes at random; sibling
    // lists are linked, so each parent's children are listed once, on demand,
    // and forgotten at the next change of structure.
    const std::vector<TTopicNode*>& RowsOf(const TTopicNode* parent) const;
    // Up to this many siblings before a node are counted rather than listed.
    static constexpr uint32_t kCountedRows = 64;
    uint64_t structureStamp_ = 0;
    mutable uint64_t rowsStamp_ = 0;
    mutable std::unordered_map<const TTopicNode*, std::vector<TTopicNode*>> rows_;
    // The child that ChildAt gave last, valid while the structure stamp is.
    mutable const TTopicNode* walkParent_ = nullptr;
    mutable TTopicNode* walkNode_ = nullptr;
    mutable uint64_t walkStamp_ = ~uint64_t{0};
    TNodeHandle nextHandle_ = 1;
    uint64_t treeId_;
    std::vector<TNodeTreeObserver*> observers_;
};

}  // namespace topics
