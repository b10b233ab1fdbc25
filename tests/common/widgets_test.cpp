// The Qt edge: placement of real windows, the ellipsis label, the colour scheme,
// system colours, edit helpers and ExecuteFile.
#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QLineEdit>
#include <QMainWindow>
#include <QScreen>
#include <gtest/gtest.h>

#include "common/app_color.h"
#include "common/ellipsis_label.h"
#include "common/execute_file.h"
#include "common/form_placement.h"
#include "common/sys_color.h"
#include "common/widget_text.h"

using namespace common;

// x = 100 + (800 - 400) / 2 = 300 and y = 100 + (600 - 300) / 2 = 250.
TEST(FormPlacement, CentresOverTheOwner) {
    QWidget owner;
    owner.setGeometry(100, 100, 800, 600);
    QWidget form;
    form.resize(400, 300);
    CenterDialog(&owner, &form);
    EXPECT_EQ(form.pos(), QPoint(300, 250));
}

TEST(FormPlacement, KeepsAFormInsideTheWorkArea) {
    QWidget form;
    const Rect work = GetFormWorkArea(&form, true);
    ASSERT_GT(RectWidth(work), 300);
    // The form overhangs the right edge by 100, so it is moved left until the frame's right edge
    // meets work.right. QRect::right() is one less than that edge, hence the +1.
    form.setGeometry(work.right - 100, work.top + 10, 200, 100);
    KeepFormInWorkArea(&form, true, false, false, 0, 0);
    EXPECT_EQ(form.frameGeometry().right() + 1, work.right);
    EXPECT_EQ(form.y(), work.top + 10);

    // The form is 300 taller than the work area and starts above it. With these arguments its
    // height becomes the work height minus 200, and it sits 100 below the top.
    form.setGeometry(work.left, work.top - 50, 100, RectHeight(work) + 300);
    KeepFormInWorkArea(&form, true, false, true, 0, 200);
    EXPECT_EQ(form.height(), RectHeight(work) - 200);
    EXPECT_EQ(form.y(), work.top + 100);
    // Integer division of the work-area width.
    EXPECT_EQ(WorkAreaWidthDiv(&form, 3), RectWidth(work) / 3);
}

// GetOwnerForm climbs from any depth to the top-level form. Centring the 400-wide control in the
// 300-wide form keeps x at 0 rather than -50, and y = (200 - 100) / 2 = 50.
TEST(FormPlacement, OwnerFormsAndCentredControls) {
    QWidget form;
    form.resize(300, 200);
    auto* panel = new QWidget(&form);
    auto* wide = new QWidget(panel);
    wide->resize(400, 100);
    EXPECT_EQ(GetOwnerForm(panel), &form);
    EXPECT_EQ(GetOwnerForm(wide), &form);
    CenterControlInForm(wide);
    EXPECT_EQ(wide->pos(), QPoint(0, 50));
}

namespace {

// A fixed-width system font at a set pixel size, so the widths measured below do not depend on the
// default font.
QFont FixedFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(12);
    return font;
}

}  // namespace

// The width is exactly that of a sample shortened path. Middle style keeps the start and the file
// name, end style cuts the tail, no-ellipsis style returns the path even when too wide, and a
// width that fits returns it unchanged.
TEST(EllipsisLabel, PathEllipsisKeepsTheFileName) {
    const QString path = "/home/user/Documents/Projects/notes.varnook";
    const QFontMetrics metrics(FixedFont());
    const int width = metrics.horizontalAdvance("/home/.../notes.varnook");
    const QString shown = EllipsizeCaption(path, TNvUOWNEllipsedStyle::elAtMiddle, metrics, width);
    EXPECT_TRUE(shown.endsWith("/notes.varnook")) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith("/home")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("...")) << shown.toStdString();
    EXPECT_LE(metrics.horizontalAdvance(shown), width);

    const QString end = EllipsizeCaption(path, TNvUOWNEllipsedStyle::elAtEnd, metrics, width);
    EXPECT_TRUE(end.endsWith("...")) << end.toStdString();
    EXPECT_LE(metrics.horizontalAdvance(end), width);
    EXPECT_EQ(EllipsizeCaption(path, TNvUOWNEllipsedStyle::elNoEllipses, metrics, width), path);
    EXPECT_EQ(EllipsizeCaption(path, TNvUOWNEllipsedStyle::elAtMiddle, metrics, 10000), path);
}

// Middle style is the default. Once the label is narrower than its text, displayedText differs
// from text. The style is also reachable as an int property, where elAtEnd is 2.
TEST(EllipsisLabel, LabelPaintsTheShortenedCaption) {
    TNvUOWNEllipsedStaticText label;
    EXPECT_EQ(label.captionEllipseStyle(), TNvUOWNEllipsedStyle::elAtMiddle);
    label.setFont(FixedFont());
    label.setText("/home/user/Documents/Projects/notes.varnook");
    label.resize(QFontMetrics(label.font()).horizontalAdvance("/home/u.../notes.varnook"), 20);
    EXPECT_TRUE(label.displayedText().endsWith("/notes.varnook"));
    EXPECT_NE(label.displayedText(), label.text());
    label.grab();  // paints without trouble

    label.setProperty("captionEllipseStyle", static_cast<int>(TNvUOWNEllipsedStyle::elAtEnd));
    EXPECT_EQ(label.captionEllipseStyle(), TNvUOWNEllipsedStyle::elAtEnd);
    EXPECT_EQ(label.property("captionEllipseStyle").toInt(), 2);
}

// The default object name is MyAppColor1. With no scheme available, app colours are off and the
// form colour is invalid.
TEST(AppColor, NoSchemeIsAvailable) {
    TMyAppColor colour;
    EXPECT_EQ(colour.objectName(), "MyAppColor1");
    EXPECT_FALSE(colour.operateonfirstshow());
    colour.setProperty("operateonfirstshow", true);
    EXPECT_TRUE(colour.operateonfirstshow());
    EXPECT_FALSE(AppColorSchemeAvailable());
    EXPECT_FALSE(AppColors().useAppColors);
    EXPECT_FALSE(AppColors().formColor.isValid());
}

TEST(SysColor, SystemColoursTakeThePalette) {
    // A value without the high flag byte passes through unchanged.
    EXPECT_EQ(SysColorToRGB(0x123456), 0x123456u);
    const QColor base = QApplication::palette().color(QPalette::Active, QPalette::Base);
    // Packed with red in the low byte and blue in bits 16 to 23, the layout SysColorToRGB returns.
    const uint32_t rgb = uint32_t(base.red()) | uint32_t(base.green()) << 8 | uint32_t(base.blue()) << 16;
    EXPECT_EQ(SysColorToRGB(static_cast<int32_t>(0xFF000005)), rgb);  // the window colour
    EXPECT_TRUE(IsLightSysColor(0xFFFFFF));
    EXPECT_FALSE(IsLightSysColor(0));
}

// The undo history is cleared too, so the old text cannot be brought back with undo.
TEST(WidgetText, WipeEditTextEmptiesTheEdit) {
    QLineEdit edit("secret");
    WipeEditText(&edit);
    EXPECT_TRUE(edit.text().isEmpty());
    EXPECT_FALSE(edit.isUndoAvailable());
}

// With true, the items are replaced but the typed text stays and no item is selected (index -1).
// With false, the first item becomes current.
TEST(WidgetText, FillComboKeepsOrSelects) {
    QComboBox combo;
    combo.setEditable(true);
    combo.setEditText("typed");
    FillCombo(&combo, {"newest", "older"}, true);
    EXPECT_EQ(combo.count(), 2);
    EXPECT_EQ(combo.itemText(0), "newest");
    EXPECT_EQ(combo.currentIndex(), -1);
    EXPECT_EQ(combo.currentText(), "typed");
    FillCombo(&combo, {"b", "a"}, false);
    EXPECT_EQ(combo.currentIndex(), 0);
    EXPECT_EQ(combo.currentText(), "b");
}

namespace {

// Installs itself when constructed and reinstates the previous backend when destroyed, so it only
// acts within the test's scope. It records URLs and programs instead of launching them.
class NullBackend : public platform::LaunchBackend {
public:
    NullBackend() { previous_ = platform::SetLaunchBackend(this); }
    ~NullBackend() override { platform::SetLaunchBackend(previous_); }
    platform::LaunchResult OpenUrl(const QUrl& url) override {
        opened.push_back(url);
        return platform::LaunchResult::Ok;
    }
    bool StartDetached(const QString& p, const QStringList& a, const QString&) override {
        started.push_back(p);
        return true;
    }
    bool HasAssociatedProgram(const QString&) override { return true; }
    platform::LaunchResult StartTextApplication(const QString&) override { return platform::LaunchResult::Failed; }
    std::vector<QUrl> opened;
    std::vector<QString> started;

private:
    platform::LaunchBackend* previous_;
};

}  // namespace

// The URL and the existing folder "/" go through OpenUrl (two opened), the program with arguments
// goes through StartDetached (one started), and the missing file yields FileNotFound without
// reaching the backend.
TEST(ExecuteFile, ChoosesTheLauncherRoute) {
    NullBackend backend;
    EXPECT_EQ(ExecuteFile("https://example.org"), platform::LaunchResult::Ok);
    EXPECT_EQ(ExecuteFile("/", {}), platform::LaunchResult::Ok);
    EXPECT_EQ(ExecuteFile("sh", {"-c", "true"}), platform::LaunchResult::Ok);
    EXPECT_EQ(ExecuteFile("missing-file.txt", {}, "/nonexistent"), platform::LaunchResult::FileNotFound);
    EXPECT_EQ(backend.opened.size(), 2u);
    EXPECT_EQ(backend.started.size(), 1u);
}
