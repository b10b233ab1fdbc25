// The pictures of the commands and of the topic tree.
#include "app/image_lists.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPixmap>

namespace app {
namespace {

// Our own drawing of every picture is compiled in and draws something.
TEST(ImageLists, EveryPictureHasItsOwnDrawing) {
    for (const char* name : ImageNames()) {
        SCOPED_TRACE(name);
        const QString file = QStringLiteral(":/icons/%1.svg").arg(QLatin1String(name));
        ASSERT_TRUE(QFile::exists(file));
        const QImage image = QIcon(file).pixmap(32, 32).toImage();
        ASSERT_FALSE(image.isNull());
        int painted = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) painted += qAlpha(image.pixel(x, y)) > 0;
        EXPECT_GT(painted, 32 * 32 / 10);
        EXPECT_FALSE(ThemeImage(name).pixmap(32, 32).isNull());
    }
}

// Without a desktop theme that knows the name, our drawing stands in.
TEST(ImageLists, OwnDrawingStandsInForAMissingThemePicture) {
    const QString saved = QIcon::themeName();
    QIcon::setThemeName(QStringLiteral("no-such-theme"));
    const QImage theme = ThemeImage("zoom-in").pixmap(32, 32).toImage();
    const QImage own = QIcon(QStringLiteral(":/icons/zoom-in.svg")).pixmap(32, 32).toImage();
    QIcon::setThemeName(saved);
    EXPECT_EQ(theme, own);
    EXPECT_EQ(TopicListImages().size(), 3u);
}

}  // namespace
}  // namespace app
