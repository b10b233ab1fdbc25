/*
 * Gives each test a fresh TVTTopicList over a document file in a temporary folder, with a
 * ScriptedUi that records what the list tells and asks and returns scripted answers. Tests call
 * Open to attach the list to the document, Import to add topics, Reopen to rebuild the list from
 * what the file holds, and Outline, Group and Node to check the result. The list is held by a
 * unique_ptr so a test can replace it; Reopen deactivates the old list before making the new one,
 * as the tests do when they replace it by hand.
 */
#pragma once
// A topic list on a real document in a private folder, with scripted answers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "store/kw_list.h"
#include "store/object_store.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"
#include "topics/model/topic_list.h"

namespace topics::testing_topics {

class TopicListFixture : public testing::Test {
protected:
    testing_support::ScriptedUi ui;
    testing_support::TempDir dir;
    // Members are built in declaration order, so dir exists before this initializer asks it for a
    // path.
    std::string doc = dir.file("doc.varnook");
    std::unique_ptr<TVTTopicList> list = std::make_unique<TVTTopicList>();

    // The file name must be set before activation, because SetActive(true) opens the store at that
    // name.
    void Open(TVTTopicList& l, const std::string& path) {
        l.SetODBFileName(path);
        l.SetActive(true);
    }
    void Open() { Open(*list, doc); }
    void Reopen() {
        list->SetActive(false);
        list = std::make_unique<TVTTopicList>();
        Open();
    }
    // The text goes through a file named import.tmp in the test folder, and a line starting with
    // "Topic:" begins each new topic.
    void Import(const std::string& text, TTopicNode* insertion = nullptr) {
        const std::string file = dir.file("import.tmp");
        testing_support::WriteFileBytes(file, text);
        list->ImportTopicText(file, insertion, "Topic:");
    }
    // Names with their levels in tree order: "A0 B1".
    std::string Outline() {
        std::string out;
        for (TTopicNode* n = list->Tree().GetFirst(); n; n = list->Tree().GetNext(n)) {
            if (!out.empty()) out += ' ';
            out += list->GetTopicName(n) + std::to_string(n->Level());
        }
        return out;
    }
    // Returns the record numbers listed for a group in the store; the fill count that ListGroup
    // reports is not used.
    std::vector<int32_t> Group(int32_t group) {
        int fill = 0;
        store::KWListPtr l = list->theKWODB()->ListGroup(group, fill);
        std::vector<int32_t> out;
        for (int i = 0; i < l->Count(); ++i) out.push_back(l->Get(i));
        return out;
    }
    TTopicNode* Node(const std::string& name) { return list->FindNodeByName(name, nullptr, true); }
};

}  // namespace topics::testing_topics
