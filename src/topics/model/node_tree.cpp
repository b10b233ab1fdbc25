#include "topics/model/node_tree.h"

#include <atomic>

namespace topics {

namespace {
std::atomic<uint64_t> nextTreeId{1};
}

TNodeTree::TNodeTree() : treeId_(nextTreeId++) {}

TNodeTree::~TNodeTree() {
    // Tearing the tree down frees no records: nobody is told.
    onFreeNode = nullptr;
    observers_.clear();
}

void TNodeTree::AddObserver(TNodeTreeObserver* observer) { observers_.push_back(observer); }

void TNodeTree::RemoveObserver(TNodeTreeObserver* observer) { std::erase(observers_, observer); }

void TNodeTree::Link(TTopicNode* node, TTopicNode* target, TAttachMode mode) {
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

TTopicNode* TNodeTree::Add(TTopicNode* target, TAttachMode mode) {
    size_t slot;
    if (!freeSlots_.empty()) {
        slot = freeSlots_.back();
        freeSlots_.pop_back();
        slots_[slot] = std::make_unique<TTopicNode>();
    } else {
        slot = slots_.size();
        slots_.push_back(std::make_unique<TTopicNode>());
    }
    TTopicNode* node = slots_[slot].get();
    node->slot_ = slot;
    node->handle_ = nextHandle_++;
    byHandle_.emplace(node->handle_, node);
    Link(node, target, mode);
    node->level_ = node->parent_ ? node->parent_->level_ + 1 : 0;
    ++total_;
    StructureChanged();
    return node;
}

void TNodeTree::Forget(TTopicNode* node) {
    if (node->selected) --selectedCount_;
    if (focused_ == node) focused_ = nullptr;
    if (topNode_ == node) topNode_ = nullptr;
    byHandle_.erase(node->handle_);
    --total_;
    const size_t slot = node->slot_;
    slots_[slot].reset();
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
        for (TNodeTreeObserver* o : observers_) o->NodeRemoving(n);
        if (onFreeNode) onFreeNode(n);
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
    BeginUpdate();
    while (rootLast_) DeleteNode(rootLast_);
    EndUpdate();
    slots_.clear();
    freeSlots_.clear();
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

uint32_t TNodeTree::SiblingIndex(const TTopicNode* node) const {
    uint32_t index = 0;
    for (const TTopicNode* n = node->prev_; n; n = n->prev_) ++index;
    return index;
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
    const auto it = byHandle_.find(handle);
    return it == byHandle_.end() ? nullptr : it->second;
}

}  // namespace topics
