#pragma once
// TVTTopicList: the topic tree of one open document, without a display. While
// active it owns the document's object store; the nodes stand for the topic
// items, in the order kept in the stored topic tree (records 300/301) or, in old
// documents, in the items' own first flag and next links.
//
// Records are deleted only by the delete command (DeleteTopicNodes); clearing,
// closing, reloading or destroying the tree never deletes a record.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/core/exception.h"
#include "store/object_store.h"
#include "store/nv_records.h"
#include "store/text_compress_pool.h"
#include "topics/model/keywords_list.h"
#include "topics/model/node_tree.h"
#include "topics/model/topic_name_index.h"

namespace store {
class TVKNFile;
}

namespace topics {

class ETopicListUsage : public platform::Exception {
public:
    using platform::Exception::Exception;
};

class ETopicListCorrupt : public platform::Exception {
public:
    ETopicListCorrupt() : platform::Exception("Topic list corrupted. Try recovery.") {}
};

class EAbortLongFromList : public platform::EAbort {
public:
    EAbortLongFromList() : platform::EAbort("Cancelled") {}
};

class ETopicEncryption : public platform::Exception {
public:
    using platform::Exception::Exception;
};

inline constexpr const char* ReadOnlyFileMessage = "This file is Read Only and can not be modified.";
inline constexpr const char* InactiveFileMessage = "Invalid operation on inactive file.";

using ItemRef = store::Ref<store::INvListItem>;
using TextRef = store::Ref<store::IKWOText>;

class TVTTopicList : public TKeywordTopicSource, public store::IStreamTree {
public:
    TVTTopicList();
    ~TVTTopicList() override;
    TVTTopicList(const TVTTopicList&) = delete;
    TVTTopicList& operator=(const TVTTopicList&) = delete;

    TNodeTree& Tree() { return tree_; }
    const TNodeTree& Tree() const { return tree_; }
    // The live topic tree of this process whose node tree has the id, nullptr when none.
    static TVTTopicList* FromTreeId(uint64_t treeId);

    // ---- Opening, closing and busy sections (topic_list_open.cpp)
    bool isForcedReadOnly = false;
    const std::string& ODBFileName() const { return odbFileName_; }
    // Raises "Can't set file name on active." while active; stores the name trimmed.
    void SetODBFileName(const std::string& name);
    // Older-format document; non-empty means older-format mode. Its topics are
    // copied into a working store in a private temporary folder, unless a store
    // name is set after it (then that new file is kept and the tree leaves
    // older-format mode once open).
    std::string VKNFileName;
    bool isVknFile() const { return !VKNFileName.empty(); }
    const std::string& fileNameforCaption() const { return isVknFile() ? VKNFileName : odbFileName_; }
    bool Active() const { return open_; }
    void SetActive(bool value);
    store::TKWODB* theKWODB() const { return open_ ? store_.get() : nullptr; }
    bool IsReadOnly() const;
    void SaveAndFlush(bool saveTree);
    void BeginBusy();
    void EndBusy();
    // EndBusy on a road that is already failing: the first failure is the one that
    // goes on, so a tree save that fails here too is dropped (the store has told the
    // user; the next opening brings the unsaved items back).
    void EndBusyAfterFailure() noexcept;
    int BusyCount() const { return busyCount_; }
    // Empties the tree and the per-document fields; deletes no record.
    void Clear();

    // ---- Older-format documents (topic_list_vkn.cpp)
    store::TVKNFile* originalVknObject() const { return vknReader_.get(); }
    bool IsVknFilechangedToSeq() const;
    // Longest name the in-place editor takes (0: no limit).
    int maxEditLength = 0;
    void LoadVknDocument();
    bool AddVknTopics(const std::string& fileName, store::TVKNFile* reader);
    TTopicNode* AddTopicWithText(TTopicNode* node, const std::string& name, const std::string& text);
    void MergeCompanionStore(store::TKWODB& companion);

    // ---- Events (assigned by the application)
    std::function<void(TVTTopicList&, const store::Ref<store::INvListMisc>&)> OnInitMiscOptions;
    std::function<void(TVTTopicList&, const store::Ref<store::INvExtraOptions>&)> OnInitExtraOptions;
    std::function<void(TTopicNode*)> OnTopicBeingDeleted;
    std::function<void(TTopicNode*)> OnTopicNameEdited;
    std::function<void(TVTTopicList&)> OnDeleteTopics;
    std::function<void(TVTTopicList&)> OnVersionChange;
    std::function<std::string(const ItemRef&)> onNeedTopicRtfText;
    std::function<bool(int current, int total)> onShowProgressEvent;
    std::function<void(uint32_t numTopics)> OnUpdateTopicsCount;
    std::function<std::string(TTopicNode*)> onNeedJumpText;
    std::function<void(const std::string& topicName, const std::string& keywordsText,
                       const std::vector<std::string>& selKeywords)>
        onImportTopicKeywords;
    std::function<void(TTopicNode*, int& index)> OnNeedImageIndex;
    // The in-place editor should open again on the node (after a refused name).
    std::function<void(TTopicNode*)> OnReEditRequested;
    // The list's colours changed (SetListColor): the view paints them.
    std::function<void()> OnListColorChanged;

    // ---- Fields other parts set or read
    bool isImporting = false;
    bool isHelpDocument = false;
    bool isForVarnookViewer = false;
    // A protected document asks for its password before its topics load, which
    // may repair and write; without the password the opening fails with
    // store::EInvalidKey and the file is as it was.
    bool passwordBeforeLoading = false;
    bool openErrorReported = false;
    bool isprotectedFile = false;
    uint32_t topicsCount = 0;
    int hiddenCount = 0;
    bool isCheckList = false;
    bool isNumberedList = false;
    char nameGenChar = '.';
    bool restoreSelection = false;
    bool checksChanged = false;
    bool askOnCorruptText = true;
    int vknTabSize = 8;
    int vknSortType = 0;
    // Tree font from the list settings (the view applies it).
    std::string fontName;
    int fontSize = 0;
    // Editing state the view reports (display text of the focused node is raw then).
    bool isEditing = false;

    // Whether the file itself is read-only (attribute or read-only volume); tests
    // replace it to simulate a file they cannot make read-only as root.
    std::function<bool(const std::string& fileName)> FileIsReadOnly;

    // ---- Document passwords (topic_passwords.cpp). Passwords are bytes in the
    // document code page; they are wiped after use and never shown or written.
    bool KeyIsSet() const;
    bool HasPassword();
    std::string GetPasswordHint();
    void SetPassword(const std::string& password, int32_t key, const std::string& hint);
    bool CheckPassword(const std::string& password, int32_t& key);
    // Sets a first password, changes one (old and new), unlocks (new only) or
    // removes one (old only). Setting and removing rewrite every topic text.
    bool ChangePassword(const std::string& newPassword, const std::string& oldPassword, const std::string& hint);
    // The store's request for the key of a locked document: asks the user until
    // the password is right or the user cancels.
    bool RequestPassword();

    // ---- Topic order: load, save, repair (topic_list_order.cpp; records
    // 300/301 and the legacy chain)
    void LoadTopicOrder();
    void SaveTree();
    void SetNodeData(TTopicNode* node, uint32_t recNum);
    bool ItemMissing(uint32_t recNum);
    void UpdateTreeLines();
    // Indent the view uses: 0 when every node is at the top level, else 18.
    int indent = 0;

    // store::IStreamTree
    std::vector<uint8_t> SaveTreeStream() override;
    void AppendTreeStream(std::vector<uint8_t>& out) override;
    void LoadTreeStream(std::span<const uint8_t> stream) override;
    void ClearTree() override;

    // ---- Topic-text import (topic_list_import.cpp)
    // A read of the file that fails part-way raises ETopicTextReadError once the
    // blocks read whole before it are topics (the block it cut is dropped).
    void ImportTopicText(const std::string& fileName, TTopicNode* insertionNode, const std::string& marker);
    // Threads that compress the import's texts beside it (0: all on the caller's).
    unsigned importCompressWorkers = store::TTextCompressPool::DefaultWorkers();

    // ---- Topic access (topic_list_ops.cpp, as are settings, finding and names)
    uint32_t GetNodeRecNum(const TTopicNode* node) const override { return node ? node->recNum : 0; }
    std::string GetTopicName(TTopicNode* node);
    // The node's name as cached; empty for none. Valid until the name changes.
    const std::string& CachedTopicName(TTopicNode* node);
    std::string GetTopicNameByRecNum(uint32_t recNum) override;
    ItemRef GetItem(TTopicNode* node);
    // The node's item, or none when it cannot be read (the node is then marked
    // unreadable and not read again until its data is set anew).
    ItemRef ReadableItem(TTopicNode* node);
    ItemRef GetItemByRecNum(uint32_t recNum);
    TextRef GetItemData(const ItemRef& item);
    TextRef LoadItemData(const ItemRef& item, store::TKWODB& db);
    std::string GetTopicText(TTopicNode* node);
    // The text of an item already read (its record holds the name, which may be long).
    std::string GetItemText(const ItemRef& item);
    bool ObjectExists(uint32_t recNum) override;

    // ---- Settings records
    store::Ref<store::INvListMisc> GetListMisc();
    store::Ref<store::INvExtraOptions> GetExtraOptions();
    store::Ref<store::INvWinOptions> GetWinOptions();
    void SaveListState(const store::Ref<store::INvListMisc>& settings);
    std::string GetExtraValue(const std::string& key);
    int32_t GetExtraInt(const std::string& key);
    bool IsCompressOn();
    bool IsNumberedListOn();
    bool IsCheckListOn();
    char GetNameGenChar();
    int32_t GetCmdTopicId();
    bool IsCopyInhibited();
    bool IsPrintInhibited();
    int32_t GetTopicWinColor();
    int32_t GetTopicNameColor();
    int32_t GetListUSColor();
    int32_t GetListFontStyle();
    int32_t GetListFontColor();
    // Background, unfocused selection colour and its border colour of the view.
    void SetListColor(int32_t colour);
    int32_t listColor = 0;
    int32_t unfocusedSelectionColor = 0;

    // ---- Finding and moving
    TTopicNode* FindNodeByName(const std::string& name) override { return FindNodeByName(name, nullptr, false); }
    TTopicNode* FindNodeByName(const std::string& name, const TTopicNode* skip, bool withoutBusy);
    // Reads up to maxNodes more names into the name index, so that a later lookup
    // need not read them all at once; true once the index is complete.
    bool IndexNamesAhead(int maxNodes);
    // Topics whose item could not be read when their names were (see ReadableItem).
    size_t CountUnreadableTopics() const;
    // The opening told a loss, and counted in it every row whose item cannot be read.
    bool LossTold() const { return account_.lossTold; }
    TTopicNode* FindNodeByRecNum(uint32_t recNum);
    void FocusNode(TTopicNode* node);
    void SelectNode(TTopicNode* node);
    void HideNode(TTopicNode* node);
    TTopicNode* GetNextShownNode(TTopicNode* node);
    TTopicNode* GetPrevShownNode(TTopicNode* node);
    TTopicNode* LastSelectedNode();

    // ---- Names and display
    std::string MakeUniqueName(const std::string& name, uint32_t recNum, bool check);
    // Only the first `limit` bytes of the name are looked at (a view's share of a
    // long name; a suffix or a prefix cut off with the rest is then shown as it is).
    std::string GetDisplayText(TTopicNode* node, bool raw, size_t limit = std::string::npos);
    std::string OutlineNumber(TTopicNode* node, int topNumber);
    // Incremental search: a node with its own visible flag whose display name and
    // the typed text agree (ASCII case) over the shorter of the two.
    bool MatchesIncrementalSearch(TTopicNode* node, const std::string& typed);
    // Sort order of two nodes: their display names, case-sensitive.
    int CompareNodes(TTopicNode* a, TTopicNode* b);
    // Node colour: clNone, the cached colour, or the item's colour (then cached).
    int32_t NodeColor(TTopicNode* node);

    // ---- Topic operations and editing (topic_list_edit.cpp)
    void TopicRenamed(TTopicNode* node, const std::string& newText);
    TTopicNode* AddNewTopic(const std::string& name, bool startEditing, bool asChild, bool atTop);
    TTopicNode* NewTopic(bool asChild) { return AddNewTopic("New Topic", true, asChild, false); }
    // The delete command: removes the nodes with everything beneath them and
    // deletes their items' and texts' records.
    void DeleteTopicNodes(const std::vector<TTopicNode*>& nodes);
    // Moves the nodes with what lies beneath them (drag within the tree); a null
    // target means the end of the top level.
    void MoveTopicNodes(const std::vector<TTopicNode*>& nodes, TTopicNode* target, TAttachMode mode);
    // Copies topics of another topic tree of this program (with what lies beneath
    // them) into this one: new items and texts in this document, names made unique.
    void CopyTopicsFrom(TVTTopicList& source, const std::vector<TTopicNode*>& nodes, TTopicNode* target,
                        TAttachMode mode);
    // Asks the view to start editing; returns whether it did.
    bool EditNode(TTopicNode* node);
    std::function<bool(TTopicNode*)> OnStartEditing;

private:
    // Opening and closing.
    void OpenStore(bool create);
    void HookStore();
    void ReadExtraOptionFlags();
    bool StoredCheckTextFound();
    void DeactivateStore();
    void RequireWritable() const;
    void RequireActive() const;

    // Older-format documents and passwords.
    void RequirePasswordActive() const;
    void MakeWorkingStore();
    void RemoveWorkingStore();
    // Reads every topic text and writes it again under the store's key in force.
    void RewriteAllTexts();
    // The key of a first password not yet in force (0: none), kept in the extra
    // options; setting 0 removes it. Each change is saved at once.
    int32_t PendingKey();
    void SetPendingKey(int32_t key);

    // Topic order.
    void StructureChanged();
    void FreeNode(TTopicNode* node);
    bool ReportProgress(int current, int total);
    void AppendUnsavedItems();
    ItemRef FindFirstItem(int& itemCount);
    void LegacyWalk(bool& corrupt);
    // The steps of LoadTopicOrder that run inside its busy section.
    void LoadLegacyOrRepair(bool loaded, bool corrupt);
    void RepairOrder();
    // Tells once how many topics the file holds that the opening could not show.
    void TellUnshownTopics();
    // What the file held against what this opening shows: the topics not shown,
    // and whether topics went where nothing counts them.
    struct TLoss {
        size_t unshown = 0;
        bool uncounted = false;
    };
    TLoss CountLoss();
    // Asks before an empty topic takes each lost topic's place in a writable
    // document; any answer but Yes fails the opening and writes nothing.
    void FillLostPlaces();
    // The item of a listed record, or none when the record does not read as a topic item.
    ItemRef ListedItem(uint32_t recNum);
    bool CutMayHoldTopics();
    // count -1: topics were lost, how many is not known.
    void KeepLostTopicCount(int64_t count, size_t before);
    void SaveLostTopicCount(int64_t count, size_t before);  // the store's failure passes on
    void AppendItemNode(uint32_t recNum);
    void LoadNode(TTopicNode* node, std::span<const uint8_t> payload);
    void KeepLostPlace(TTopicNode* node, uint32_t stored);
    bool StoredItemReads(uint32_t recNum);

    // Topic-text import.
    // Gives the new node; `last` is the last node in tree order when known.
    // `storedText`: the text's stored form made ahead, when there is one.
    TTopicNode* CreateImportedTopic(TTopicNode* insertionNode, struct TTopicBlock& block, TTopicNode* last,
                                    const store::TKWODB::TStoredForm& storedText = {});
    // The reading part of ImportTopicText; true when a topic was shortened.
    bool ReadTopicTextFile(const std::string& fileName, TTopicNode* insertionNode, const std::string& marker);

    // Topic operations and editing.
    // Removes a node whose topic could not be made; no record is deleted.
    void DiscardNode(TTopicNode* node);
    void DeleteTopicRecords(TTopicNode* node);
    void CopyOneTopic(TVTTopicList& source, const TTopicNode* from, TTopicNode* to);

    // Settings records. A list settings or extra options record that cannot be
    // read gives an object of defaults in its place, written only once
    // TellDamagedSettings is answered Yes.
    template <class T>
    store::Ref<store::IKWObject> FixedRecord(int32_t recNum, int32_t group, bool& created);
    // Tells each such record once; mayWrite: asks whether to store the defaults.
    void TellDamagedSettings(bool mayWrite);
    std::vector<store::Ref<store::IKWObject>> damagedSettings_;

    // Name lookups: nodes filed by their name with its case folded; nodes whose
    // name changed wait in pendingNames_ until the next lookup.
    static uint32_t NameHash(std::string_view name);
    void IndexRemove(TTopicNode* node);
    void IndexDirty(TTopicNode* node);
    void IndexUpdate();
    void IndexReset();
    TTopicNameIndex nameIndex_;
    std::vector<TNodeHandle> pendingNames_;
    bool nameIndexValid_ = false;
    // A build done in steps: the next node in tree order to read (0: the end).
    bool nameIndexBuilding_ = false;
    TNodeHandle nameIndexNext_ = 0;
    void IndexAdd(TTopicNode* node);
    TTopicNode* FirstNamed(const std::string& name, const TTopicNode* skip);
    TTopicNode* IndexFind(const std::string& name, const TTopicNode* skip);

    class Observer;
    TNodeTree tree_;
    std::unique_ptr<store::TKWODB> store_;
    std::unique_ptr<store::TVKNFile> vknReader_;
    std::string workFolder_;
    bool odbNameGiven_ = false;
    std::string odbFileName_;
    bool open_ = false;
    bool isFileReadOnly_ = false;
    int busyCount_ = 0;

    // Flags the units share: what a node leaving the tree means, and whether
    // structure changes save the stored tree.
    struct TSharedFlags {
        // The tree is emptied or a node dropped: no record is deleted.
        bool clearing = false;
        // The delete command runs: nodes that leave delete their records.
        bool deleting = false;
        // Set once a document's order has loaded.
        bool structureHandlersAttached = false;
    };
    TSharedFlags shared_;

    // Topic order only: reading or writing the stored tree, and load progress.
    bool loadingFromStore_ = false;
    bool savingTree_ = false;
    int loadProgressPos_ = 0;
    int loadProgressMax_ = 0;
    // One opening's account of its topics, filled as the opening goes and told
    // once (TellUnshownTopics): what the file held, each figure a lower bound and
    // its blocks counted only once something went wrong; what this opening shows;
    // and what it told on the way.
    struct TTopicAccount {
        size_t treeNodes = 0;     // held: nodes of the stored tree that loaded
        int treeLoads = 0;        // more than one: a stored tree failed and the other was read
        bool treeLoaded = false;  // a stored tree loaded: its nodes count what the file held
        size_t listed = 0;        // held: topic items listed
        bool trouble = false;     // no stored tree, a topic lost, a chain skipped
        // Shown: rows that stand where the stored tree names a topic the file lacks.
        std::vector<TNodeHandle> lostPlaces;
        std::vector<uint32_t> lostRecords;  // the record each lost place named (0: none), for a mend to give back
        std::unordered_set<uint32_t> notTopics;  // records listed as topic items that do not read as one
        bool fails = false;    // the repair was declined: the opening shows nothing
        size_t lostAsked = 0;  // told: the lost topics the question about their places named
        bool lossTold = false;  // told: a loss, rows whose item cannot be read counted in it
    } account_;
    uint32_t storeRef_;
    std::unique_ptr<Observer> observer_;
};

// Points of an older-format header's font height (pixels at 96 per inch).
int VknPointSize(int fontHeight);

}  // namespace topics
