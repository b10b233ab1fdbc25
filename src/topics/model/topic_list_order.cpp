// Topic order: the stored topic tree (records 300/301), the legacy chain of
// first flags and next links, and their repair.
#include <algorithm>
#include <climits>
#include <functional>
#include <string>
#include <unordered_set>
#include <utility>

#include "platform/core/le_bytes.h"
#include "platform/core/ui_port.h"
#include "store/block_file.h"
#include "store/recovery_log.h"
#include "topics/model/extra_option_values.h"
#include "topics/model/stored_tree_failure.h"
#include "topics/model/topic_list.h"

namespace topics {

namespace {

uint32_t GetU32(std::span<const uint8_t> bytes, size_t at) { return platform::ReadU32LE(bytes, at); }

constexpr size_t NodePayloadSize = 10;

const std::string CorruptQuestion =
    "ATTENTION! There is some problem in this file. Varnook Organizer will now try a recovery. But, the original "
    "order of the topics may be lost. You will have to rearrange the topics in the proper sequence. Do you want to "
    "proceed with the recovery attempt?";

const char* const RecoveryFailedMessage = "The recovery did not succeed, and the file was not opened.";

// The name of an empty topic put where a lost one was; stored with a number after
// it, which the list does not show.
const char* const LostTopicName = "Lost topic";

std::string TopicsCount(size_t count) { return std::to_string(count) + (count == 1 ? " topic" : " topics"); }

}  // namespace

void TVTTopicList::StructureChanged() {
    if (!shared_.structureHandlersAttached || !store_) return;
    UpdateTreeLines();
    if (!IsReadOnly()) {
        SaveTree();
        store_->SetModified(true);
    }
}

void TVTTopicList::UpdateTreeLines() {
    topicsCount = static_cast<uint32_t>(tree_.TotalCount());
    if (OnUpdateTopicsCount) OnUpdateTopicsCount(topicsCount);
    indent = tree_.TopCount() == topicsCount ? 0 : 18;
}

void TVTTopicList::SaveTree() {
    if (!store_ || !store_->IsOpen() || IsReadOnly()) return;
    savingTree_ = true;
    try {
        store_->SaveTopicTree(*this);
    } catch (...) {
        savingTree_ = false;
        throw;
    }
    checksChanged = false;
    savingTree_ = false;
}

std::vector<uint8_t> TVTTopicList::SaveTreeStream() {
    std::vector<uint8_t> stream;
    AppendTreeStream(stream);
    return stream;
}

void TVTTopicList::AppendTreeStream(std::vector<uint8_t>& out) {
    // Written straight from the nodes: an import saves a million of them at once.
    store::TTreeStreamWriter writer(tree_.TopCount(), std::move(out));
    writer.ReserveNodes(tree_.TotalCount(), NodePayloadSize);
    const uint32_t ref = savingTree_ ? 0 : storeRef_;
    auto close = [&](const TTopicNode* n) {
        uint8_t payload[NodePayloadSize];
        for (int i = 0; i < 4; ++i) {
            payload[i] = static_cast<uint8_t>(n->recNum >> (8 * i));
            payload[4 + i] = static_cast<uint8_t>(ref >> (8 * i));
        }
        payload[8] = n->expanded ? 1 : 0;
        payload[9] = n->selected ? 1 : 0;
        writer.Close(payload);
    };
    for (TTopicNode* n = tree_.GetFirst(); n;) {
        store::TTreeNodeHeader header;
        header.states = static_cast<uint16_t>((n->expanded ? store::kNodeExpanded : 0) |
                                              (n->visible ? store::kNodeVisible : 0) |
                                              (n->selected ? store::kNodeSelected : 0));
        header.checkState = n->checkState == TCheckState::Checked ? 1 : 0;
        header.checkType = n->checkType == TCheckType::CheckBox ? 1 : 0;
        writer.Open(header, n->ChildCount());
        if (n->FirstChild()) {
            n = n->FirstChild();
            continue;
        }
        // A node without children ends at once, and so does every ancestor it is the last of.
        while (true) {
            close(n);
            if (n->NextSibling()) {
                n = n->NextSibling();
                break;
            }
            n = n->Parent();
            if (!n) break;
        }
    }
    out = writer.Take();
}

void TVTTopicList::ClearTree() {
    IndexReset();
    const bool wasClearing = shared_.clearing;
    shared_.clearing = true;
    // Clearing deletes no records and the index is now empty, so each node
    // needs to be heard of only when a partly read stored tree reports
    // progress for the nodes that leave it.
    std::function<void(TTopicNode*)> freeNode;
    if (!onShowProgressEvent || loadProgressMax_ <= 0) freeNode = std::exchange(tree_.onFreeNode, nullptr);
    auto restore = [&] {
        if (freeNode) tree_.onFreeNode = std::move(freeNode);
        shared_.clearing = wasClearing;
    };
    try {
        tree_.Clear();
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

void TVTTopicList::LoadTreeStream(std::span<const uint8_t> stream) {
    ClearTree();
    if (loadingFromStore_)
        loadProgressMax_ = static_cast<int>(std::min<uint32_t>(store::ReadTreeRootCount(stream), INT32_MAX));
    // A damaged stream fails before any node is made; the second walk then
    // builds the nodes straight from the stream.
    store::CheckTreeStream(stream);
    using TStep = store::TTreeStreamReader::TStep;
    store::TTreeStreamReader reader(stream);
    if (loadingFromStore_) {
        ++account_.treeLoads;
        account_.treeNodes = 0;
        account_.lostPlaces.clear();
        account_.lostRecords.clear();
    }
    tree_.BeginUpdate();
    try {
        TTopicNode* open = nullptr;  // the innermost node being read
        for (TStep step = reader.Next(); step != TStep::Done; step = reader.Next()) {
            if (step == TStep::NodeStart) {
                if (loadingFromStore_) ++account_.treeNodes;
                TTopicNode* node = tree_.AddChild(open);
                const store::TTreeNodeHeader& header = reader.Header();
                node->expanded = (header.states & store::kNodeExpanded) != 0;
                node->visible = (header.states & store::kNodeVisible) != 0;
                node->checkState = header.checkState != 0 ? TCheckState::Checked : TCheckState::Unchecked;
                open = node;
            } else {
                // The node's payload comes after the nodes beneath it; LoadNode
                // may drop the node, so its parent is taken first.
                TTopicNode* node = open;
                open = node->Parent();
                if (reader.HasUserData()) LoadNode(node, reader.UserData());
                // A stored node that names no record at all is a lost topic's place too.
                else if (loadingFromStore_) KeepLostPlace(node, 0);
            }
        }
    } catch (...) {
        tree_.EndUpdate();
        throw;
    }
    tree_.EndUpdate();
}

// Departs from dropping the node with the nodes beneath it, which the rewrite
// of the tree would then flatten: its place stays, holding no record, and the
// nodes beneath it keep theirs.
void TVTTopicList::KeepLostPlace(TTopicNode* node, uint32_t stored) {
    IndexDirty(node);
    node->color = -1;
    node->unreadable = false;
    node->recNum = 0;
    node->store = 0;
    node->name = LostTopicName;
    node->nameKnown = true;
    account_.lostPlaces.push_back(node->Handle());
    account_.lostRecords.push_back(stored);
    account_.trouble = true;
}

void TVTTopicList::LoadNode(TTopicNode* node, std::span<const uint8_t> payload) {
    const bool top = node->Parent() == nullptr;
    struct ProgressAfter {
        TVTTopicList& list;
        bool top;
        ~ProgressAfter() {
            if (list.onShowProgressEvent && list.loadProgressMax_ > 0 && top) {
                ++list.loadProgressPos_;
                try {
                    list.onShowProgressEvent(list.loadProgressPos_, list.loadProgressMax_);
                } catch (...) {
                    // The answer is not used here, and a destructor must not throw.
                }
            }
        }
    } progressAfter{*this, top};

    if (payload.size() < 8) throw platform::Exception("List is corrupted");
    const uint32_t recNum = GetU32(payload, 0);
    const uint32_t ref = GetU32(payload, 4);
    if (ref != 0 && loadingFromStore_) throw platform::Exception("List is corrupted");
    if (ref != 0 && ref != storeRef_) throw platform::Exception("List is corrupted");
    const bool missing = ref == 0 && ItemMissing(recNum);
    // Outside the stored tree, a node naming no item leaves with the nodes beneath it.
    if (missing && !loadingFromStore_) {
        node->recNum = 0;
        node->store = 0;
        node->color = -1;
        DiscardNode(node);
        return;
    }
    IndexDirty(node);
    node->color = -1;
    node->unreadable = false;
    if (missing) {
        KeepLostPlace(node, recNum);
    } else {
        node->recNum = recNum;
        node->store = ref;
        node->nameKnown = false;
    }
    const bool selected = payload.size() >= NodePayloadSize && payload[9] == 1;
    if (selected && (restoreSelection || !loadingFromStore_)) {
        tree_.SetSelected(node, true);
        tree_.ExpandAncestors(node);
    }
    node->checkType = isCheckList ? TCheckType::CheckBox : TCheckType::None;
    if (loadingFromStore_ && !node->visible) ++hiddenCount;
}

void TVTTopicList::SetNodeData(TTopicNode* node, uint32_t recNum) {
    IndexDirty(node);
    node->recNum = recNum;
    node->store = storeRef_;
    node->color = -1;
    node->nameKnown = false;
    node->unreadable = false;
    tree_.NotifyNodeChanged(node);
}

bool TVTTopicList::ItemMissing(uint32_t recNum) {
    if (recNum == 0) return true;
    try {
        return !store_->ObjectExists(static_cast<int32_t>(recNum));
    } catch (const store::EBlockReadError&) {
        throw;  // refused, not missing
    } catch (...) {
        return true;
    }
}

bool TVTTopicList::ReportProgress(int current, int total) {
    return onShowProgressEvent ? onShowProgressEvent(current, total) : true;
}

void TVTTopicList::AppendItemNode(uint32_t recNum) {
    TTopicNode* node = tree_.AddChild(nullptr);
    SetNodeData(node, recNum);
}

bool TVTTopicList::StoredItemReads(uint32_t recNum) {
    if (ItemMissing(recNum)) return false;
    try {
        return static_cast<bool>(GetItemByRecNum(recNum));
    } catch (const store::EBlockReadError&) {
        throw;  // refused, not damaged
    } catch (const platform::Exception&) {
        return false;
    }
}

ItemRef TVTTopicList::ListedItem(uint32_t recNum) {
    try {
        return GetItemByRecNum(recNum);
    } catch (const store::EBlockReadError&) {
        throw;  // refused, not damaged
    } catch (const platform::Exception&) {
        account_.notTopics.insert(recNum);
        return {};
    }
}

void TVTTopicList::FillLostPlaces() {
    const size_t lost = account_.lostPlaces.size();
    const std::string question =
        "ATTENTION! There is some problem in this file. " + TopicsCount(lost) +
        " stored in it could not be found. Do you want to substitute an empty topic named \"" + LostTopicName + "\"" +
        (lost == 1 ? " in its place? The topics beneath it keep their places."
                   : " in each place? The topics beneath them keep their places.");
    if (platform::AskYesNo(question) != platform::ModalResult::Yes) throw ETopicListCorrupt();
    account_.lostAsked = lost;
    BeginBusy();
    try {
        // The new items need room: what the damage left of the chains and the
        // free list is mended first, as the order's repair does.
        store_->CutDamagedLinks();
        const std::vector<uint32_t> stored = std::exchange(account_.lostRecords, {});
        const std::vector<TNodeHandle> places = std::exchange(account_.lostPlaces, {});
        for (size_t i = 0; i < places.size(); ++i) {
            TTopicNode* node = tree_.FromHandle(places[i]);
            if (!node) continue;
            // A topic the mended chains reach again takes its own place back.
            if (const uint32_t own = stored[i]; own != 0 && !FindNodeByRecNum(own) && StoredItemReads(own)) {
                SetNodeData(node, own);
                continue;
            }
            ItemRef item = store_->NewObject<store::TNvListItem>(store::kGroupItem).As<store::INvListItem>();
            item->SetItemName(MakeUniqueName(LostTopicName, 0, false));
            item->SetOwnerList(this);
            item->Save();
            GetItemData(item);  // its empty text
            SetNodeData(node, static_cast<uint32_t>(item->GetRecNum()));
        }
        SaveTree();
    } catch (...) {
        EndBusyAfterFailure();
        throw;
    }
    EndBusy();
}

void TVTTopicList::LoadTopicOrder() {
    if (store::Ref<store::INvListMisc> misc = GetListMisc()) {
        fontName = misc->GetListFontName();
        fontSize = misc->GetListFontSize();
        restoreSelection = misc->GetPinFlag() || misc->GetRestoreFlag();
    }
    bool loaded = false;
    bool corrupt = false;
    account_ = {};
    try {
        if (store_->HasTopicTree()) {
            loadingFromStore_ = true;
            loadProgressPos_ = 0;
            try {
                // LoadTreeStream takes the progress total from the stream it reads.
                store_->LoadTopicTree(*this);
            } catch (...) {
                loadProgressMax_ = 0;
                loadingFromStore_ = false;
                throw;
            }
            loadProgressMax_ = 0;
            loadingFromStore_ = false;
            topicsCount = static_cast<uint32_t>(tree_.TotalCount());
            account_.treeLoaded = true;
            loaded = true;
        }
    } catch (const store::EBlockReadError&) {
        throw;  // the system refused a read: nothing here is known to be damaged
    } catch (const std::exception& e) {
        StoredTreeLoadFailed(e);
        corrupt = true;
    }
    if (loaded && !IsReadOnly()) {
        // Its failure passes on: the order loaded, and a repair would flatten it.
        if (!account_.lostPlaces.empty()) FillLostPlaces();
        try {
            if (tree_.TotalCount() < 10000) AppendUnsavedItems();
        } catch (const std::exception& e) {
            StoredTreeLoadFailed(e);
            corrupt = true;
            loaded = false;
        }
    }
    if (!loaded || account_.treeLoads > 1) account_.trouble = true;
    if (!loaded && !corrupt) ClearTree();
    IndexReset();
    BeginBusy();
    try {
        LoadLegacyOrRepair(loaded, corrupt);
    } catch (...) {
        EndBusyAfterFailure();
        throw;
    }
    EndBusy();
    TellUnshownTopics();
}

// Departs from the silent drop of topics whose records cannot be read: an
// opening that shows fewer topics than the file holds says how many, once; a
// loss the question about lost topics' places named is not told again.
void TVTTopicList::TellUnshownTopics() {
    TLoss loss = CountLoss();
    if (loss.unshown > account_.lostAsked) {
        // A row whose item cannot be read does not show its topic either: counted
        // here, the loss is told once, with one count.
        for (TTopicNode* n = tree_.GetFirst(); n; n = tree_.GetNext(n))
            if (n->recNum != 0 && !ReadableItem(n)) ++loss.unshown;
        account_.lossTold = true;
        platform::TellWarning("This file is damaged: " + TopicsCount(loss.unshown) + " stored in it could not be shown.");
    } else if (loss.unshown == 0 && loss.uncounted) {
        platform::TellWarning("This file is damaged: topics stored in it may be missing.");
    } else if (const size_t n = account_.notTopics.size(); n > 0) {
        // Told only where no loss is: a loss told covers it, and read-only
        // openings, which list no items, tell the same.
        platform::TellWarning(std::to_string(n) + (n == 1 ? " record" : " records") +
                              " listed among the topics of this file could not be read as a topic and " +
                              (n == 1 ? "was" : "were") + " left out.");
    }
}

// What the file held: the stored tree's nodes or the topic items listed, and,
// once something went wrong, its item blocks. What this opening shows: the
// topics in the tree, not the places of lost ones. A listing that cut links
// into nothing took the blocks past the file's end with it: unless a stored
// tree counted them, whether those held topics is known only from the numbers
// issued to the cut chains, and how many not at all. Where a writable opening
// leaves nothing damaged to count a loss by, it keeps the count with the extra
// options, and every later opening counts it while the document holds fewer
// topics than before.
TVTTopicList::TLoss TVTTopicList::CountLoss() {
    size_t held = std::max(account_.treeNodes, account_.listed);
    if (account_.trouble || store_->HasDamagedChains()) {
        const int64_t blocks =
            std::max(store_->CountTiledGroup(store::kGroupItem), store_->CountChainedGroup(store::kGroupItem)) -
            static_cast<int64_t>(account_.notTopics.size());
        held = std::max(held, static_cast<size_t>(std::max<int64_t>(0, blocks)));
    }
    const size_t shown = tree_.TotalCount() - account_.lostPlaces.size();
    TLoss loss;
    if (account_.fails) {
        // Nothing is shown, so nothing is counted against it; only a cut is told.
        loss.uncounted = store_->CutLinks() > 0 && CutMayHoldTopics();
        if (loss.uncounted && !IsReadOnly() && GetExtraInt(extra_keys::LostTopics) == 0)
            KeepLostTopicCount(-1, std::max(shown, account_.listed) + 1);
        return loss;
    }
    loss.unshown = held > shown ? held - shown : 0;
    loss.uncounted = !account_.treeLoaded && store_->CutLinks() > 0 && CutMayHoldTopics();

    const int64_t kept = GetExtraInt(extra_keys::LostTopics);
    const int64_t before = GetExtraInt(extra_keys::TopicsBefore);
    if (!IsReadOnly()) {
        if (loss.unshown > 0 && static_cast<int64_t>(loss.unshown) > kept)
            KeepLostTopicCount(static_cast<int64_t>(loss.unshown), shown + loss.unshown);
        else if (loss.unshown == 0 && loss.uncounted && kept == 0)
            KeepLostTopicCount(-1, shown + 1);
    }
    if (before <= 0 || static_cast<int64_t>(shown) < before) {
        if (kept > 0) loss.unshown = std::max(loss.unshown, static_cast<size_t>(kept));
        if (kept < 0) loss.uncounted = true;
    }
    return loss;
}

// Whether a number the cut chains no longer hold may have been a topic's: the
// texts of the topics still shown are not.
bool TVTTopicList::CutMayHoldTopics() {
    const std::vector<int32_t> missing = store_->MissingInCutChains(store::kFirstObjectRecNum);
    if (missing.empty()) return false;
    std::unordered_set<int32_t> texts;
    for (TTopicNode* n = tree_.GetFirst(); n; n = tree_.GetNext(n))
        if (const ItemRef item = ReadableItem(n)) texts.insert(item->GetDataObjectId());
    return std::any_of(missing.begin(), missing.end(), [&](int32_t r) { return texts.count(r) == 0; });
}

void TVTTopicList::KeepLostTopicCount(int64_t count, size_t before) {
    try {
        SaveLostTopicCount(count, before);
    } catch (const platform::Exception&) {
        // The store told its failure; this opening still says what it counted.
    }
}

void TVTTopicList::SaveLostTopicCount(int64_t count, size_t before) {
    auto options = GetExtraOptions();
    // Defaults standing in for damaged options are not stored on a No, but where
    // this opening's listing cut links (the file is changed already), the count
    // goes with them: otherwise no later opening could tell the loss.
    if (options->Object()->KeptUnwritten() && store_->CutLinks() > 0) options->Object()->SetKeptUnwritten(false);
    const std::string lost = options->GetValue(extra_keys::LostTopics);
    const std::string held = options->GetValue(extra_keys::TopicsBefore);
    options->SetInt(extra_keys::LostTopics, static_cast<int32_t>(std::clamp<int64_t>(count, -1, INT32_MAX)));
    options->SetInt(extra_keys::TopicsBefore, static_cast<int32_t>(std::min<size_t>(before, INT32_MAX)));
    try {
        options->Save();
    } catch (...) {
        // Not stored: a later keep of the count (after a repair) must not take it as kept.
        options->SetValue(extra_keys::LostTopics, lost);
        options->SetValue(extra_keys::TopicsBefore, held);
        throw;
    }
}

void TVTTopicList::LoadLegacyOrRepair(bool loaded, bool corrupt) {
    if (!loaded && !corrupt) {
        try {
            LegacyWalk(corrupt);
        } catch (const ETopicListCorrupt&) {
            corrupt = true;
        } catch (const store::EUnreadableRecord&) {
            throw;  // a record that holds no item is told where it is read
        } catch (const store::EBlockFileCorrupted&) {
            // Damage met while the items are listed or walked (a chain that loops,
            // a block that is no block) is the order's.
            store::AddLogLine("Listing of the topic items failed");
            corrupt = true;
        } catch (const store::EBlockIsFreeCorrupted&) {
            store::AddLogLine("Listing of the topic items failed");
            corrupt = true;
        }
    }
    if (!corrupt) return;
    if (IsReadOnly()) {
        platform::TellInfo(
            "This file is corrupted and needs to be fixed using Varnook Organizer. When doing that, please make sure "
            "that it is writable and not read only.");
        throw ETopicListCorrupt();
    }
    if (platform::AskYesNo(CorruptQuestion + " (If the problem persists, please contact " +
                           store::kSupportEmail + ".)") != platform::ModalResult::Yes) {
        // The listing may have cut links into nothing already: that loss is told
        // and kept now, or no later opening could tell it.
        account_.fails = true;
        TellUnshownTopics();
        throw ETopicListCorrupt();
    }
    try {
        // What the listing could not walk past is cut first, so the repair lists
        // and writes what lies before it.
        if (const int cuts = store_->CutDamagedLinks(); cuts > 0)
            store::AddLogLine(std::to_string(cuts) + " damaged links were cut");
        RepairOrder();
    } catch (const platform::EAbort&) {
        throw;
    } catch (const std::exception& e) {
        // Its cause may have been told where it arose; that the document stays
        // closed after the user agreed to the recovery is told here.
        const auto* own = dynamic_cast<const platform::Exception*>(&e);
        throw platform::Exception(std::string(RecoveryFailedMessage) +
                                  (own && own->Told() ? "" : std::string("\r\n") + e.what()));
    }
}

ItemRef TVTTopicList::FindFirstItem(int& itemCount) {
    int fill = 0;
    store::KWListPtr list = store_->ListGroup(store::kGroupItem, fill, 0, {}, nullptr, store::kFirstObjectRecNum);
    itemCount = list->Count();
    account_.listed = std::max(account_.listed, static_cast<size_t>(itemCount));
    ItemRef first, second;
    for (int i = 0; i < itemCount && !second; ++i) {
        ItemRef item = GetItemByRecNum(static_cast<uint32_t>(list->Get(i)));
        if (!item->GetIsFirstFlag()) continue;
        if (!first) first = item;
        else second = item;
    }
    if (!first) {
        if (itemCount >= 1) {
            store::AddLogLine("No first record found");
            throw ETopicListCorrupt();
        }
        return {};
    }
    if (!second) return first;
    if (second->GetNextObjectId() == first->GetRecNum()) {
        first->SetIsFirstFlag(false);
        first->Save();
        return second;
    }
    if (first->GetNextObjectId() == second->GetRecNum()) {
        second->SetIsFirstFlag(false);
        second->Save();
        return first;
    }
    store::AddLogLine(std::to_string(2) + " non-correctable first records found");
    throw ETopicListCorrupt();
}

void TVTTopicList::LegacyWalk(bool& corrupt) {
    int itemCount = 0;
    ItemRef item = FindFirstItem(itemCount);
    // Any item met twice ends the walk as a loop, not only one naming itself.
    std::unordered_set<int32_t> visited;
    while (item) {
        const int32_t recNum = item->GetRecNum();
        visited.insert(recNum);
        TTopicNode* node = tree_.AddChild(nullptr);
        SetNodeData(node, static_cast<uint32_t>(recNum));
        ReportProgress(static_cast<int>(tree_.TotalCount()), itemCount);
        const int32_t next = item->GetNextObjectId();
        if (next == 0) return;
        if (next == recNum || visited.count(next) > 0) {
            store::AddLogLine("Recursive next pointer found for \"" + item->GetItemName() + "\"");
            corrupt = true;
            return;
        }
        try {
            item = GetItemByRecNum(static_cast<uint32_t>(next));
        } catch (const store::EBlockNotFoundError&) {
            store::AddLogLine("Block not found when fetching item next to \"" + item->GetItemName() + "\"");
            corrupt = true;
            return;
        }
    }
}

void TVTTopicList::RepairOrder() {
    ClearTree();
    int fill = 0;
    store::KWListPtr list = store_->ListGroup(store::kGroupItem, fill, 0, {}, nullptr, store::kFirstObjectRecNum);
    const int count = list->Count();
    account_.listed = std::max(account_.listed, static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const uint32_t recNum = static_cast<uint32_t>(list->Get(i));
        if (ListedItem(recNum)) AppendItemNode(recNum);
        ReportProgress(static_cast<int>(tree_.TotalCount()), count);
    }
    account_.listed -= std::min(account_.listed, account_.notTopics.size());
    const int total = static_cast<int>(tree_.TotalCount());
    int index = 0;
    for (TTopicNode* n = tree_.GetFirst(); n; n = tree_.GetNext(n), ++index) {
        ReportProgress(index + 1, total);
        ItemRef item = GetItemByRecNum(n->recNum);
        item->SetIsFirstFlag(index == 0);
        TTopicNode* next = tree_.GetNext(n);
        item->SetNextObjectId(next ? static_cast<int32_t>(next->recNum) : 0);
        item->Save();
    }
    SaveAndFlush(true);
    platform::TellInfo(std::string("Recovery was successful. Please copy and email this whole message to ") +
                       store::kSupportEmail +
                       ". This will help us diagnose the reason why this corruption occurred.\r\n\r\nDiagnostics:\r\n" +
                       store::TakeLogText());
}

void TVTTopicList::AppendUnsavedItems() {
    int fill = 0;
    int skippedChains = 0;
    // A chain that cannot be walked (the block of a dropped topic, say) is left
    // out, so the items in every other chain still come back. Any other failure
    // passes on: the order is then repaired from the items that can be listed.
    store::KWListPtr list = store_->ListGroup(
        store::kGroupItem, fill, static_cast<int>(topicsCount),
        [this](int current, int total) { return ReportProgress(current, total); }, &skippedChains,
        store::kFirstObjectRecNum);
    if (skippedChains > 0) account_.trouble = true;
    account_.listed = std::max(account_.listed, static_cast<size_t>(list->Count()));
    if (list->Count() <= static_cast<int>(topicsCount)) return;
    std::unordered_set<uint32_t> carried;
    for (TTopicNode* n = tree_.GetFirst(); n; n = tree_.GetNext(n)) carried.insert(n->recNum);
    // A record that does not read as a topic item is no unsaved topic.
    std::vector<uint32_t> unsaved;
    for (int i = 0; i < list->Count(); ++i) {
        const uint32_t recNum = static_cast<uint32_t>(list->Get(i));
        if (carried.insert(recNum).second && ListedItem(recNum)) unsaved.push_back(recNum);
    }
    account_.listed -= std::min(account_.listed, account_.notTopics.size());
    if (unsaved.empty()) return;
    platform::TellInfo("Some problem in the last session left \"unsaved\" items. They will now be recovered.");
    for (const uint32_t recNum : unsaved) AppendItemNode(recNum);
    platform::TellInfo("Total " + std::to_string(unsaved.size()) + " items were recovered and added to the end of the list.");
    // The tree stored next no longer counts the topics that could not be
    // shown: it is stored only once their count is, or nothing would tell them.
    const size_t stored = std::max(account_.treeNodes, account_.listed);
    const size_t shown = tree_.TotalCount();
    if (stored > shown && static_cast<int64_t>(stored - shown) > GetExtraInt(extra_keys::LostTopics))
        SaveLostTopicCount(static_cast<int64_t>(stored - shown), stored);
    SaveTree();
}

void TVTTopicList::FreeNode(TTopicNode* node) {
    IndexRemove(node);
    if (shared_.deleting && !shared_.clearing && !loadingFromStore_) DeleteTopicRecords(node);
    if (onShowProgressEvent && loadProgressMax_ > 0) {
        ++loadProgressPos_;
        onShowProgressEvent(loadProgressPos_, loadProgressMax_);
    }
}

}  // namespace topics
