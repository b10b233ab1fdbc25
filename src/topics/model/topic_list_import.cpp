// The topic-text import: topics read from a marked text file into the tree.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <deque>
#include <istream>
#include <streambuf>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/memory.h"
#include "platform/core/ui_port.h"
#include "store/file_io.h"
#include "topics/model/topic_list.h"
#include "topics/model/topic_placement.h"
#include "topics/model/topic_text_reader.h"

namespace topics {

void TVTTopicList::ImportTopicText(const std::string& fileName, TTopicNode* insertionNode, const std::string& marker) {
    RequireWritable();
    RequireActive();
    BeginBusy();
    bool shortened = false;
    try {
        shortened = ReadTopicTextFile(fileName, insertionNode, marker);
        // The compressing threads are gone; what their heaps kept would stay
        // resident through the tree's save, the import's largest moment.
        if (importCompressWorkers > 0) platform::ReturnFreeMemoryToSystem();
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

namespace {

// The topic-text file, read through the file layer (whose fault plan can fail a
// read part-way). A failed read throws with the system's reason, as a file's
// stream buffer does.
class TTopicFileBuffer : public std::streambuf {
public:
    explicit TTopicFileBuffer(const std::string& fileName)
        : fd_(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~TTopicFileBuffer() override {
        if (fd_ >= 0) ::close(fd_);
    }
    TTopicFileBuffer(const TTopicFileBuffer&) = delete;
    TTopicFileBuffer& operator=(const TTopicFileBuffer&) = delete;
    bool IsOpen() const { return fd_ >= 0; }
    // The file's size in bytes; 0 when unknown.
    int64_t Size() const {
        struct stat st {};
        return ::fstat(fd_, &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
    }

protected:
    std::streamsize xsgetn(char* s, std::streamsize n) override {
        const ssize_t got = store::ReadFile(fd_, s, static_cast<size_t>(n));
        if (got < 0) throw std::system_error(errno, std::generic_category());
        return got;
    }

private:
    int fd_;
};

}  // namespace

bool TVTTopicList::ReadTopicTextFile(const std::string& fileName, TTopicNode* insertionNode,
                                     const std::string& marker) {
    TTopicFileBuffer file(fileName);
    if (!file.IsOpen()) throw platform::Exception("Cannot open file \"" + fileName + "\".");
    std::istream in(&file);
    tree_.ClearSelection();
    const int total = static_cast<int>(std::min<int64_t>(file.Size(), INT_MAX));
    TTopicTextReader reader(in, marker, isVknFile() ? VknTopicTextLimit : TopicTextLimit);
    bool shortened = false;
    // Blocks are read a few ahead of the topics made from them, so that their
    // texts are compressed on the pool's threads meanwhile; topics and records are
    // still made one after the other, in the file's order, on this thread. The
    // window is bounded in blocks and in bytes.
    store::TTextCompressPool pool(importCompressWorkers);
    struct TAhead {
        TTopicBlock block;
        int done = 0;  // bytes of the file read before the block
        store::TTextCompressPool::TTicket stored;
        int32_t key = 0;  // the one `stored` is made with
    };
    // Enough blocks for every worker to have batches in hand while this thread
    // goes through the ones before them.
    const size_t maxAhead = pool.Workers() ? (pool.Workers() + 1) * store::TTextCompressPool::kBatchTexts : 1;
    constexpr size_t kMaxAheadBytes = size_t{2} << 20;
    std::deque<TAhead> ahead;
    size_t aheadBytes = 0;
    bool ended = false;
    // The last topic made, while nothing else has changed the tree since.
    TTopicNode* last = nullptr;
    uint64_t lastStamp = 0;
    for (;;) {
        while (!ended && (ahead.empty() || (ahead.size() < maxAhead && aheadBytes < kMaxAheadBytes))) {
            if (!reader.HasMore()) {
                ended = true;
                break;
            }
            TAhead next;
            next.done = static_cast<int>(std::min<int64_t>(reader.BytesRead(), INT_MAX));
            if (!reader.ReadBlock(next.block)) {
                ended = true;
                break;
            }
            const std::string& text = next.block.text;
            if (pool.Workers() && store_->CanEncryptAhead(text.size())) {
                next.key = store_->Key();
                next.stored = pool.Submit(text, next.key);
            }
            aheadBytes += text.size();
            ahead.push_back(std::move(next));
        }
        if (ahead.empty()) break;
        TAhead current = std::move(ahead.front());
        ahead.pop_front();
        aheadBytes -= current.block.text.size();
        if (onShowProgressEvent && !onShowProgressEvent(current.done, total)) throw EAbortLongFromList();
        if (tree_.StructureStamp() != lastStamp) last = nullptr;
        store::TKWODB::TStoredForm storedText;
        if (current.stored && current.key == store_->Key() && store_->CanEncryptAhead(current.block.text.size()))
            storedText = [&pool, &current] { return pool.Take(current.stored); };
        last = CreateImportedTopic(insertionNode, current.block, last, storedText);
        lastStamp = tree_.StructureStamp();
        shortened = shortened || current.block.shortened;
    }
    // The blocks read whole before it are topics now; the failure ends the import.
    if (reader.ReadError()) throw ETopicTextReadError(fileName, reader.ReadError());
    return shortened;
}

TTopicNode* TVTTopicList::CreateImportedTopic(TTopicNode* insertionNode, TTopicBlock& block, TTopicNode* last,
                                              const store::TKWODB::TStoredForm& storedText) {
    TTopicNode* node = PlaceTopicNode(tree_, block.level, insertionNode, last);
    std::string name;
    try {
        // Each record is written once with its final content: the text first,
        // then the item, which takes the next number (the one its unique name
        // falls back to when given 0).
        const auto text = store_->NewObjectOf<store::TNvListData>(store::kGroupText);
        text->SetText(block.text);
        store_->SaveObject(text, storedText);
        const auto item = store_->NewObjectOf<store::TNvListItem>(store::kGroupItem);
        item->SetOwnerList(this);
        item->SetDataObjectId(text->GetRecNum());
        item->SetNextObjectId(0);
        item->SetIsFirstFlag(false);
        name = MakeUniqueName(block.name, 0, tree_.TotalCount() < 1000);
        std::string().swap(block.name);  // one copy of a long name less while it is saved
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
    return node;
}

}  // namespace topics
