/*
 * Checks the default user-interface port, which answers No or Cancel without asking, and a
 * scripted port. While in scope, the scripted port answers from its queue in order, records the
 * questions asked and the messages told, and on destruction puts back the port it replaced.
 */
#include "platform/core/ui_port.h"

#include <gtest/gtest.h>

#include "support/scripted_ui.h"

using platform::ModalResult;

TEST(UiPort, SilentPortNeverAgrees) {
    EXPECT_EQ(platform::AskYesNo("Replace?"), ModalResult::No);
    EXPECT_EQ(platform::Ui().Ask("Go on?", platform::AskButtons::YesNoCancel), ModalResult::Cancel);
}

TEST(UiPort, ScriptedPortAnswersInOrderAndRestoresPrevious) {
    {
        testing_support::ScriptedUi ui;
        ui.answers = {ModalResult::Yes, ModalResult::Cancel};
        EXPECT_EQ(platform::AskYesNo("one"), ModalResult::Yes);
        EXPECT_EQ(platform::AskYesNo("two"), ModalResult::Cancel);
        // Once the queue is spent the scripted port answers No. The warning is recorded apart from
        // the questions, so asked stays at 3.
        EXPECT_EQ(platform::AskYesNo("three"), ModalResult::No);
        platform::TellWarning("careful");
        EXPECT_EQ(ui.asked.size(), 3u);
        EXPECT_TRUE(ui.ToldContains("care"));
    }
    EXPECT_EQ(platform::AskYesNo("after"), ModalResult::No);
}
