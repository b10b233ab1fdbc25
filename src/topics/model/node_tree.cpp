#include "topics/model/node_tree.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace topics {

namespace {
std::atomic<uint64_t> nextTreeId{1};
std::atomic<uint32_t> nextStampBatch{0};
// Stamps are taken from the process-wide counter in batches.
constexpr uint32_t kStampBatch = 4096;

// Node blocks of trees that were emptied, kept for the next load in this
// process: fresh pages cost a fault each, which outweighs the loading itself.
// Beyond the cap (about 260,000 nodes) blocks are freed.
constexpr size_t kPoolCap = 1024;
struct BlockPool {
    std::mutex lock;
    std::vector<std::unique_ptr<TTopicNode[]>> blocks;
};
BlockPool& Pool() {
    static BlockPool* pool = new BlockPool;  // outlives trees torn down at exit
    return *pool;
}
}

TNodeTree::TNodeTree() : treeId_(nextTreeId++) {}

TNodeTree::~TNodeTree() {
    // Tearing the tree down frees no records: nobody is told.
    onFreeNode = nullptr;
    observers_.clear();
    ReleaseBlocks();
}

void TNodeTree::ReleaseBlocks() {
    if (blocks_.empty()) return;
    {
        std::lock_guard<std::mutex> guard(Pool().lock);
        for (auto& block : blocks_)
            if (Pool().blocks.size() < kPoolCap) Pool().blocks.push_back(std::move(block));
    }
    blocks_.clear();
}

std::unique_ptr<TTopicNode[]> TNodeTree::TakeBlock() {
    {
        std::lock_guard<std::mutex> guard(Pool().lock);
        if (!Pool().blocks.empty()) {
            std::unique_ptr<TTopicNode[]> block = std::move(Pool().blocks.back());
            Pool().blocks.pop_back();
            return block;
        }
    }
    return std::unique_ptr<TTopicNode[]>(new TTopicNode[size_t{1} << kBlockBits]);
}

void TNodeTree::AddObserver(TNodeTreeObserver* observer) { observers_.push_back(observer); }

void TNodeTree::RemoveObserver(TNodeTreeObserver* observer) { std::erase(observers_, observer); }

void TNodeTree::Link(TTopicNode* node, TTopicNode* target, TAttachMode mode) {
    ++structureStamp_;
    TTopicNode* parent = nullptr;
    TTopicNode* before = nullptr;  // the node goes in front of this one (nullptr: at the end)
    switch (mode) {
        case TAttachMode::FirstChild: parent = target; before = FirstOf(parent); break;
        case TAttachMode::LastChild: parent = target; break;
        case TAttachMode::Before: parent = target->parent_; before = target; break;
        case TAttachMode::After: parent = target->parent_; before = target->next_; break;
    }
    node->parent_ = parent;
    node->next_ = before;
    node->prev_ = before ? before->prev_ : LastOf(parent);
    if (node->prev_) node->prev_->next_ = node;
    else FirstOf(parent) = node;
    if (before) before->prev_ = node;
    else LastOf(parent) = node;
    ++CountOf(parent);
}

void TNodeTree::Unlink(TTopicNode* node) {
    ++structureStamp_;
    TTopicNode* parent = node->parent_;
    if (node->prev_) node->prev_->next_ = node->next_;
    else FirstOf(parent) = node->next_;
    if (node->next_) node->next_->prev_ = node->prev_;
    else LastOf(parent) = node->prev_;
    --CountOf(parent);
    node->parent_ = node->prev_ = node->next_ = nullptr;
}

void TNodeTree::SetLevels(TTopicNode* node) {
    for (TTopicNode* n = node;;) {
        n->level_ = n->parent_ ? n->parent_->level_ + 1 : 0;
        if (n->firstChild_) {
            n = n->firstChild_;
            continue;
        }
        while (n != node && !n->next_) n = n->parent_;
        if (n == node) break;
        n = n->next_;
    }
}

// Default-initialised, not value-initialised: every member has its own
// initialiser, and zeroing the whole node first costs more than the rest of Add.
void TNodeTree::ResetNode(TTopicNode* node) {
    std::destroy_at(node);
    ::new (static_cast<void*>(node)) TTopicNode;
}

TNodeHandle TNodeTree::NextHandle(uint32_t slot) {
    if (nextStamp_ == stampEnd_) {
        nextStamp_ = nextStampBatch.fetch_add(kStampBatch);
        stampEnd_ = nextStamp_ + kStampBatch;
    }
    uint32_t stamp = nextStamp_++;
    if (stamp == 0) stamp = nextStamp_++;  // a handle is never 0
    return (static_cast<TNodeHandle>(stamp) << 32) | slot;
}

TTopicNode* TNodeTree::Add(TTopicNode* target, TAttachMode mode) {
    uint32_t slot;
    if (!freeSlots_.empty()) {
        slot = freeSlots_.back();
        freeSlots_.pop_back();
    } else {
        if ((slotsUsed_ >> kBlockBits) == blocks_.size()) blocks_.push_back(TakeBlock());
        slot = slotsUsed_++;
    }
    TTopicNode* node = &Slot(slot);
    if (node->handle_ != 0) ResetNode(node);  // left over from an emptied tree
    node->handle_ = NextHandle(slot);
    Link(node, target, mode);
    node->level_ = node->parent_ ? node->parent_->level_ + 1 : 0;
    ++total_;
    StructureChanged();
    return node;
}

void TNodeTree::Removing(TTopicNode* node) {
    for (TNodeTreeObserver* o : observers_) o->NodeRemoving(node);
    if (onFreeNode) onFreeNode(node);
}

void TNodeTree::Forget(TTopicNode* node) {
    if (node->selected) --selectedCount_;
    if (focused_ == node) focused_ = nullptr;
    if (topNode_ == node) topNode_ = nullptr;
    --total_;
    const auto slot = static_cast<uint32_t>(node->handle_);
    ResetNode(node);
    freeSlots_.push_back(slot);
}

void TNodeTree::DeleteNode(TTopicNode* node) {
    if (!node) return;
    // Children go before their parents, the way the freeing handler expects.
    TTopicNode* n = node;
    while (n->firstChild_) n = n->firstChild_;
    while (true) {
        TTopicNode* parent = n->parent_;
        const bool last = n == node;
        Removing(n);
        Unlink(n);
        Forget(n);
        if (last) break;
        // The next to go: the deepest first descendant of what now leads the parent.
        n = parent->firstChild_ ? parent->firstChild_ : parent;
        if (n != parent)
            while (n->firstChild_) n = n->firstChild_;
    }
    StructureChanged();
}

void TNodeTree::Clear() {
    ++structureStamp_;
    const bool hadNodes = rootFirst_ != nullptr;
    if (hadNodes)
        for (TNodeTreeObserver* o : observers_) o->TreeClearing();
    // The freeing handler hears of every node first (last top-level subtree
    // first, each children before parents); then all go at once.
    if (hadNodes && onFreeNode) {
        for (TTopicNode* top = rootLast_; top; top = top->prev_) {
            TTopicNode* n = top;
            while (n->firstChild_) n = n->firstChild_;
            while (true) {
                onFreeNode(n);
                if (n == top) break;
                if (n->next_) {
                    n = n->next_;
                    while (n->firstChild_) n = n->firstChild_;
                } else {
                    n = n->parent_;
                }
            }
        }
    }
    // The nodes are reset when their slots are handed out again.
    ReleaseBlocks();
    freeSlots_.clear();
    slotsUsed_ = 0;
    rootFirst_ = rootLast_ = nullptr;
    rootCount_ = 0;
    total_ = 0;
    selectedCount_ = 0;
    focused_ = topNode_ = nullptr;
    if (hadNodes) StructureChanged();
}

bool TNodeTree::MoveTo(TTopicNode* node, TTopicNode* target, TAttachMode mode) {
    if (!node || node == target) return false;
    if (!target && mode != TAttachMode::FirstChild && mode != TAttachMode::LastChild) return false;
    TTopicNode* newParent = (mode == TAttachMode::FirstChild || mode == TAttachMode::LastChild)
                                ? target
                                : target->parent_;
    for (TTopicNode* a = newParent; a; a = a->parent_)
        if (a == node) return false;
    Unlink(node);
    Link(node, target, mode);
    SetLevels(node);
    StructureChanged();
    return true;
}

TTopicNode* TNodeTree::GetNext(const TTopicNode* node) const {
    if (!node) return nullptr;
    if (node->firstChild_) return node->firstChild_;
    while (node && !node->next_) node = node->parent_;
    return node ? node->next_ : nullptr;
}

TTopicNode* TNodeTree::GetPrevious(const TTopicNode* node) const {
    if (!node) return nullptr;
    if (TTopicNode* n = node->prev_) {
        while (n->lastChild_) n = n->lastChild_;
        return n;
    }
    return node->parent_;
}

TTopicNode* TNodeTree::GetLast() const {
    TTopicNode* n = rootLast_;
    while (n && n->lastChild_) n = n->lastChild_;
    return n;
}

size_t TNodeTree::AbsoluteIndex(const TTopicNode* node) const {
    size_t index = 0;
    for (TTopicNode* n = rootFirst_; n; n = GetNext(n), ++index)
        if (n == node) return index;
    return index;
}

const std::vector<TTopicNode*>& TNodeTree::RowsOf(const TTopicNode* parent) const {
    if (rowsStamp_ != structureStamp_) {
        rows_.clear();
        rowsStamp_ = structureStamp_;
    }
    auto [it, made] = rows_.try_emplace(parent);
    if (made) {
        auto& rows = it->second;
        rows.reserve(parent ? parent->childCount_ : rootCount_);
        for (TTopicNode* n = parent ? parent->firstChild_ : rootFirst_; n; n = n->next_) {
            n->row_ = static_cast<uint32_t>(rows.size());
            rows.push_back(n);
        }
    }
    return it->second;
}

uint32_t TNodeTree::SiblingIndex(const TTopicNode* node) const {
    // Near the front of its siblings a count is cheaper than listing them all
    // (the first topic of a flat document of 100,000 topics, for one).
    if (rowsStamp_ != structureStamp_ || !rows_.contains(node->parent_)) {
        uint32_t row = 0;
        for (const TTopicNode* n = node->prev_; n && row <= kCountedRows; n = n->prev_) ++row;
        if (row <= kCountedRows) return row;
    }
    RowsOf(node->parent_);
    return node->row_;
}

TTopicNode* TNodeTree::ChildAt(const TTopicNode* parent, uint32_t row) const {
    // A view lays out and paints a parent's children row after row, asking for
    // a row again now and then: those rows are the last one given or its
    // neighbours, with no list of the rows needed.
    TTopicNode* child = nullptr;
    const bool near = walkStamp_ == structureStamp_ && walkParent_ == parent && walkNode_;
    if (row == 0) {
        child = parent ? parent->firstChild_ : rootFirst_;
    } else if (near && row == walkNode_->row_ + 1) {
        child = walkNode_->next_;
    } else if (near && row == walkNode_->row_) {
        child = walkNode_;
    } else if (near && row + 1 == walkNode_->row_) {
        child = walkNode_->prev_;
    } else if (row <= kCountedRows && (rowsStamp_ != structureStamp_ || !rows_.contains(parent))) {
        // Near the front a few steps beat listing every sibling (the top rows of
        // a document with many topics at its top level, painted between their
        // children).
        child = parent ? parent->firstChild_ : rootFirst_;
        for (uint32_t r = 0; child && r < row; ++r) child = child->next_;
    } else {
        const auto& rows = RowsOf(parent);
        child = row < rows.size() ? rows[row] : nullptr;
    }
    if (child) {
        child->row_ = row;
        walkParent_ = parent;
        walkNode_ = child;
        walkStamp_ = structureStamp_;
    }
    return child;
}

bool TNodeTree::IsShown(const TTopicNode* node) const {
    if (!node->visible) return false;
    for (const TTopicNode* a = node->parent_; a; a = a->parent_)
        if (!a->visible || !a->expanded) return false;
    return true;
}

void TNodeTree::SetExpanded(TTopicNode* node, bool expanded) {
    if (node->expanded == expanded) return;
    node->expanded = expanded;
    NotifyNodeChanged(node);
}

void TNodeTree::ExpandAncestors(TTopicNode* node) {
    for (TTopicNode* a = node->parent_; a; a = a->parent_) SetExpanded(a, true);
}

void TNodeTree::SetVisible(TTopicNode* node, bool visible) {
    if (node->visible == visible) return;
    node->visible = visible;
    StructureChanged();
}

void TNodeTree::SetSelected(TTopicNode* node, bool selected) {
    if (!node || node->selected == selected) return;
    node->selected = selected;
    if (selected) ++selectedCount_;
    else --selectedCount_;
    NotifyNodeChanged(node);
}

void TNodeTree::ClearSelection() {
    if (selectedCount_ == 0) return;
    for (TTopicNode* n = rootFirst_; n && selectedCount_ > 0; n = GetNext(n)) SetSelected(n, false);
}

std::vector<TTopicNode*> TNodeTree::SelectedNodes() const {
    std::vector<TTopicNode*> nodes;
    nodes.reserve(selectedCount_);
    for (TTopicNode* n = rootFirst_; n && nodes.size() < selectedCount_; n = GetNext(n))
        if (n->selected) nodes.push_back(n);
    return nodes;
}

void TNodeTree::RequestScroll(TTopicNode* node) {
    if (node)
        for (TNodeTreeObserver* o : observers_) o->ScrollRequested(node);
}

void TNodeTree::NotifyNodeChanged(TTopicNode* node) {
    if (updateCount_ == 0)
        for (TNodeTreeObserver* o : observers_) o->NodeChanged(node);
}

void TNodeTree::StructureChanged() {
    if (updateCount_ > 0) {
        structureDirty_ = true;
        return;
    }
    for (TNodeTreeObserver* o : observers_) o->StructureChanged();
}

void TNodeTree::EndUpdate() {
    if (updateCount_ == 0) return;
    if (--updateCount_ > 0 || !structureDirty_) return;
    structureDirty_ = false;
    for (TNodeTreeObserver* o : observers_) o->StructureChanged();
}

TTopicNode* TNodeTree::FromHandle(TNodeHandle handle) const {
    const auto slot = static_cast<uint32_t>(handle);
    if (handle == 0 || slot >= slotsUsed_) return nullptr;
    TTopicNode& node = Slot(slot);
    return node.handle_ == handle ? &node : nullptr;
}

}  // namespace topics
