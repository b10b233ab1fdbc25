// Older-format (".vkn") documents: their topics are copied into a working store,
// their header gives the list's font and settings, and a companion settings
// store beside them supplies list and topic settings. The ".vkn" file and its
// companion are only read.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "common/core/temp_file.h"
#include "common/core/text_utils.h"
#include "store/vkn_file.h"
#include "topics/model/topic_list.h"

namespace topics {

namespace {

// The extension (from the last '.' after the last '/') replaced.
std::string WithExtension(const std::string& fileName, const std::string& ext) {
    const size_t slash = fileName.find_last_of('/');
    const size_t dot = fileName.find_last_of('.');
    // The dot counts only after the last slash, so "dir.v/notes" with ".x" gives "dir.v/notes.x",
    // and a name with no dot gets the extension appended.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return fileName + ext;
    return fileName.substr(0, dot) + ext;
}

std::string Extension(const std::string& fileName) {
    // The stem's length locates the extension, dot included, which is then lowered: "a/B.VKN"
    // gives ".vkn", and a name without one gives an empty string.
    const std::string ext = WithExtension(fileName, "");
    return common::AsciiLowerCase(fileName.substr(ext.size()));
}

}  // namespace

int VknPointSize(int fontHeight) {
    // The header's height is in pixels at 96 per inch; rounded as MulDiv rounds.
    const int pixels = fontHeight < 0 ? -fontHeight : fontHeight;
    // The sign is dropped first; e.g. -16 gives (1152 + 48) / 96 = 12, and 13 gives 984 / 96 = 10.
    return (pixels * 72 + 48) / 96;
}

bool TVTTopicList::IsVknFilechangedToSeq() const { return vknReader_ && vknReader_->ChangedToSequence; }

void TVTTopicList::MakeWorkingStore() {
    if (odbNameGiven_) {
        // A given name is never deleted, so it must not name a file already.
        if (std::filesystem::exists(odbFileName_))
            throw ETopicListUsage("The working file already exists: " + odbFileName_);
        return;
    }
    // mkdtemp replaces the trailing XXXXXX in place and creates the folder, so the buffer is
    // written through data(); the working file then lives inside that folder.
    std::string pattern = common::GetTempFolder() + "~VKDXXXXXX";
    if (!::mkdtemp(pattern.data())) throw ETopicListUsage("Can not make a working folder: " + pattern);
    workFolder_ = pattern;
    odbFileName_ = workFolder_ + "/~VKD.tmp";
}

void TVTTopicList::RemoveWorkingStore() {
    // Only a folder this object made is removed; errors are ignored, and the cleared name makes a
    // second call do nothing.
    if (workFolder_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(workFolder_, ec);
    workFolder_.clear();
}

void TVTTopicList::LoadVknDocument() {
    vknReader_ = std::make_unique<store::TVKNFile>(VKNFileName);
    // An unset FileIsReadOnly callback counts the file as writable.
    isFileReadOnly_ = FileIsReadOnly && FileIsReadOnly(VKNFileName);
    vknReader_->ReadOnly = IsReadOnly();
    vknReader_->Quiet = true;
    openErrorReported = false;
    // Passing the reader skips AddVknTopics' read-only check and keeps this reader, which later
    // supplies the header's font, tab size and sort type.
    if (!AddVknTopics(VKNFileName, vknReader_.get())) {
        std::string text = vknReader_->LastError;
        // Both values are taken before the reader is destroyed; an empty error gets a generic
        // message.
        openErrorReported = vknReader_->InUse;
        vknReader_.reset();
        if (text.empty()) text = "Invalid file type. Can not read.";
        throw platform::Exception(text);
    }
    SaveTree();
    fontName = vknReader_->FontName.empty() ? store::kVknDefaultFontName : vknReader_->FontName;
    // 0: the list keeps the size it shows.
    fontSize = vknReader_->FontHeight != 0 ? VknPointSize(vknReader_->FontHeight) : 0;
    vknTabSize = vknReader_->TabSize();
    vknSortType = vknReader_->SortType();
    if (!IsReadOnly()) {
        // The second companion extension is preferred; when neither file exists, nothing is
        // merged.
        std::string companion = WithExtension(VKNFileName, store::kVknCompanionExt2);
        if (!std::filesystem::exists(companion)) companion = WithExtension(VKNFileName, store::kVknCompanionExt);
        if (std::filesystem::exists(companion)) {
            // Read-only: the store's read-time repairs would write into it.
            store::TKWODB other(true);
            other.ReadOnly = true;
            other.Open(companion, false, store::kFirstObjectRecNum);
            MergeCompanionStore(other);
            other.Close();
        }
    }
    if (vknReader_->ChangedToSequence) store_->SetModified(true);
}

bool TVTTopicList::AddVknTopics(const std::string& fileName, store::TVKNFile* reader) {
    // A null reader means an import into an open list, which a read-only list refuses.
    if (!reader && IsReadOnly()) throw ETopicListUsage(ReadOnlyFileMessage);
    const std::string ext = Extension(fileName);
    // Any other extension returns false without reading the file.
    if (ext != store::kVknExt && ext != store::kVknBackupExt) return false;
    std::unique_ptr<store::TVKNFile> own;
    if (!reader) {
        own = std::make_unique<store::TVKNFile>(fileName);
        reader = own.get();
    }
    const auto topics = reader->ReadTopics();
    if (!topics) return false;
    const auto selected = tree_.SelectedNodes();
    // Every topic goes before the first selected node, so A then B before X keeps the file's order
    // as A, B, X; with no selection they become top-level nodes.
    TTopicNode* insertion = selected.empty() ? nullptr : selected.front();
    tree_.ClearSelection();
    // EndBusy is paired with BeginBusy on both the normal and the throwing path.
    BeginBusy();
    try {
        const int total = static_cast<int>(topics->size());
        for (int i = 0; i < total; ++i) {
            const store::TVknTopic& topic = (*topics)[static_cast<size_t>(i)];
            AddTopicWithText(insertion, topic.name, reader->ReadTopicText(topic.position));
            ReportProgress(i + 1, total);
        }
    } catch (...) {
        EndBusy();
        throw;
    }
    // AddTopicWithText selects each added node; this clears them so that none stays selected.
    tree_.ClearSelection();
    EndBusy();
    return true;
}

TTopicNode* TVTTopicList::AddTopicWithText(TTopicNode* node, const std::string& name, const std::string& text) {
    // The tree node comes first; if creating its store item throws, the node is discarded so that
    // no node is left without a record.
    TTopicNode* added = node ? tree_.Add(node, TAttachMode::Before) : tree_.AddChild(nullptr);
    ItemRef item;
    try {
        item = store_->NewObject<store::TNvListItem>(store::kGroupItem).As<store::INvListItem>();
        item->SetItemName(MakeUniqueName(name, 0, true));
        item->SetOwnerList(this);
        item->SetNextObjectId(0);
        item->SetIsFirstFlag(false);
        item->SetVknDataId(0);
        item->Save();
        // The node's data is the item's record number, which MergeCompanionStore later looks up in
        // the companion.
        SetNodeData(added, static_cast<uint32_t>(item->GetRecNum()));
        store_->SetModified(true);
    } catch (...) {
        DiscardNode(added);
        throw;
    }
    TextRef data = GetItemData(item);
    data->SetText(text);
    data->Save();
    tree_.SetSelected(added, true);
    added->checkType = isCheckList ? TCheckType::CheckBox : TCheckType::None;
    return added;
}

void TVTTopicList::MergeCompanionStore(store::TKWODB& companion) {
    if (companion.ObjectExists(store::kRecListMisc)) {
        auto theirs =
            companion.GetObject<store::TNvListMisc>(store::kRecListMisc).As<store::INvListMisc>();
        if (theirs) {
            // For a .vkn list the companion's copy is changed in memory before being assigned, so
            // the header's font wins; a zero size leaves the companion's size.
            if (isVknFile()) {
                // The header's font is what shows; the companion is never written.
                theirs->SetListFontName(fontName);
                if (fontSize > 0) theirs->SetListFontSize(fontSize);
                if (!odbNameGiven_) theirs->SetTabSize(vknTabSize);
            } else {
                fontName = theirs->GetListFontName();
                fontSize = theirs->GetListFontSize();
            }
            auto mine = GetListMisc();
            mine->AssignFromVKN(theirs);
            // A given working name overrides what was assigned: plain text off and tab size 8.
            if (odbNameGiven_) {
                mine->SetPlainTextFlag(false);
                mine->SetTabSize(8);
            }
            mine->Save();
        }
    }
    for (TTopicNode* n = tree_.GetFirst(); n; n = tree_.GetNext(n)) {
        const auto recNum = static_cast<int32_t>(n->recNum);
        // Nodes are matched by their own record number; nodes without one, records missing from
        // the companion and records that fail to load are skipped.
        if (recNum == 0 || !companion.ObjectExists(recNum)) continue;
        store::Ref<store::INvListItem> theirs;
        try {
            theirs = companion.GetObject<store::TNvListItem>(recNum).As<store::INvListItem>();
        } catch (const std::exception&) {
            continue;
        }
        if (!theirs) continue;
        ItemRef mine = GetItem(n);
        mine->AssignFromVKN(theirs);
        mine->Save();
    }
}

}  // namespace topics
