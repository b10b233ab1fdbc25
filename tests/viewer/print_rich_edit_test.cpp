// The printing component over a recording device: headers and footers, page ranges,
// forced breaks, cancel, the usage error, failures.
#include "viewer/print_rich_edit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>

#include "common/paginator.h"
#include "common/rich_edit.h"
#include "png_bytes.h"
#include "support/recording_print_device.h"
#include "viewer/print_status_dialog.h"

namespace viewer {
namespace {

using testing_support::TRecordingPrintDevice;

QString NumberedLines(int count) {
    QString text;
    for (int i = 1; i <= count; ++i) text += QString("Line %1%2").arg(i).arg(i < count ? "\n" : "");
    return text;
}

class PrintRichEditTest : public testing::Test {
protected:
    // 96 dpi and 816 × 1056 pixels: letter paper at screen resolution.
    TRecordingPrintDevice device{96, {816, 1056}};
    TNvUPrintRichEdit aid;
    common::TMyRxCustomRichEdit edit;
    std::vector<QString> statuses;

    void SetUp() override {
        aid.SetOutputDevice(&device);
        // Keeps the status dialog's text as it stands at each page, which is how the tests tell
        // skipping from printing.
        aid.OnPageStatus = [this](int) { statuses.push_back(aid.StatusDialog()->StatusText->text()); };
    }
    // Prints the control in one job; the name of the exception that ended it, if any.
    std::string PrintJob() {
        std::string ended;
        aid.BeginDoc();
        try {
            aid.PrintRichEdit(edit);
        } catch (const ENvUPrintNormalPageRangeDone&) {
            ended = "range done";
        } catch (const ENvUPrintCancelled&) {
            ended = "cancelled";
        }
        aid.EndDoc();
        return ended;
    }
    // The body lines of a page ("Line n" texts), in order.
    std::vector<QString> BodyOn(int page) {
        std::vector<QString> out;
        for (const QString& t : device.TextsOn(page))
            if (t.startsWith("Line ")) out.push_back(t);
        return out;
    }
};

// A fresh component has quarter-inch margins, the prefix "Page ", plain Courier New 8, no page
// range (0 and 0), wrapped lines, and rules and title switched on.
TEST_F(PrintRichEditTest, Defaults) {
    TNvUPrintRichEdit fresh;
    EXPECT_FLOAT_EQ(fresh.MarginLeftInches, 0.25f);
    EXPECT_FLOAT_EQ(fresh.MarginTopInches, 0.25f);
    EXPECT_FLOAT_EQ(fresh.MarginRightInches, 0.25f);
    EXPECT_FLOAT_EQ(fresh.MarginBottomInches, 0.25f);
    EXPECT_TRUE(fresh.Title.isEmpty() && fresh.Footer.isEmpty() && fresh.HeaderRight.isEmpty());
    EXPECT_EQ(fresh.pagePrefix, "Page ");
    EXPECT_EQ(fresh.Font().family(), "Courier New");
    EXPECT_EQ(fresh.Font().pointSize(), 8);
    EXPECT_FALSE(fresh.Font().bold() || fresh.Font().italic() || fresh.Font().underline());
    EXPECT_FLOAT_EQ(fresh.BarGapInches, 0.1f);
    EXPECT_EQ(fresh.StartPage, 0);
    EXPECT_EQ(fresh.endPage, 0);
    EXPECT_FALSE(fresh.printCancelled || fresh.hadErrors);
    EXPECT_EQ(fresh.wrapMode, pptLineWrap);
    EXPECT_TRUE(fresh.printHeaderFooterLine && fresh.printTitle);
    EXPECT_FALSE(fresh.noPageNumFirstPage || fresh.noPageNumbers);
    EXPECT_FALSE(fresh.previewMode());
    QFont struck("Courier New", 9);
    struck.setStrikeOut(true);
    // SetFont takes the font without its strike-out.
    fresh.SetFont(struck);
    EXPECT_FALSE(fresh.Font().strikeOut());
}

// Each page carries the title first, its own number and the footer, plus exactly two drawn rules.
TEST_F(PrintRichEditTest, DefaultsPrintTitleRulesAndNumbers) {
    edit.setPlainText(NumberedLines(150));
    aid.Title = "The Title";
    aid.Footer = "Foot";
    EXPECT_EQ(PrintJob(), "");
    ASSERT_GE(device.pages, 2);
    for (int page = 1; page <= device.pages; ++page) {
        const auto texts = device.TextsOn(page);
        EXPECT_EQ(texts.front(), "The Title") << page;
        EXPECT_NE(std::find(texts.begin(), texts.end(), QString("Page %1").arg(page)), texts.end()) << page;
        EXPECT_NE(std::find(texts.begin(), texts.end(), "Foot"), texts.end()) << page;
        const auto rules = std::count_if(device.lines.begin(), device.lines.end(),
                                         [&](const auto& l) { return l.page == page; });
        EXPECT_EQ(rules, 2) << page;
    }
    // Every line once, in order, whole lines only.
    std::vector<QString> all;
    // All 150 lines appear once and in order across the pages, so none is split or repeated at a
    // page break.
    for (int page = 1; page <= device.pages; ++page)
        for (const QString& t : BodyOn(page)) all.push_back(t);
    ASSERT_EQ(all.size(), 150u);
    for (int i = 0; i < 150; ++i) EXPECT_EQ(all[size_t(i)], QString("Line %1").arg(i + 1));
    const TPrintLayout& l = aid.Layout();
    // Body text lies below bodyTop, and no line's position passes bodyBottom.
    for (const auto& t : device.texts)
        if (t.text.startsWith("Line ")) {
            EXPECT_GT(t.at.y(), l.bodyTop);
            EXPECT_LE(t.at.y(), l.bodyBottom);
        }
    // The device job is named by the title, and the status dialog is gone once the job ends.
    EXPECT_EQ(device.calls.front(), "begin The Title");
    EXPECT_EQ(device.calls.back(), "end");
    EXPECT_EQ(aid.StatusDialog(), nullptr);
}

// A full print first records what pages 3 and 4 hold, for the ranged job to reproduce.
TEST_F(PrintRichEditTest, PageRangeSkipsEarlierPagesAndEndsAfterTheLast) {
    edit.setPlainText(NumberedLines(400));
    EXPECT_EQ(PrintJob(), "");
    ASSERT_GE(device.pages, 6);
    const std::vector<QString> page3 = BodyOn(3), page4 = BodyOn(4);

    TRecordingPrintDevice ranged(96, {816, 1056});
    aid.SetOutputDevice(&ranged);
    device.texts.clear();
    statuses.clear();
    // Pages 1 and 2 are laid out but skipped, so the ranged device gets two pages. After page 4
    // the job ends early by throwing the range-done exception, which PrintJob reports as "range
    // done".
    aid.StartPage = 3;
    aid.endPage = 4;
    EXPECT_EQ(PrintJob(), "range done");
    EXPECT_EQ(ranged.pages, 2);
    std::vector<QString> got1, got2;
    for (const QString& t : ranged.TextsOn(1))
        if (t.startsWith("Line ")) got1.push_back(t);
    for (const QString& t : ranged.TextsOn(2))
        if (t.startsWith("Line ")) got2.push_back(t);
    EXPECT_EQ(got1, page3);
    EXPECT_EQ(got2, page4);
    // The page number stays the document's: "Page 3" is printed on the first physical page.
    EXPECT_NE(std::find(ranged.TextsOn(1).begin(), ranged.TextsOn(1).end(), "Page 3"), ranged.TextsOn(1).end());
    ASSERT_GE(statuses.size(), 4u);
    // Skipped pages say skipping, printed ones say printing, and each status names the device,
    // here "Test Printer".
    EXPECT_TRUE(statuses[0].contains("Now skipping page 1"));
    EXPECT_TRUE(statuses[1].contains("Now skipping page 2"));
    EXPECT_TRUE(statuses[2].contains("Now printing page 3"));
    EXPECT_TRUE(statuses[2].endsWith("Test Printer"));
}

TEST_F(PrintRichEditTest, PageMarkerLineStartsAPageAndIsNotPrinted) {
    // The marker line ends page 1 and starts page 2, and is not printed itself.
    edit.setPlainText("Line 1\n\n<<PAGE>>\n\nLine 2");
    EXPECT_EQ(PrintJob(), "");
    EXPECT_EQ(device.pages, 2);
    EXPECT_EQ(BodyOn(1), std::vector<QString>{"Line 1"});
    EXPECT_EQ(BodyOn(2), std::vector<QString>{"Line 2"});
    for (const auto& t : device.texts) EXPECT_FALSE(t.text.contains("PAGE")) << t.text.toStdString();
}

TEST_F(PrintRichEditTest, NumbersFromPageTwoAndTheirPrefix) {
    edit.setPlainText(NumberedLines(100));
    // No number on page 1, and the prefix "Page" gains a blank, giving "Page 2"; an empty prefix
    // later prints the bare number.
    aid.noPageNumFirstPage = true;
    aid.pagePrefix = "Page";
    PrintJob();
    ASSERT_GE(device.pages, 2);
    for (const QString& t : device.TextsOn(1)) EXPECT_FALSE(t.startsWith("Page")) << t.toStdString();
    const auto page2 = device.TextsOn(2);
    EXPECT_NE(std::find(page2.begin(), page2.end(), "Page 2"), page2.end());

    TRecordingPrintDevice bare(96, {816, 1056});
    aid.SetOutputDevice(&bare);
    aid.pagePrefix = "";
    PrintJob();
    const auto numbers = bare.TextsOn(2);
    EXPECT_NE(std::find(numbers.begin(), numbers.end(), "2"), numbers.end());
}

TEST_F(PrintRichEditTest, FooterMakesRoomForTheNumberOnlyWhenOneIsPrinted) {
    edit.setPlainText("Line 1");
    // A 400-character footer is far wider than the page, so it is cut with an ellipsis both times.
    // Without a page number it keeps more of its text, since no room is kept for the number.
    aid.Footer = QString(400, u'f');
    auto footerOn = [](const TRecordingPrintDevice& d) {
        for (const auto& t : d.texts)
            if (t.text.startsWith("fff")) return t.text;
        return QString();
    };
    PrintJob();
    const QString withNumber = footerOn(device);
    TRecordingPrintDevice second(96, {816, 1056});
    aid.SetOutputDevice(&second);
    aid.noPageNumbers = true;
    PrintJob();
    const QString without = footerOn(second);
    EXPECT_TRUE(withNumber.endsWith("...") && without.endsWith("..."));
    EXPECT_GT(without.size(), withNumber.size());
}

TEST_F(PrintRichEditTest, CancelDuringPageThreeStopsAtTheTopOfPageFour) {
    edit.setPlainText(NumberedLines(600));
    aid.OnPageStatus = [this](int page) {
        // A click while page 3 is made is seen when page 4 starts.
        if (page == 3) QMetaObject::invokeMethod(aid.StatusDialog()->btCancel, "click", Qt::QueuedConnection);
    };
    // The cancel takes effect at the top of page 4: that page gets only the cancel notice, with no
    // body lines and no number, while page 3 is whole. The last device call is still end.
    EXPECT_EQ(PrintJob(), "cancelled");
    EXPECT_TRUE(aid.printCancelled);
    EXPECT_FALSE(aid.hadErrors);
    EXPECT_EQ(device.pages, 4);
    const auto page4 = device.TextsOn(4);
    ASSERT_FALSE(page4.empty());
    EXPECT_EQ(page4.back(), "==>Printing was cancelled...");
    EXPECT_TRUE(BodyOn(4).empty());
    EXPECT_EQ(std::find(page4.begin(), page4.end(), "Page 4"), page4.end());
    const auto page3 = device.TextsOn(3);
    EXPECT_NE(std::find(page3.begin(), page3.end(), "Page 3"), page3.end());
    EXPECT_EQ(device.calls.back(), "end");
}

// Checks the dialog as shown while a page prints: its fixed 359 × 152 size, staying on top, the
// centred label and the Cancel button at fixed places, and the printing text for that page.
TEST_F(PrintRichEditTest, TheStatusDialogAsShown) {
    edit.setPlainText(NumberedLines(3));
    bool seen = false;
    aid.OnPageStatus = [&](int page) {
        TNvUPrintStatusDialog* d = aid.StatusDialog();
        seen = true;
        EXPECT_EQ(d->windowTitle(), "Print Status");
        EXPECT_EQ(d->size(), QSize(359, 152));
        EXPECT_TRUE(d->windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(d->StatusText->geometry(), QRect(16, 12, 329, 93));
        EXPECT_EQ(d->StatusText->alignment(), Qt::AlignCenter);
        EXPECT_EQ(d->btCancel->geometry(), QRect(144, 116, 75, 25));
        EXPECT_EQ(d->btCancel->text(), "Cancel");
        EXPECT_EQ(d->StatusText->text().toStdString(),
                  QString("\r\nNow printing page %1\r\n\r\non the printer \r\n\r\nTest Printer").arg(page).toStdString());
    };
    PrintJob();
    EXPECT_TRUE(seen);
}

TEST_F(PrintRichEditTest, EscapeOnTheStatusDialogCancelsToo) {
    edit.setPlainText(NumberedLines(200));
    aid.OnPageStatus = [this](int page) {
        if (page == 1) {
            // reject, as Escape would trigger, changes the text to the cancelling notice at once;
            // the job then stops after page 1.
            aid.StatusDialog()->reject();
            EXPECT_EQ(aid.StatusDialog()->StatusText->text(), "Cancelling printing, please wait...");
        }
    };
    EXPECT_EQ(PrintJob(), "cancelled");
    EXPECT_EQ(device.pages, 1);
}

// Changing the font after BeginDoc throws a usage error and ends the job at once. hadErrors is
// set, no job runs, the dialog is gone, the device saw begin (with the empty title) and then
// abort, and the font stays Courier New 8.
TEST_F(PrintRichEditTest, FontDuringAJobIsAUsageErrorThatAbortsIt) {
    edit.setPlainText("Line 1");
    aid.BeginDoc();
    try {
        aid.SetFont(QFont("Arial", 12));
        FAIL() << "no usage error";
    } catch (const ENvUPrintUsageError& e) {
        EXPECT_STREQ(e.what(), "TNvUPrintRichEdit: usage error, setFont is not allowed during printing.");
    }
    EXPECT_TRUE(aid.hadErrors);
    EXPECT_FALSE(aid.JobRunning());
    EXPECT_EQ(aid.StatusDialog(), nullptr);
    // EndDoc after the failure adds no further device call.
    aid.EndDoc();
    EXPECT_EQ(device.calls, (std::vector<std::string>{"begin ", "abort"}));
    EXPECT_EQ(aid.Font().pointSize(), 8);
}

TEST_F(PrintRichEditTest, AnEmptyControlPrintsOnlyHeaderAndFooter) {
    aid.Title = "T";
    edit.setPlainText("x");
    PrintJob();
    EXPECT_EQ(device.pages, 1);
    // Page 1 holds only the title and the page number; the empty footer adds no text.
    EXPECT_EQ(device.TextsOn(1), (std::vector<QString>{"T", "Page 1"}));
}

// Two controls in one job: the second starts below the first by the first line's height, rounded
// up, plus one header text line.
TEST_F(PrintRichEditTest, EachFurtherControlStartsOneTextLineLower) {
    common::TMyRxCustomRichEdit second;
    edit.setPlainText("Line 1");
    second.setPlainText("Line 2");
    aid.BeginDoc();
    aid.PrintRichEdit(edit);
    aid.PrintRichEdit(second);
    aid.EndDoc();
    double y1 = 0, y2 = 0;
    for (const auto& t : device.texts) {
        if (t.text == "Line 1") y1 = t.at.y();
        if (t.text == "Line 2") y2 = t.at.y();
    }
    // A paginator over the first control at width 500, used only to measure its first line's
    // height on the device's layout device.
    const common::TPaginator probe(*edit.document(), device.LayoutDevice(), 500);
    // The header text height, taken back out of the layout: the rule's position less the header
    // top less half the bar gap.
    const int textHeight = aid.Layout().headerRule - aid.Layout().headerTop - aid.Layout().barGap / 2;
    EXPECT_EQ(y2 - y1, std::ceil(probe.Line(0).height) + textHeight);
}

// The device job gets the title cut to 256 characters; the printed title is then shortened further
// with "..." to fit the header, and the result is written back into Title.
TEST_F(PrintRichEditTest, ATitleIsCutTo256ThenFittedToItsSpace) {
    aid.Title = QString(300, u'w');
    edit.setPlainText("Line 1");
    PrintJob();
    EXPECT_EQ(device.calls.front(), "begin " + std::string(256, 'w'));
    EXPECT_TRUE(aid.Title.endsWith("..."));
    EXPECT_LT(aid.Title.size(), 256);
    EXPECT_EQ(device.TextsOn(1).front(), aid.Title);
}

// A device that refuses to begin makes BeginDoc throw EPrintDeviceError and leaves no job running;
// EndDoc then sends nothing more, so the device saw only the begin attempt.
TEST_F(PrintRichEditTest, ADeviceThatCannotBeginIsAnError) {
    device.refuseBegin = true;
    edit.setPlainText("Line 1");
    EXPECT_THROW(aid.BeginDoc(), common::EPrintDeviceError);
    EXPECT_TRUE(aid.hadErrors);
    EXPECT_FALSE(aid.JobRunning());
    aid.EndDoc();
    EXPECT_EQ(device.calls, std::vector<std::string>{"begin "});
}

TEST_F(PrintRichEditTest, APictureTallerThanTheBodyGetsAPageOfItsOwn) {
    // 3000 pixels is taller than the whole 1056-pixel page.
    QImage image(60, 3000, QImage::Format_RGB32);
    image.fill(Qt::blue);
    edit.setPlainText("");
    edit.InsertPicture(viewer_testing::PngBytes(image));
    edit.InsertPlainText("\nLine 2");
    edit.moveCursor(QTextCursor::Start);
    edit.InsertPlainText("Line 1\n");
    EXPECT_EQ(PrintJob(), "");
    // The picture gets page 2 to itself, and the lines before and after it land on pages 1 and 3.
    EXPECT_EQ(device.pages, 3);
    EXPECT_EQ(BodyOn(1), std::vector<QString>{"Line 1"});
    ASSERT_EQ(device.pictures.size(), 1u);
    EXPECT_EQ(device.pictures[0].page, 2);
    EXPECT_EQ(BodyOn(3), std::vector<QString>{"Line 2"});
}

}  // namespace
}  // namespace viewer
