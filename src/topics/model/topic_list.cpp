// The topic list's life: construction, the registry of live lists and
// destruction. Its other duties live in the topic_list_*.cpp units.
#include "topics/model/topic_list.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <unordered_map>

#include "platform/core/colors.h"
#include "store/vkn_file.h"

namespace topics {

namespace {

// The read-only attribute (no write permission bit at all) or a read-only volume.
bool DefaultFileIsReadOnly(const std::string& fileName) {
    struct stat st {};
    if (stat(fileName.c_str(), &st) == 0 && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return true;
    struct statvfs vfs {};
    return statvfs(fileName.c_str(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY) != 0;
}

std::unordered_map<uint64_t, TVTTopicList*>& LiveLists() {
    static std::unordered_map<uint64_t, TVTTopicList*> lists;
    return lists;
}

uint32_t NextStoreRef() {
    static uint32_t next = 1;
    return next++;
}

}  // namespace

// Hears the node tree on behalf of the topic list: merged structure changes save
// the stored tree.
class TVTTopicList::Observer : public TNodeTreeObserver {
public:
    explicit Observer(TVTTopicList& list) : list_(list) {}
    void StructureChanged() override { list_.StructureChanged(); }

private:
    TVTTopicList& list_;
};

TVTTopicList::TVTTopicList()
    : FileIsReadOnly(DefaultFileIsReadOnly), storeRef_(NextStoreRef()), observer_(std::make_unique<Observer>(*this)) {
    tree_.AddObserver(observer_.get());
    tree_.onFreeNode = [this](TTopicNode* node) { FreeNode(node); };
    SetListColor(platform::clBtnFace);
    LiveLists()[tree_.TreeId()] = this;
}

TVTTopicList* TVTTopicList::FromTreeId(uint64_t treeId) {
    const auto it = LiveLists().find(treeId);
    return it == LiveLists().end() ? nullptr : it->second;
}

TVTTopicList::~TVTTopicList() {
    LiveLists().erase(tree_.TreeId());
    shared_.clearing = true;
    tree_.onFreeNode = nullptr;
    tree_.RemoveObserver(observer_.get());
    DeactivateStore();
    vknReader_.reset();
    RemoveWorkingStore();
}

}  // namespace topics
