// The viewer as the user sees it: a topic with links, a picture and tab stops,
// rendered. TESSALY_VIEWER_SCREENSHOT names a PNG file to save the rendering to;
// TESSALY_VIEWER_HOLD_MS keeps the window up that long (for a screen capture).
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include "png_bytes.h"
#include "viewer/nv_rich_edit.h"

namespace {

// The picture's background colour; the last pixel check looks for this exact colour in the grabbed
// image.
const QColor kPictureColor(0, 160, 0);

std::string PictureRtf() {
    // A 90 by 50 image of kPictureColor with a yellow rectangle in the middle, sent as hex PNG
    // bytes in a \pict group whose picw and pich match the image size.
    QImage image(90, 50, QImage::Format_RGB32);
    image.fill(kPictureColor);
    QPainter painter(&image);
    painter.fillRect(20, 12, 50, 26, QColor(250, 210, 0));
    painter.end();
    return "{\\pict\\pngblip\\picw90\\pich50 " + viewer_testing::PngBytes(image).toHex().toStdString() + "}";
}

// Scans every pixel and stops at the first one the predicate accepts.
bool HasPixel(const QImage& image, const std::function<bool(QColor)>& test) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (test(image.pixelColor(x, y))) return true;
    return false;
}

TEST(ViewerRender, ShowsLinksPictureAndTabStops) {
    viewer::TNvRichEdit viewer(nullptr, true, false, false);
    viewer.setWindowTitle(QStringLiteral("Topic viewer"));
    viewer.resize(640, 300);
    viewer.SetShowHHMLJumps(true);
    viewer.SetTabSize(25);
    // The topic holds five links: a shown-text jump, a REF, the bare web address, an HTML command
    // and a JUMPFILE, which is why exactly five are expected.
    viewer.SetTopicText("{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Arial;}}\\f0\\fs22 {\\b Links, a picture and tab stops}\\par\n"
                        "Name\\tab Value\\tab Goes to\\par\n"
                        "Alpha\\tab 1\\tab [~JUMPSHOWTEXT the first topic::Alpha]\\par\n"
                        "Beta\\tab 22\\tab [~REF Beta]\\par\n"
                        "Picture: " + PictureRtf() + "\\par\n"
                        "Web: http://www.example.org/ and [~HTML <i>html</i>] and [~JUMPFILE notes.txt]\\par}");
    ASSERT_EQ(viewer.Links().size(), 5u);
    viewer.show();
    QApplication::processEvents();
    // grab renders the widget into a pixmap, so the colour checks read what was painted after
    // processEvents.
    const QImage shot = viewer.grab().toImage();
    EXPECT_TRUE(HasPixel(shot, [](QColor c) { return c.blue() > 200 && c.red() < 60 && c.green() < 60; }))
        << "link colour";
    EXPECT_TRUE(HasPixel(shot, [](QColor c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; }))
        << "HTML colour";
    EXPECT_TRUE(HasPixel(shot, [](QColor c) { return c == kPictureColor; })) << "picture";
    if (const QByteArray file = qgetenv("TESSALY_VIEWER_SCREENSHOT"); !file.isEmpty()) shot.save(QString::fromLocal8Bit(file));
    // Keeps handling events for the given milliseconds so the window stays up and responsive; an
    // unset or zero variable gives 0 and skips the wait.
    if (const int hold = qEnvironmentVariableIntValue("TESSALY_VIEWER_HOLD_MS"); hold > 0) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < hold) QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
}

}  // namespace
