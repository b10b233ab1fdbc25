#pragma once
// TKWODB: the object store of one document. Each persistent object lives in one
// record of the block file as its component stream; objects are handed out as
// reference-counted interfaces through a cache, so a record has at most one live
// object. Topic texts pass the compressor on their way to and from the file
// (compressed, and scrambled with the key in a protected document); they never go
// to a temporary file. The two stored trees live in record pairs: the topic tree
// in 300/301 (time-stamped, written alternately, read from the later one with the
// other as fallback) and the keyword tree in 310/311 (both written).
//
// Record groups: 1 topic item, 2 topic text, 3 list settings (101), 4 topic tree
// (300, 301), 5 extra options (102), 6 window options (103), 7 keyword tree
// (310, 311); objects get numbers from 500 upward, never reused.
//
// Topic tree record: 8-byte IEEE double time stamp (days since 1899-12-30, local
// time of the save, never earlier than either stored stamp), then a tree stream.
//
// Failures of the file go through the file error dialog (UiPort) and pass on;
// the destructor and reference releases never throw.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "store/kw_object.h"
#include "store/tree_stream.h"

namespace store {

class TBlockFile;
class TCompress;
class IKWList;
using KWListPtr = std::shared_ptr<IKWList>;
using TNvShowProgressEvent = std::function<bool(int current, int total)>;

constexpr int32_t kGroupItem = 1;
constexpr int32_t kGroupText = 2;
constexpr int32_t kGroupListMisc = 3;
constexpr int32_t kGroupTopicTree = 4;
constexpr int32_t kGroupExtraOptions = 5;
constexpr int32_t kGroupWinOptions = 6;
constexpr int32_t kGroupKeywordTree = 7;

constexpr int32_t kRecListMisc = 101;
constexpr int32_t kRecExtraOptions = 102;
constexpr int32_t kRecWinOptions = 103;
constexpr int32_t kRecTopicTree = 300;
constexpr int32_t kRecKeywordTree = 310;
constexpr int32_t kFirstObjectRecNum = 500;

// Texts up to this many characters were compressed in memory; longer ones report
// progress while they are compressed.
constexpr size_t kLargeTextSize = 250000;

// The support address named at the end of the store's damage messages.
extern const char* const kSupportEmail;
// The name of the help text shown when a stored tree reads as a free block.
extern const char* const kReadOnlyRecoverResource;
// That text; also registered under kReadOnlyRecoverResource with the resource texts.
std::string ReadOnlyRecoverText();

// Shows the file error dialog: the failure's message and the repair note.
void ShowFileError(const std::string& message);

// The platform's date-time of now in local time: days since 1899-12-30.
double NowAsDateTime();
// Makes NowAsDateTime answer `dateTime` (std::nullopt: the clock again), so that a
// document built twice from one source gets the same bytes.
void SetFixedDateTime(std::optional<double> dateTime);

// Whether a failure is damage to what the file stores (a block or its chain, a
// record's stream, a tree stream), not a read the system refused or a write.
bool IsStoredDamage(const std::exception& failure);

class TKWODB {
public:
    // withCompressor: the store compresses topic texts (the Part's "owner given").
    explicit TKWODB(bool withCompressor = true);
    ~TKWODB();
    TKWODB(const TKWODB&) = delete;
    TKWODB& operator=(const TKWODB&) = delete;

    // Opens or creates the document file. On an open store the cache is cleared
    // first (raising EKWODBObjectInUse, with nothing changed, when an object is
    // still used outside).
    void Open(const std::string& fileName, bool create, int32_t firstRecNum = kFirstObjectRecNum);
    bool TryOpen(const std::string& fileName);
    bool IsOpen() const { return blockFile_ != nullptr; }
    void Close();

    Ref<IKWObject> NewObject(TKWObjectClass cls, int32_t group);
    Ref<IKWObject> GetObject(TKWObjectClass cls, int32_t recNum);
    // GetObject for a record where an object must be: one without data, or without
    // a stream in it, is damage, told through the file error dialog and raised as
    // EUnreadableRecord.
    // quiet: the caller tells the damage its own way, so the dialog is not shown.
    Ref<IKWObject> GetStoredObject(TKWObjectClass cls, int32_t recNum, bool quiet = false);
    Ref<IKWObject> LoadDetached(TKWODB& target, TKWObjectClass cls, int32_t recNum, bool quiet);
    template <class T>
    Ref<IKWObject> NewObject(int32_t group) { return NewObject(&Construct<T>, group); }
    template <class T>
    Ref<IKWObject> GetObject(int32_t recNum) { return GetObject(&Construct<T>, recNum); }
    template <class T>
    Ref<IKWObject> GetStoredObject(int32_t recNum, bool quiet = false) {
        return GetStoredObject(&Construct<T>, recNum, quiet);
    }
    // NewObject for a caller that knows the class: no interface lookup to reach it.
    template <class T>
    Ref<T> NewObjectOf(int32_t group) {
        Ref<T> object(new T());
        Adopt(*object.get(), group);
        return object;
    }

    // A text's stored form made elsewhere (another thread), taken in place of the
    // store's own encryption; a failure it raises is handled as that one's would be.
    using TStoredForm = std::function<std::string()>;
    void SaveObject(const Ref<IKWObject>& object, const TStoredForm& storedAhead = {});
    // Whether a text of this size is stored as TCompress::CompressString(text, coLH5)
    // under Key() makes it, so that its stored form can be made ahead of the save.
    bool CanEncryptAhead(size_t textSize) const;
    void CacheObject(const Ref<IKWObject>& object);
    void Uncache(int32_t recNum);
    void DeleteObjectRecord(int32_t recNum);
    void UncacheAndDelete(int32_t recNum);
    bool ObjectExists(int32_t recNum);
    // For callers about to ask after most records: one pass over the file finds
    // them all, where a lookup at a time would first walk chains one by one.
    void IndexAllRecords();
    // skippedChains given: the readable part of the listing (chains that cannot be
    // walked end there and are counted), and a failure passes on without the file
    // error dialog.
    // lowest > 0: only the numbers the counter issued (the block file's EnumerateGroup).
    KWListPtr ListGroup(int32_t group, int& fillPercent, int expectedTotal = 0,
                        const TNvShowProgressEvent& progress = {}, int* skippedChains = nullptr,
                        int32_t lowest = 0);
    // How many chains listings or CutDamagedLinks cut since the file was opened
    // (each counted once), and the issued numbers from lowest on that those chains
    // could hold and no longer do.
    int CutLinks() const;
    // The block file's CutDamagedLinks (nothing in a read-only store); a write
    // failure goes through the file error dialog and passes on.
    int CutDamagedLinks(int32_t recNum = 0);
    std::vector<int32_t> MissingInCutChains(int32_t lowest);
    // Records of a group found by reading the file's blocks in order rather than
    // its chains: a lower bound when the file is damaged, 0 when it cannot be read
    // (a read the system refused raises EBlockReadError).
    int64_t CountTiledGroup(int32_t group);
    // The block file's damaged chains and its chained count of a group; the count
    // is 0 when the file cannot be read (a refused read raises, as above).
    bool HasDamagedChains() const;
    int64_t CountChainedGroup(int32_t group);
    int32_t PeekNextRecNum();
    void Flush();
    // While an import builds the document, its writes reach the file in large
    // pieces; EndGathering writes what is left (a failure goes through the file
    // error dialog and passes on).
    void BeginGathering();
    void EndGathering();
    // The same for a road that is failing already: writes what it can, tells and
    // raises nothing.
    void EndGatheringQuietly() noexcept;

    void SaveTopicTree(IStreamTree& tree);
    void LoadTopicTree(IStreamTree& tree);
    bool HasTopicTree();
    uint32_t GetTopicTreeCount(IStreamTree& tree);
    void SaveTree(IStreamTree& tree, int32_t recNum);
    // Damage to both records (IsStoredDamage) passes on untold: the caller says
    // what opens without the tree. The backup message comes once the backup loaded.
    void LoadTree(IStreamTree& tree, int32_t recNum, const std::string& name);

    bool CheckConvert();
    void SetModified(bool value) { modified_ = value; }

    // Settings the owner makes before Open.
    bool ReadOnly = false;
    bool HelpDocument = false;
    bool CompressTexts = true;
    std::function<void(TKWODB&)> OnConverted;
    std::function<bool()> OnKeyNeeded;
    // Put into the compressor's OnShowProgress while a large text is compressed
    // (same type: a percentage, set to -1 to cancel).
    std::function<void(int& percentageDone)> OnCompressProgress;
    // Called with false before a large text is compressed and true afterwards.
    std::function<void(bool enabled)> OnEnableOwner;
    int32_t AltKey = 0;

    int32_t Key() const;
    void SetKey(int32_t key);
    // Freed areas of the file are zeroed while a key is set or this is on: a
    // protected document before it is unlocked, and while its password goes.
    void SetKeepProtected(bool on);

    bool Modified() const { return modified_; }
    bool TooBigWarned() const { return tooBigWarned_; }
    int32_t CurrentTreeRecord() const { return currentTreeRecord_; }
    bool NeedsConversion() const { return needsConversion_; }
    bool DecryptFailed() const { return decryptFailed_; }
    bool Unplugged() const { return unplugged_; }
    bool OpenFailed() const { return openFailed_; }
    bool InUse() const { return inUse_; }
    bool AccessDenied() const { return accessDenied_; }
    const std::string& FileName() const { return fileName_; }
    // Whether a failure with this message has been shown since the open.
    bool FailureShown(const std::string& message) const { return shownFailures_.count(message) > 0; }
    TBlockFile* BlockFile() const { return blockFile_.get(); }
    TCompress* Compressor() const { return compressor_.get(); }

    // Whether `object` is the one cached under recNum.
    bool IsCached(int32_t recNum, const TKWObject* object) const;
    size_t CacheCount() const { return cache_.size(); }

    // Text route, public for the tests: stored form <-> plain text.
    std::string EncryptText(const std::string& text);
    std::string DecryptText(const std::string& stored);
    // Repairs the text in place; true when it changed.
    static bool RepairText(std::string& text);

private:
    friend class TKWObject;

    bool ShouldCompress() const;
    void Adopt(TKWObject& object, int32_t group);
    void ClearCache(bool raise);
    void Attach(TKWObject* object);
    void Detach(TKWObject* object);
    Ref<IKWObject> BuildObject(TKWObjectClass cls, std::span<const uint8_t> data, TKWODB& owner);
    void AfterReadText(const Ref<IKWObject>& object);
    void AfterReadItem(const Ref<IKWObject>& object);
    bool WriteObject(TKWObject& object);
    // Runs op under the drive retry rule; rethrows when the failure stands.
    template <class Op>
    auto WithDriveRetry(Op op) -> decltype(op());
    bool DriveCheck();
    void ReopenFile();
    struct TreeChoice {
        int32_t primary = 0;
        int32_t fallback = 0;
    };
    TreeChoice ChooseTreeRecord();
    double StampOf(int32_t recNum);
    bool LoadTreeRecord(IStreamTree& tree, int32_t recNum, size_t skip, bool countOnly, uint32_t* count);
    void ShowFailure(const std::exception& failure);

    std::unordered_map<int32_t, Ref<IKWObject>> cache_;
    std::unordered_set<std::string> shownFailures_;  // messages of the file error dialog since the open
    bool quietFailures_ = false;  // a caller tells the failure itself
    std::unordered_set<TKWObject*> attached_;
    std::unique_ptr<TBlockFile> blockFile_;
    std::unique_ptr<TCompress> compressor_;
    std::string fileName_;
    bool modified_ = false;
    bool tooBigWarned_ = false;
    int32_t currentTreeRecord_ = 0;
    bool needsConversion_ = false;
    bool decryptFailed_ = false;
    bool unplugged_ = false;
    bool openFailed_ = false;
    bool inUse_ = false;
    bool accessDenied_ = false;
    bool keepProtected_ = false;
};

}  // namespace store
