// A folder and a document named with German, Cyrillic and CJK letters: every place
// that shows the path shows it as the folder is named.
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QTimer>
#include <filesystem>

#include "app/data_module.h"
#include "app/import_driver.h"
#include "app/search_page.h"
#include "app/sticky_notes.h"
#include "app/viewer_frame.h"
#include "app/wait_form.h"
#include "app/longop_frame.h"
#include "support/pdf_tools.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"
#include "topics/model/topic_list.h"
#include "topics/topic_tree_view.h"
#include "viewer/print_rich_edit.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using namespace testing_support;

// UTF-8, as the file system holds the names.
// Müller Документы 文書
const std::string kFolder = "M\xC3\xBCller \xD0\x94\xD0\xBE\xD0\xBA\xD1\x83\xD0\xBC\xD0\xB5\xD0\xBD\xD1\x82\xD1\x8B "
                            "\xE6\x96\x87\xE6\x9B\xB8";
// Grüße Отчёт 報告
const std::string kTitle = "Gr\xC3\xBC\xC3\x9F" "e \xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82 \xE5\xA0\xB1\xE5\x91\x8A";

// Decodes the bytes as UTF-8 with an explicit length, so the result depends neither on the locale
// nor on a terminating zero.
QString U(const std::string& utf8) { return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())); }

// Each test starts from a document made by importing an OPML outline that lies in the non-ASCII
// folder.
class PathsInAnyLanguageTest : public testing::Test {
protected:
    ScriptedUi ui;
    TempDir dir;
    // Members are built in declaration order: folder needs dir and doc needs folder. The canonical
    // path lets the expected strings be compared directly with the paths the frame reports.
    fs::path folder = fs::weakly_canonical(dir.path()) / kFolder;
    std::string doc = (folder / (kTitle + ".varnook")).string();
    // The frame is built before SetUp runs and is given a path named tessaly inside the temporary
    // directory.
    std::unique_ptr<TImportFrame> frame = std::make_unique<TImportFrame>(nullptr, dir.file("tessaly"));

    void SetUp() override {
        fs::create_directories(folder);
        // Made by the import that a user would run on an outline in that folder.
        const std::string source = (folder / (kTitle + ".opml")).string();
        WriteFileBytes(source,
                       "<?xml version=\"1.0\"?>\n<opml version=\"2.0\"><body>\n"
                       "<outline text=\"Apfel\" _note=\"apple pie\"/>\n<outline text=\"Birne\" _note=\"pear\"/>\n"
                       "</body></opml>\n");
        // The import writes the document next to the outline, under the outline's stem with the
        // .varnook extension, and opens it.
        ASSERT_TRUE(RunTextImport(*frame, source, TTextImportCase::Opml));
        ASSERT_TRUE(frame->IsDocumentOpen());
        ASSERT_EQ(frame->CurrentFileName(), doc);
        // Messages from the import are dropped, so each test's checks on ui.told see only its own
        // messages.
        ui.told.clear();
    }
    // Returns the caption of the recent-files entry at `index`, or an empty string when the menu
    // has fewer entries.
    std::string RecentCaption(int index) {
        const QList<QAction*> actions = frame->PopupReopen()->actions();
        return index < actions.size() ? actions[index]->text().toStdString() : std::string();
    }
    // The wait form's message while the document opens.
    std::string OpeningMessage() {
        // The document is closed first, so that OpenDocument really opens it and shows the wait
        // form.
        frame->CloseDocumentAndRefresh();
        QString seen;
        QTimer peek;
        // A zero-interval timer fires each time the event loop runs during the open, which lets
        // the lambda read the wait form's message while it is up. The last non-empty message seen
        // is the one kept.
        peek.setInterval(0);
        QObject::connect(&peek, &QTimer::timeout, [&] {
            if (TWaitForm* wait = TWaitForm::Current(); wait && !wait->LongopPanel()->Message().isEmpty())
                seen = wait->LongopPanel()->Message();
        });
        peek.start();
        frame->OpenDocument(doc, "", false, true, 0);
        return seen.toStdString();
    }
};

TEST_F(PathsInAnyLanguageTest, TheImportedDocumentOpensUnderItsOwnNames) {
    // The message names only the file, not the folder it lies in.
    EXPECT_EQ(OpeningMessage(), "Opening file as Read Only: " + kTitle + ".varnook");
    ASSERT_TRUE(frame->IsDocumentOpen());
    EXPECT_TRUE(ui.told.empty());
    EXPECT_EQ(frame->DocumentTitle().toStdString(), kTitle);
    // Recent-file captions carry an accelerator prefix, &1 for the newest entry, followed by the
    // full path.
    EXPECT_EQ(RecentCaption(0), "&1 " + doc);
    // LastDocumentFolder keeps a trailing slash.
    EXPECT_EQ(LastDocumentFolder, folder.string() + "/");
}

// The printing title is the name with its first letter in upper case, whatever letter.
TEST_F(PathsInAnyLanguageTest, TheTitleStartsWithTheCapitalOfItsFirstLetter) {
    // The copy's name begins with a lower-case letter outside ASCII. The expected title starts
    // with that letter's capital and has no extension.
    const std::string lower = (folder / "\xC3\xBC" "ber \xD0\xBE\xD1\x82\xD1\x87\xD1\x91\xD1\x82.varnook").string();
    fs::copy_file(doc, lower);
    frame->OpenDocument(lower, "", false, true, 0);
    ASSERT_EQ(frame->CurrentFileName(), lower);
    EXPECT_EQ(frame->DocumentTitle().toStdString(), "\xC3\x9C" "ber \xD0\xBE\xD1\x82\xD1\x87\xD1\x91\xD1\x82");
}

TEST_F(PathsInAnyLanguageTest, TheRecentFilesMenuOpensTheDocumentItNames) {
    const std::string other = (folder / "zweite.varnook").string();
    fs::copy_file(doc, other);
    // Opening a second file pushes the first document to entry 2. Triggering that entry reopens it
    // and moves it back to the top, so the two entries swap.
    frame->OpenDocument(other, "", false, true, 0);
    ASSERT_EQ(RecentCaption(1), "&2 " + doc);
    frame->PopupReopen()->actions()[1]->trigger();
    EXPECT_EQ(frame->CurrentFileName(), doc);
    EXPECT_EQ(RecentCaption(0), "&1 " + doc);
    EXPECT_EQ(RecentCaption(1), "&2 " + other);
}

TEST_F(PathsInAnyLanguageTest, TheOpenDialogStartsInTheFolder) {
    QString start;
    // The runner stands in for the dialog's exec: it records the starting directory and returns
    // Rejected. The previous runner is restored afterwards so that later tests see their own.
    const TFileDialogRunner previous = SetFileDialogRunner([&](QFileDialog& dialog) {
        start = dialog.directory().absolutePath();
        return int(QDialog::Rejected);
    });
    frame->acOpenFile->trigger();
    SetFileDialogRunner(previous);
    // absolutePath has no trailing slash, so it is compared with the folder path rather than with
    // LastDocumentFolder.
    EXPECT_EQ(start.toStdString(), folder.string());
}

TEST_F(PathsInAnyLanguageTest, ASearchHitWhoseDocumentWasRemovedNamesIt) {
    fs::remove(doc);
    // The hit still names the removed file, so the page reports a single message with the full
    // path instead of opening it.
    frame->SearchPage()->OpenAtHit(doc, 1, "Apfel", 0, "apple");
    ASSERT_EQ(ui.told.size(), 1u);
    EXPECT_EQ(ui.told[0].text, "The file no longer exists: " + doc);
}

TEST_F(PathsInAnyLanguageTest, ThePrintedFooterIsTheDocumentsName) {
    REQUIRE_PDF_TOOLS();
    const std::string pdf = (folder / "gedruckt.pdf").string();
    // The print dialog is answered without a user: it sends all pages to a PDF inside the
    // non-ASCII folder and reports OK.
    frame->DataModule()->runPrintDialog = [pdf](QPrintDialog& dialog) {
        QPrinter* printer = dialog.printer();
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(U(pdf));
        printer->setPrintRange(QPrinter::AllPages);
        return true;
    };
    frame->TopicList().SelectNode(frame->TopicList().FindNodeByName("Apfel"));
    frame->mPrintTopic->trigger();
    EXPECT_TRUE(ui.told.empty());
    // The footer is the document's title, with neither folder nor extension.
    EXPECT_EQ(frame->DataModule()->PrintAid().Footer.toStdString(), kTitle);
    ASSERT_EQ(PdfPages(pdf), 1);
    // The fonts every machine here has hold the Latin and Cyrillic words.
    const std::vector<PdfWord> words = PdfPageWords(pdf, 1);
    const PdfWord* body = FindWord(words, "apple");
    ASSERT_NE(body, nullptr);
    for (const char* word : {"Gr\xC3\xBC\xC3\x9F" "e", "\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82"}) {
        const PdfWord* found = FindWord(words, U(word));
        ASSERT_NE(found, nullptr) << word;
        // A word counts as lying below the body text when its yMin is greater than the body word's
        // yMax.
        EXPECT_GT(found->yMin, body->yMax) << word;  // at the bottom of the page
    }
}

// The zoomed list keeps its font's name whatever letters it has.
TEST_F(PathsInAnyLanguageTest, ZoomKeepsAListFontNamedInAnyLetters) {
    const QString family = U("Sch\xC3\xB6n \xD0\xA8\xD1\x80\xD0\xB8\xD1\x84\xD1\x82 \xE5\xAD\x97\xE4\xBD\x93");
    QFont font = frame->TopicTree()->font();
    font.setFamily(family);
    frame->TopicTree()->setFont(font);
    // Zooming in and back out rebuilds the tree's font, and the family name must survive both
    // steps, not only the size.
    frame->ZoomBy(10);
    EXPECT_EQ(frame->TopicTree()->font().family().toStdString(), family.toStdString());
    frame->ZoomBy(-10);
    EXPECT_EQ(frame->TopicTree()->font().family().toStdString(), family.toStdString());
}

// Sticky Notes into a documents folder named in another language.
TEST_F(PathsInAnyLanguageTest, StickyNotesGoIntoTheDocumentsFolder) {
    fs::create_directories(dir.path() / "notes");
    TStickyImport args;
    args.stickyFile = (dir.path() / "notes" / "StickyNotes.snt").string();
    // TESSALY_TESTDATA names the folder of test files; the sample is copied under notes so that
    // the import reads it from there.
    WriteFileBytes(args.stickyFile, ReadFileBytes(std::string(TESSALY_TESTDATA) + "/sticky/v2_three.snt"));
    args.documentsFolder = folder.string();
    // With documentsFolder set, the output goes straight into that folder, and any call to
    // askOutput fails the test.
    args.askOutput = [](const std::string&, const std::string&) -> std::string {
        ADD_FAILURE() << "no dialog expected";
        return {};
    };
    ASSERT_TRUE(RunStickyNotesImport(*frame, args));
    // The import names its output SStickyOutputName inside the documents folder.
    const std::string output = (folder / SStickyOutputName).string();
    ASSERT_TRUE(fs::exists(output));
    EXPECT_EQ(frame->CurrentFileName(), output);
    // The new output becomes the newest recent file, and the imported document moves down to
    // second place.
    EXPECT_EQ(RecentCaption(0), "&1 " + output);
    EXPECT_EQ(RecentCaption(1), "&2 " + doc);
}

}  // namespace
}  // namespace app
