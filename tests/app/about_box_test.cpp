#include "app/about_box.h"

#include <gtest/gtest.h>

#include <QLabel>

namespace app {
namespace {

struct VersionCase {
    const char* version;
    const char* text;
};

class VersionTextTest : public testing::TestWithParam<VersionCase> {};

TEST_P(VersionTextTest, DropsTrailingZeroGroupsDownToTwo) {
    EXPECT_EQ(VersionText(GetParam().version), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Table, VersionTextTest,
                         testing::Values(VersionCase{"3.2.2.0", "3.2.2"}, VersionCase{"1.0.0.0", "1.0"},
                                         VersionCase{"2.10.0.0", "2.10"}, VersionCase{"10.0.0.0", "10.0"},
                                         VersionCase{"3.2.10.0", "3.2.10"}, VersionCase{"4.0", "4.0"}));

TEST(AboutBox, ShowsTheVersionAndTheCopyright) {
    TAboutBox box;
    EXPECT_EQ(box.windowTitle(), "About");
    EXPECT_EQ(box.VersionLabel()->text(), QString::fromStdString("Application Version " + GetAppFileVersion()));
    EXPECT_EQ(GetAppFileVersion(), VersionText(TESSALY_VERSION_FOR_TEST));
    EXPECT_FALSE(box.CopyrightLabel()->text().isEmpty());
}

}  // namespace
}  // namespace app
