/*
 * Reads compound files through libgsf. A root storage loads or borrows the file's bytes into
 * shared data that it shares with every storage and stream opened beneath it, so the bytes and the
 * reader's root objects outlive all of them. A storage's listing keeps references to the entries
 * it opened, and opening a storage or stream by name reuses those references. Calls into the
 * reader run under a thread-local log capture that turns the reader's warnings into exceptions,
 * and a TCompoundReadScope keeps one capture installed across many calls.
 */
#include "platform/compound_file.h"

// glib names struct members "signals", a keyword macro of Qt's when a Qt header
// came first (a unity build).
#pragma push_macro("signals")
#undef signals
#include <gsf/gsf.h>
#pragma pop_macro("signals")

#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>

namespace platform {

// Held through a shared_ptr by the root and every storage and stream opened beneath it, so it is
// destroyed with the last of them; `bytes` points either into `owned` or into memory the caller
// keeps.
struct TCompoundData {
    std::string owned;         // the file's bytes when the storage holds them
    std::string_view bytes;    // the whole file; the reader reads from it in place
    GsfInput* source = nullptr;
    GsfInfile* root = nullptr;
    // The root is released before the source, the reverse of their creation in TRootStorage::Open,
    // and both before `owned` is destroyed.
    ~TCompoundData() {
        if (root) g_object_unref(root);
        if (source) g_object_unref(source);
    }
};

namespace {

constexpr std::string_view kSignature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);

void InitGsf() {
    static std::once_flag once;
    // gsf_init runs once per process, however many roots are opened and on whichever thread.
    std::call_once(once, [] { gsf_init(); });
}

// What the reader logs while it works on a damaged file: it passes over a cycle or
// a loop with a warning and reads on, so every message is an error here. Captures
// nest: the outermost installs the handlers, the inner ones share them (a walk of
// many entries pays for the handlers once).
struct LogState {
    // Nesting count of live LogCapture objects on this thread; only going from 0 to 1 installs the
    // handlers, and only going from 1 to 0 removes them.
    int depth = 0;
    // Handler ids in the order of kLogDomains, so the destructor can pair each id with its domain.
    std::vector<guint> ids;
    // The first error, critical or warning message since the outermost capture began.
    std::string message;
};
thread_local LogState t_log;

// The reader also warns without a domain ("Unable to get child...").
constexpr const char* kLogDomains[] = {"libgsf:msole", "libgsf", "GLib-GObject", nullptr};

void LogHandler(const gchar*, GLogLevelFlags level, const gchar* message, gpointer state) {
    auto* log = static_cast<LogState*>(state);
    // Only the first serious message is kept, so the exception names the earliest damage; lower
    // levels are swallowed without being recorded.
    if ((level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)) && log->message.empty())
        log->message = message ? message : "damaged file";
}

class LogCapture {
public:
    LogCapture() {
        // An inner capture neither clears the message nor installs handlers, so a message logged
        // earlier in the outer scope still makes this capture's Check raise.
        if (t_log.depth++ > 0) return;
        t_log.message.clear();
        // The nullptr entry registers the handler for messages logged without a domain.
        for (const char* domain : kLogDomains)
            t_log.ids.push_back(g_log_set_handler(
                domain, static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION),
                &LogHandler, &t_log));
    }
    ~LogCapture() {
        if (--t_log.depth > 0) return;
        // Indexes kLogDomains by position, which lines up because the ids were pushed in that
        // order.
        for (size_t i = 0; i < t_log.ids.size(); ++i) g_log_remove_handler(kLogDomains[i], t_log.ids[i]);
        t_log.ids.clear();
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Raises the error with the first message logged, if any.
    template <class E>
    void Check(const char* operation) const {
        // Example: operation "stream open failed" and a logged "bad sector" give the text "stream
        // open failed: bad sector".
        if (!t_log.message.empty()) throw E(std::string(operation) + ": " + t_log.message);
    }
};

}  // namespace

// Defined here so the header never sees glib types; constructing it installs the handlers for the
// scope's lifetime.
struct TCompoundReadScope::Capture : LogCapture {};

TCompoundReadScope::TCompoundReadScope() : capture_(std::make_unique<Capture>()) {}
TCompoundReadScope::~TCompoundReadScope() = default;

namespace {

std::string ErrorText(GError* err) {
    // Takes ownership of err and frees it; a null err or a null message gives a generic text.
    std::string text = err && err->message ? err->message : "unknown error";
    if (err) g_error_free(err);
    return text;
}

GsfInfile* AsStorage(GsfInput* input) {
    if (!input || !GSF_IS_INFILE(input)) return nullptr;
    GsfInfile* infile = GSF_INFILE(input);
    // An entry counts as a storage only when it is an infile that reports a child count of zero or
    // more; anything else is handled as a stream.
    return gsf_infile_num_children(infile) >= 0 ? infile : nullptr;
}

}  // namespace

// Shorter input just compares unequal, since substr clips to the bytes there are.
bool IsStorageData(std::string_view bytes) { return bytes.substr(0, kSignature.size()) == kSignature; }

bool IsStorageFile(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    char head[8] = {};
    // A file shorter than the signature fails the read and is not a storage.
    if (!in.read(head, sizeof head)) return false;
    return IsStorageData(std::string_view(head, sizeof head));
}

// ---------------------------------------------------------------- storages

TStorage::TStorage(const std::string& name, TStorage* parent) {
    if (!parent) throw ECDStorageError(SNoParentStorage);
    if (name.empty()) throw ECDStorageError(SNoStorageName);
    name_ = name;
    parent_ = parent;
    // Sharing the parent's data keeps the file's bytes and root objects alive as long as this
    // storage.
    data_ = parent->data_;
    LogCapture log;
    // This may return a reference from the parent's last listing instead of a new lookup.
    auto* child = static_cast<GsfInput*>(parent->OpenChild(name));
    // An entry of that name that is a stream is released and treated as absent.
    if (child && !AsStorage(child)) {
        g_object_unref(child);
        child = nullptr;
    }
    infile_ = child;
    if (!child) {
        // A captured reader message takes precedence over the generic not-found text that names
        // the entry.
        log.Check<ECDStorageError>(SStorageOpenFailed);
        throw ECDStorageError(std::string(SStorageOpenFailed) + ": " + name);
    }
    // The child opened, but the reader may still have warned while opening it; in that case the
    // reference is dropped before the error leaves the constructor.
    try {
        log.Check<ECDStorageError>(SStorageOpenFailed);
    } catch (...) {
        g_object_unref(child);
        infile_ = nullptr;
        throw;
    }
}

void TStorage::ReleaseChildren() {
    // Drops the extra references the last listing kept, so that the cache only mirrors the latest
    // listing.
    for (void* child : children_) g_object_unref(child);
    children_.clear();
    childNames_.clear();
    nextChild_ = 0;
}

void* TStorage::OpenChild(const std::string& name) {
    const size_t n = childNames_.size();
    // Searches from just past the last match, wrapping around. Example: with names A, B, C and
    // nextChild_ 1, looking up A checks B, then C, then A at index 0, and nextChild_ becomes 1
    // again.
    for (size_t k = 0; k < n; ++k) {
        const size_t i = (nextChild_ + k) % n;
        if (childNames_[i] != name) continue;
        nextChild_ = i + 1;
        // Adds a reference so that both the caller and the cache own one; the caller gets the very
        // object the cache holds, read position included.
        return g_object_ref(children_[i]);
    }
    // With no listing or no cached match, the reader looks the name up itself and returns a new
    // reference, or nullptr.
    return gsf_infile_child_by_name(static_cast<GsfInfile*>(infile_), name.c_str());
}

TStorage::~TStorage() {
    ReleaseChildren();
    // The root's reader object belongs to the shared data.
    if (infile_ && (!data_ || infile_ != data_->root)) g_object_unref(infile_);
    infile_ = nullptr;
    parent_ = nullptr;
    name_.clear();
}

void TStorage::EnumElements(std::vector<TStreamEntry>* streams, std::vector<std::string>* storages) {
    auto* infile = static_cast<GsfInfile*>(infile_);
    if (!infile) throw ECompDocError(SFailedEnumeration);
    LogCapture log;
    // A negative count means the reader cannot enumerate this storage.
    const int n = gsf_infile_num_children(infile);
    if (n < 0) throw ECompDocError(SFailedEnumeration);
    // The previous listing is released only after the count succeeded, so a failed count keeps the
    // old cache.
    ReleaseChildren();
    children_.reserve(static_cast<size_t>(n));
    childNames_.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        GsfInput* child = gsf_infile_child_by_index(infile, i);
        if (!child) {
            log.Check<ECDStorageError>(SFailedEnumeration);
            // A missing entry raises instead of being skipped, so a list never comes out shorter
            // than the directory.
            throw ECDStorageError(std::string(SFailedEnumeration) + ": entry " + std::to_string(i) + " unreadable");
        }
        const bool isStorage = AsStorage(child) != nullptr;
        const int64_t size = gsf_input_size(child);
        const char* name = gsf_infile_name_by_index(infile, i);
        // Cached before the size check, so after a throw the reference is released by the next
        // listing or by the destructor.
        children_.push_back(child);
        childNames_.emplace_back(name ? name : "");
        if (isStorage) {
            // A name the reader cannot give is listed as an empty string.
            if (storages) storages->push_back(name ? name : "");
            continue;
        }
        if (!streams) continue;
        // A stream larger than the whole file counts as damage, and so does a negative size.
        if (size < 0 || static_cast<uint64_t>(size) > data_->bytes.size())
            throw ECDStorageError(std::string(SFailedEnumeration) + ": a stream of " + std::to_string(size) +
                                  " bytes in a file of " + std::to_string(data_->bytes.size()));
        // The lists are appended to, not cleared first.
        streams->push_back({name ? name : "", size});
    }
    // A warning logged anywhere during the walk, such as a skipped cycle, raises here even though
    // every entry was read.
    log.Check<ECDStorageError>(SFailedEnumeration);
}

void TStorage::ListStreams(std::vector<TStreamEntry>& list) { EnumElements(&list, nullptr); }

void TStorage::ListStorages(std::vector<std::string>& list) { EnumElements(nullptr, &list); }

// ---------------------------------------------------------------- root

TRootStorage::TRootStorage(const std::string& fileName) {
    if (fileName.empty()) throw ECDStorageError(SNoStorageName);
    std::ifstream in(fileName, std::ios::binary);
    if (!in) throw ECDStorageError(std::string(SRootOpenFailed) + ": " + std::strerror(errno));
    // Reads the whole file into memory; the reader then works from these bytes, not from the file.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw ECDStorageError(std::string(SRootOpenFailed) + ": " + std::strerror(errno));
    name_ = fileName;
    // An empty view makes Open read the owned bytes.
    Open(std::move(bytes), {});
}

TRootStorage::TRootStorage(FromBytes, std::string bytes, std::string_view view, const std::string& name) {
    name_ = name;
    Open(std::move(bytes), view);
}

std::unique_ptr<TRootStorage> TRootStorage::FromMemory(std::string_view bytes, const std::string& name) {
    // Copies the bytes into owned storage and passes a null view.
    return std::unique_ptr<TRootStorage>(new TRootStorage(FromBytes{}, std::string(bytes), {}, name));
}

std::unique_ptr<TRootStorage> TRootStorage::OverMemory(std::string_view bytes, const std::string& name) {
    // Passes the caller's view and no owned bytes, so nothing is copied.
    return std::unique_ptr<TRootStorage>(new TRootStorage(FromBytes{}, {}, bytes, name));
}

void TRootStorage::Open(std::string bytes, std::string_view view) {
    data_ = std::make_shared<TCompoundData>();
    data_->owned = std::move(bytes);
    // A default string_view has a null data pointer, which selects the owned bytes; a view with
    // non-null data is used even when it is empty.
    data_->bytes = view.data() ? view : std::string_view(data_->owned);
    // Checked before the reader is initialised, so input that is not a compound file fails without
    // touching it.
    if (!IsStorageData(data_->bytes)) throw ECDStorageError(SNotAStorageFile);
    InitGsf();
    // FALSE leaves the bytes unowned by the input, which reads them in place; TCompoundData
    // releases the input before its owned string is destroyed.
    data_->source = gsf_input_memory_new(reinterpret_cast<const guint8*>(data_->bytes.data()),
                                         static_cast<gsf_off_t>(data_->bytes.size()), FALSE);
    if (!data_->source) throw ECDStorageError(SRootOpenFailed);
    LogCapture log;
    GError* err = nullptr;
    data_->root = gsf_infile_msole_new(data_->source, &err);
    if (!data_->root) {
        log.Check<ECDStorageError>(SRootOpenFailed);
        // ErrorText frees err on this path.
        throw ECDStorageError(std::string(SRootOpenFailed) + ": " + ErrorText(err));
    }
    // The root can open while an error is still set; the error is freed, and only captured log
    // messages decide failure.
    if (err) g_error_free(err);
    log.Check<ECDStorageError>(SRootOpenFailed);
    // infile_ aliases data_->root, which the destructor therefore does not release.
    infile_ = data_->root;
}

// ---------------------------------------------------------------- streams

TStorageStream::TStorageStream(const std::string& name, TStorage* parent) {
    if (!parent) throw ECDStreamError(SNoParentStorage);
    if (name.empty()) throw ECDStreamError(SNoStreamName);
    name_ = name;
    parent_ = parent;
    data_ = parent->data_;
    LogCapture log;
    // As for storages, a cached reference from the parent's listing may come back here.
    auto* child = static_cast<GsfInput*>(parent->OpenChild(name));
    // A storage of that name is not a stream and is treated as absent.
    if (child && AsStorage(child)) {
        g_object_unref(child);
        child = nullptr;
    }
    if (!child) {
        log.Check<ECDStreamError>(SStreamOpenFailed);
        throw ECDStreamError(std::string(SStreamOpenFailed) + ": " + name);
    }
    input_ = child;
    size_ = gsf_input_size(child);
    // The object may be shared with the parent's cache and with other streams on the same entry,
    // so its position is reset.
    gsf_input_seek(child, 0, G_SEEK_SET);
    try {
        log.Check<ECDStreamError>(SStreamOpenFailed);
        // No stream can hold more than its file.
        if (size_ < 0 || static_cast<uint64_t>(size_) > data_->bytes.size())
            throw ECDStreamError(std::string(SStreamOpenFailed) + ": size " + std::to_string(size_) +
                                 " beyond the file");
    } catch (...) {
        g_object_unref(child);
        input_ = nullptr;
        throw;
    }
}

TStorageStream::~TStorageStream() {
    if (input_) g_object_unref(input_);
    input_ = nullptr;
    parent_ = nullptr;
    name_.clear();
}

int64_t TStorageStream::Read(void* buffer, int64_t count) {
    auto* input = static_cast<GsfInput*>(input_);
    const gsf_off_t remaining = gsf_input_remaining(input);
    // Clamping to what is left makes a read at the end return 0 without calling the reader.
    if (count > remaining) count = remaining;
    // Zero or negative counts return before any capture is installed.
    if (count <= 0) return 0;
    LogCapture log;
    const guint8* got = gsf_input_read(input, static_cast<size_t>(count), static_cast<guint8*>(buffer));
    log.Check<ECDStreamError>(SStreamReadFailed);
    // A null result with no logged message still raises, naming the stream.
    if (!got) throw ECDStreamError(std::string(SStreamReadFailed) + ": " + name_);
    return count;
}

std::string TStorageStream::ReadAll() {
    auto* input = static_cast<GsfInput*>(input_);
    // Seeks to the start first because the position of the shared object may have moved since
    // opening.
    if (gsf_input_seek(input, 0, G_SEEK_SET)) throw ECDStreamError(std::string(SStreamReadFailed) + ": " + name_);
    // Sized from the size fixed when the stream was opened, which was checked to be no larger than
    // the file.
    std::string out(static_cast<size_t>(size_), '\0');
    int64_t done = 0;
    while (done < size_) {
        // Reads in chunks of at most 1 MiB (1 << 20 bytes). Example: a 2.5 MiB stream takes reads
        // of 1, 1 and 0.5 MiB.
        const int64_t chunk = std::min<int64_t>(size_ - done, 1 << 20);
        const int64_t got = Read(out.data() + done, chunk);
        // A zero read before size_ bytes means the stream ended early, and that raises instead of
        // returning short data.
        if (got <= 0) throw ECDStreamError(std::string(SStreamReadFailed) + ": " + name_);
        done += got;
    }
    return out;
}

}  // namespace platform
