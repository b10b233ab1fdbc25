#pragma once
// An import host without a frame: the driver's document goes into a topic list of
// its own, so an import is timed without widgets.
#include <string>

#include "app/import_driver.h"
#include "topics/keyword_collation.h"
#include "topics/model/keywords_list.h"
#include "topics/model/topic_list.h"

namespace bench_support {

class HeadlessHost : public app::IImportHost {
public:
    void CloseOpenDocument() override {
        if (list.Active()) list.SetActive(false);
    }
    bool OpenNewDocument(const std::string& fileName) override {
        list.SetODBFileName(fileName);
        list.SetActive(true);
        return true;
    }
    topics::TVTTopicList& TopicList() override { return list; }
    topics::TVTKeywordsList& Keywords() override { return keywords; }
    topics::TVTTopicList list;
    topics::TVTKeywordsList keywords{topics::UserKeywordOrder()};
};

}  // namespace bench_support
