// Topic operations and editing: renaming, adding, deleting, moving and
// copying topics.
#include <utility>
#include <vector>

#include "common/core/text_utils.h"
#include "platform/core/ui_port.h"
#include "topics/model/topic_list.h"

namespace topics {

// The name comes from the text after any leading blanks or control characters and before the first
// line break, and is then made unique. For example, "  Foo\r\nBar" gives start 2, left
// "Foo\r\nBar", and the name "Foo". Text without a line break keeps its trimmed form. A blank
// result changes nothing and hands the node back for editing.
void TVTTopicList::TopicRenamed(TTopicNode* node, const std::string& newText) {
    std::string name = common::Trim(newText);
    size_t start = 0;
    while (start < newText.size() && static_cast<unsigned char>(newText[start]) <= ' ') ++start;
    const std::string left = newText.substr(start);
    if (const size_t end = left.find_first_of("\r\n"); end != std::string::npos) name = left.substr(0, end);
    if (common::Trim(name).empty()) {
        platform::TellError("The name can't be all blanks or empty name.");
        if (OnReEditRequested) OnReEditRequested(node);
        return;
    }
    if (name.find("::") != std::string::npos)
        platform::TellWarning(
            "WARNING: The topic name contains the character combination \"::\" which will not work properly with "
            "certain types of Jump links.");
    ItemRef item = GetItemByRecNum(node->recNum);
    // The stored name is the one returned here, so it can differ from what was typed.
    name = MakeUniqueName(name, static_cast<uint32_t>(item->GetRecNum()), true);
    item->SetItemName(name);
    item->Save();
    store_->SetModified(true);
    // This refreshes the node from the record that was just saved.
    SetNodeData(node, node->recNum);
    node->imageIndex = 0;
    tree_.SetSelected(node, true);
    if (OnTopicNameEdited) OnTopicNameEdited(node);
}

// Placement takes the first matching rule. With atTop the node becomes the first child of the
// root. Otherwise, with a selection, it goes after the first selected node, or becomes that node's
// last child when asChild is set. With no selection it is appended under the root.
TTopicNode* TVTTopicList::AddNewTopic(const std::string& name, bool startEditing, bool asChild, bool atTop) {
    RequireWritable();
    RequireActive();
    BeginBusy();
    TTopicNode* node = nullptr;
    try {
        if (atTop) {
            node = tree_.Add(nullptr, TAttachMode::FirstChild);
        } else if (tree_.SelectedCount() > 0) {
            TTopicNode* first = tree_.SelectedNodes().front();
            node = tree_.Add(first, asChild ? TAttachMode::LastChild : TAttachMode::After);
        } else {
            node = tree_.AddChild(nullptr);
        }
        // Each topic is an item record plus a separate text record, which GetItemData reaches
        // through the item.
        ItemRef item = store_->NewObject<store::TNvListItem>(store::kGroupItem).As<store::INvListItem>();
        const std::string unique = MakeUniqueName(name, static_cast<uint32_t>(item->GetRecNum()), true);
        item->SetItemName(unique);
        item->SetOwnerList(this);
        item->SetColor(GetTopicNameColor());
        item->SetWinColor(GetTopicWinColor());
        // A top topic gets colour 255, which replaces the colour set two lines above.
        if (atTop) item->SetColor(255);
        item->Save();
        TextRef text = GetItemData(item);
        text->SetText("");
        text->Save();
        SetNodeData(node, static_cast<uint32_t>(item->GetRecNum()));
        node->checkType = isCheckList ? TCheckType::CheckBox : TCheckType::None;
    } catch (...) {
        // A node still holding record 0 was never bound to an item, so it is dropped rather than
        // left empty in the tree.
        if (node && node->recNum == 0) DiscardNode(node);
        EndBusy();
        throw;
    }
    EndBusy();
    store_->SetModified(true);
    // Editing begins only after the busy section has closed, so the new node is already shown.
    if (startEditing) EditNode(node);
    return node;
}

bool TVTTopicList::EditNode(TTopicNode* node) {
    RequireWritable();
    FocusNode(node);
    SelectNode(node);
    // Without a handler no editing starts and the result is false.
    return OnStartEditing ? OnStartEditing(node) : false;
}

void TVTTopicList::DeleteTopicNodes(const std::vector<TTopicNode*>& nodes) {
    RequireWritable();
    RequireActive();
    // Handles are taken first because deleting a node can also delete later entries of the list
    // (its descendants). FromHandle then yields null for those, and they are skipped.
    std::vector<TNodeHandle> handles;
    for (TTopicNode* n : nodes)
        if (n) handles.push_back(n->Handle());
    BeginBusy();
    // The flag is cleared on both the normal and the failing path.
    shared_.deleting = true;
    try {
        for (TNodeHandle h : handles)
            if (TTopicNode* n = tree_.FromHandle(h)) tree_.DeleteNode(n);
    } catch (...) {
        shared_.deleting = false;
        EndBusy();
        throw;
    }
    shared_.deleting = false;
    EndBusy();
}

void TVTTopicList::MoveTopicNodes(const std::vector<TTopicNode*>& nodes, TTopicNode* target, TAttachMode mode) {
    RequireWritable();
    RequireActive();
    // With no target, the nodes are appended at the root's level.
    if (!target) mode = TAttachMode::LastChild;
    std::vector<TNodeHandle> handles;
    for (TTopicNode* n : nodes)
        if (n) handles.push_back(n->Handle());
    BeginBusy();
    TTopicNode* last = nullptr;
    TTopicNode* anchor = target;
    for (TNodeHandle h : handles) {
        TTopicNode* n = tree_.FromHandle(h);
        if (!n || !tree_.MoveTo(n, anchor, mode)) continue;
        last = n;
        // In After mode the anchor follows the last moved node, so the original order holds.
        // Moving A then B after T gives T, A, B rather than T, B, A.
        if (mode == TAttachMode::After) anchor = n;
    }
    EndBusy();
    // If no move succeeded, last is null.
    FocusNode(last);
}

void TVTTopicList::CopyOneTopic(TVTTopicList& source, const TTopicNode* from, TTopicNode* to) {
    ItemRef sourceItem = source.GetItemByRecNum(from->recNum);
    const std::string name = sourceItem->GetItemName();
    // The source's item record is loaded into this store. Its two data ids are then zeroed so the
    // copy shares no records with the source.
    ItemRef item = source.store_
                       ->LoadDetached(*store_, &store::Construct<store::TNvListItem>,
                                      static_cast<int32_t>(from->recNum), false)
                       .As<store::INvListItem>();
    if (!item) throw platform::Exception("List is corrupted");
    item->SetVknDataId(0);
    item->SetDataObjectId(0);
    TextRef text;
    if (const int32_t textId = sourceItem->GetDataObjectId(); textId != 0) {
        try {
            text = source.store_
                       ->LoadDetached(*store_, &store::Construct<store::TNvListData>, textId, source.IsReadOnly())
                       .As<store::IKWOText>();
        } catch (const std::exception&) {
            // The exception propagates only when the question is asked and answered with anything
            // other than Yes. In every other case, text stays empty and the copy has no text
            // record.
            if (askOnCorruptText && source.IsReadOnly() &&
                platform::Ui().AskDontShowAgain("Text is corrupted for topic: " + name +
                                                    "\r\n\r\nIt will be replaced with empty topic. Do you want to "
                                                    "continue this copy operation?",
                                                askOnCorruptText) != platform::ModalResult::Yes)
                throw;
        }
    }
    // The text is saved into this store, and its new record number is linked to the item.
    if (text) {
        text->Save();
        item->SetDataObjectId(text->GetRecNum());
    }
    // The copy starts unlinked: no editor, level 0, no next object, not first.
    item->SetOwnerList(this);
    item->SetEditor(nullptr);
    item->SetIntOption(0);
    item->SetLevel(0);
    item->SetNextObjectId(0);
    item->SetIsFirstFlag(false);
    item->SetItemName(MakeUniqueName(name, 0, true));
    item->Save();
    store_->SetModified(true);
    SetNodeData(to, static_cast<uint32_t>(item->GetRecNum()));
    to->checkType = isCheckList ? TCheckType::CheckBox : TCheckType::None;
}

void TVTTopicList::CopyTopicsFrom(TVTTopicList& source, const std::vector<TTopicNode*>& nodes, TTopicNode* target,
                                  TAttachMode mode) {
    RequireWritable();
    RequireActive();
    // The source must be open, because its records are read through its store.
    if (!source.store_) throw ETopicListUsage(InactiveFileMessage);
    if (!target) mode = TAttachMode::LastChild;
    BeginBusy();
    try {
        TTopicNode* anchor = target;
        for (TTopicNode* top : nodes) {
            TTopicNode* copy = tree_.Add(anchor, mode);
            // Pre-order over the source subtree, each copy under its parent's copy.
            std::vector<std::pair<const TTopicNode*, TTopicNode*>> work{{top, copy}};
            while (!work.empty()) {
                auto [from, to] = work.back();
                work.pop_back();
                try {
                    CopyOneTopic(source, from, to);
                } catch (...) {
                    // Nodes not copied yet go; the copies made so far stay.
                    const bool wasClearing = shared_.clearing;
                    shared_.clearing = true;
                    // Each pending node has no children yet, since children are added only after
                    // their parent copies. Deleting the failed node and the pending ones therefore
                    // removes every node without a record.
                    std::vector<TNodeHandle> empty{to->Handle()};
                    for (const auto& w : work) empty.push_back(w.second->Handle());
                    for (TNodeHandle h : empty)
                        if (TTopicNode* n = tree_.FromHandle(h)) tree_.DeleteNode(n);
                    shared_.clearing = wasClearing;
                    throw;
                }
                std::vector<std::pair<const TTopicNode*, TTopicNode*>> children;
                for (const TTopicNode* c = from->FirstChild(); c; c = c->NextSibling())
                    children.emplace_back(c, tree_.AddChild(to));
                work.insert(work.end(), children.rbegin(), children.rend());
            }
            tree_.SetSelected(copy, true);
            FocusNode(copy);
            // The anchor advances as in MoveTopicNodes, so the copies keep the order of nodes.
            if (mode == TAttachMode::After) anchor = copy;
        }
    } catch (...) {
        EndBusy();
        throw;
    }
    EndBusy();
}

void TVTTopicList::DiscardNode(TTopicNode* node) {
    // The previous value is restored rather than reset, so a caller already clearing stays
    // clearing.
    const bool wasClearing = shared_.clearing;
    shared_.clearing = true;
    tree_.DeleteNode(node);
    shared_.clearing = wasClearing;
}

void TVTTopicList::DeleteTopicRecords(TTopicNode* node) {
    // The event fires even for a node with no records.
    if (OnTopicBeingDeleted) OnTopicBeingDeleted(node);
    if (node->recNum == 0) return;
    {
        ItemRef item = GetItemByRecNum(node->recNum);
        // The text record goes first, found through the item before the item is deleted.
        store_->UncacheAndDelete(item->GetDataObjectId());
        item->Delete();
    }
    // Record 0 marks the node as unbound, so a second call only raises the event.
    node->recNum = 0;
    store_->SetModified(true);
}

}  // namespace topics
