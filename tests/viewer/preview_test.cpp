// The page recorder and the preview window. TESSALY_PREVIEW_SCREENSHOT names a
// file prefix: the window is saved in one- and two-page view as PREFIX-1.png and
// PREFIX-2.png.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPicture>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

#include "common/rich_edit.h"
#include "viewer/go_page_form.h"
#include "viewer/preview_form.h"
#include "viewer/preview_printer.h"
#include "viewer/print_rich_edit.h"

namespace viewer {
namespace {

TEST(PreviewPrinter, WithoutAPrinterPagesAreLetterSizeAtScreenResolution) {
    // A null printer makes the recorder fall back to letter paper at the screen's resolution: at
    // 96 ppi that is 8.5 × 96 = 816 by 11 × 96 = 1056.
    TPreviewPrinter recorder(nullptr);
    recorder.BeginDoc("x");
    const int ppi = recorder.PpiX();
    EXPECT_GT(ppi, 0);
    EXPECT_EQ(recorder.Metrics().paper, QSize(int(std::lround(ppi * 8.5)), ppi * 11));
    EXPECT_EQ(recorder.LayoutDevice()->logicalDpiY(), ppi);
    recorder.EndDoc();
}

// Two NewPage calls but two pages: the page opened by the last NewPage has nothing drawn on it and
// is dropped by EndDoc.
TEST(PreviewPrinter, AnUnusedLastPageIsDropped) {
    TPreviewPrinter recorder(nullptr);
    recorder.BeginDoc("x");
    recorder.Canvas().drawText(10, 10, "one");
    recorder.NewPage();
    recorder.Canvas().drawText(10, 10, "two");
    recorder.NewPage();
    recorder.EndDoc();
    EXPECT_EQ(recorder.PageCount(), 2);
    EXPECT_GT(recorder.RecordedBytes(), 0);
    // The pages survive the end of the document; the next one starts afresh.
    recorder.BeginDoc("y");
    recorder.Canvas().drawText(1, 1, "again");
    recorder.EndDoc();
    EXPECT_EQ(recorder.PageCount(), 1);
}

class PreviewFormTest : public testing::Test {
protected:
    TNvUPrintRichEdit aid;
    common::TMyRxCustomRichEdit edit;

    // Fills the control with numbered lines and prints it with preview mode set before BeginDoc,
    // so the pages end up in the recorder returned by PreviewPrinter.
    void Record(int lines) {
        QString text;
        for (int i = 1; i <= lines; ++i) text += QString("Preview line %1\n").arg(i);
        edit.setPlainText(text);
        aid.Title = "Preview";
        aid.SetPreview(true);
        aid.BeginDoc();
        aid.PrintRichEdit(edit);
        aid.EndDoc();
    }
};

TEST_F(PreviewFormTest, OpensOnPageOneFitToPageWithItsButtons) {
    Record(100);
    TPreviewPrinter& recorder = *aid.PreviewPrinter();
    // A hundred lines at the default margins and font fill two pages.
    ASSERT_EQ(recorder.PageCount(), 2);
    // A new form opens maximised on the first page, fitted to the page, in one-page view.
    TPreviewForm form(recorder);
    EXPECT_EQ(form.windowTitle(), "Preview Form");
    EXPECT_TRUE(form.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(form.CurPageLabel->text(), "Page 1 of 2");
    EXPECT_EQ(form.ZoomBox->currentText(), "Fit To Page");
    EXPECT_TRUE(form.FitPageBut->isChecked());
    EXPECT_EQ(form.ZoomBox->count(), 12);
    EXPECT_TRUE(form.NextPageBut->isEnabled());
    EXPECT_FALSE(form.PrevPageBut->isEnabled());
    EXPECT_TRUE(form.PageNumSpeed->isEnabled());
    EXPECT_EQ(form.PrintBut->text(), "&Print All");
    EXPECT_EQ(form.btPrintThis->toolTip(), "Print the Current Document");
    EXPECT_TRUE(form.PagePanel2->isHidden());
    // Stepping to the last page disables Next while keeping the first-page button enabled.
    form.NextPageSpeed->click();
    EXPECT_EQ(form.CurPageLabel->text(), "Page 2 of 2");
    EXPECT_FALSE(form.NextPageBut->isEnabled());
    EXPECT_TRUE(form.FirstPageSpeed->isEnabled());
    // runGoPage is called with the go-to-page dialog instead of showing it: the dialog is preset
    // to the current page with the page count as maximum; page 1 is picked and true returned as if
    // accepted. CurrentPage is zero-based, so page 1 reads 0.
    form.runGoPage = [](TGoPageForm& go) {
        EXPECT_EQ(go.windowTitle(), "Go to Page Number");
        EXPECT_EQ(go.PageNum->maximum(), 2);
        EXPECT_EQ(go.PageNum->value(), 2);
        go.PageNum->setValue(1);
        return true;
    };
    form.PageNumSpeed->click();
    EXPECT_EQ(form.CurrentPage(), 0);
}

TEST_F(PreviewFormTest, ZoomChoicesToolAndTwoPageView) {
    Record(100);
    TPreviewForm form(*aid.PreviewPrinter());
    form.resize(1000, 800);
    form.ZoomBox->setCurrentText("100%");
    // ScrollBox1Resize recomputes the layout for the new choice; at 100% the panel is the paper's
    // width in inches at the form's dpi, e.g. 5100 pixels at 600 ppi on a 96-dpi form gives 816.
    form.ScrollBox1Resize();
    const TPreviewMetrics& m = aid.PreviewPrinter()->Metrics();
    EXPECT_EQ(form.PagePanel->width(), int(form.logicalDpiY() * double(m.paper.width()) / m.ppiX));
    EXPECT_EQ(form.ZoomLabel->text(), "100%");
    // Two zoom-in clicks at the panel's centre take 100% to 225%, and the box then reads Custom.
    form.ZoomToolClick({0.5, 0.5}, true);
    form.ZoomToolClick({0.5, 0.5}, true);
    EXPECT_EQ(form.ZoomLabel->text(), "225%");
    EXPECT_EQ(form.ZoomBox->currentText(), "Custom");
    // Choosing two-page view also switches the zoom back to Fit To Page.
    form.TwoPageBut->click();
    EXPECT_TRUE(form.TwoPageView());
    EXPECT_FALSE(form.PagePanel2->isHidden());
    EXPECT_EQ(form.ZoomBox->currentText(), "Fit To Page");
    if (const char* shot = std::getenv("TESSALY_PREVIEW_SCREENSHOT")) {
        form.resize(1200, 850);
        form.show();
        form.OnePageBut->click();
        // Events are processed so the shown form is laid out and painted before grab captures it.
        QApplication::processEvents();
        form.grab().save(QString(shot) + "-1.png");
        form.TwoPageBut->click();
        QApplication::processEvents();
        form.grab().save(QString(shot) + "-2.png");
        form.hide();
    }
    // Any zoom choice other than Fit To Page ends two-page view and hides the second page panel.
    form.SelectZoom("200%");
    EXPECT_FALSE(form.TwoPageView());
    EXPECT_TRUE(form.PagePanel2->isHidden());
}

}  // namespace
}  // namespace viewer
