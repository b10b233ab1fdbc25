// Topic access, settings records, finding and names of the topic list.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "common/core/colour_utils.h"
#include "common/core/text_utils.h"
#include "platform/core/colors.h"
#include "platform/core/ui_port.h"
#include "store/block_file.h"
#include "store/recovery_log.h"
#include "store/vkn_file.h"
#include "topics/model/extra_option_values.h"
#include "topics/model/topic_list.h"
#include "topics/model/topic_names.h"

namespace topics {

namespace {

// System colours are taken as the light colours they are on a usual desktop.
bool IsLightListColour(int32_t colour) {
    if ((static_cast<uint32_t>(colour) & 0xFF000000u) != 0) return true;
    return common::IsLightColor(static_cast<uint32_t>(colour));
}

}  // namespace

// ---------------------------------------------------------------- access

ItemRef TVTTopicList::GetItemByRecNum(uint32_t recNum) {
    // Every access by record number needs an open store; without one the usage error is raised
    // before any read.
    if (!store_) throw ETopicListUsage(InactiveFileMessage);
    ItemRef item = store_->GetObject<store::TNvListItem>(static_cast<int32_t>(recNum)).As<store::INvListItem>();
    // A record that exists but does not cast to a list item raises the platform exception that
    // ReadableItem, GetTopicNameByRecNum and the order's loaders catch.
    if (!item) throw platform::Exception("List is corrupted");
    item->SetOwnerList(this);
    return item;
}

ItemRef TVTTopicList::GetItem(TTopicNode* node) { return GetItemByRecNum(GetNodeRecNum(node)); }

// Reads the item only on the first call. After that, the name (empty if the item could not be
// read) stays in the node with nameKnown set. SetNodeData and LoadNode clear nameKnown to force a
// new read.
const std::string& TVTTopicList::CachedTopicName(TTopicNode* node) {
    // Returned by reference for a null node, record 0 or a closed store, so it must outlive every
    // call.
    static const std::string none;
    // The place of a lost topic has a name and no record.
    if (node && node->nameKnown) return node->name;
    if (!node || node->recNum == 0 || !store_) return none;
    const ItemRef item = ReadableItem(node);
    // An unreadable item caches an empty name, so names are not read again until nameKnown is
    // cleared.
    node->name = item ? item->GetItemName() : std::string();
    node->nameKnown = true;
    return node->name;
}

ItemRef TVTTopicList::ReadableItem(TTopicNode* node) {
    // A node already marked unreadable is not read again; only SetNodeData, LoadNode and
    // KeepLostPlace clear the mark.
    if (node->unreadable || node->recNum == 0) return {};
    try {
        return GetItemByRecNum(node->recNum);
    } catch (const platform::Exception&) {
        // Views and lookups read names and colours anywhere, a paint included:
        // the failure is remembered, not raised, and told when the topic is chosen.
        node->unreadable = true;
        return {};
    }
}

// Returns a copy, unlike CachedTopicName, so the caller's string survives later changes to the
// node's cached name.
std::string TVTTopicList::GetTopicName(TTopicNode* node) { return CachedTopicName(node); }

// Bypasses the node cache, so each call reads the item again; record 0 gives an empty name without
// any read.
std::string TVTTopicList::GetTopicNameByRecNum(uint32_t recNum) {
    if (recNum == 0) return {};
    try {
        return GetItemByRecNum(recNum)->GetItemName();
    } catch (const platform::Exception&) {
        return {};  // as a view shows it: no name
    }
}

bool TVTTopicList::ObjectExists(uint32_t recNum) {
    // A closed store gives false instead of the usage error GetItemByRecNum raises.
    return store_ && store_->ObjectExists(static_cast<int32_t>(recNum));
}

// Returns the item's text record. A new empty one is made when the item names none, or when the
// user accepts an empty text in place of a lost or unreadable one. The new record's number is
// saved in the item.
TextRef TVTTopicList::LoadItemData(const ItemRef& item, store::TKWODB& db) {
    if (const int32_t textId = item->GetDataObjectId(); textId != 0) {
        // A text record that holds nothing readable is as lost as one not found.
        auto offerEmptyText = [&](bool notFound) {
            // A read-only document cannot store the substitute, so the original error passes on.
            if (IsReadOnly()) return false;
            const std::string name = item->GetItemName();
            // Only the not-found case is logged; an unreadable record is only asked about.
            if (notFound) store::AddLogLine("Block not found when fetching item data for \"" + name + "\"");
            return platform::AskYesNo("ATTENTION! There is some problem in this file. The topic data is not found for "
                                      "the topic \"" +
                                      name + ".\" Do you want to substitute an empty topic data instead?") ==
                   platform::ModalResult::Yes;
        };
        try {
            return db.GetStoredObject<store::TNvListData>(textId).As<store::IKWOText>();
        } catch (const store::EBlockNotFoundError&) {
            // On No the store's exception passes on unchanged; on Yes the stale link is dropped
            // and control falls through to make the empty text below.
            if (!offerEmptyText(true)) throw;
            item->SetDataObjectId(0);
        } catch (const store::EUnreadableRecord&) {
            if (!offerEmptyText(false)) throw;
            item->SetDataObjectId(0);
        }
    }
    TextRef text = db.NewObject<store::TNvListData>(store::kGroupText).As<store::IKWOText>();
    text->Save();
    // Text is copied from the vkn reader only when the item names vkn data and a reader is set;
    // otherwise the new record stays empty.
    if (const int32_t vknId = item->GetVknDataId(); vknId != 0 && vknReader_) {
        text->SetText(vknReader_->ReadTopicText(vknId));
        text->Save();
    }
    // The item now points at the new text and is saved, so the next call finds it instead of
    // making another.
    item->SetDataObjectId(text->GetRecNum());
    item->Save();
    return text;
}

TextRef TVTTopicList::GetItemData(const ItemRef& item) {
    if (!store_) throw ETopicListUsage(InactiveFileMessage);
    return LoadItemData(item, *store_);
}

std::string TVTTopicList::GetTopicText(TTopicNode* node) {
    // A closed list yields empty text rather than the usage error GetItem would raise.
    if (!open_) return {};
    return GetItemText(GetItem(node));
}

std::string TVTTopicList::GetItemText(const ItemRef& item) {
    // When the handler is set, it supplies the text and no text record is read or created.
    if (onNeedTopicRtfText) return onNeedTopicRtfText(item);
    return GetItemData(item)->GetText();
}

// ---------------------------------------------------------------- settings

template <class T>
store::Ref<store::IKWObject> TVTTopicList::FixedRecord(int32_t recNum, int32_t group, bool& created) {
    // Loads a settings record kept at a fixed number, or makes one there when it is absent.
    // created tells the caller to fill and save the new record's values.
    created = false;
    store::Ref<store::IKWObject> object;
    // The settings have defaults to stand in for them; the window options hold the
    // password's check text, which nothing may stand in for.
    const bool defaults = recNum == store::kRecListMisc || recNum == store::kRecExtraOptions;
    bool damaged = false;
    try {
        if (store_->ObjectExists(recNum)) object = store_->GetStoredObject<T>(recNum, defaults);
    } catch (const std::exception& e) {
        // Only the two records with defaults survive a failed read, and only for damage
        // IsStoredDamage recognises; any other failure, and any damage to the window options,
        // passes on.
        if (!defaults || !store::IsStoredDamage(e)) throw;
        damaged = true;
    }
    // Reached both when the record is absent and when its read failed as damage: a fresh object
    // takes the fixed number and is cached for later calls.
    if (!object) {
        object = store_->NewObject<T>(group);
        object->SetRecNum(recNum);
        store_->CacheObject(object);
        created = true;
    }
    if (damaged) {
        // The defaults stay unwritten and are queued for TellDamagedSettings, which alone clears
        // the mark after a Yes.
        object->Object()->SetKeptUnwritten(true);
        damagedSettings_.push_back(object);
    }
    object->SetKeepCached(true);
    return object;
}

void TVTTopicList::TellDamagedSettings(bool mayWrite) {
    GetListMisc();  // the order's loading reads it next: met here, its damage is told first
    // The queue is emptied as it is taken, so each damaged record is told only once across calls.
    for (const store::Ref<store::IKWObject>& object : std::exchange(damagedSettings_, {})) {
        const int32_t recNum = object->GetRecNum();
        const std::string told = std::string("The ") +
                                 (recNum == store::kRecListMisc ? "list settings" : "extra options") +
                                 " of this file (record " + std::to_string(recNum) +
                                 ") are damaged and could not be read. Their defaults are used instead.";
        // Without write access the warning is all; the defaults stay in use, unstored.
        if (!mayWrite) {
            platform::TellWarning(told);
            continue;
        }
        if (platform::AskYesNo(told + " Do you want to store the defaults in their place?") != platform::ModalResult::Yes)
            continue;
        // A block the record's chain cannot be walked past is linked past or cut first.
        store_->CutDamagedLinks(recNum);
        // Cleared only after the links are cut, so the Save writes the defaults over a chain that
        // can be walked.
        object->Object()->SetKeptUnwritten(false);
        object->Save();
    }
}

store::Ref<store::INvListMisc> TVTTopicList::GetListMisc() {
    if (!store_ || !store_->IsOpen()) return {};
    bool created = false;
    auto misc = FixedRecord<store::TNvListMisc>(store::kRecListMisc, store::kGroupListMisc, created)
                    .As<store::INvListMisc>();
    // OnInitMiscOptions fills a new record. For vkn files the plain text flag is forced on, both
    // in a new record and in an existing one found without it. An existing record is saved only
    // when that flag changed.
    if (created) {
        if (OnInitMiscOptions) OnInitMiscOptions(*this, misc);
        if (isVknFile()) misc->SetPlainTextFlag(true);
        misc->Save();
    } else if (isVknFile() && !misc->GetPlainTextFlag()) {
        misc->SetPlainTextFlag(true);
        misc->Save();
    }
    return misc;
}

store::Ref<store::INvExtraOptions> TVTTopicList::GetExtraOptions() {
    if (!store_ || !store_->IsOpen()) return {};
    bool created = false;
    auto options = FixedRecord<store::TNvExtraOptions>(store::kRecExtraOptions, store::kGroupExtraOptions, created)
                       .As<store::INvExtraOptions>();
    if (created) {
        if (OnInitExtraOptions) OnInitExtraOptions(*this, options);
        options->Save();
    }
    return options;
}

store::Ref<store::INvWinOptions> TVTTopicList::GetWinOptions() {
    // Requires open_, where the two records above require only an open store.
    if (!open_) return {};
    bool created = false;
    auto options = FixedRecord<store::TNvWinOptions>(store::kRecWinOptions, store::kGroupWinOptions, created)
                       .As<store::INvWinOptions>();
    if (created) options->Save();
    return options;
}

// Clears the selected-items list and stores the absolute index of the top node, or UINT32_MAX when
// there is none. When either restore flag is set, it also stores the tree-order indices of topics
// whose item has an editor, each ended by CR LF. Editors on the first and third nodes give 0, CR
// LF, 2, CR LF.
void TVTTopicList::SaveListState(const store::Ref<store::INvListMisc>& settings) {
    settings->SetListOfSelItems("");
    TTopicNode* top = tree_.TopNode();
    settings->SetTopIndex(top ? static_cast<uint32_t>(tree_.AbsoluteIndex(top)) : UINT32_MAX);
    if (settings->GetRestoreFlag() || settings->GetGlobalRestoreFlag()) {
        std::string open;
        const int total = static_cast<int>(tree_.TotalCount());
        int index = 0;
        for (TTopicNode* n = tree_.GetFirst(); n; n = tree_.GetNext(n), ++index) {
            // Lost places (record 0) and unreadable items count as not open, but index still
            // advances, so later indices keep their tree positions.
            const ItemRef item = n->recNum != 0 ? ReadableItem(n) : ItemRef();
            if (item && item->GetEditor()) open += std::to_string(index) + "\r\n";
            ReportProgress(index + 1, total);
        }
        settings->SetListOfOpenItems(open);
        // Editors that can tell whether they are the active one come with the editor windows.
        settings->SetListOfActiveItems("");
    }
    // SaveTree does nothing on a closed or read-only store, so the state may stay only in the
    // settings object.
    SaveTree();
}

std::string TVTTopicList::GetExtraValue(const std::string& key) {
    auto options = GetExtraOptions();
    // A closed store gives an empty string, which the getters below parse as they would a stored
    // value.
    return options ? options->GetValue(key) : std::string();
}

int32_t TVTTopicList::GetExtraInt(const std::string& key) { return DecimalOrZero(GetExtraValue(key)); }
bool TVTTopicList::IsCompressOn() { return CompressOnFrom(GetExtraValue(extra_keys::IsCompress)); }
bool TVTTopicList::IsNumberedListOn() { return YesOnFrom(GetExtraValue(extra_keys::IsNumberedList)); }
bool TVTTopicList::IsCheckListOn() { return YesOnFrom(GetExtraValue(extra_keys::IsCheckList)); }
char TVTTopicList::GetNameGenChar() { return NameGenCharFrom(GetExtraValue(extra_keys::NameGenChar)); }
int32_t TVTTopicList::GetCmdTopicId() { return GetExtraInt(extra_keys::CmdTopicId); }
// The copy and print flags are both parsed from the one BtnColor value.
bool TVTTopicList::IsCopyInhibited() { return CopyInhibitedFrom(GetExtraValue(extra_keys::BtnColor)); }
bool TVTTopicList::IsPrintInhibited() { return PrintInhibitedFrom(GetExtraValue(extra_keys::BtnColor)); }
int32_t TVTTopicList::GetTopicWinColor() {
    return ColourFrom(GetExtraValue(extra_keys::NtWinColor), platform::clWindow);
}
int32_t TVTTopicList::GetTopicNameColor() {
    return ColourFrom(GetExtraValue(extra_keys::NtNameColor), platform::clNone);
}
int32_t TVTTopicList::GetListUSColor() { return ColourFrom(GetExtraValue(extra_keys::ListUSColor), platform::clNone); }
int32_t TVTTopicList::GetListFontStyle() { return GetExtraInt(extra_keys::ListFontStyle); }
int32_t TVTTopicList::GetListFontColor() { return GetExtraInt(extra_keys::ListFontColor); }

void TVTTopicList::SetListColor(int32_t colour) {
    listColor = colour;
    const int32_t us = GetListUSColor();
    // A stored unfocused-selection colour wins. Otherwise one of two fixed colours is chosen by
    // whether the list colour is light, and any colour with its top byte set counts as light.
    unfocusedSelectionColor = us != platform::clNone ? us : (IsLightListColour(colour) ? 0xFFFF00 : 0xFFFFFF);
    if (OnListColorChanged) OnListColorChanged();
}

// ---------------------------------------------------------------- finding

namespace {

// Folding follows the current locale, so matching of non-ASCII letters depends on it.
unsigned char Folded(char c) { return common::LocaleLower(static_cast<unsigned char>(c)); }

bool SameFolded(std::string_view a, std::string_view b) {
    // Only names of equal byte length can match.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Folded(a[i]) != Folded(b[i])) return false;
    return true;
}

}  // namespace

// Must fold exactly as SameFolded does, or two names that compare equal would hash to different
// buckets and the index would miss them.
uint32_t TVTTopicList::NameHash(std::string_view name) {
    // Folded as it is hashed: a lookup allocates nothing, whatever the name's length.
    return TTopicNameIndex::HashOf(name, [](char c) { return Folded(c); });
}

void TVTTopicList::IndexRemove(TTopicNode* node) {
    // Skipped while the index is empty, so removals during loading or clearing cost no lookup.
    if (!nameIndex_.Empty()) nameIndex_.Remove(node);
}

void TVTTopicList::IndexDirty(TTopicNode* node) {
    IndexRemove(node);
    // A changed node is queued only while the index is complete or being built, and IndexUpdate
    // adds it back. It is queued by handle, so a node freed meanwhile is skipped.
    if (nameIndexValid_ || nameIndexBuilding_) pendingNames_.push_back(node->Handle());
}

// Resets the walk position too, so the next IndexNamesAhead starts again from the first node.
void TVTTopicList::IndexReset() {
    nameIndex_.Clear();
    pendingNames_.clear();
    nameIndexValid_ = false;
    nameIndexBuilding_ = false;
    nameIndexNext_ = 0;
}

// GetTopicName keeps the name in the node, where lookups check it.
void TVTTopicList::IndexAdd(TTopicNode* node) { nameIndex_.Add(node, NameHash(GetTopicName(node))); }

// Adds up to maxNodes nodes in tree order, keeps the stopping point as a handle, and returns true
// once every node is in. With 250 nodes and maxNodes 100 it returns false twice and true on the
// third call.
bool TVTTopicList::IndexNamesAhead(int maxNodes) {
    if (nameIndexValid_) return true;
    if (!nameIndexBuilding_) {
        IndexReset();
        TTopicNode* first = tree_.GetFirst();
        nameIndexNext_ = first ? first->Handle() : 0;
        nameIndexBuilding_ = true;
    }
    for (int done = 0; nameIndexNext_ != 0 && done < maxNodes; ++done) {
        TTopicNode* node = tree_.FromHandle(nameIndexNext_);
        if (!node) {  // the next node went away: start again
            IndexReset();
            return false;
        }
        IndexAdd(node);
        TTopicNode* next = tree_.GetNext(node);
        nameIndexNext_ = next ? next->Handle() : 0;
    }
    // Not finished: the next call resumes at nameIndexNext_.
    if (nameIndexNext_ != 0) return false;
    nameIndexBuilding_ = false;
    nameIndexValid_ = true;
    return true;
}

// Counts only nodes already marked; nodes never read are not counted.
size_t TVTTopicList::CountUnreadableTopics() const {
    size_t count = 0;
    for (const TTopicNode* n = tree_.GetFirst(); n; n = tree_.GetNext(n))
        if (n->unreadable) ++count;
    return count;
}

void TVTTopicList::IndexUpdate() {
    // With no limit one pass normally finishes; it repeats only when a vanished node reset the
    // walk.
    while (!IndexNamesAhead(std::numeric_limits<int>::max())) {
    }
    // Queued nodes are added after the full walk, and handles whose node is gone are skipped.
    for (TNodeHandle h : pendingNames_)
        if (TTopicNode* n = tree_.FromHandle(h)) IndexAdd(n);
    pendingNames_.clear();
}

// The first node in tree order with the name; an index finds the candidates.
// Before the index is complete a walk in tree order looks first and stops at the
// first node with the name: a document reopened at the topic shown last reads
// the items up to that topic only. Only a name that no node carries completes
// the index there and then.
TTopicNode* TVTTopicList::FindNodeByName(const std::string& name, const TTopicNode* skip, bool withoutBusy) {
    // The busy state is ended here on both return and throw, unless withoutBusy left it untouched.
    if (!withoutBusy) BeginBusy();
    TTopicNode* found = nullptr;
    try {
        // The tree-order walk runs only while the index is incomplete and the name is non-empty;
        // an empty name always goes to the index.
        if (!nameIndexValid_ && !name.empty()) found = FirstNamed(name, skip);
        if (!found) found = IndexFind(name, skip);
    } catch (...) {
        if (!withoutBusy) EndBusy();
        throw;
    }
    if (!withoutBusy) EndBusy();
    return found;
}

TTopicNode* TVTTopicList::FirstNamed(const std::string& name, const TTopicNode* skip) {
    for (TTopicNode* n = tree_.GetFirst(); n; n = tree_.GetNext(n))
        if (n != skip && SameFolded(GetTopicName(n), name)) return n;
    return nullptr;
}

TTopicNode* TVTTopicList::IndexFind(const std::string& name, const TTopicNode* skip) {
    IndexUpdate();
    TTopicNode* found = nullptr;
    std::vector<TTopicNode*> candidates;
    // A bucket can hold other names with the same hash, so each entry is checked again by folded
    // text and skipped if its node is gone or is skip.
    nameIndex_.ForEach(NameHash(name), [&](TNodeHandle h) {
        TTopicNode* n = tree_.FromHandle(h);
        if (!n || n == skip || !SameFolded(GetTopicName(n), name)) return;
        if (!found) found = n;
        else candidates.push_back(n);
    });
    // One match needs no ordering. With several, the tree is walked so the first in tree order
    // wins, as in FirstNamed.
    if (candidates.empty()) return found;
    candidates.push_back(found);
    for (TTopicNode* n = tree_.GetFirst(); n; n = tree_.GetNext(n))
        if (std::find(candidates.begin(), candidates.end(), n) != candidates.end()) return n;
    return nullptr;
}

TTopicNode* TVTTopicList::FindNodeByRecNum(uint32_t recNum) {
    // A linear walk; record 0 finds the first lost topic's place.
    for (TTopicNode* n = tree_.GetFirst(); n; n = tree_.GetNext(n))
        if (n->recNum == recNum) return n;
    return nullptr;
}

void TVTTopicList::FocusNode(TTopicNode* node) {
    if (!node) return;
    tree_.RequestScroll(node);
    tree_.SetFocusedNode(node);
}

void TVTTopicList::SelectNode(TTopicNode* node) {
    tree_.ClearSelection();
    tree_.SetSelected(node, true);
    tree_.SetFocusedNode(node);
}

void TVTTopicList::HideNode(TTopicNode* node) {
    // hiddenCount rises only for a node that was visible, so hiding a node twice counts once.
    if (node->visible) ++hiddenCount;
    tree_.SetVisible(node, false);
}

TTopicNode* TVTTopicList::GetNextShownNode(TTopicNode* node) {
    for (TTopicNode* n = tree_.GetNext(node); n; n = tree_.GetNext(n))
        if (n->visible) return n;
    return nullptr;
}

TTopicNode* TVTTopicList::GetPrevShownNode(TTopicNode* node) {
    for (TTopicNode* n = tree_.GetPrevious(node); n; n = tree_.GetPrevious(n))
        if (n->visible) return n;
    return nullptr;
}

TTopicNode* TVTTopicList::LastSelectedNode() {
    // Walks backwards from the last node, so the result is the selected node latest in tree order.
    if (tree_.SelectedCount() == 0) return nullptr;
    for (TTopicNode* n = tree_.GetLast(); n; n = tree_.GetPrevious(n))
        if (n->selected) return n;
    return nullptr;
}

// ---------------------------------------------------------------- names

std::string TVTTopicList::MakeUniqueName(const std::string& name, uint32_t recNum, bool check) {
    TUniqueNameRules rules;
    rules.nameGenChar = nameGenChar;
    rules.isImporting = isImporting;
    // Each candidate is tested through FindNodeByName with the busy state, so testing may build
    // the whole name index.
    rules.isTaken = [this](const std::string& n) { return FindNodeByName(n, nullptr, false) != nullptr; };
    // A closed store gives 0 as the next record number.
    rules.nextRecNum = [this] { return store_ ? static_cast<uint32_t>(store_->PeekNextRecNum()) : 0u; };
    return topics::MakeUniqueName(name, recNum, check, rules);
}

std::string TVTTopicList::OutlineNumber(TTopicNode* node, int topNumber) {
    return topics::OutlineNumber(node, topNumber, [this](const TTopicNode* n) {
        // The cast is needed because reading the name writes the cache into the node.
        return GetTopicName(const_cast<TTopicNode*>(n));
    });
}

std::string TVTTopicList::GetDisplayText(TTopicNode* node, bool raw, size_t limit) {
    // The name is cut to limit first, so the link prefix and name suffix are judged on the cut
    // text.
    const std::string stored = CachedTopicName(node).substr(0, limit);
    // The focused node being edited shows its stored name as it is.
    if (!raw && isEditing && node == tree_.FocusedNode()) return stored;
    const std::string name = CutLinkPrefix(stored);
    // A numbered list puts the outline number and two spaces before the name, unless
    // IsUnnumberedName exempts it; the suffix after nameGenChar is stripped either way.
    std::string result = isNumberedList && !IsUnnumberedName(name)
                             ? OutlineNumber(node, -1) + "  " + StripNameSuffix(name, nameGenChar)
                             : StripNameSuffix(name, nameGenChar);
    // A name stripped to nothing falls back to the cut stored name.
    return result.empty() ? stored : result;
}

bool TVTTopicList::MatchesIncrementalSearch(TTopicNode* node, const std::string& typed) {
    if (!node || !node->visible) return false;
    const std::string shown = GetDisplayText(node, false);
    // An empty name would match any text: a topic that cannot be read matches none.
    if (node->unreadable) return false;
    // Only the shorter length is compared: shown "Ab" and typed "Abc" compare their first two
    // characters, and an empty typed text matches every shown topic.
    const size_t n = std::min(shown.size(), typed.size());
    return common::SameTextAscii(std::string_view(shown).substr(0, n), std::string_view(typed).substr(0, n));
}

int TVTTopicList::CompareNodes(TTopicNode* a, TTopicNode* b) {
    const int c = GetDisplayText(a, false).compare(GetDisplayText(b, false));
    // Normalised to -1, 0 or 1. Display text includes any outline number, so numbered topics
    // compare by that text.
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int32_t TVTTopicList::NodeColor(TTopicNode* node) {
    if (!node || node->recNum == 0) return platform::clNone;
    // -1 marks a colour not read yet; SetNodeData and LoadNode reset it.
    if (node->color != -1) return node->color;
    const ItemRef item = ReadableItem(node);
    // Nothing is cached for an unreadable item; ReadableItem's unreadable mark is what stops later
    // reads.
    if (!item) return platform::clNone;
    node->color = item->GetColor();
    return node->color;
}

}  // namespace topics
