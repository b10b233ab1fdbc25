// The paginator over a recording device: whole lines per band, pictures in their
// lines, tall lines alone and clipped, "<<page>>" lines, and the base rich edit's
// Print over a PDF printer.
#include "common/paginator.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPrinter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>

#include "common/rich_edit.h"
#include "support/pdf_tools.h"
#include "support/recording_print_device.h"
#include "support/temp_dir.h"

namespace common {
namespace {

using testing_support::TRecordingPrintDevice;

std::unique_ptr<QTextDocument> Lines(int count, const QString& marker = {}, int markerAt = -1) {
    auto doc = std::make_unique<QTextDocument>();
    QTextCursor c(doc.get());
    for (int i = 0; i < count; ++i) {
        if (i > 0) c.insertBlock();
        c.insertText(i == markerAt ? marker : QString("Line %1").arg(i));
    }
    return doc;
}

// Registers a solid image as the resource "rtfpict:1" and inserts it in its own block, followed by
// an "after" block, so the picture takes one whole line.
void AddPicture(QTextDocument& doc, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::green);
    doc.addResource(QTextDocument::ImageResource, QUrl("rtfpict:1"), image);
    QTextCursor c(&doc);
    c.movePosition(QTextCursor::End);
    c.insertBlock();
    QTextImageFormat f;
    f.setName("rtfpict:1");
    f.setWidth(width);
    f.setHeight(height);
    c.insertImage(f);
    c.insertBlock();
    c.insertText("after");
}

TEST(Paginator, BandsHoldWholeLinesAndAlwaysAdvanceOnAFreshPage) {
    TRecordingPrintDevice device(96, {400, 300});
    const auto doc = Lines(40);
    const TPaginator pages(*doc, device.LayoutDevice(), 400);
    ASSERT_EQ(pages.LineCount(), 40);
    const double lineHeight = pages.Line(0).height;
    ASSERT_GT(lineHeight, 5);
    const TPrintBand band = pages.TakeBand(0, lineHeight * 3.5, false);
    EXPECT_EQ(band.end, 3);
    EXPECT_EQ(band.next, 3);
    EXPECT_DOUBLE_EQ(band.height, pages.Line(2).Bottom() - pages.Line(0).top);
    // A limit smaller than one line gives an empty band unless forced, and a forced band takes
    // that one line anyway.
    EXPECT_TRUE(pages.TakeBand(5, lineHeight / 2, false).Empty());
    const TPrintBand forced = pages.TakeBand(5, lineHeight / 2, true);
    EXPECT_EQ(forced.end, 6);
    // The last line moves next to 40, the line count, and from there even a forced band is empty.
    EXPECT_EQ(pages.TakeBand(39, 1000, false).next, 40);
    EXPECT_TRUE(pages.TakeBand(40, 1000, true).Empty());
}

TEST(Paginator, PageMarkerEndsTheBandAndIsNeverDrawn) {
    TRecordingPrintDevice device(96, {400, 300});
    // Leading and trailing blanks and upper case do not stop "  <<PAGE>> " from being taken as a
    // marker.
    const auto doc = Lines(10, "  <<PAGE>> ", 4);
    const TPaginator pages(*doc, device.LayoutDevice(), 400);
    const TPrintBand band = pages.TakeBand(0, 1000, true);
    EXPECT_EQ(band.end, 4);
    EXPECT_EQ(band.next, 5);
    EXPECT_TRUE(band.pageBreak);
    // A full band followed by a marker takes the marker along: one break, not two.
    const double upToMarker = pages.Line(3).Bottom() - pages.Line(0).top;
    const TPrintBand full = pages.TakeBand(0, upToMarker + 1, true);
    EXPECT_EQ(full.end, 4);
    EXPECT_EQ(full.next, 5);
    // Two markers in a row: the second gives an empty band (the blank page asked for).
    auto twice = std::make_unique<QTextDocument>();
    QTextCursor c(twice.get());
    c.insertText("a");
    for (const char* text : {"<<page>>", "<<page>>", "b"}) {
        c.insertBlock();
        c.insertText(text);
    }
    const TPaginator marked(*twice, device.LayoutDevice(), 400);
    // The first band holds only "a" and skips the first marker; the second band starts on the
    // second marker and is empty, but next still moves on to 3.
    const TPrintBand first = marked.TakeBand(0, 1000, true);
    EXPECT_EQ(first.next, 2);
    const TPrintBand second = marked.TakeBand(first.next, 1000, true);
    EXPECT_TRUE(second.Empty());
    EXPECT_EQ(second.next, 3);

    device.BeginDoc("t");
    pages.DrawBand(device.Canvas(), band, {10, 10}, QRectF(0, 0, 400, 300));
    pages.DrawBand(device.Canvas(), pages.TakeBand(band.next, 1000, true), {10, 10}, QRectF(0, 0, 400, 300));
    device.EndDoc();
    EXPECT_FALSE(device.JoinedTextOn(1).contains("PAGE", Qt::CaseInsensitive));
    EXPECT_TRUE(device.JoinedTextOn(1).contains("Line 9"));
}

TEST(Paginator, PictureSitsInItsLineAndATallOneComesAloneClipped) {
    TRecordingPrintDevice device(96, {400, 300});
    auto doc = Lines(2);
    AddPicture(*doc, 100, 500);
    const TPaginator pages(*doc, device.LayoutDevice(), 400);
    ASSERT_EQ(pages.LineCount(), 4);
    EXPECT_GE(pages.Line(2).height, 500);
    const TPrintBand before = pages.TakeBand(0, 250, true);
    EXPECT_EQ(before.next, 2);  // the picture's line does not fit after the text
    const TPrintBand tall = pages.TakeBand(2, 250, true);
    EXPECT_EQ(tall.first, 2);
    EXPECT_EQ(tall.end, 3);
    device.BeginDoc("t");
    // The body runs from y 20 to 270, so the picture keeps its 500 height while its visible part
    // ends at 270.
    pages.DrawBand(device.Canvas(), tall, {0, 20}, QRectF(0, 20, 400, 250));
    device.EndDoc();
    ASSERT_EQ(device.pictures.size(), 1u);
    EXPECT_EQ(device.pictures[0].rect.height(), 500);
    EXPECT_EQ(device.pictures[0].visible.bottom(), 270);  // clipped to the body
    EXPECT_EQ(pages.TakeBand(3, 250, true).end, 4);
}

TEST(Paginator, LaysOutAtTheDeviceResolution) {
    TRecordingPrintDevice low(96, {800, 600});
    TRecordingPrintDevice high(600, {5000, 3750});
    const auto doc = Lines(3);
    const TPaginator a(*doc, low.LayoutDevice(), 800);
    const TPaginator b(*doc, high.LayoutDevice(), 5000);
    // At 600 dpi against 96 a line should be about 6.25 times taller, allowing a tolerance of 1.0.
    EXPECT_NEAR(b.Line(0).height / a.Line(0).height, 600.0 / 96, 1.0);
}

TEST(RichEditPrint, PrintsTheWholeContentOnPagesOfThePrinter) {
    REQUIRE_PDF_TOOLS();
    testing_support::TempDir dir;
    const std::string pdf = dir.file("all.pdf");
    TMyRxCustomRichEdit edit;
    QString text;
    for (int i = 1; i <= 150; ++i) text += QString("Row %1\n").arg(i);
    text += "<<page>>\nlast";
    edit.setPlainText(text);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
    printer.setPageSize(QPageSize(QPageSize::A6));
    // The caption becomes the PDF's Title.
    edit.Print("Caption", &printer);
    const int pages = testing_support::PdfPages(pdf);
    // 150 rows and a final line on A6 need at least three pages.
    EXPECT_GE(pages, 3);
    EXPECT_EQ(testing_support::PdfInfoField(pdf, "Title"), "Caption");
    // Nothing is lost or printed twice, and the marker is ordinary text here.
    QString all;
    for (int p = 1; p <= pages; ++p) all += QString::fromStdString(testing_support::PdfPageText(pdf, p));
    // Word boundaries keep "Row 1" from matching inside "Row 10", so each row must appear exactly
    // once across all pages.
    for (int i = 1; i <= 150; ++i) EXPECT_EQ(all.count(QRegularExpression(QString("\\bRow %1\\b").arg(i))), 1) << i;
    EXPECT_TRUE(all.contains("<<page>>"));
    EXPECT_TRUE(testing_support::PdfPageText(pdf, pages).find("last") != std::string::npos);
}

TEST(RichEditPrint, AnUnwritableFileIsReported) {
    TMyRxCustomRichEdit edit;
    edit.setPlainText("text");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    // The folder does not exist, so Print must throw EPrintDeviceError.
    printer.setOutputFileName("/nonexistent-folder/x.pdf");
    EXPECT_THROW(edit.Print("c", &printer), EPrintDeviceError);
}

}  // namespace
}  // namespace common
