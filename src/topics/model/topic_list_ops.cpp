// Topic access, settings records, finding, names, the topic-text import and
// editing of the topic list.
#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>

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
#include "topics/model/topic_placement.h"
#include "topics/model/topic_text_reader.h"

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
    if (!store_) throw ETopicListUsage(InactiveFileMessage);
    ItemRef item = store_->GetObject<store::TNvListItem>(static_cast<int32_t>(recNum)).As<store::INvListItem>();
    if (!item) throw platform::Exception("List is corrupted");
    item->SetOwnerList(this);
    return item;
}

ItemRef TVTTopicList::GetItem(TTopicNode* node) { return GetItemByRecNum(GetNodeRecNum(node)); }

std::string TVTTopicList::GetTopicName(TTopicNode* node) {
    if (!node || node->recNum == 0 || !store_) return {};
    if (!node->nameKnown) {
        node->name = GetItemByRecNum(node->recNum)->GetItemName();
        node->nameKnown = true;
    }
    return node->name;
}

std::string TVTTopicList::GetTopicNameByRecNum(uint32_t recNum) {
    if (recNum == 0) return {};
    return GetItemByRecNum(recNum)->GetItemName();
}

bool TVTTopicList::ObjectExists(uint32_t recNum) {
    return store_ && store_->ObjectExists(static_cast<int32_t>(recNum));
}

TextRef TVTTopicList::LoadItemData(const ItemRef& item, store::TKWODB& db) {
    if (const int32_t textId = item->GetDataObjectId(); textId != 0) {
        try {
            return db.GetObject<store::TNvListData>(textId).As<store::IKWOText>();
        } catch (const store::EBlockNotFoundError&) {
            if (IsReadOnly()) throw;
            const std::string name = item->GetItemName();
            store::AddLogLine("Block not found when fetching item data for \"" + name + "\"");
            if (platform::AskYesNo("ATTENTION! There is some problem in this file. The topic data is not found for "
                                   "the topic \"" +
                                   name + ".\" Do you want to substitute an empty topic data instead?") !=
                platform::ModalResult::Yes)
                throw;
            item->SetDataObjectId(0);
        }
    }
    TextRef text = db.NewObject<store::TNvListData>(store::kGroupText).As<store::IKWOText>();
    text->Save();
    if (const int32_t vknId = item->GetVknDataId(); vknId != 0 && vknReader_) {
        text->SetText(vknReader_->ReadTopicText(vknId));
        text->Save();
    }
    item->SetDataObjectId(text->GetRecNum());
    item->Save();
    return text;
}

TextRef TVTTopicList::GetItemData(const ItemRef& item) {
    if (!store_) throw ETopicListUsage(InactiveFileMessage);
    return LoadItemData(item, *store_);
}

std::string TVTTopicList::GetTopicText(TTopicNode* node) {
    if (!open_) return {};
    ItemRef item = GetItem(node);
    if (onNeedTopicRtfText) return onNeedTopicRtfText(item);
    return GetItemData(item)->GetText();
}

// ---------------------------------------------------------------- settings

template <class T>
store::Ref<store::IKWObject> TVTTopicList::FixedRecord(int32_t recNum, int32_t group, bool& created) {
    created = false;
    store::Ref<store::IKWObject> object;
    if (!store_->ObjectExists(recNum)) {
        object = store_->NewObject<T>(group);
        object->SetRecNum(recNum);
        store_->CacheObject(object);
        created = true;
    } else {
        object = store_->GetObject<T>(recNum);
    }
    object->SetKeepCached(true);
    return object;
}

store::Ref<store::INvListMisc> TVTTopicList::GetListMisc() {
    if (!store_ || !store_->IsOpen()) return {};
    bool created = false;
    auto misc = FixedRecord<store::TNvListMisc>(store::kRecListMisc, store::kGroupListMisc, created)
                    .As<store::INvListMisc>();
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
    if (!open_) return {};
    bool created = false;
    auto options = FixedRecord<store::TNvWinOptions>(store::kRecWinOptions, store::kGroupWinOptions, created)
                       .As<store::INvWinOptions>();
    if (created) options->Save();
    return options;
}

void TVTTopicList::SaveListState(const store::Ref<store::INvListMisc>& settings) {
    settings->SetListOfSelItems("");
    TTopicNode* top = tree_.TopNode();
    settings->SetTopIndex(top ? static_cast<uint32_t>(tree_.AbsoluteIndex(top)) : UINT32_MAX);
    if (settings->GetRestoreFlag() || settings->GetGlobalRestoreFlag()) {
        std::string open;
        const int total = static_cast<int>(tree_.TotalCount());
        int index = 0;
        for (TTopicNode* n = tree_.GetFirst(); n; n = tree_.GetNext(n), ++index) {
            if (n->recNum != 0 && GetItemByRecNum(n->recNum)->GetEditor()) open += std::to_string(index) + "\r\n";
            ReportProgress(index + 1, total);
        }
        settings->SetListOfOpenItems(open);
        // Editors that can tell whether they are the active one come with the editor windows.
        settings->SetListOfActiveItems("");
    }
    SaveTree();
}

std::string TVTTopicList::GetExtraValue(const std::string& key) {
    auto options = GetExtraOptions();
    return options ? options->GetValue(key) : std::string();
}

int32_t TVTTopicList::GetExtraInt(const std::string& key) { return DecimalOrZero(GetExtraValue(key)); }
bool TVTTopicList::IsCompressOn() { return CompressOnFrom(GetExtraValue(extra_keys::IsCompress)); }
bool TVTTopicList::IsNumberedListOn() { return YesOnFrom(GetExtraValue(extra_keys::IsNumberedList)); }
bool TVTTopicList::IsCheckListOn() { return YesOnFrom(GetExtraValue(extra_keys::IsCheckList)); }
char TVTTopicList::GetNameGenChar() { return NameGenCharFrom(GetExtraValue(extra_keys::NameGenChar)); }
int32_t TVTTopicList::GetCmdTopicId() { return GetExtraInt(extra_keys::CmdTopicId); }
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
    unfocusedSelectionColor = us != platform::clNone ? us : (IsLightListColour(colour) ? 0xFFFF00 : 0xFFFFFF);
}

// ---------------------------------------------------------------- finding

std::string TVTTopicList::NameKey(const std::string& name) const {
    std::string key = name;
    for (char& c : key) c = static_cast<char>(common::LocaleLower(static_cast<unsigned char>(c)));
    return key;
}

void TVTTopicList::IndexRemove(TTopicNode* node) {
    if (keyOf_.empty()) return;
    const auto it = keyOf_.find(node);
    if (it == keyOf_.end()) return;
    auto bucket = nameIndex_.find(it->second);
    if (bucket != nameIndex_.end()) {
        std::erase(bucket->second, node);
        if (bucket->second.empty()) nameIndex_.erase(bucket);
    }
    keyOf_.erase(it);
}

void TVTTopicList::IndexDirty(TTopicNode* node) {
    IndexRemove(node);
    if (nameIndexValid_) pendingNames_.push_back(node->Handle());
}

void TVTTopicList::IndexReset() {
    nameIndex_.clear();
    keyOf_.clear();
    pendingNames_.clear();
    nameIndexValid_ = false;
}

void TVTTopicList::IndexUpdate() {
    auto add = [this](TTopicNode* n) {
        IndexRemove(n);
        std::string key = NameKey(GetTopicName(n));
        nameIndex_[key].push_back(n);
        keyOf_.emplace(n, std::move(key));
    };
    if (!nameIndexValid_) {
        IndexReset();
        for (TTopicNode* n = tree_.GetFirst(); n; n = tree_.GetNext(n)) add(n);
        nameIndexValid_ = true;
        return;
    }
    for (TNodeHandle h : pendingNames_)
        if (TTopicNode* n = tree_.FromHandle(h)) add(n);
    pendingNames_.clear();
}

// The first node in tree order with the name; an index finds the candidates.
TTopicNode* TVTTopicList::FindNodeByName(const std::string& name, const TTopicNode* skip, bool withoutBusy) {
    if (!withoutBusy) BeginBusy();
    TTopicNode* found = nullptr;
    try {
        IndexUpdate();
        const auto bucket = nameIndex_.find(NameKey(name));
        if (bucket != nameIndex_.end()) {
            std::vector<TTopicNode*> candidates;
            for (TTopicNode* n : bucket->second)
                if (n != skip) candidates.push_back(n);
            if (candidates.size() == 1) {
                found = candidates.front();
            } else if (candidates.size() > 1) {
                for (TTopicNode* n = tree_.GetFirst(); n && !found; n = tree_.GetNext(n))
                    if (std::find(candidates.begin(), candidates.end(), n) != candidates.end()) found = n;
            }
        }
    } catch (...) {
        if (!withoutBusy) EndBusy();
        throw;
    }
    if (!withoutBusy) EndBusy();
    return found;
}

TTopicNode* TVTTopicList::FindNodeByRecNum(uint32_t recNum) {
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
    rules.isTaken = [this](const std::string& n) { return FindNodeByName(n, nullptr, false) != nullptr; };
    rules.nextRecNum = [this] { return store_ ? static_cast<uint32_t>(store_->PeekNextRecNum()) : 0u; };
    return topics::MakeUniqueName(name, recNum, check, rules);
}

std::string TVTTopicList::OutlineNumber(TTopicNode* node, int topNumber) {
    return topics::OutlineNumber(node, topNumber, [this](const TTopicNode* n) {
        return GetTopicName(const_cast<TTopicNode*>(n));
    });
}

std::string TVTTopicList::GetDisplayText(TTopicNode* node, bool raw) {
    const std::string stored = GetTopicName(node);
    if (!raw && isEditing && node == tree_.FocusedNode()) return stored;
    const std::string name = CutLinkPrefix(stored);
    std::string result = isNumberedList && !IsUnnumberedName(name)
                             ? OutlineNumber(node, -1) + "  " + StripNameSuffix(name, nameGenChar)
                             : StripNameSuffix(name, nameGenChar);
    return result.empty() ? stored : result;
}

bool TVTTopicList::MatchesIncrementalSearch(TTopicNode* node, const std::string& typed) {
    if (!node || !node->visible) return false;
    const std::string shown = GetDisplayText(node, false);
    const size_t n = std::min(shown.size(), typed.size());
    return common::SameTextAscii(std::string_view(shown).substr(0, n), std::string_view(typed).substr(0, n));
}

int TVTTopicList::CompareNodes(TTopicNode* a, TTopicNode* b) {
    const int c = GetDisplayText(a, false).compare(GetDisplayText(b, false));
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int32_t TVTTopicList::NodeColor(TTopicNode* node) {
    if (!node || node->recNum == 0) return platform::clNone;
    if (node->color != -1) return node->color;
    node->color = GetItemByRecNum(node->recNum)->GetColor();
    return node->color;
}

// ---------------------------------------------------------------- import

void TVTTopicList::ImportTopicText(const std::string& fileName, TTopicNode* insertionNode, const std::string& marker) {
    RequireWritable();
    RequireActive();
    BeginBusy();
    bool shortened = false;
    try {
        shortened = ReadTopicTextFile(fileName, insertionNode, marker);
    } catch (...) {
        EndBusyAfterFailure();
        FocusNode(LastSelectedNode());
        throw;
    }
    // The outermost end saves the tree: its failure is the import's failure.
    EndBusy();
    FocusNode(LastSelectedNode());
    if (shortened) {
        platform::TellWarning(
            isVknFile()
                ? "WARNING: One or more topics were shortened as their size exceeded the maximum topic size " +
                      std::to_string(VknTopicTextLimit) +
                      " allowed for VKN files. For larger limits, please use .varnook files."
                : "WARNING: One or more topics were shortened as their size exceeded the maximum topic size " +
                      std::to_string(TopicTextLimit) + " allowed for this import operation.");
    }
}

bool TVTTopicList::ReadTopicTextFile(const std::string& fileName, TTopicNode* insertionNode,
                                     const std::string& marker) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in) throw platform::Exception("Cannot open file \"" + fileName + "\".");
    tree_.ClearSelection();
    std::error_code ec;
    const auto size = std::filesystem::file_size(fileName, ec);
    const int total = ec ? 0 : static_cast<int>(std::min<uintmax_t>(size, INT_MAX));
    TTopicTextReader reader(in, marker, isVknFile() ? VknTopicTextLimit : TopicTextLimit);
    bool shortened = false;
    while (reader.HasMore()) {
        const int done = static_cast<int>(std::min<int64_t>(reader.BytesRead(), INT_MAX));
        if (onShowProgressEvent && !onShowProgressEvent(done, total)) throw EAbortLongFromList();
        TTopicBlock block;
        if (!reader.ReadBlock(block)) break;
        CreateImportedTopic(insertionNode, block);
        shortened = shortened || block.shortened;
    }
    return shortened;
}

void TVTTopicList::CreateImportedTopic(TTopicNode* insertionNode, TTopicBlock& block) {
    TTopicNode* node = PlaceTopicNode(tree_, block.level, insertionNode);
    std::string name;
    try {
        // Each record is written once with its final content: the text first,
        // then the item, which takes the next number (the one its unique name
        // falls back to when given 0).
        TextRef text = store_->NewObject<store::TNvListData>(store::kGroupText).As<store::IKWOText>();
        text->SetText(block.text);
        text->Save();
        ItemRef item = store_->NewObject<store::TNvListItem>(store::kGroupItem).As<store::INvListItem>();
        item->SetOwnerList(this);
        item->SetDataObjectId(text->GetRecNum());
        item->SetNextObjectId(0);
        item->SetIsFirstFlag(false);
        name = MakeUniqueName(block.name, 0, tree_.TotalCount() < 1000);
        item->SetItemName(name);
        item->Save();
        store_->SetModified(true);
        SetNodeData(node, static_cast<uint32_t>(item->GetRecNum()));
    } catch (...) {
        DiscardNode(node);
        throw;
    }
    node->name = name;
    node->nameKnown = true;
    tree_.SetSelected(node, true);
    FocusNode(node);
    node->checkType = isCheckList ? TCheckType::CheckBox : TCheckType::None;
    if ((!block.keywords.empty() || !block.selKeywords.empty()) && onImportTopicKeywords)
        onImportTopicKeywords(name, block.keywords, block.selKeywords);
}

// ---------------------------------------------------------------- editing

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
    name = MakeUniqueName(name, static_cast<uint32_t>(item->GetRecNum()), true);
    item->SetItemName(name);
    item->Save();
    store_->SetModified(true);
    SetNodeData(node, node->recNum);
    node->imageIndex = 0;
    tree_.SetSelected(node, true);
    if (OnTopicNameEdited) OnTopicNameEdited(node);
}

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
        ItemRef item = store_->NewObject<store::TNvListItem>(store::kGroupItem).As<store::INvListItem>();
        const std::string unique = MakeUniqueName(name, static_cast<uint32_t>(item->GetRecNum()), true);
        item->SetItemName(unique);
        item->SetOwnerList(this);
        item->SetColor(GetTopicNameColor());
        item->SetWinColor(GetTopicWinColor());
        if (atTop) item->SetColor(255);
        item->Save();
        TextRef text = GetItemData(item);
        text->SetText("");
        text->Save();
        SetNodeData(node, static_cast<uint32_t>(item->GetRecNum()));
        node->checkType = isCheckList ? TCheckType::CheckBox : TCheckType::None;
    } catch (...) {
        if (node && node->recNum == 0) {
            const bool wasClearing = clearing_;
            clearing_ = true;
            tree_.DeleteNode(node);
            clearing_ = wasClearing;
        }
        EndBusy();
        throw;
    }
    EndBusy();
    store_->SetModified(true);
    if (startEditing) EditNode(node);
    return node;
}

bool TVTTopicList::EditNode(TTopicNode* node) {
    RequireWritable();
    FocusNode(node);
    SelectNode(node);
    return OnStartEditing ? OnStartEditing(node) : false;
}

void TVTTopicList::DeleteTopicNodes(const std::vector<TTopicNode*>& nodes) {
    RequireWritable();
    RequireActive();
    std::vector<TNodeHandle> handles;
    for (TTopicNode* n : nodes)
        if (n) handles.push_back(n->Handle());
    BeginBusy();
    deleting_ = true;
    try {
        for (TNodeHandle h : handles)
            if (TTopicNode* n = tree_.FromHandle(h)) tree_.DeleteNode(n);
    } catch (...) {
        deleting_ = false;
        EndBusy();
        throw;
    }
    deleting_ = false;
    EndBusy();
}

void TVTTopicList::MoveTopicNodes(const std::vector<TTopicNode*>& nodes, TTopicNode* target, TAttachMode mode) {
    RequireWritable();
    RequireActive();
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
        if (mode == TAttachMode::After) anchor = n;
    }
    EndBusy();
    FocusNode(last);
}

void TVTTopicList::CopyOneTopic(TVTTopicList& source, const TTopicNode* from, TTopicNode* to) {
    ItemRef sourceItem = source.GetItemByRecNum(from->recNum);
    const std::string name = sourceItem->GetItemName();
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
            if (askOnCorruptText && source.IsReadOnly() &&
                platform::AskYesNo("Text is corrupted for topic: " + name +
                                   "\r\n\r\nIt will be replaced with empty topic. Do you want to continue this copy "
                                   "operation?") != platform::ModalResult::Yes)
                throw;
        }
    }
    if (text) {
        text->Save();
        item->SetDataObjectId(text->GetRecNum());
    }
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
                    const bool wasClearing = clearing_;
                    clearing_ = true;
                    std::vector<TNodeHandle> empty{to->Handle()};
                    for (const auto& w : work) empty.push_back(w.second->Handle());
                    for (TNodeHandle h : empty)
                        if (TTopicNode* n = tree_.FromHandle(h)) tree_.DeleteNode(n);
                    clearing_ = wasClearing;
                    throw;
                }
                std::vector<std::pair<const TTopicNode*, TTopicNode*>> children;
                for (const TTopicNode* c = from->FirstChild(); c; c = c->NextSibling())
                    children.emplace_back(c, tree_.AddChild(to));
                work.insert(work.end(), children.rbegin(), children.rend());
            }
            tree_.SetSelected(copy, true);
            FocusNode(copy);
            if (mode == TAttachMode::After) anchor = copy;
        }
    } catch (...) {
        EndBusy();
        throw;
    }
    EndBusy();
}

void TVTTopicList::DeleteTopicRecords(TTopicNode* node) {
    if (OnTopicBeingDeleted) OnTopicBeingDeleted(node);
    if (node->recNum == 0) return;
    {
        ItemRef item = GetItemByRecNum(node->recNum);
        store_->UncacheAndDelete(item->GetDataObjectId());
        item->Delete();
    }
    node->recNum = 0;
    store_->SetModified(true);
}

}  // namespace topics
