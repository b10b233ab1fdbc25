// The printed page's and the preview's arithmetic, as tables.
#include "viewer/print_layout.h"

#include <gtest/gtest.h>

#include "viewer/preview_layout.h"
#include "viewer/print_status_dialog.h"

namespace viewer {
namespace {

// Margins of 0.5 in at 600 ppi put the frame 300 in from each edge, so right is 4800 - 300 and
// bottom 6300 - 300. The header rule lies 100 below the header text's top, and the body starts 60
// below the rule. At the foot the text starts 40 above the bottom, its rule 60 higher, and the
// body ends 100 above that rule. In twips the body bottom is 5800 × 1440 / 600 = 13920.
TEST(PrintLayout, TheWorkedExample) {
    // 600 ppi, margins 0.5 in, bar gap 0.1 in, text height 40, printable 4800 x 6300.
    const TPrintLayout l = ComputePrintLayout({600, 600, 0.5, 0.5, 0.5, 0.5, 0.1, 40, 4800, 6300});
    EXPECT_EQ(l.left, 300);
    EXPECT_EQ(l.top, 300);
    EXPECT_EQ(l.right, 4500);
    EXPECT_EQ(l.bottom, 6000);
    EXPECT_EQ(l.headerTop, 300);
    EXPECT_EQ(l.headerRule, 400);
    EXPECT_EQ(l.bodyTop, 460);
    EXPECT_EQ(l.footerTop, 5960);
    EXPECT_EQ(l.footerRule, 5900);
    EXPECT_EQ(l.bodyBottom, 5800);
    EXPECT_EQ(l.BodyBottomTwips(), 13920);
    EXPECT_EQ(l.rightTextX, 4350);
    // With widths of 1000 and 600 passed in, the title gets the 4200 between the margins less
    // both; with a first width of 0 it gets 2800 instead.
    EXPECT_EQ(TitleWidth(l, 0, 600), 2800);
    EXPECT_EQ(TitleWidth(l, 1000, 600), 4200 - 1000 - 600);
}

struct NormaliseCase {
    const char* name;
    TPrintSettings in;
    TPrintSettings out;
};

class Normalise : public testing::TestWithParam<NormaliseCase> {};

// Each field is compared on its own, so a failure names it; the braced rows list margins left,
// top, right and bottom, bar gap, start page, end page and prefix, in that order.
TEST_P(Normalise, Row) {
    TPrintSettings s = GetParam().in;
    NormalisePrintSettings(s);
    const TPrintSettings& want = GetParam().out;
    EXPECT_EQ(s.marginLeftInches, want.marginLeftInches);
    EXPECT_EQ(s.marginTopInches, want.marginTopInches);
    EXPECT_EQ(s.marginRightInches, want.marginRightInches);
    EXPECT_EQ(s.marginBottomInches, want.marginBottomInches);
    EXPECT_EQ(s.barGapInches, want.barGapInches);
    EXPECT_EQ(s.startPage, want.startPage);
    EXPECT_EQ(s.endPage, want.endPage);
    EXPECT_EQ(s.pagePrefix, want.pagePrefix);
}

// An end page below the start page is raised to it, and negative margins and pages become 0. A bar
// gap of 0 or less becomes 0.1, an end page of 0 stays open, and a non-empty prefix gains a
// trailing blank.
INSTANTIATE_TEST_SUITE_P(
    Rows, Normalise,
    testing::Values(
        NormaliseCase{"EndBelowStartBecomesStart", {0, 0, 0, 0, 0.1, 5, 2, "Page "}, {0, 0, 0, 0, 0.1, 5, 5, "Page "}},
        NormaliseCase{"NegativeMarginsBecomeZero", {-1, -0.5, 0.3, -2, 0.1, 0, 0, ""}, {0, 0, 0.3, 0, 0.1, 0, 0, ""}},
        NormaliseCase{"ZeroBarGapBecomesATenth", {0, 0, 0, 0, 0, 0, 0, ""}, {0, 0, 0, 0, 0.1, 0, 0, ""}},
        NormaliseCase{"NegativeBarGapToo", {0, 0, 0, 0, -3, 0, 0, ""}, {0, 0, 0, 0, 0.1, 0, 0, ""}},
        NormaliseCase{"NegativePagesBecomeZero", {0, 0, 0, 0, 0.2, -4, -1, ""}, {0, 0, 0, 0, 0.2, 0, 0, ""}},
        NormaliseCase{"OpenEndStaysOpen", {0, 0, 0, 0, 0.1, 7, 0, ""}, {0, 0, 0, 0, 0.1, 7, 0, ""}},
        NormaliseCase{"PrefixGetsABlank", {0, 0, 0, 0, 0.1, 0, 0, "Page"}, {0, 0, 0, 0, 0.1, 0, 0, "Page "}},
        NormaliseCase{"EmptyPrefixStaysEmpty", {0, 0, 0, 0, 0.1, 0, 0, ""}, {0, 0, 0, 0, 0.1, 0, 0, ""}}),
    [](const auto& info) { return std::string(info.param.name); });

// Normalising adds a blank only where the prefix lacks one: "Page" gives "Page 2", "Seite " keeps
// its single blank, and an empty prefix leaves the bare number.
TEST(PrintLayout, PageNumberAfterTheNormalisedPrefix) {
    for (auto [prefix, page, want] : std::vector<std::tuple<QString, int, QString>>{
             {"Page", 2, "Page 2"}, {"", 7, "7"}, {"Seite ", 12, "Seite 12"}}) {
        TPrintSettings s;
        s.pagePrefix = prefix;
        NormalisePrintSettings(s);
        EXPECT_EQ(PageNumberText(s.pagePrefix, page), want) << prefix.toStdString();
    }
}

// With one width unit per character, trailing blanks are dropped and a text that fits is kept. A
// longer one is cut so text plus "..." fills the width (7 letters + 3 = 10), and when not even
// that fits, the ellipsis alone comes back.
TEST(PrintLayout, FittingATextCutsItWithAnEllipsis) {
    const auto chars = [](const QString& s) { return int(s.size()); };  // one unit per character
    EXPECT_EQ(FitTextToWidth("Short   ", 10, chars), "Short");
    EXPECT_EQ(FitTextToWidth("exactly ten", 11, chars), "exactly ten");
    EXPECT_EQ(FitTextToWidth("A rather long title", 10, chars), "A rathe...");
    EXPECT_EQ(FitTextToWidth("Long", 2, chars), "...");
}

// The second and third arguments choose skipping or preview wording; in preview the last part
// names the output after "on the print preview for".
TEST(PrintLayout, StatusTexts) {
    EXPECT_EQ(PrintStatusText(3, false, false, "Laser"), "\r\nNow printing page 3\r\n\r\non the printer \r\n\r\nLaser");
    EXPECT_EQ(PrintStatusText(1, true, false, "out.pdf"),
              "\r\nNow skipping page 1\r\n\r\non the printer \r\n\r\nout.pdf");
    EXPECT_EQ(PrintStatusText(2, false, true, "Laser"),
              "\r\nNow paginating page 2\r\n\r\non the print preview for \r\n\r\nLaser");
}

// ---- preview

TPreviewLayoutInput Letter600(const QString& choice) {
    // A letter page, 5100 × 6600 at 600 ppi (8.5 × 11 in), shown in a 1000 × 700 client area of a
    // 96-ppi form.
    TPreviewLayoutInput in;
    in.choice = choice;
    in.clientWidth = 1000;
    in.clientHeight = 700;
    in.formPpi = 96;
    in.pageWidth = 5100;
    in.pageHeight = 6600;
    in.ppiX = in.ppiY = 600;
    return in;
}

TEST(PreviewLayout, ActualSizeOnA96PpiForm) {
    // At 100% the panel is the page at 96 ppi: 5100 / 600 × 96 = 816 and 6600 / 600 × 96 = 1056.
    // It sits 10 from the top, the container height is 1056 + 20 = 1076, and the panel is centred
    // in a container one narrower than the client: 999 / 2 - 816 / 2 = 91.
    const TPreviewLayout l = ComputePreviewLayout(Letter600("100%"));
    EXPECT_EQ(l.panelWidth, 816);
    EXPECT_EQ(l.panelHeight, 1056);
    EXPECT_EQ(l.zoomLabel, "100%");
    EXPECT_EQ(l.containerHeight, 1076);
    EXPECT_EQ(l.containerWidth, 999);
    EXPECT_EQ(l.panelTop, 10);
    EXPECT_EQ(l.panelLeft, 999 / 2 - 816 / 2);
    EXPECT_FALSE(l.fitPageDown);
}

TEST(PreviewLayout, FitToPageAndTwoPages) {
    TPreviewLayoutInput in = Letter600("Fit To Page");
    in.twoPage = true;
    // Fit To Page scales the 11 in page height into 680 pixels, 20 less than the client height:
    // zoom = (680 / 96) / 11. The second page sits 20 to the right of the first.
    const TPreviewLayout l = ComputePreviewLayout(in);
    EXPECT_TRUE(l.fitPageDown);
    EXPECT_TRUE(l.twoPage);
    EXPECT_FALSE(l.scrolls);
    EXPECT_DOUBLE_EQ(l.zoom, (680.0 / 96) / 11.0);
    EXPECT_EQ(l.panel2Left, l.panelLeft + l.panelWidth + 20);
    // An empty choice counts as Fit To Page.
    EXPECT_TRUE(ComputePreviewLayout(Letter600("")).fitPageDown);
}

// Every other choice turns two-page view off and lets the panel scroll, whatever twoPage asked
// for.
TEST(PreviewLayout, AnyOtherChoiceLeavesTwoPageView) {
    for (const char* choice : {"200%", "Fit To Width", "Custom"}) {
        TPreviewLayoutInput in = Letter600(choice);
        in.twoPage = true;
        const TPreviewLayout l = ComputePreviewLayout(in);
        EXPECT_FALSE(l.twoPage) << choice;
        EXPECT_TRUE(l.scrolls) << choice;
    }
    EXPECT_EQ(ComputePreviewLayout(Letter600("200%")).zoomLabel, "200%");
    EXPECT_TRUE(ComputePreviewLayout(Letter600("Fit To Width")).fitWidthDown);
}

TEST(PreviewLayout, ZoomToolStepsAndClamps) {
    // Two steps up from 1.0 read 225%, and one step down from 1.5 gives 1.0. Forty steps up stop
    // at MaxPreviewZoom, labelled with a thousands separator, and eighty steps down stop at
    // MinPreviewZoom.
    EXPECT_EQ(ZoomLabelText(ZoomToolStep(ZoomToolStep(1.0, true), true)), "225%");
    EXPECT_DOUBLE_EQ(ZoomToolStep(1.5, false), 1.0);
    double zoom = 1.0;
    for (int i = 0; i < 40; ++i) zoom = ZoomToolStep(zoom, true);
    EXPECT_EQ(zoom, MaxPreviewZoom);
    EXPECT_EQ(ZoomLabelText(zoom), "1,000%");
    for (int i = 0; i < 80; ++i) zoom = ZoomToolStep(zoom, false);
    EXPECT_EQ(zoom, MinPreviewZoom);
    // Fit To Page in a tiny window stays positive.
    TPreviewLayoutInput tiny = Letter600("Fit To Page");
    // A 5-pixel client height leaves the fitted zoom clamped at the minimum, and the panel keeps a
    // positive height.
    tiny.clientHeight = 5;
    const TPreviewLayout l = ComputePreviewLayout(tiny);
    EXPECT_EQ(l.zoom, MinPreviewZoom);
    EXPECT_GT(l.panelHeight, 0);
}

TEST(PreviewLayout, PrintThisPageRangesAndPageText) {
    // The first argument is the zero-based current page. From index 1 of 3 pages, two-page view
    // prints pages 2 and 3; from index 2 it prints page 3 alone, since no fourth exists; one-page
    // view prints page 2 alone. PageOfText likewise counts from 0.
    EXPECT_EQ(PrintThisPageRange(1, 3, true), std::make_pair(2, 3));
    EXPECT_EQ(PrintThisPageRange(2, 3, true), std::make_pair(3, 3));
    EXPECT_EQ(PrintThisPageRange(1, 3, false), std::make_pair(2, 2));
    EXPECT_EQ(PageOfText(0, 2), "Page 1 of 2");
}

}  // namespace
}  // namespace viewer

namespace viewer {
namespace {

// With 4 and 20 passed after the sizes, an owner smaller than the dialog puts it 2 × 4 + 20 = 28
// in from the owner's corner. A position that would run past the screen's right or bottom edge is
// centred on the screen in that direction instead: (1280 - 359) / 2 = 460 across, (900 - 152) / 2
// = 374 down.
TEST(StatusDialogPlace, CentredOverItsOwnerElseInFromTheCornerAndOnScreen) {
    const QSize dialog(359, 152), screen(1280, 900);
    struct Row {
        const char* name;
        QRect owner;
        QPoint want;
    };
    for (const Row& row : {
             Row{"centred", QRect(100, 50, 800, 600), QPoint(100 + (800 - 359) / 2, 50 + (600 - 152) / 2)},
             Row{"owner too small", QRect(100, 50, 300, 100), QPoint(100 + 2 * 4 + 20, 50 + 2 * 4 + 20)},
             Row{"past the right edge", QRect(1100, 50, 300, 100), QPoint((1280 - 359) / 2, 50 + 28)},
             Row{"past the bottom", QRect(100, 850, 300, 100), QPoint(128, (900 - 152) / 2)},
         })
        EXPECT_EQ(StatusDialogPlace(row.owner, dialog, screen, 4, 20), row.want) << row.name;
}

}  // namespace
}  // namespace viewer
