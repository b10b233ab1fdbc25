// The last resort behind every event handler: what leaves one is shown once and
// the program runs on.
#include "app/guarded_application.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "support/scripted_ui.h"

namespace app {
namespace {

TEST(LastResort, ShowsEachFailureOnceAndRunsOn) {
    testing_support::ScriptedUi ui;
    TLastResort net;
    EXPECT_TRUE(net.Run([] { return true; }));
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(net.Run([]() -> bool { throw platform::Exception("Error reading TNvListItem.le6el"); }));
    EXPECT_FALSE(net.Run([]() -> bool { throw platform::EAbort("Cancelled"); }));
    EXPECT_FALSE(net.Run([]() -> bool { throw std::out_of_range("vector"); }));
    ASSERT_EQ(ui.told.size(), 2u);
    EXPECT_EQ(ui.told[0].kind, platform::MsgKind::Error);
    EXPECT_EQ(ui.told[0].text, "Error reading TNvListItem.le6el");
    EXPECT_EQ(ui.told[1].text, "vector");
}

// A paint that fails fails again on every repaint, while its message shows too.
TEST(LastResort, NothingMoreIsShownWhileAFailureShows) {
    struct RepaintingUi : testing_support::ScriptedUi {
        TLastResort* net = nullptr;
        void Tell(platform::MsgKind kind, const std::string& text) override {
            ScriptedUi::Tell(kind, text);
            net->Run([]() -> bool { throw platform::Exception("second"); });
        }
    } ui;
    TLastResort net;
    ui.net = &net;
    net.Run([]() -> bool { throw platform::Exception("first"); });
    ASSERT_EQ(ui.told.size(), 1u);
    EXPECT_EQ(ui.told[0].text, "first");
    // Once it is closed, another failure shows.
    net.Run([]() -> bool { throw platform::Exception("third"); });
    ASSERT_EQ(ui.told.size(), 2u);
    EXPECT_EQ(ui.told[1].text, "third");
}

}  // namespace
}  // namespace app
