/*
 * Fixture for viewer frame tests. Each test gets a temp folder, a ScriptedUi capturing messages, a
 * TImportFrame with no parent, and a three-topic document built from topic text in SetUp. Shown
 * gives the shown topic's name, or "-" when there is none, and Node finds topics by name.
 */
#pragma once
// The viewer frame over a small real document: "One" with "Two" beneath it, then "Three".
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/import_driver.h"
#include "app/viewer_frame.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"
#include "topics/model/topic_list.h"

namespace app {

class ImportFrameTest : public testing::Test {
protected:
    testing_support::ScriptedUi ui;
    testing_support::TempDir dir;
    std::string doc = dir.file("book.varnook");
    // Declared after dir, so the folder exists before doc and the frame use it.
    std::unique_ptr<TImportFrame> frame = std::make_unique<TImportFrame>(nullptr, dir.file("tessaly"));

    void SetUp() override {
        const std::string topicFile = dir.file("book.tmp");
        testing_support::WriteFileBytes(topicFile,
                       "Topic: One\r\n~level: 0\r\nfirst text\r\nTopic: Two\r\n~level: 1\r\nsecond text\r\n"
                       "Topic: Three\r\n~level: 0\r\nline a\r\nline b\r\nline c\r\n");
        BuildDocumentFromTopicText(topicFile, doc);
    }
    std::string Shown() {
        return frame->ShownTopic() ? frame->TopicList().GetTopicName(frame->ShownTopic()) : std::string("-");
    }
    topics::TTopicNode* Node(const std::string& name) { return frame->TopicList().FindNodeByName(name); }
};

}  // namespace app
