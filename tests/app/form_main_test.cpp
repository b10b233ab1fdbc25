#include "app/form_main.h"

#include <gtest/gtest.h>

TEST(FormMain, IsCaptionedWithTheProgramTitle) {
    app::TFormMain form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Tessaly for Varnook"));
}
