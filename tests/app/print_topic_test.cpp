// Print Topic end to end: the frame's command, the data module's PrintTopic and the
// printing component, printed to PDF files and read back with poppler-utils.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCompleter>
#include <QFileSystemWatcher>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <mutex>
#include <unordered_set>

#include "app/data_module.h"
#include "app/import_driver.h"
#include "app/viewer_frame.h"
#include "common/rich_edit.h"
#include "support/pdf_tools.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"
#include "topics/model/topic_list.h"
#include "topics/topic_tree_view.h"
#include "viewer/nv_rich_edit.h"
#include "viewer/preview_form.h"
#include "viewer/print_rich_edit.h"
#include "viewer/print_status_dialog.h"

// Qt's object hooks (the ones object inspectors use): called as each QObject is made
// and destroyed, on any thread.
extern quintptr qtHookData[];

namespace app {
namespace {

using namespace testing_support;

// Every QObject alive while one of these exists, to count those of a kind.
class LiveObjects {
public:
    // Saves whatever hooks were set before and puts Add and Remove in their place. Only objects
    // made after this point enter the set, so objects that already existed are never counted.
    LiveObjects() {
        savedAdd_ = qtHookData[kAddQObject];
        savedRemove_ = qtHookData[kRemoveQObject];
        qtHookData[kAddQObject] = reinterpret_cast<quintptr>(&Add);
        qtHookData[kRemoveQObject] = reinterpret_cast<quintptr>(&Remove);
    }
    // Puts the saved hooks back before clearing the set. The set is static and shared, so without
    // the clear a later LiveObjects would start with stale pointers.
    ~LiveObjects() {
        qtHookData[kAddQObject] = savedAdd_;
        qtHookData[kRemoveQObject] = savedRemove_;
        std::lock_guard lock(mutex_);
        alive_.clear();
    }
    template <class T>
    int Count() const {
        std::lock_guard lock(mutex_);
        int n = 0;
        for (QObject* o : alive_) n += qobject_cast<T*>(o) != nullptr;
        return n;
    }

private:
    static constexpr int kAddQObject = 3, kRemoveQObject = 4;
    // Static because a hook slot holds a bare function address with no object. The hooks may fire
    // on any thread, hence the lock in both. Removing an object that was never added is a no-op
    // for the set.
    static void Add(QObject* o) {
        std::lock_guard lock(mutex_);
        alive_.insert(o);
    }
    static void Remove(QObject* o) {
        std::lock_guard lock(mutex_);
        alive_.erase(o);
    }
    static inline std::mutex mutex_;
    static inline std::unordered_set<QObject*> alive_;
    quintptr savedAdd_ = 0, savedRemove_ = 0;
};

// Builds count CRLF lines numbered from 1001, so each row word has four digits while count is at
// most 8999. Rows(2) is "Row1001 of the long topic\r\nRow1002 of the long topic\r\n". The "Row"
// prefix lets BodyOf pick body words out from headers and footers.
std::string Rows(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) text += "Row" + std::to_string(1000 + i) + " of the long topic\r\n";
    return text;
}

// Members are built in declaration order, so dir must stay above doc, frame and pdf, which all
// take paths from it.
class PrintTopicTest : public testing::Test {
protected:
    ScriptedUi ui;
    TempDir dir;
    std::string doc = dir.file("book.varnook");
    std::unique_ptr<TImportFrame> frame = std::make_unique<TImportFrame>(nullptr, dir.file("tessaly"));
    std::string pdf = dir.file("out.pdf");

    // Three level-0 topics. Long's 300 rows fill several pages, Short fits on one, and Marked
    // carries a page marker between two paragraphs.
    void SetUp() override {
        const std::string topicFile = dir.file("book.tmp");
        WriteFileBytes(topicFile, "Topic: Long\r\n~level: 0\r\n" + Rows(300) +
                                      "Topic: Short\r\n~level: 0\r\nshort text\r\n"
                                      "Topic: Marked\r\n~level: 0\r\nbefore\r\n\r\n<<PAGE>>\r\n\r\nafter\r\n");
        BuildDocumentFromTopicText(topicFile, doc);
        frame->OpenDocument(doc, "", false, true, 0);
        ASSERT_TRUE(frame->IsDocumentOpen());
        // Every test that prints without calling ToPdf itself writes the whole topic to out.pdf.
        ToPdf(pdf);
    }
    // The print dialog "prints" to this file, with this range (0: all pages).
    void ToPdf(const std::string& file, int from = 0, int to = 0) {
        // Stands in for the user in the print dialog and captures by value, so it outlives ToPdf's
        // arguments. A from of 0 selects AllPages and any other value a range: ToPdf(f, 3, 4)
        // prints pages 3 to 4. Returning true accepts the dialog.
        frame->DataModule()->runPrintDialog = [file, from, to](QPrintDialog& dialog) {
            QPrinter* printer = dialog.printer();
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(QString::fromStdString(file));
            printer->setPageSize(QPageSize(QPageSize::Letter));
            printer->setPrintRange(from ? QPrinter::PageRange : QPrinter::AllPages);
            printer->setFromTo(from, to);
            return true;
        };
    }
    // Through the tool bar's Print Topic, or File > Print Topic (Ctrl+P).
    void Print(const std::string& topic, bool fromMenu = false) {
        // The command prints the selected node, so selection must come first. fromMenu picks
        // acPrintTopic, the action that carries Ctrl+P.
        frame->TopicList().SelectNode(frame->TopicList().FindNodeByName(topic));
        (fromMenu ? frame->acPrintTopic : frame->mPrintTopic)->trigger();
    }
    // Joins only the words starting with "Row", each followed by a space (for example "Row1001
    // Row1002 "). Header, footer and page numbers drop out, so pages from two files can be
    // compared body to body.
    QString BodyOf(const std::string& file, int page) {
        QString text;
        for (const PdfWord& w : PdfPageWords(file, page))
            if (w.text.startsWith("Row")) text += w.text + " ";
        return text;
    }
};

TEST_F(PrintTopicTest, NameAtTheTopTitleAtTheBottomNumbersFromPageTwo) {
    REQUIRE_PDF_TOOLS();
    EXPECT_TRUE(frame->mPrintTopic->isVisible());
    EXPECT_TRUE(frame->acPrintTopic->isVisible());
    EXPECT_EQ(frame->acPrintTopic->shortcut(), QKeySequence("Ctrl+P"));
    Print("Long");
    EXPECT_TRUE(ui.told.empty()) << ui.told.front().text;
    const int pages = PdfPages(pdf);
    // Four pages are the least the other tests rely on, such as the range 3 to 4 and the cancel on
    // page 3.
    ASSERT_GE(pages, 4);
    EXPECT_EQ(PdfInfoField(pdf, "Title"), "Long");
    // pdfinfo reports the size in points first; 612 x 792 is Letter.
    EXPECT_EQ(PdfInfoField(pdf, "Page size").substr(0, 14), "612 x 792 pts ");
    // The header and footer take the topic tree's font (not the component's monospaced default).
    EXPECT_EQ(RunTool("pdffonts " + Quoted(pdf)).find("Mono"), std::string::npos);
    // 72 points per inch. The header's top is expected at 36 and its right edge at 612 - 36 - 18 =
    // 558. The footer's bottom is expected at 792 - 36 = 756.
    const double inch = 72;
    for (int page = 1; page <= pages; ++page) {
        const auto words = PdfPageWords(pdf, page);
        const PdfWord* name = FindWord(words, "Long");
        ASSERT_NE(name, nullptr) << page;
        EXPECT_NEAR(name->yMin, 0.5 * inch, 4) << page;            // the header's top
        EXPECT_NEAR(name->xMax, 612 - 0.5 * inch - inch / 4, 3);  // right-aligned at right x
        const double treePoints = frame->TopicTree()->font().pointSizeF();
        // The name's glyph height must be within half a point size of the topic tree's font, tying
        // the header to that font.
        EXPECT_NEAR(name->yMax - name->yMin, treePoints, treePoints * 0.5);
        const PdfWord* title = FindWord(words, "Book");
        ASSERT_NE(title, nullptr) << page;
        EXPECT_NEAR(title->yMax, 792 - 0.5 * inch, 4) << page;      // the footer's bottom
        EXPECT_NEAR(title->xMin, 0.5 * inch, 2);
        const PdfWord* number = FindWord(words, QString::number(page));
        // The first page carries no number; numbering starts at page 2.
        if (page == 1) {
            EXPECT_EQ(number, nullptr);
        } else {
            ASSERT_NE(number, nullptr) << page;
            EXPECT_NEAR(number->yMax, 792 - 0.5 * inch, 4);
            EXPECT_NEAR(number->xMax, 612 - 0.5 * inch - inch / 4, 3);
        }
        // Each body row must lie strictly between the header name and the footer title on its
        // page.
        for (const PdfWord& w : words)
            if (w.text.startsWith("Row")) {
                EXPECT_GT(w.yMin, name->yMax) << page;
                EXPECT_LT(w.yMax, title->yMin) << page;
            }
    }
    // Every row once, in order.
    QString all;
    // Concatenating the pages must give exactly Row1001 to Row1300. This catches rows lost or
    // repeated at page breaks.
    for (int page = 1; page <= pages; ++page) all += BodyOf(pdf, page);
    QString want;
    for (int i = 1; i <= 300; ++i) want += QString("Row%1 ").arg(1000 + i);
    EXPECT_EQ(all.toStdString(), want.toStdString());
}

TEST_F(PrintTopicTest, TheComponentsDefaultsPrintACentredTitleThatPrintTopicTurnsOff) {
    REQUIRE_PDF_TOOLS();
    // The component is driven directly here, with its own defaults and not the frame's print path.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
    printer.setPageSize(QPageSize(QPageSize::Letter));
    viewer::TNvUPrintRichEdit aid;
    aid.SetPrinter(&printer);
    aid.Title = "Centred";
    common::TMyRxCustomRichEdit edit;
    edit.setPlainText("Row1001 body");
    aid.BeginDoc();
    aid.PrintRichEdit(edit);
    aid.EndDoc();
    const auto words = PdfPageWords(pdf, 1);
    const PdfWord* title = FindWord(words, "Centred");
    ASSERT_NE(title, nullptr);
    // Centred across the rectangle (0.25 in margins; no header text), at its top.
    const double left = 18, width = 612 - 36;
    EXPECT_NEAR((title->xMin + title->xMax) / 2, left + width / 2, 3);
    EXPECT_NEAR(title->yMin, 18, 4);
    // With the defaults the component also prints the word "Page".
    EXPECT_NE(FindWord(words, "Page"), nullptr);

    // Rewrites the same out.pdf through the fixture's dialog hook. Finding the name once shows
    // Print Topic does not also print a centred title.
    Print("Short");  // the same name is the header text only, once
    int names = 0;
    for (const PdfWord& w : PdfPageWords(pdf, 1)) names += w.text == "Short";
    EXPECT_EQ(names, 1);
}

// The topic's name is the header text, right-aligned at the right text x: a name
// longer than the header is cut to its width with "..." and stays on the page.
TEST_F(PrintTopicTest, ANameLongerThanTheHeaderIsCutInsideThePage) {
    REQUIRE_PDF_TOOLS();
    std::string name;
    // Each piece is "Word" plus five digits and a blank, 10 characters, so the loop stops at
    // exactly 2000 pieces (Word10000 to Word11999). The resize changes nothing, and the trailing
    // blank becomes 'Z', so the name ends in "Word11999Z".
    for (int i = 0; name.size() < 20000; ++i) name += "Word" + std::to_string(10000 + i) + " ";
    name.resize(20000);
    name.back() = 'Z';
    const std::string topicFile = dir.file("long.tmp");
    WriteFileBytes(topicFile, "Topic: " + name + "\r\n~level: 0\r\nRow1001 body\r\n");
    const std::string longDoc = dir.file("long.varnook");
    BuildDocumentFromTopicText(topicFile, longDoc);
    frame->OpenDocument(longDoc, "", false, true, 0);
    ASSERT_TRUE(frame->TopicList().FindNodeByName(name));
    Print(name);
    EXPECT_TRUE(ui.told.empty()) << ui.told.front().text;
    ASSERT_EQ(PdfPages(pdf), 1);
    const std::vector<PdfWord> words = PdfPageWords(pdf, 1);
    const PdfWord* body = FindWord(words, "Row1001");
    ASSERT_NE(body, nullptr);
    std::vector<PdfWord> header;
    // Header words are those lying wholly above the single body row.
    for (const PdfWord& w : words)
        if (w.yMax < body->yMin) header.push_back(w);
    ASSERT_GE(header.size(), 3u);
    EXPECT_EQ(header.front().text, "Word10000");
    EXPECT_TRUE(header.back().text.endsWith("...")) << header.back().text.toStdString();
    const double inch = 72;
    // Every header word must stay between the left margin (36) and the right text x (558), with
    // one point of slack.
    for (const PdfWord& w : header) {
        EXPECT_GE(w.xMin, 0.5 * inch - 1) << w.text.toStdString();
        EXPECT_LE(w.xMax, 612 - 0.5 * inch - inch / 4 + 1) << w.text.toStdString();
        EXPECT_NEAR(w.yMin, 0.5 * inch, 4) << w.text.toStdString();
    }
}

TEST_F(PrintTopicTest, PagesThreeToFourGiveTwoPagesOfTheirText) {
    REQUIRE_PDF_TOOLS();
    // This first print makes out.pdf the full reference against which the ranged pages are
    // compared.
    Print("Long");
    const std::string ranged = dir.file("ranged.pdf");
    ToPdf(ranged, 3, 4);
    Print("Long");
    EXPECT_TRUE(ui.told.empty());
    ASSERT_EQ(PdfPages(ranged), 2);
    EXPECT_EQ(BodyOf(ranged, 1), BodyOf(pdf, 3));
    EXPECT_EQ(BodyOf(ranged, 2), BodyOf(pdf, 4));
    // The ranged file's first page is numbered 3, so page numbers follow the topic's pages, not
    // the output's.
    EXPECT_NE(FindWord(PdfPageWords(ranged, 1), "3"), nullptr);
}

TEST_F(PrintTopicTest, APageLineStartsAPageAndIsNotPrinted) {
    REQUIRE_PDF_TOOLS();
    Print("Marked", true);

    // The marker line forces the break, so the two short paragraphs land on separate pages.
    ASSERT_EQ(PdfPages(pdf), 2);
    EXPECT_NE(PdfPageText(pdf, 1).find("before"), std::string::npos);
    EXPECT_NE(PdfPageText(pdf, 2).find("after"), std::string::npos);
    // The marker's own text must not reach either page.
    EXPECT_EQ((PdfPageText(pdf, 1) + PdfPageText(pdf, 2)).find("PAGE"), std::string::npos);
}

TEST_F(PrintTopicTest, TheSelectedTopicIsPrintedNotTheShownOne) {
    REQUIRE_PDF_TOOLS();
    frame->SelectTopic(frame->TopicList().FindNodeByName("Long"));
    ASSERT_EQ(frame->TopicList().GetTopicName(frame->ShownTopic()), "Long");
    // Deselects the shown topic, so the node Print selects next differs from the one on screen.
    frame->TopicList().Tree().SetSelected(frame->ShownTopic(), false);
    Print("Short");
    EXPECT_EQ(frame->TopicList().GetTopicName(frame->ShownTopic()), "Long");
    ASSERT_EQ(PdfPages(pdf), 1);
    EXPECT_NE(PdfPageText(pdf, 1).find("short text"), std::string::npos);
    EXPECT_EQ(PdfInfoField(pdf, "Title"), "Short");
}

TEST_F(PrintTopicTest, AnUnwritableOutputFileIsReported) {
    // This test reads no PDF, so it runs without the PDF tools. The folder does not exist, so
    // writing the file fails.
    ToPdf(dir.file("no-such-folder/out.pdf"));
    Print("Short");
    ASSERT_EQ(ui.told.size(), 1u);
    EXPECT_NE(ui.told[0].text.find("no-such-folder/out.pdf"), std::string::npos) << ui.told[0].text;
    // After the failure the component must not be left with a job running.
    EXPECT_FALSE(frame->DataModule()->PrintAid().JobRunning());
}

// The print dialog offers completion for its output file and watches the folders
// of what is typed there: no watcher may outlive the print, or every change in
// those folders wakes the idle program.
TEST_F(PrintTopicTest, NoFileWatcherOutlivesAPrintToAFile) {
    QCoreApplication::processEvents();
    LiveObjects live;
    int watchersWhileOpen = 0;
    QString fileBefore;  // the printer's output file as the dialog opens
    for (const std::string& file : {dir.file("first.pdf"), dir.file("second.pdf")}) {
        // Captures file by value for each pass and the counters by reference. The hook types the
        // folder into every line edit that has a completer and waits 50 ms for the dialog to start
        // watching. It then counts watchers before pointing the printer at the file.
        frame->DataModule()->runPrintDialog = [&, file](QPrintDialog& dialog) {
            fileBefore = dialog.printer()->outputFileName();
            for (QLineEdit* edit : dialog.findChildren<QLineEdit*>())
                if (edit->completer()) QTest::keyClicks(edit, QString::fromStdString(dir.path().string() + "/"));
            QTest::qWait(50);
            watchersWhileOpen = live.Count<QFileSystemWatcher>();
            dialog.printer()->setOutputFormat(QPrinter::PdfFormat);
            dialog.printer()->setOutputFileName(QString::fromStdString(file));
            return true;
        };
        Print("Short");
        EXPECT_TRUE(std::filesystem::exists(file));
        // Guards against a vacuous pass: zero watchers after printing means nothing only if some
        // existed while the dialog was open.
        EXPECT_GE(watchersWhileOpen, 1) << "the dialog watched nothing: the test proves nothing";
        // Lets queued events run before the count is taken.
        QCoreApplication::processEvents();
        EXPECT_EQ(live.Count<QFileSystemWatcher>(), 0) << file;
    }
    // The second dialog started from what the first one set.
    EXPECT_EQ(fileBefore.toStdString(), dir.file("first.pdf"));
    EXPECT_TRUE(ui.told.empty());
}

TEST_F(PrintTopicTest, ACancelledDialogPrintsNothing) {
    // A false return stands for cancelling the dialog. out.pdf was only configured, never written,
    // so it must still be missing.
    frame->DataModule()->runPrintDialog = [](QPrintDialog&) { return false; };
    Print("Short");
    EXPECT_FALSE(std::filesystem::exists(pdf));
    EXPECT_TRUE(ui.told.empty());
}

TEST_F(PrintTopicTest, ACancelDuringPageThreeEndsWithTheCancelLineOnPageFour) {
    REQUIRE_PDF_TOOLS();
    viewer::TNvUPrintRichEdit& aid = frame->DataModule()->PrintAid();
    aid.OnPageStatus = [&](int page) {
        // Clicked while page 3 is made: seen when page 4 starts.
        if (page == 3) QMetaObject::invokeMethod(aid.StatusDialog()->btCancel, "click", Qt::QueuedConnection);
    };
    Print("Long");
    aid.OnPageStatus = nullptr;
    EXPECT_TRUE(ui.told.empty());
    // Three printed pages plus a fourth that holds only the cancel line.
    ASSERT_EQ(PdfPages(pdf), 4);
    const auto page4 = PdfPageWords(pdf, 4);
    const PdfWord* cancelled = FindWord(page4, "==>Printing");
    ASSERT_NE(cancelled, nullptr);
    // 0.5 in is 36 points, so the line must start within 76 points of the page's top.
    EXPECT_LT(cancelled->yMin, 0.5 * 72 + 40);  // right under the header
    // Page 4 gets neither the footer title, nor a number, nor any body rows.
    EXPECT_EQ(FindWord(page4, "Book"), nullptr);
    EXPECT_EQ(FindWord(page4, "4"), nullptr);
    EXPECT_TRUE(BodyOf(pdf, 4).isEmpty());
    EXPECT_NE(FindWord(PdfPageWords(pdf, 3), "3"), nullptr);
}

TEST_F(PrintTopicTest, TheFrameIsBusyWhilePrinting) {
    bool busySeen = false, commandsOff = false, cancelLive = false;
    // Runs during printing, for each page reported, so the flags record the frame's state at the
    // last page report.
    frame->DataModule()->PrintAid().OnPageStatus = [&](int) {
        busySeen = frame->Busy().IsBusy();
        commandsOff = !frame->mPrintTopic->isEnabled() && !frame->TopicTree()->isEnabled();
        cancelLive = frame->DataModule()->PrintAid().StatusDialog()->btCancel->isEnabled();
    };
    Print("Short");
    frame->DataModule()->PrintAid().OnPageStatus = nullptr;
    EXPECT_TRUE(busySeen);
    EXPECT_TRUE(commandsOff);
    EXPECT_TRUE(cancelLive);
    // After printing, the busy state is cleared and the command is enabled again.
    EXPECT_FALSE(frame->Busy().IsBusy());
    EXPECT_TRUE(frame->mPrintTopic->isEnabled());
}

TEST_F(PrintTopicTest, PreviewPrintAllGivesThePagesOfADirectPrint) {
    REQUIRE_PDF_TOOLS();
    Print("Long");
    const std::string fromPreview = dir.file("preview.pdf");
    // The frame's shared printer. The preview prints through it, so its output file and range
    // decide where and what the preview's Print writes.
    QPrinter& printer = frame->DataModule()->Printer();
    printer.setOutputFileName(QString::fromStdString(fromPreview));
    printer.setPrintRange(QPrinter::AllPages);
    bool shown = false;
    // PrintSelectedTopic(true) blocks in the modal preview, so this polls every 20 ms until the
    // preview is the active modal widget. It then prints from it and closes it. The std::function
    // is captured by reference so it can reschedule itself.
    std::function<void()> answer = [&] {
        auto* form = qobject_cast<viewer::TPreviewForm*>(QApplication::activeModalWidget());
        if (!form) {
            QTimer::singleShot(20, answer);
            return;
        }
        shown = true;
        EXPECT_EQ(form->CurPageLabel->text(), QString("Page 1 of %1").arg(PdfPages(pdf)));
        form->PrintBut->click();
        form->CloseBut->click();
    };
    // Armed before the blocking call, so it first runs inside the preview's modal loop.
    QTimer::singleShot(0, answer);
    frame->TopicList().SelectNode(frame->TopicList().FindNodeByName("Long"));
    frame->PrintSelectedTopic(true);
    ASSERT_TRUE(shown);

    EXPECT_TRUE(ui.told.empty());
    ASSERT_EQ(PdfPages(fromPreview), PdfPages(pdf));
    // Each word must match the direct print's in order, text and position within one point.
    for (int page = 1; page <= PdfPages(pdf); ++page) {
        EXPECT_EQ(BodyOf(fromPreview, page).toStdString(), BodyOf(pdf, page).toStdString()) << page;
        const auto direct = PdfPageWords(pdf, page);
        const auto played = PdfPageWords(fromPreview, page);
        ASSERT_EQ(direct.size(), played.size()) << page;
        for (size_t i = 0; i < direct.size(); ++i) {
            EXPECT_EQ(direct[i].text, played[i].text);
            EXPECT_NEAR(direct[i].xMin, played[i].xMin, 1.0) << direct[i].text.toStdString();
            EXPECT_NEAR(direct[i].yMin, played[i].yMin, 1.0) << direct[i].text.toStdString();
        }
    }
}

}  // namespace
}  // namespace app
