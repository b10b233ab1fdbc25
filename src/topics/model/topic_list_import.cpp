// The topic-text import: topics read from a marked text file into the tree.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "platform/core/ui_port.h"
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
    TTopicBlock block;
    // The last topic made, while nothing else has changed the tree since.
    TTopicNode* last = nullptr;
    uint64_t lastStamp = 0;
    while (reader.HasMore()) {
        const int done = static_cast<int>(std::min<int64_t>(reader.BytesRead(), INT_MAX));
        if (onShowProgressEvent && !onShowProgressEvent(done, total)) throw EAbortLongFromList();
        if (!reader.ReadBlock(block)) break;
        if (tree_.StructureStamp() != lastStamp) last = nullptr;
        last = CreateImportedTopic(insertionNode, block, last);
        lastStamp = tree_.StructureStamp();
        shortened = shortened || block.shortened;
    }
    return shortened;
}

TTopicNode* TVTTopicList::CreateImportedTopic(TTopicNode* insertionNode, TTopicBlock& block, TTopicNode* last) {
    TTopicNode* node = PlaceTopicNode(tree_, block.level, insertionNode, last);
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
