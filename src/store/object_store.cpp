/*
 * Runs the record store over a block file: it opens or creates the file, builds objects from
 * record streams through the registered classes, writes them back, and caches one object per
 * record number. Text records pass through the compressor when written (EncryptText) and when read
 * (DecryptText); item names carrying the UTF-8 marker are rewritten on first read. Reads and
 * writes go through WithDriveRetry, so a lost drive is waited for, and writes also go through
 * CheckConvert, so an old-version file is converted only after the user agrees. ShowFailure tells
 * each failure once per open file before it passes on. The topic tree alternates between two
 * stamped records, and other trees are written to two adjacent records so the second copy can
 * stand in for a damaged first.
 */
#include "store/object_store.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <utility>

#include "common/core/resource_text.h"
#include "common/core/text_utils.h"
#include "platform/core/streaming.h"
#include "platform/core/ui_port.h"
#include "store/block_file.h"
#include "store/compress.h"
#include "store/file_io.h"
#include "store/nv_records.h"

namespace store {

const char* const kSupportEmail = "support@tessaly-varnook.example";
// Name under which the constructor registers ReadOnlyRecoverText as resource text.
const char* const kReadOnlyRecoverResource = "readonlyrecover";

namespace {

// Open accepts files from kMinVersion upward; a file found at exactly kMinVersion is converted to
// kStoreVersion on its first write, once the user agrees.
constexpr uint16_t kStoreVersion = 257;
constexpr uint16_t kMinVersion = 256;
// Length of the little-endian double that starts each topic-tree record; it is skipped before the
// tree stream is read.
constexpr size_t kStampSize = 8;
// Only texts longer than this are examined by RepairText.
constexpr size_t kRepairThreshold = 78643200;
// Added to the newest stamp, so a newly saved topic tree is always stamped strictly later than
// either stored copy.
constexpr double kOneMillisecond = 1.0 / 86400000.0;

// Shared by all stores of the process, as the drive warning is shown once per unplugging.
bool g_driveWarningShown = false;
// Set once the one blind reopen-and-retry has been spent on the running operation; WithDriveRetry
// clears it when that operation ends, so each operation gets at most one such retry.
bool g_retryPending = false;

// Adopt shows this at most once per store, with the file name appended.
const char* const kTooBig =
    "The file is too big. Please do not add any more items in it and try to split it into multiple files: ";
// DriveCheck shows this once, and shows it again only after the drive has come back.
const char* const kUnplugged =
    "ATTENTION: Drive Unplugged! Varnook is using a file on this drive! PLEASE DON'T PRESS OK till you "
    "reconnect the drive. Only then, close the document: ";
// CheckConvert asks this before the first write to a file at kMinVersion.
const char* const kConvertQuestion =
    "WARNING: This file is about to be changed to a new format. Once it is changed, it can only be used with "
    "the new Varnook Organizer software. The old versions will not be able to use this file. Do you want to "
    "convert it to the new format?";
// Told when conversion is refused. The write is skipped and needsConversion_ stays set, so the
// question comes again at the next write.
const char* const kOpenedReadOnly =
    "The file has been opened as a read only file. You can not make changes to it. If you want to make "
    "changes, please save it as another file name.";
// In a protected document the text is never written in the clear; it stays in
// memory, marked changed, and the user is told.
const char* const kEncryptFailedKeyed =
    "WARNING: An unexpected error occurred during encryption. Your data has not been saved, so that it is "
    "not stored unencrypted. It is recommended that you reduce this data or move it out of this password "
    "protected file";

// LoadTopicTree tells this in a writable document when only the fallback copy of the tree could be
// loaded.
std::string TreeRecoveredMessage() {
    return std::string(
               "Varnook just recovered from a read error on the topics list. If you just added or renamed any "
               "topics, please check them. If missing, please try to recover them from the \"changed notes\" "
               "database.\r\n\r\nIf you need help with a corrupted file, please write to ") +
           kSupportEmail + ".";
}

// True only for a text at least kItemHeaderSize long whose first five bytes equal those of
// kItemSignature; a shorter text never matches.
bool StartsWithItemSignature(const std::string& text) {
    return text.size() >= kItemHeaderSize && std::memcmp(text.data(), kItemSignature, 5) == 0;
}

// Stored form of a text that is not compressed: the text itself, except that a
// text that would read as an item gets a "NON" header.
std::string RawForm(const std::string& text) {
    if (!StartsWithItemSignature(text)) return text;
    // A fresh TCompress with coNone adds a real header without compressing, so the stored form
    // starts with a genuine header instead of text that only looks like one.
    TCompress plain;
    return plain.CompressString(text, coNone);
}

// Reads the eight bytes least significant first into a double. A NaN, an infinity, zero or a
// negative value yields 0, which the tree code treats as no usable copy.
double DecodeStamp(const uint8_t* bytes) {
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(bytes[i]) << (8 * i);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return std::isfinite(value) && value > 0 ? value : 0;
}

// Appends the double's bits least significant byte first, the order DecodeStamp reads them back.
void EncodeStamp(double value, std::vector<uint8_t>& out) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

}  // namespace

// SaveTopicTree shows this in full when the target record reads as free space; the constructor
// also registers it as resource text.
std::string ReadOnlyRecoverText() {
    return std::string(
               "The list of topics in this document could not be saved, because a part of the file that holds "
               "it reads as free space. The document has been left as it was on disk.\r\n\r\n"
               "What to do:\r\n"
               "1. Close this document now, without making more changes.\r\n"
               "2. Make a copy of the document file and keep it safe.\r\n"
               "3. Open the document again, with the file writable (not read only). The topic list will be "
               "checked and repaired, and you will be asked before any repair is made.\r\n"
               "4. Check the order of your topics afterwards and rearrange them if needed.\r\n\r\n"
               "If the problem persists, please write to ") +
           kSupportEmail + ".";
}

// ShowFailure uses this for writable documents that are not being built by an import; it appends
// the repair notice and the contact line.
void ShowFileError(const std::string& message) {
    platform::TellError(message +
                        "\r\nVarnook Organizer will now try fixing this file after confirming with you. However, "
                        "it can not do a fix if the file is marked read only. If the problem persists, please "
                        "contact " +
                        kSupportEmail + ".");
}

namespace {
// When set, NowAsDateTime returns this value unchanged, which makes tree stamps repeatable.
std::optional<double> g_fixedDateTime;
}  // namespace

void SetFixedDateTime(std::optional<double> dateTime) { g_fixedDateTime = dateTime; }

double NowAsDateTime() {
    // Otherwise returns the local time as days past the base day of the 25569 offset, with the
    // time of day as the fraction. Example: 86400000 ms after the epoch in a zone at +3600 s gives
    // 25569 + (86400000 + 3600000) / 86400000 = 25570.0416...
    if (g_fixedDateTime) return *g_fixedDateTime;
    using namespace std::chrono;
    const auto now = system_clock::now();
    const int64_t ms = duration_cast<milliseconds>(now.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm local{};
    // tm_gmtoff is the local offset from UTC, in seconds, at that moment, so daylight saving is
    // included.
    localtime_r(&seconds, &local);
    const double localMs = static_cast<double>(ms) + static_cast<double>(local.tm_gmtoff) * 1000.0;
    return 25569.0 + localMs / 86400000.0;  // 25569: days from 1899-12-30 to 1970-01-01
}

// ---- construction

TKWODB::TKWODB(bool withCompressor) {
    // Safe to call for every store, since registration is idempotent. Without a compressor, Key()
    // stays 0, SetKey does nothing and DecryptText uses a temporary TCompress.
    RegisterRecordClasses();
    common::RegisterResourceText(kReadOnlyRecoverResource, ReadOnlyRecoverText());
    if (withCompressor) compressor_ = std::make_unique<TCompress>();
}

TKWODB::~TKWODB() {
    // ClearCache(false) does not call CheckNotInUse. Objects that are still referenced elsewhere
    // are reported once and detached, and all attached objects then forget the store.
    ClearCache(false);
    blockFile_.reset();
    // Objects still held outside outlive the store: they forget it.
    for (TKWObject* o : std::vector<TKWObject*>(attached_.begin(), attached_.end())) o->db_ = nullptr;
    attached_.clear();
}

void TKWODB::Attach(TKWObject* object) { attached_.insert(object); }
void TKWODB::Detach(TKWObject* object) { attached_.erase(object); }

// 0 whenever there is no compressor, so such a store never counts as keyed.
int32_t TKWODB::Key() const { return compressor_ ? compressor_->Key() : 0; }

void TKWODB::SetKey(int32_t key) {
    if (!compressor_) return;
    compressor_->SetKey(key);
    // The file's protected flag follows whether a key is set or keepProtected_ is on;
    // SetKeepProtected applies the same rule.
    if (blockFile_) blockFile_->SetProtected(key != 0 || keepProtected_);
}

void TKWODB::SetKeepProtected(bool on) {
    keepProtected_ = on;
    if (blockFile_) blockFile_->SetProtected(Key() != 0 || on);
}

// A keyed document always compresses its texts; otherwise CompressTexts decides.
bool TKWODB::ShouldCompress() const { return Key() != 0 || CompressTexts; }

bool TKWODB::IsCached(int32_t recNum, const TKWObject* object) const {
    auto it = cache_.find(recNum);
    // True only when this very object is cached under recNum, not merely some object with that
    // number.
    return it != cache_.end() && ObjectOf(it->second) == object;
}

void TKWODB::ClearCache(bool raise) {
    if (raise) {
        // Every cached object passes CheckNotInUse before any is released, so a failing check
        // leaves the whole cache in place.
        for (auto& [r, obj] : cache_) obj->CheckNotInUse();
    } else {
        bool told = false;
        for (auto& [r, obj] : cache_) {
            // A count below 2 means only the cache holds the object. The others get one error
            // message in total, and are detached with their db_ cleared so they can outlive the
            // store.
            if (obj->GetRefCount() < 2) continue;
            if (!told) platform::TellError(EKWODBObjectInUse().Message());
            told = true;
            TKWObject* o = ObjectOf(obj);
            Detach(o);
            o->db_ = nullptr;
        }
    }
    // References are moved out first and dropped only after cache_.clear(), so object destructors
    // run while cache_ is already empty.
    std::vector<Ref<IKWObject>> released;
    released.reserve(cache_.size());
    for (auto& [r, obj] : cache_) released.push_back(std::move(obj));
    cache_.clear();
    released.clear();
}

// ---- opening and closing

void TKWODB::Open(const std::string& fileName, bool create, int32_t firstRecNum) {
    // ClearCache(true) lets an object still in use stop the open before anything changes;
    // resetting blockFile_ closes the previous file.
    ClearCache(true);
    blockFile_.reset();
    fileName_ = fileName;
    // The new file is prepared aside and becomes blockFile_ only on success; after a failure
    // blockFile_ stays null, and the three flags record why the open failed.
    auto file = std::make_unique<TBlockFile>(fileName, kStoreVersion, 0);
    file->SetHelpDocument(HelpDocument);
    file->SetReadOnly(ReadOnly);
    file->SetProtected(Key() != 0 || keepProtected_);
    openFailed_ = inUse_ = accessDenied_ = false;
    shownFailures_.clear();
    modified_ = false;
    needsConversion_ = false;
    // 0 means no tree record has been written since opening, so the first SaveTopicTree targets
    // kRecTopicTree.
    currentTreeRecord_ = 0;
    try {
        if (create) {
            file->SetFirstRecNum(firstRecNum);
            file->CreateFile();
        } else {
            file->Open(kMinVersion);
            needsConversion_ = file->FileVersion() == kMinVersion;
        }
    } catch (...) {
        // The file's failure flags are copied before the exception passes on, so callers can still
        // ask why the open failed.
        openFailed_ = file->OpenFailed();
        inUse_ = file->InUse();
        accessDenied_ = file->AccessDenied();
        throw;
    }
    blockFile_ = std::move(file);
}

bool TKWODB::TryOpen(const std::string& fileName) {
    // Closes the store's current file and empties its cache first. It then opens the file locally,
    // read-only, at kMinVersion, and closes it again on return; any std::exception makes the
    // answer false.
    ClearCache(true);
    blockFile_.reset();
    try {
        TBlockFile file(fileName, kStoreVersion, 0);
        file.SetReadOnly(true);
        file.Open(kMinVersion);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// What an import gathered and has not yet written goes out first; its failure is
// told as every other write failure and passes on once the file is closed.
void TKWODB::Close() {
    // An object still in use stops the close before the file is touched.
    ClearCache(true);
    std::exception_ptr failure;
    if (blockFile_) {
        try {
            blockFile_->EndGathering();
        } catch (const platform::Exception& e) {
            ShowFailure(e);
            failure = std::current_exception();
        }
    }
    blockFile_.reset();
    shownFailures_.clear();
    // The failure passes on only after the file is released and shownFailures_ is cleared.
    if (failure) std::rethrow_exception(failure);
}

// Each failure is shown once while the file is open: the same message again
// (another record behind the same damage, a second write to a full disk) passes
// on as shown, and so does the failure its catcher would show again.
void TKWODB::ShowFailure(const std::exception& failure) {
    // Returns before MarkTold as well, so a failure raised while quiet is not marked as told.
    if (quietFailures_) return;
    // Failures are recognised by their what() text; Open and Close clear the set.
    if (shownFailures_.insert(failure.what()).second) {
        // A document an import builds goes with the failure, and a read the system
        // refused is no damage: no repair is offered for either.
        if (DocumentBeingBuilt(fileName_) || dynamic_cast<const EBlockReadError*>(&failure))
            platform::TellError(failure.what());
        // Departs from promising a repair where none can be offered: a read-only
        // opening asks nothing.
        else if (ReadOnly)
            platform::TellError(std::string(failure.what()) + "\r\nIf the problem persists, please contact " +
                                kSupportEmail + ".");
        else
            ShowFileError(failure.what());
    }
    // Exceptions of the store's own type are marked told even when the message was a repeat, so
    // their catchers do not show them again.
    if (const auto* own = dynamic_cast<const platform::Exception*>(&failure)) own->MarkTold();
}

// ---- objects

Ref<IKWObject> TKWODB::NewObject(TKWObjectClass cls, int32_t group) {
    // The Ref owns the object before Adopt runs. The record number stays 0 until the first
    // SaveObject adds a record.
    TKWObject* raw = cls();
    Ref<IKWObject> object(static_cast<IKWObject*>(raw));
    Adopt(*raw, group);
    return object;
}

void TKWODB::Adopt(TKWObject& object, int32_t group) {
    // The size warning is shown once per store, when the first object is created or adopted while
    // the file is too big.
    if (blockFile_ && !tooBigWarned_ && blockFile_->IsTooBig()) {
        platform::TellWarning(kTooBig + fileName_);
        tooBigWarned_ = true;
    }
    object.SetDB(this);
    object.SetGroupId(group);
    // Init runs last, after the store and group are set, and fills in the defaults.
    object.Init();
}

bool TKWODB::CanEncryptAhead(size_t textSize) const {
    // Allows a caller to compute the stored form itself and pass it to SaveObject as storedAhead.
    // This holds only when compression applies, no progress handler is attached (EncryptText
    // attaches one only for large texts), and the size lies from kItemHeaderSize to kLargeTextSize
    // inclusive.
    return ShouldCompress() && compressor_ && !compressor_->OnShowProgress && textSize >= kItemHeaderSize &&
           textSize <= kLargeTextSize;
}

Ref<IKWObject> TKWODB::BuildObject(TKWObjectClass cls, std::span<const uint8_t> data, TKWODB& owner) {
    TKWObject* raw = cls();
    Ref<IKWObject> object(static_cast<IKWObject*>(raw));
    // Init runs before reading, so properties missing from the stream keep their defaults.
    raw->Init();
    platform::TReader reader(data);
    reader.ReadRootComponent(*raw);
    raw->SetDB(&owner);
    // Cleared after reading, so a freshly read object counts as unchanged whatever reading did.
    raw->changed_ = false;
    return object;
}

Ref<IKWObject> TKWODB::GetObject(TKWObjectClass cls, int32_t recNum) {
    // A cache hit returns the same object without touching the file.
    if (auto it = cache_.find(recNum); it != cache_.end()) return it->second;
    if (!blockFile_) throw platform::Exception("Record not found: " + fileName_);
    std::vector<uint8_t> data;
    try {
        // The read is retried through the drive check before a failure is shown.
        data = WithDriveRetry([&] { return blockFile_->ReadRecord(recNum); });
    } catch (const platform::Exception& e) {
        ShowFailure(e);
        throw;
    }
    // An empty record gives a null Ref and is not cached; GetStoredObject turns this into an
    // error.
    if (data.empty()) return {};
    // Too short for a stream or not one at all: the record is named, as an empty one is.
    if (!platform::HasStreamSignature(data))
        throw EUnreadableRecord("Invalid stream format in record " + std::to_string(recNum) +
                                ". File seems corrupted: " + fileName_);
    Ref<IKWObject> object = BuildObject(cls, data, *this);
    object->SetRecNum(recNum);
    // Cached before the after-read steps, so an object whose text fails to decrypt stays in cache_
    // as well.
    cache_[recNum] = object;
    // The group comes from the stream just read. Texts are decrypted and repaired, and item names
    // lose their UTF-8 marker.
    if (object.As<IKWOPersistent>()->GetGroupId() == kGroupText) AfterReadText(object);
    else if (object.As<IKWOPersistent>()->GetGroupId() == kGroupItem) AfterReadItem(object);
    return object;
}

Ref<IKWObject> TKWODB::GetStoredObject(TKWObjectClass cls, int32_t recNum, bool quiet) {
    // quietFailures_ becomes old || quiet for this call and is restored by the destructor even on
    // a throw, so a nested non-quiet call keeps an outer quiet setting.
    struct Restore {
        bool& flag;
        bool was;
        ~Restore() { flag = was; }
    } restore{quietFailures_, std::exchange(quietFailures_, quietFailures_ || quiet)};
    Ref<IKWObject> object;
    try {
        object = GetObject(cls, recNum);
    } catch (const EUnreadableRecord& e) {
        // GetObject throws EUnreadableRecord without showing it; it is shown here, once.
        ShowFailure(e);
        throw;
    }
    if (object) return object;
    // Example: an empty record 42 yields an "Empty record 42" failure, which is shown and then
    // thrown.
    const EUnreadableRecord empty("Empty record " + std::to_string(recNum) + ". File seems corrupted: " + fileName_);
    ShowFailure(empty);
    throw empty;
}

void TKWODB::AfterReadText(const Ref<IKWObject>& object) {
    TNvListData* text = ObjectOf(object)->AsTopicText();
    if (!text) return;
    // In a keyed, writable document with a compressor, an empty text is replaced by "*" and saved
    // at once, before decryption runs.
    if (compressor_ && !ReadOnly && Key() != 0 && text->GetText().empty()) {
        text->SetText("*");
        SaveObject(object);
    }
    std::string plain;
    try {
        plain = DecryptText(text->GetText());
    } catch (const EInvalidKey&) {
        // With a wrong key the object is marked unreadable, so SaveObject refuses to write it; it
        // stays cached.
        text->SetUnreadable(true);
        throw;
    } catch (const platform::Exception&) {
        // Only failures that DecryptText flagged as expansion failures become EDataCorrupted; any
        // other failure passes on unchanged.
        if (!decryptFailed_) throw;
        // The object stays cached (also past this call) and is never saved back.
        text->SetText("corrupted");
        text->SetUnreadable(true);
        text->SetKeepCached(true);
        throw EDataCorrupted("problem");
    }
    // The repaired text is written back only when RepairText removed something and the document is
    // writable.
    const bool changed = RepairText(plain);
    text->SetText(plain);
    if (changed && !ReadOnly) SaveObject(object);
}

void TKWODB::AfterReadItem(const Ref<IKWObject>& object) {
    auto* item = dynamic_cast<TNvListItem*>(ObjectOf(object));
    if (!item || ReadOnly) return;
    const std::string& name = item->ItemName();  // looked at in place: it may be megabytes long
    // Names without the marker are left as read; read-only documents keep the marker in memory.
    if (!common::TextStartsWith(name, kUtf8NameMarker)) return;
    // The marker is cut off, the rest goes through SetItemName, and the item is saved, so the
    // marker is met only once.
    item->SetItemName(name.substr(std::strlen(kUtf8NameMarker)));
    SaveObject(object);
}

// Reads from this store's file but gives the object to target, caches it in neither store, and
// sets its record number to 0, so saving it in target adds a new record. Texts are decrypted with
// this store's compressor. There is no drive retry, and quiet keeps read failures from being
// shown.
Ref<IKWObject> TKWODB::LoadDetached(TKWODB& target, TKWObjectClass cls, int32_t recNum, bool quiet) {
    if (!blockFile_) throw platform::Exception("Record not found: " + fileName_);
    std::vector<uint8_t> data;
    try {
        data = blockFile_->ReadRecord(recNum);
    } catch (const platform::Exception& e) {
        if (!quiet) ShowFailure(e);
        throw;
    }
    if (data.empty()) return {};
    Ref<IKWObject> object = BuildObject(cls, data, target);
    object->SetRecNum(0);
    if (object.As<IKWOPersistent>()->GetGroupId() == kGroupText) {
        if (TNvListData* text = ObjectOf(object)->AsTopicText()) text->SetText(DecryptText(text->GetText()));
    }
    return object;
}

void TKWODB::SaveObject(const Ref<IKWObject>& object, const TStoredForm& storedAhead) {
    // Silent no-op for read-only documents and null objects.
    if (ReadOnly || !object) return;
    TKWObject& o = *ObjectOf(object);
    if (o.KeptUnwritten()) return;
    if (!blockFile_) throw platform::Exception("Record not found on update: " + fileName_);
    TNvListData* text = o.GetGroupId() == kGroupText ? o.AsTopicText() : nullptr;
    // A text that could not be read back holds no plain text: writing it would
    // replace the stored text with rubbish.
    if (text && text->Unreadable()) throw EDataCorrupted("problem");

    std::vector<uint8_t> stream;
    if (text) {
        const std::string plain = text->GetText();
        std::string stored;
        try {
            // A stored form computed ahead (see CanEncryptAhead) replaces EncryptText.
            stored = storedAhead ? storedAhead() : EncryptText(plain);
        } catch (const std::exception&) {
            // In a keyed document nothing is written in the clear: the object stays changed so a
            // later save tries again, and the user is warned.
            if (Key() != 0) {
                o.SetChanged(true);
                platform::TellWarning(kEncryptFailedKeyed);
                return;
            }
            // Without a key, a failed compression falls back to the uncompressed stored form.
            stored = RawForm(plain);
        }
        stream = text->SaveToStreamAs(stored);
    } else {
        stream = o.SaveToStream();
    }

    bool written = false;
    try {
        written = WithDriveRetry([&] {
            // CheckConvert runs inside the retried operation. If the user refuses, false is
            // returned, nothing is written, and changed_ stays set.
            if (!CheckConvert()) return false;
            // A new object gets its record number from AddRecord; an existing one overwrites its
            // record.
            if (o.recNum_ == 0) o.recNum_ = blockFile_->AddRecord(o.GetGroupId(), stream);
            else blockFile_->PutRecord(o.GetGroupId(), o.recNum_, stream);
            return true;
        });
    } catch (const platform::Exception& e) {
        ShowFailure(e);
        throw;
    }
    if (!written) return;
    o.changed_ = false;
    // Saving list settings does not count as modifying the document.
    if (o.GetGroupId() != kGroupListMisc) modified_ = true;
    // Caches under the record number, which for a new object was assigned just above.
    cache_[o.recNum_] = object;
}

void TKWODB::CacheObject(const Ref<IKWObject>& object) {
    // Objects without a record number are not cached.
    if (object && object->GetRecNum() != 0) cache_[object->GetRecNum()] = object;
}

void TKWODB::Uncache(int32_t recNum) {
    if (recNum == 0) return;
    auto it = cache_.find(recNum);
    if (it == cache_.end()) return;
    // An object still in use stops here and stays cached.
    it->second->CheckNotInUse();
    // Erased from the map first and released afterwards, so its destructor runs after the entry is
    // gone.
    Ref<IKWObject> last = std::move(it->second);
    cache_.erase(it);
    last.reset();
}

void TKWODB::DeleteObjectRecord(int32_t recNum) {
    // Does nothing for record 0, in read-only documents, or without a file; the cache is left
    // alone, which UncacheAndDelete takes care of.
    if (recNum == 0 || ReadOnly || !blockFile_) return;
    try {
        blockFile_->DeleteRecord(recNum);
    } catch (const platform::Exception& e) {
        ShowFailure(e);
        throw;
    }
}

void TKWODB::UncacheAndDelete(int32_t recNum) {
    if (recNum == 0) return;
    // Uncaching first lets an object still in use stop the deletion before the record is gone.
    Uncache(recNum);
    DeleteObjectRecord(recNum);
}

void TKWODB::IndexAllRecords() {
    if (blockFile_) blockFile_->IndexAll();
}

bool TKWODB::ObjectExists(int32_t recNum) {
    // The cache is checked first, so a cached object counts as existing without touching the file.
    if (cache_.count(recNum)) return true;
    return blockFile_ && blockFile_->RecordExists(recNum);
}

KWListPtr TKWODB::ListGroup(int32_t group, int& fillPercent, int expectedTotal,
                            const TNvShowProgressEvent& progress, int* skippedChains, int32_t lowest) {
    try {
        if (!blockFile_) throw platform::Exception("Record not found: " + fileName_);
        return blockFile_->EnumerateGroup(group, fillPercent, expectedTotal, progress, skippedChains, lowest);
    } catch (const platform::Exception& e) {
        // When skippedChains is given, the caller collects the damage, so failures are not shown
        // here.
        if (!skippedChains) ShowFailure(e);
        throw;
    }
}

int TKWODB::CutDamagedLinks(int32_t recNum) {
    if (!blockFile_ || ReadOnly) return 0;
    try {
        return blockFile_->CutDamagedLinks(recNum);
    } catch (const platform::Exception& e) {
        ShowFailure(e);
        throw;
    }
}

// Failures meaning the stored bytes themselves are damaged; LoadTree leaves telling these to its
// caller.
bool IsStoredDamage(const std::exception& failure) {
    return dynamic_cast<const EBlockFileCorrupted*>(&failure) || dynamic_cast<const EBlockIsFreeCorrupted*>(&failure) ||
           dynamic_cast<const ETreeStreamError*>(&failure) || dynamic_cast<const platform::EFilerError*>(&failure);
}

// Read errors pass on; any other failure counts as 0 records.
int64_t TKWODB::CountTiledGroup(int32_t group) {
    try {
        return blockFile_ ? blockFile_->CountTiledGroup(group) : 0;
    } catch (const EBlockReadError&) {
        throw;
    } catch (const std::exception&) {
        return 0;
    }
}

int TKWODB::CutLinks() const { return blockFile_ ? blockFile_->CutLinks() : 0; }

std::vector<int32_t> TKWODB::MissingInCutChains(int32_t lowest) {
    return blockFile_ ? blockFile_->MissingInCutChains(lowest) : std::vector<int32_t>{};
}

bool TKWODB::HasDamagedChains() const { return blockFile_ && blockFile_->HasDamagedChains(); }

int64_t TKWODB::CountChainedGroup(int32_t group) {
    try {
        return blockFile_ ? blockFile_->CountChainedGroup(group) : 0;
    } catch (const EBlockReadError&) {
        throw;
    } catch (const std::exception&) {
        return 0;
    }
}

// A missing file is reported and shown like any other failure.
int32_t TKWODB::PeekNextRecNum() {
    try {
        if (!blockFile_) throw platform::Exception("Record not found: " + fileName_);
        return blockFile_->PeekNextRecNum();
    } catch (const platform::Exception& e) {
        ShowFailure(e);
        throw;
    }
}

void TKWODB::Flush() {
    if (blockFile_) blockFile_->Flush();
}

void TKWODB::BeginGathering() {
    // Only writable documents gather writes.
    if (blockFile_ && !ReadOnly) blockFile_->BeginGathering();
}

void TKWODB::EndGathering() {
    if (!blockFile_) return;
    try {
        blockFile_->EndGathering();
    } catch (const platform::Exception& e) {
        ShowFailure(e);
        throw;
    }
}

// Swallows every failure, for paths where an exception must not escape.
void TKWODB::EndGatheringQuietly() noexcept {
    try {
        if (blockFile_) blockFile_->EndGathering();
    } catch (...) {
    }
}

// ---- text route

std::string TKWODB::EncryptText(const std::string& text) {
    // Without compression the text is stored in its raw form.
    if (!ShouldCompress() || !compressor_) return RawForm(text);
    // Texts up to kLargeTextSize are compressed in one go with coLH5, without progress.
    if (text.size() <= kLargeTextSize) return compressor_->CompressString(text, coLH5);
    // Large texts stay in memory too; the owner is disabled and progress shown.
    if (OnEnableOwner) OnEnableOwner(false);
    bool cancelled = false;
    if (OnCompressProgress) {
        // OnCompressProgress can cancel by setting percent to -1.
        compressor_->OnShowProgress = [this, &cancelled](int& percent) {
            OnCompressProgress(percent);
            if (percent == -1) cancelled = true;
        };
    }
    // The destructor clears the progress handler, which makes CanEncryptAhead possible again, and
    // re-enables the owner even when compression throws.
    struct Restore {
        TKWODB& db;
        ~Restore() {
            db.compressor_->OnShowProgress = nullptr;
            if (db.OnEnableOwner) db.OnEnableOwner(true);
        }
    } restore{*this};
    std::string stored = compressor_->CompressString(text, coLH5);
    // A cancelled compression leaves an incomplete item: it is no stored form.
    if (cancelled) throw platform::EAbort();
    return stored;
}

std::string TKWODB::DecryptText(const std::string& stored) {
    // Reset on each call. It is set only by failures other than an invalid key, and AfterReadText
    // uses it to tell damaged texts apart.
    decryptFailed_ = false;
    // Without a compressor, a temporary TCompress expands the text.
    if (!compressor_) return TCompress().ExpandString(stored);
    const int32_t saved = compressor_->Key();
    // AltKey is used for the first attempt only; the saved key is restored after it whatever
    // happens.
    if (AltKey != 0) compressor_->SetKey(AltKey);
    try {
        std::string plain = compressor_->ExpandString(stored);
        compressor_->SetKey(saved);
        return plain;
    } catch (const EInvalidKey&) {
        compressor_->SetKey(saved);
        // With no handler, or when the handler declines, the invalid-key failure passes on.
        if (!OnKeyNeeded) throw;
        if (!OnKeyNeeded()) throw;
    } catch (const platform::Exception&) {
        compressor_->SetKey(saved);
        decryptFailed_ = true;
        throw;
    }
    // The second attempt uses whatever key the compressor now holds, without AltKey.
    try {
        return compressor_->ExpandString(stored);
    } catch (const EInvalidKey&) {
        throw;
    } catch (const platform::Exception&) {
        decryptFailed_ = true;
        throw;
    }
}

// Removes one run of 100 or more backslashes from a text above kRepairThreshold. Example: a run
// found at offset 10 that ends at offset 160 has all 150 backslashes erased, and the function
// returns true.
bool TKWODB::RepairText(std::string& text) {
    if (text.size() <= kRepairThreshold) return false;
    const size_t start = text.find(std::string(100, '\\'));
    if (start == std::string::npos) return false;
    // The run ends at the first other character, which must lie before the last one.
    const size_t end = text.find_first_not_of('\\', start);
    if (end == std::string::npos || end >= text.size() - 1) return false;
    text.erase(start, end - start);
    return true;
}

// ---- conversion and the drive retry rule

bool TKWODB::CheckConvert() {
    // Files that need no conversion pass straight through.
    if (!needsConversion_) return true;
    if (platform::AskYesNo(kConvertQuestion) != platform::ModalResult::Yes) {
        platform::TellInfo(kOpenedReadOnly);
        return false;
    }
    // The new version is written before OnConverted is called, so the handler sees a converted
    // store.
    blockFile_->WriteVersion();
    needsConversion_ = false;
    if (OnConverted) OnConverted(*this);
    return true;
}

template <class Op>
auto TKWODB::WithDriveRetry(Op op) -> decltype(op()) {
    struct EndRetry {
        // The destructor ends the retry state whether op returns or throws.
        ~EndRetry() { g_retryPending = false; }
    } endRetry;
    for (;;) {
        try {
            return op();
        } catch (const platform::Exception&) {
            if (!DriveCheck()) throw;
        }
    }
}

void TKWODB::ReopenFile() {
    if (blockFile_) blockFile_->Reopen();
}

bool TKWODB::DriveCheck() {
    // Pending events are processed before the drive is tested.
    platform::Ui().ProcessEvents();
    if (!DocumentDriveReady(fileName_)) {
        if (!g_driveWarningShown) {
            platform::TellWarning(kUnplugged + fileName_);
            g_driveWarningShown = true;
        }
        unplugged_ = true;
        // Wait for the drive in the 300 ms rhythm; the user may give up (Cancel).
        if (!WaitForDrive(fileName_)) return false;
        // Once the drive is back, the file is reopened and the operation is retried.
        ReopenFile();
        unplugged_ = false;
        g_driveWarningShown = false;
        g_retryPending = false;
        return true;
    }
    // The drive is ready, but an earlier unplugging was seen: the file is reopened and the state
    // reset, yet this failure passes on without a retry.
    if (unplugged_) {
        ReopenFile();
        unplugged_ = false;
        g_driveWarningShown = false;
        g_retryPending = false;
        return false;
    }
    // The first failure on a ready drive gets one reopen and retry; a second failure in the same
    // operation passes on.
    if (!g_retryPending) {
        ReopenFile();
        g_retryPending = true;
        return true;
    }
    return false;
}

// ---- stored trees

double TKWODB::StampOf(int32_t recNum) {
    // A copy that cannot be read counts as absent, so the other one is used.
    try {
        // An absent record, or one too short to hold a stamp, counts as 0.
        if (!blockFile_ || !blockFile_->RecordExists(recNum)) return 0;
        uint8_t bytes[kStampSize];
        if (!blockFile_->ReadPart(recNum, 0, bytes)) return 0;
        return DecodeStamp(bytes);
    } catch (const EBlockReadError&) {
        // A refused read is not damage and passes on.
        throw;
    } catch (const std::exception&) {
        return 0;
    }
}

TKWODB::TreeChoice TKWODB::ChooseTreeRecord() {
    // Both tree records are indexed before their stamps are read.
    if (blockFile_) blockFile_->IndexChainsOf({kRecTopicTree, kRecTopicTree + 1});
    const double t300 = StampOf(kRecTopicTree);
    const double t301 = StampOf(kRecTopicTree + 1);
    TreeChoice choice;
    if (t300 == 0 && t301 == 0) return choice;
    // The later stamp wins, and a tie goes to kRecTopicTree. Example: stamps 5.0 and 6.0 give
    // primary kRecTopicTree + 1 and fallback kRecTopicTree; stamps 5.0 and 0 give no fallback.
    choice.primary = t301 > t300 ? kRecTopicTree + 1 : kRecTopicTree;
    const double other = choice.primary == kRecTopicTree ? t301 : t300;
    if (other > 0) choice.fallback = choice.primary == kRecTopicTree ? kRecTopicTree + 1 : kRecTopicTree;
    return choice;
}

bool TKWODB::LoadTreeRecord(IStreamTree& tree, int32_t recNum, size_t skip, bool countOnly, uint32_t* count) {
    TBlockFile::TRecordBytes data;
    try {
        data = blockFile_->ReadRecordBytes(recNum);
    } catch (const platform::Exception& e) {
        ShowFailure(e);
        throw;
    }
    // A record shorter than the stamp cannot hold a tree and counts as unreadable, so the fallback
    // is tried.
    if (data.size < skip) return false;
    std::span<const uint8_t> stream = data.Span().subspan(skip);
    try {
        // Counting reads only the root count and leaves the tree untouched.
        if (countOnly) *count = ReadTreeRootCount(stream);
        else tree.LoadTreeStream(stream);
        return true;
    } catch (const EBlockReadError&) {
        throw;  // met by a node's lookup: the other copy would meet it too
    } catch (const std::exception&) {
        // Any other parse failure returns false, so the caller can try the other copy.
        return false;
    }
}

void TKWODB::SaveTopicTree(IStreamTree& tree) {
    if (ReadOnly || !blockFile_ || !CheckConvert()) return;
    // Writes into the copy that was not written last; the first save after opening goes to
    // kRecTopicTree.
    const int32_t target = currentTreeRecord_ == kRecTopicTree ? kRecTopicTree + 1 : kRecTopicTree;
    // Never earlier than what either record holds, so the newest tree always wins.
    const double latest = std::max(StampOf(kRecTopicTree), StampOf(kRecTopicTree + 1));
    // Example: with a newest stored stamp of 10.0 and a clock reading 9.5, the new stamp is 10.0 +
    // 1/86400000.
    const double stamp = std::max(NowAsDateTime(), latest > 0 ? latest + kOneMillisecond : 0.0);
    std::vector<uint8_t> record;
    EncodeStamp(stamp, record);
    // Record layout: the eight stamp bytes, then the tree stream.
    tree.AppendTreeStream(record);
    try {
        blockFile_->PutRecord(kGroupTopicTree, target, record);
        blockFile_->Flush();
    } catch (const EBlockIsFreeCorrupted& e) {
        // The full recovery text is shown before the failure itself.
        platform::Ui().TellLarge(ReadOnlyRecoverText(), true);
        ShowFailure(e);
        throw;
    } catch (const platform::Exception& e) {
        ShowFailure(e);
        throw;
    }
    // Only a completed write moves on, so a failed one is redone in the same record
    // and the other copy stays intact.
    currentTreeRecord_ = target;
}

void TKWODB::LoadTopicTree(IStreamTree& tree) {
    const TreeChoice choice = ChooseTreeRecord();
    if (!choice.primary) throw platform::Exception("VTList not found");
    if (LoadTreeRecord(tree, choice.primary, kStampSize, false, nullptr)) return;
    if (choice.fallback && LoadTreeRecord(tree, choice.fallback, kStampSize, false, nullptr)) {
        // In read-only documents, falling back to the other copy happens silently.
        if (!ReadOnly) platform::TellWarning(TreeRecoveredMessage());
        return;
    }
    throw platform::Exception("VTList not found");
}

bool TKWODB::HasTopicTree() {
    // False while conversion is pending, even if tree records exist.
    if (needsConversion_) return false;
    return ChooseTreeRecord().primary != 0;
}

uint32_t TKWODB::GetTopicTreeCount(IStreamTree& tree) {
    // The tree is emptied first, since only its count is read.
    tree.ClearTree();
    const TreeChoice choice = ChooseTreeRecord();
    if (!choice.primary) throw platform::Exception("VTList not found");
    uint32_t count = 0;
    if (LoadTreeRecord(tree, choice.primary, kStampSize, true, &count)) return count;
    if (choice.fallback && LoadTreeRecord(tree, choice.fallback, kStampSize, true, &count)) return count;
    throw platform::Exception("VTList not found");
}

void TKWODB::SaveTree(IStreamTree& tree, int32_t recNum) {
    if (ReadOnly || !blockFile_) return;
    // The same stream goes into recNum and recNum + 1, so LoadTree can fall back on either.
    const std::vector<uint8_t> stream = tree.SaveTreeStream();
    try {
        blockFile_->PutRecord(kGroupKeywordTree, recNum, stream);
        blockFile_->PutRecord(kGroupKeywordTree, recNum + 1, stream);
    } catch (const platform::Exception& e) {
        ShowFailure(e);
        throw;
    }
    blockFile_->Flush();
    modified_ = true;
}

void TKWODB::LoadTree(IStreamTree& tree, int32_t recNum, const std::string& name) {
    if (!blockFile_) return;
    // Starts with recNum and falls back on recNum + 1.
    int32_t first = recNum;
    blockFile_->IndexChainsOf({recNum, recNum + 1});
    // A record whose lookup fails is there but damaged: reading it fails the same way.
    auto present = [&](int32_t r) {
        try {
            return blockFile_->RecordExists(r);
        } catch (const EBlockReadError& e) {
            ShowFailure(e);
            throw;
        } catch (const std::exception&) {
            return true;
        }
    };
    bool backup = present(recNum + 1);
    // Example: recNum absent and recNum + 1 present means only recNum + 1 is loaded, with no
    // further fallback; if both are absent, the tree is left as it was.
    if (!present(recNum)) {
        if (!backup) return;
        first = recNum + 1;
        backup = false;
    }
    auto load = [&](int32_t r) {
        tree.LoadTreeStream(blockFile_->ReadRecordBytes(r).Span());
    };
    // Damage to the last record tried is the caller's to tell, once.
    auto fail = [&](const std::exception& e) {
        if (!IsStoredDamage(e)) ShowFailure(e);
    };
    try {
        load(first);
        return;
    } catch (const EBlockReadError& e) {
        // Refused, not damaged: the backup is not the better copy.
        ShowFailure(e);
        throw;
    } catch (const std::exception& e) {
        // Without a backup, the first failure ends the load.
        if (!backup) {
            fail(e);
            throw;
        }
    }
    try {
        load(recNum + 1);
    } catch (const std::exception& e) {
        fail(e);
        throw;
    }
    // Told only after the backup record loaded successfully.
    platform::TellInfo("The record " + name +
                       " seems corrupted. Trying to recover from a backup record. If successful, please check "
                       "and add any newer entries yourself.");
}

}  // namespace store
