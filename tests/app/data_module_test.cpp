/*
 * Tests a data module that registers itself in the global vkdDataM only while it lives and shows
 * pushed jumps through a recording frame stub, a wait cursor that two begin calls leave set only
 * once, and a search history that refills a combo newest first, where "ALPHA" replaces an earlier
 * "alpha".
 */
#include "app/data_module.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QGuiApplication>

namespace app {
namespace {

// Frame stub that records the topic name of each place shown; its file name matches the file of
// the pushed jump.
struct NoFrame : IJumpTarget {
    std::vector<std::string> shown;
    std::string CurrentFileName() const override { return "/d.varnook"; }
    void ShowJumpPlace(const TNJumpData& place) override { shown.push_back(place.topicName); }
    void OpenJumpDocument(const TNJumpData&) override {}
};

TEST(DataModule, IsReachableWhileItExists) {
    NoFrame frame;
    {
        TvkdDataM data(frame, nullptr);
        EXPECT_EQ(vkdDataM, &data);
        data.PushJump("/d.varnook", "A", 0, 0, false, false);
        EXPECT_TRUE(data.History().JumpsChanged());
        EXPECT_TRUE(data.CanGoBack());
        EXPECT_FALSE(data.GoBack());
        EXPECT_EQ(frame.shown, (std::vector<std::string>{"A"}));
    }
    // Leaving the scope destroys the module, which clears the global pointer.
    EXPECT_EQ(vkdDataM, nullptr);
}

TEST(DataModule, HourglassBracketsDoNotNest) {
    NoFrame frame;
    TvkdDataM data(frame, nullptr);
    data.BeginHourglass();
    data.BeginHourglass();
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    data.EndHourglass();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    data.EndHourglass();  // the second end restores nothing
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(data.HourglassShown());
}

TEST(DataModule, PushSearchTextRefillsTheComboNewestFirst) {
    NoFrame frame;
    TvkdDataM data(frame, nullptr);
    QComboBox combo;
    combo.setEditable(true);
    data.PushSearchText("alpha", &combo);
    // The byte \xE9 is expected back in the combo as the UTF-8 "é" checked below.
    data.PushSearchText("Caf\xE9", &combo);
    data.PushSearchText("ALPHA", &combo);
    ASSERT_EQ(combo.count(), 2);
    EXPECT_EQ(combo.itemText(0), "ALPHA");
    EXPECT_EQ(combo.itemText(1), QString::fromUtf8("Caf\u00e9"));
    // After each push the edit text is left empty.
    EXPECT_TRUE(combo.currentText().isEmpty());
}

}  // namespace
}  // namespace app
