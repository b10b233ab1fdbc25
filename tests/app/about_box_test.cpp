#include "app/about_box.h"

#include <gtest/gtest.h>

#include <QLabel>

#include "common/core/version_text.h"

namespace app {
namespace {

TEST(AboutBox, ShowsTheVersionAndTheCopyright) {
    TAboutBox box;
    EXPECT_EQ(box.windowTitle(), "About");
    EXPECT_EQ(box.VersionLabel()->text(),
              QString::fromStdString("Application Version " + common::TrimVersionText(TESSALY_VERSION_FOR_TEST)));
    EXPECT_FALSE(box.CopyrightLabel()->text().isEmpty());
}

}  // namespace
}  // namespace app
