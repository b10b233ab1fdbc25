// Printing a long topic (headings, tab-aligned tables, pictures) to PDF through the
// printing component beside QTextDocument::print of the same document to PDF.
// Goals: 200 pages at most 1.5 times QTextDocument::print; 400 pages at most 2.2
// times 200 (the text is laid out once per job, not once per page); recording the
// 200 pages for the preview at most 1.5 times the anchor. The recorder's bytes and
// the process's peak memory are reported as counters.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <cstdlib>
#include <map>

#include "common/rich_edit.h"
#include "platform/rtf/rtf.h"
#include "viewer/preview_printer.h"
#include "viewer/print_rich_edit.h"
#include "gui_bench_main.h"

namespace {

namespace rtf = platform::rtf;

// Two units of content fill about five printed pages.
QByteArray TopicRtf(int units) {
    // Each unit adds a bold 14-point heading, six paragraphs long enough to wrap, twelve
    // tab-aligned table rows and, on every third unit, a picture. The content is built in a
    // scratch QTextDocument and serialized to RTF, so the benchmarks print what reading RTF
    // produces.
    QTextDocument doc;
    QTextCursor c(&doc);
    QTextCharFormat plain, heading;
    heading.setFontWeight(QFont::Bold);
    heading.setFontPointSize(14);
    QImage image(160, 90, QImage::Format_RGB32);
    image.fill(QColor(30, 120, 200));
    QPainter(&image).fillRect(20, 20, 60, 40, Qt::yellow);
    // The image is registered under the same name that the picture format below refers to, so
    // insertImage finds it as a resource instead of loading a file.
    doc.addResource(QTextDocument::ImageResource, QUrl("rtfpict:1"), image);
    QTextBlockFormat table;
    QList<QTextOption::Tab> tabs;
    // Stops at 150, 300 and 450 give three tabs, one for each of the three tab characters in a
    // row, so each row has four columns.
    for (int i = 1; i <= 3; ++i) tabs.append(QTextOption::Tab(i * 150.0, QTextOption::LeftTab));
    table.setTabPositions(tabs);
    for (int u = 0; u < units; ++u) {
        // The first heading goes into the document's existing first block; only later units open a
        // new block, so the topic has no empty leading paragraph.
        if (u > 0) c.insertBlock(QTextBlockFormat());
        c.insertText(QString("Section %1").arg(u + 1), heading);
        for (int p = 0; p < 6; ++p) {
            c.insertBlock(QTextBlockFormat());
            c.insertText(QString("Paragraph %1 of section %2 goes on for a while so that it wraps over more "
                                 "than one line on the printed page, as the text of a real topic does.")
                             .arg(p + 1).arg(u + 1),
                         plain);
        }
        for (int r = 0; r < 12; ++r) {
            c.insertBlock(table);
            c.insertText(QString("Item %1\t%2\t%3.50\tnote %4").arg(r + 1).arg(r * 7).arg(r * 13).arg(u), plain);
        }
        // Pictures fall on units 0, 3, 6 and so on: for 200 pages (500 units) that makes 167
        // pictures.
        if (u % 3 == 0) {
            c.insertBlock(QTextBlockFormat());
            QTextImageFormat picture;
            picture.setName("rtfpict:1");
            picture.setWidth(160);
            picture.setHeight(90);
            c.insertImage(picture);
        }
    }
    return rtf::WriteRtf(doc);
}

// A topic of about this many Letter pages (the argument of every benchmark).
common::TMyRxCustomRichEdit& Edit(int pages) {
    // Edits are cached per page count and kept until exit. Benchmarks call Edit before their
    // loops, so generating and reading the RTF is never timed, and 200 and 400 pages each get
    // their own edit.
    static std::map<int, std::unique_ptr<common::TMyRxCustomRichEdit>> edits;
    auto& edit = edits[pages];
    if (!edit) {
        edit = std::make_unique<common::TMyRxCustomRichEdit>();
        // Two units make about five pages: 200 pages gives 500 units and 400 gives 1000. Integer
        // division rounds odd counts down, so 3 pages gives 7 units.
        const QByteArray bytes = TopicRtf(pages * 5 / 2);
        QTextCursor c(edit->document());
        rtf::ReadRtf(bytes, c);
    }
    return *edit;
}

QString PdfFile() {
    // The static directory lasts until exit. Every benchmark overwrites the same PDF inside it.
    static QTemporaryDir dir;
    return dir.filePath("bench.pdf");
}

void PdfPrinter(QPrinter& printer) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(PdfFile());
    printer.setPageSize(QPageSize(QPageSize::Letter));
}

double PeakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // On Linux ru_maxrss is in kilobytes, so dividing by 1024 gives megabytes. It is the process's
    // peak since start, earlier benchmarks included.
    return usage.ru_maxrss / 1024.0;
}

// The three calls must come in this order. The page count is read after EndDoc, once the whole job
// is laid out.
int PrintJob(viewer::TNvUPrintRichEdit& aid, common::TMyRxCustomRichEdit& edit) {
    aid.BeginDoc();
    aid.PrintRichEdit(edit);
    aid.EndDoc();
    return aid.PageNumber();
}

void BM_PrintTopicToPdf(benchmark::State& state) {
    common::TMyRxCustomRichEdit& edit = Edit(int(state.range(0)));
    QPrinter printer(QPrinter::HighResolution);
    PdfPrinter(printer);
    viewer::TNvUPrintRichEdit aid;
    aid.SetPrinter(&printer);
    aid.Title = "Bench";
    int pages = 0;
    // Only the last iteration's page count is reported.
    for (auto _ : state) pages = PrintJob(aid, edit);
    state.counters["pages"] = pages;
}
BENCHMARK(BM_PrintTopicToPdf)->Arg(200)->Arg(400)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_QTextDocumentPrintToPdf(benchmark::State& state) {
    common::TMyRxCustomRichEdit& edit = Edit(int(state.range(0)));
    QPrinter printer(QPrinter::HighResolution);
    PdfPrinter(printer);
    for (auto _ : state) edit.document()->print(&printer);
}
BENCHMARK(BM_QTextDocumentPrintToPdf)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RecordPreview(benchmark::State& state) {
    common::TMyRxCustomRichEdit& edit = Edit(int(state.range(0)));
    QPrinter printer(QPrinter::HighResolution);
    PdfPrinter(printer);
    viewer::TNvUPrintRichEdit aid;
    aid.SetPrinter(&printer);
    int pages = 0;
    qint64 bytes = 0;
    for (auto _ : state) {
        // Preview is switched on again before each job, so every iteration records.
        aid.SetPreview(true);
        pages = PrintJob(aid, edit);
        // The recorder is queried after EndDoc, and only the last iteration's size is kept.
        bytes = aid.PreviewPrinter()->RecordedBytes();
    }
    state.counters["pages"] = pages;
    state.counters["recorded_MB"] = double(bytes) / (1024.0 * 1024.0);
    state.counters["peak_rss_MB"] = PeakMegabytes();
}
BENCHMARK(BM_RecordPreview)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) { return RunGuiBenchmarks(argc, argv); }
