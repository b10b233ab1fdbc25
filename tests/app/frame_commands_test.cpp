// The viewer frame's command state and the answers it gives its topic tree: hints,
// page changes and the busy state of a long operation.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCursor>
#include <QFileDialog>
#include <QMenu>
#include <QTabWidget>
#include <QToolBar>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include "app/app_constants.h"
#include "app/command_state.h"
#include "app/image_lists.h"
#include "app/data_module.h"
#include "app/import_driver.h"
#include "app/frame/promo_panel.h"
#include "app/viewer_frame.h"
#include "../viewer/recording_launcher.h"
#include "common/sys_color.h"
#include "platform/core/colors.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"
#include "topics/model/topic_list.h"
#include "topics/topic_tree_model.h"
#include "topics/topic_tree_view.h"
#include "viewer/nv_rich_edit.h"

namespace app {
namespace {

using testing_support::WriteFileBytes;

class FrameCommandsTest : public testing::Test {
protected:
    testing_support::ScriptedUi ui;
    testing_support::TempDir dir;
    std::string doc = dir.file("links.varnook");
    std::unique_ptr<TImportFrame> frame = std::make_unique<TImportFrame>(nullptr, dir.file("tessaly"));

    void SetUp() override {
        const std::string topicFile = dir.file("links.tmp");
        WriteFileBytes(topicFile,
                       "Topic: Plain\r\n~level: 0\r\nplain text\r\n"
                       "Topic: ~~JUMPFILE site\r\n~level: 0\r\nhttp://example.org/a\r\n"
                       "Topic: ~~note\r\n~level: 0\r\nnote text\r\n"
                       "Topic: Empty\r\n~level: 0\r\n");
        BuildDocumentFromTopicText(topicFile, doc);
        frame->OpenDocument(doc, "", false, true, 0);
        ASSERT_TRUE(frame->IsDocumentOpen());
    }
    topics::TTopicNode* Node(const std::string& name) { return frame->TopicList().FindNodeByName(name); }
    QVariant RowData(const std::string& name, int role) {
        topics::TTopicTreeView* tree = frame->TopicTree();
        return tree->model()->data(tree->Model().IndexOf(Node(name)), role);
    }
};

// The tree's tooltip is the topic's full name, or how to use a link topic.
TEST_F(FrameCommandsTest, TreeTooltipIsTheNameOrTheLinkSentence) {
    const struct {
        const char* topic;
        QString hint;
    } cases[] = {
        {"Plain", "Plain"},
        {"~~JUMPFILE site", SLinkTopicHint},
        {"~~note", "~~note"},
    };
    for (const auto& c : cases) EXPECT_EQ(RowData(c.topic, Qt::ToolTipRole).toString(), c.hint) << c.topic;
    // The row itself shows the link topic without its prefix; the hint does not depend on it.
    EXPECT_NE(RowData("~~JUMPFILE site", Qt::DisplayRole).toString(), SLinkTopicHint);
    frame->CloseDocumentAndRefresh();
    EXPECT_TRUE(frame->TopicListGetHint(nullptr).isEmpty());
}

// A page change refreshes the commands: a history step that exists since the last
// refresh enables Back once another page comes to the front.
TEST_F(FrameCommandsTest, PageChangeRefreshesTheCommands) {
    ASSERT_FALSE(frame->mGoBack->isEnabled());
    frame->DataModule()->PushJump(frame->CurrentFileName(), "Plain", 0, 0, false, false);
    EXPECT_FALSE(frame->mGoBack->isEnabled());
    QTabWidget* pages = frame->Pages();
    pages->setTabVisible(pages->indexOf(frame->PageKeywords()), true);
    pages->setCurrentWidget(frame->PageKeywords());
    EXPECT_TRUE(frame->mGoBack->isEnabled());
}

// A long operation's start makes the commands busy and its end restores them and
// refreshes what changed meanwhile; nested operations share the one count.
TEST_F(FrameCommandsTest, LongOperationMakesTheCommandsBusyOnTheOneCount) {
    ASSERT_TRUE(frame->mZoomIn->isEnabled());
    ASSERT_FALSE(frame->mGoBack->isEnabled());
    frame->LongOpStateChanged(false);
    EXPECT_TRUE(frame->CommandsBusy());
    EXPECT_TRUE(frame->Busy().IsBusy());
    for (QAction* a : {frame->mZoomIn, frame->mZoomOut, frame->mCopyItem, frame->btExpandAll, frame->btCollapseAll,
                       frame->btAutoExpand, frame->acOpenFile, frame->acCloseFile, frame->acCopyItem,
                       frame->acReopenFile})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    frame->DataModule()->PushJump(frame->CurrentFileName(), "Plain", 0, 0, false, false);
    frame->RefreshCommands();  // waits for the end of the operation
    EXPECT_FALSE(frame->mGoBack->isEnabled());
    frame->LongOpStateChanged(false);  // a second frame's operation inside the first
    frame->LongOpStateChanged(true);
    EXPECT_TRUE(frame->CommandsBusy());
    EXPECT_FALSE(frame->mZoomIn->isEnabled());
    frame->LongOpStateChanged(true);
    EXPECT_FALSE(frame->CommandsBusy());
    EXPECT_TRUE(frame->mZoomIn->isEnabled());
    EXPECT_TRUE(frame->acOpenFile->isEnabled());
    EXPECT_TRUE(frame->mGoBack->isEnabled());
    frame->LongOpStateChanged(true);  // one end too many changes nothing
    EXPECT_FALSE(frame->CommandsBusy());
    EXPECT_TRUE(frame->mZoomIn->isEnabled());
}

// An import closes the open document first and then may stop with a message, inside
// the command's busy state: while the message is up and after the command, with no
// document open, neither list command is offered, whichever was.
TEST_F(FrameCommandsTest, ImportThatStopsTakesTheListCommandsAwayWithItsDocument) {
    struct PeekUi : testing_support::ScriptedUi {
        std::function<void()> atMessage;
        void Tell(platform::MsgKind kind, const std::string& text) override {
            atMessage();
            ScriptedUi::Tell(kind, text);
        }
    };
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    TImportFrame* inner = frame.release();
    inner->setParent(&host);
    layout->addWidget(inner);
    host.resize(900, 500);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    // A folder in the source's place: it cannot be read.
    const std::string source = dir.file("outline.opml");
    std::filesystem::create_directory(source);
    auto offered = [inner] {
        std::string s;
        for (QAction* a : {inner->mHideList, inner->mShowList})
            if (a->isVisible() || a->isEnabled()) s += a->objectName().toStdString() + " ";
        return s;
    };
    for (const bool listHidden : {false, true}) {
        SCOPED_TRACE(listHidden ? "list hidden" : "list shown");
        if (!inner->IsDocumentOpen()) inner->OpenDocument(doc, "", false, true, 0);
        ASSERT_TRUE(inner->IsDocumentOpen());
        inner->SetListVisible(!listHidden);
        ASSERT_EQ(offered(), listHidden ? "mShowList " : "mHideList ");
        PeekUi peek;
        std::string atMessage = "no message";
        peek.atMessage = [&] { atMessage = offered(); };
        {
            TBusySection busy(inner->Busy());  // as the main window's import commands hold it
            EXPECT_FALSE(RunTextImport(*inner, source, TTextImportCase::Opml));
        }
        ASSERT_EQ(peek.told.size(), 1u);
        EXPECT_FALSE(inner->IsDocumentOpen());
        EXPECT_EQ(atMessage, "");
        EXPECT_EQ(offered(), "");
    }
}

// Copy Topic with nothing selected copies the whole topic and leaves the caret at
// the start; with a selection it copies that and keeps it. The viewer menu's copy
// and the shortcut's action run the same command.
TEST_F(FrameCommandsTest, CopyTopicCopiesTheSelectionOrTheWholeTopic) {
    auto* edit = frame->Viewer()->Editor;
    const QString whole = edit->toPlainText();
    ASSERT_EQ(whole, "plain text\n");
    for (QAction* command : {frame->mCopyItem, frame->eCopy, frame->acCopyItem}) {
        QApplication::clipboard()->clear();
        edit->SetSelection(3, 3, false);
        command->trigger();
        EXPECT_EQ(QApplication::clipboard()->text(), whole) << command->objectName().toStdString();
        EXPECT_EQ(edit->SelLength(), 0);
        EXPECT_EQ(edit->textCursor().position(), 0);

        edit->SetSelection(6, 10, false);
        command->trigger();
        EXPECT_EQ(QApplication::clipboard()->text(), "text") << command->objectName().toStdString();
        EXPECT_EQ(edit->SelLength(), 4);
        EXPECT_EQ(edit->textCursor().selectedText(), "text");
    }
    EXPECT_TRUE(edit->HideCaret());
    EXPECT_TRUE(edit->updatesEnabled());
    frame->eSelectAll->trigger();
    EXPECT_EQ(edit->textCursor().selectedText().replace(QChar::ParagraphSeparator, '\n'), whole);
}

// The viewer's pop-up menu offers copy and select all, enabled with the topic's text.
TEST_F(FrameCommandsTest, ViewerPopupMenuOffersCopyAndSelectAll) {
    frame->resize(700, 400);
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    QMenu* menu = frame->EditPopupMenu();
    QStringList shown;
    for (QAction* a : menu->actions())
        if (a->isVisible()) shown << a->text();
    EXPECT_EQ(shown, (QStringList{"&Copy to Clipboard", "Select &All"}));
    QWidget* viewport = frame->Viewer()->Editor->viewport();
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), viewport->mapToGlobal(QPoint(10, 10)));
    EXPECT_TRUE(frame->Viewer()->isEnabled());  // a topic is shown since the open
    QApplication::sendEvent(viewport, &event);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_TRUE(frame->eCopy->isEnabled());
    EXPECT_TRUE(frame->eSelectAll->isEnabled());
    menu->hide();
    frame->CloseDocumentAndRefresh();  // no text: nothing to copy or select
    EXPECT_FALSE(frame->eCopy->isEnabled());
    EXPECT_FALSE(frame->eSelectAll->isEnabled());
}

// The list's pop-up menu: the about item once the main window gives its handler; a
// menu with no item shown does not open.
TEST_F(FrameCommandsTest, ListPopupMenuShowsTheAboutItemOnceItHasAHandler) {
    frame->resize(700, 400);
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    QMenu* menu = frame->ListPopupMenu();
    ASSERT_EQ(menu->actions(), (QList<QAction*>{frame->mAbout, frame->mMakeSuchDocuments}));
    EXPECT_EQ(frame->mMakeSuchDocuments->text(), "Make Such Documents...");
    QWidget* viewport = frame->TopicTree()->viewport();
    const auto rightClick = [&] {
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), viewport->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(viewport, &event);
    };
    // With nothing shown the menu does not open.
    frame->mMakeSuchDocuments->setVisible(false);
    rightClick();
    EXPECT_FALSE(menu->isVisible());
    frame->mMakeSuchDocuments->setVisible(true);
    int abouts = 0;
    frame->SetAboutHandler([&] { ++abouts; });
    EXPECT_EQ(frame->mAbout->text(), "About this Software");
    rightClick();
    EXPECT_TRUE(menu->isVisible());
    menu->hide();
    frame->mAbout->trigger();
    EXPECT_EQ(abouts, 1);
}

// The promotion panel: Make such documents... shows it centred and hides it again;
// any refresh, a clipboard-state change of the viewer or a click on it puts it
// away; its link opens the download page.
TEST_F(FrameCommandsTest, PromotionPanelComesAndGoes) {
    viewer_testing::RecordingLauncher launcher;
    frame->resize(700, 400);
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    TPromoPanel* panel = frame->PromoPanel();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(frame->btPromo->isEnabled());
    frame->btPromo->trigger();
    ASSERT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->geometry().center(), frame->rect().center());
    EXPECT_EQ(panel->size(), QSize(274, 116));
    frame->btPromo->trigger();
    EXPECT_FALSE(panel->isVisible());
    frame->mMakeSuchDocuments->trigger();
    EXPECT_TRUE(panel->isVisible());
    frame->RefreshCommands();
    EXPECT_FALSE(panel->isVisible());
    frame->btPromo->trigger();
    frame->Viewer()->OnClipboardChange(frame->Viewer(), viewer::nvCopy, true);
    EXPECT_FALSE(panel->isVisible());
    frame->btPromo->trigger();
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(launcher.opened.isEmpty());
    frame->btPromo->trigger();
    QTest::mouseClick(panel->Label2(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(launcher.opened, QStringList{PromoDownloadAddress()});
}

// Hiding the list moves the window's left edge right by the list's width and
// showing it moves it back: the viewer stays where it is on the screen.
TEST_F(FrameCommandsTest, HidingTheListKeepsTheViewerInPlace) {
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    TImportFrame* inner = frame.release();
    inner->setParent(&host);
    layout->addWidget(inner);
    host.setGeometry(200, 100, 900, 500);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    const QRect before = host.geometry();
    const int lw = inner->ListWidth();
    ASSERT_GT(lw, 0);
    inner->SetListVisible(false);
    EXPECT_EQ(host.geometry(), QRect(before.left() + lw, before.top(), before.width() - lw, before.height()));
    EXPECT_TRUE(inner->mShowList->isVisible());
    inner->SetListVisible(false);  // already hidden: nothing moves
    EXPECT_EQ(host.geometry().left(), before.left() + lw);
    inner->SetListVisible(true);
    EXPECT_EQ(host.geometry(), before);
}

// Opening applies the document's list settings: the window flags and the stored
// list state are reset, links are shown, and the record is kept that way.
TEST_F(FrameCommandsTest, OpeningResetsTheStoredListState) {
    {
        auto misc = frame->TopicList().GetListMisc();
        misc->SetPinFlag(true);
        misc->SetRestoreFlag(true);
        misc->SetShowJumpsFlag(false);
        misc->SetListOfSelItems("1\r\n");
        misc->SetListOfOpenItems("0\r\n");
        misc->SetListOfActiveItems("0\r\n");
        misc->Save();
    }
    frame->CloseDocumentAndRefresh();
    frame->OpenDocument(doc, "", false, true, 0);
    ASSERT_TRUE(frame->IsDocumentOpen());
    auto misc = frame->TopicList().GetListMisc();
    EXPECT_FALSE(misc->GetPinFlag());
    EXPECT_FALSE(misc->GetRestoreFlag());
    EXPECT_FALSE(misc->GetGlobalRestoreFlag());
    EXPECT_FALSE(misc->GetIsMaxFlag());
    EXPECT_TRUE(misc->GetShowJumpsFlag());
    EXPECT_EQ(misc->GetListOfSelItems(), "");
    EXPECT_EQ(misc->GetListOfOpenItems(), "");
    EXPECT_EQ(misc->GetListOfActiveItems(), "");
    EXPECT_EQ(misc->GetShownTopic(), static_cast<uint32_t>(-1));
    EXPECT_EQ(misc->GetShownTopicTopPos(), 0);
}

// A topic without text has no line: Copy, Zoom, Select All and Print wait for one.
TEST_F(FrameCommandsTest, AnEmptyTopicHasNoLineForTheTextCommands) {
    const auto textCommands = [&] {
        return std::vector<QAction*>{frame->mCopyItem, frame->eCopy,        frame->acCopyItem, frame->mZoomIn,
                                     frame->mZoomOut,  frame->eSelectAll,   frame->mPrintTopic, frame->acPrintTopic};
    };
    frame->SelectTopic(Node("Empty"));
    ASSERT_EQ(frame->ShownTopic(), Node("Empty"));
    for (QAction* a : textCommands()) EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    frame->SelectTopic(Node("Plain"));
    for (QAction* a : textCommands()) EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
}

// The lists take the viewer's font when a document closes, so a zoomed document
// leaves its font in no new document's list settings.
TEST_F(FrameCommandsTest, ANewDocumentAfterAZoomedOneStoresTheViewerFont) {
    for (int i = 0; i < 5; ++i) frame->mZoomIn->trigger();
    ASSERT_NE(frame->ListFontSize(), DefaultViewerFontSize);
    frame->CloseDocumentAndRefresh();
    EXPECT_EQ(frame->TopicTree()->font().family(), DefaultViewerFontName);
    EXPECT_EQ(frame->TopicTree()->font().pointSize(), DefaultViewerFontSize);
    const std::string source = dir.file("made.opml");
    WriteFileBytes(source, "<opml version=\"2.0\"><body><outline text=\"A\"/></body></opml>\n");
    ASSERT_TRUE(RunTextImport(*frame, source, TTextImportCase::Opml));
    ASSERT_EQ(frame->CurrentFileName(), dir.file("made.varnook"));
    auto misc = frame->TopicList().GetListMisc();
    EXPECT_EQ(misc->GetListFontName(), DefaultViewerFontName);
    EXPECT_EQ(misc->GetListFontSize(), DefaultViewerFontSize);
}

// A new document's list settings take the frame's bounds, the list width and the
// tree's font, colour, tab size and sort type.
TEST_F(FrameCommandsTest, ANewDocumentTakesItsListSettingsFromTheFrameAndTheTree) {
    frame->CloseDocumentAndRefresh();
    frame->setGeometry(30, 40, 640, 480);
    frame->ApplyListFont("Courier", 13, false);
    topics::TVTTopicList& list = frame->TopicList();
    list.SetListColor(0x336699);
    list.vknTabSize = 4;
    list.vknSortType = 2;
    const int listWidth = frame->ListWidth();
    const std::string fresh = dir.file("fresh.varnook");
    ASSERT_TRUE(CreateEmptyDocument(fresh));
    frame->OpenDocument(fresh, "", false, true, 0);
    ASSERT_TRUE(frame->IsDocumentOpen());
    auto misc = list.GetListMisc();
    EXPECT_EQ(misc->GetX(), 30);
    EXPECT_EQ(misc->GetY(), 40);
    EXPECT_EQ(misc->GetW(), 640);
    EXPECT_EQ(misc->GetH(), 480);
    EXPECT_EQ(misc->GetListWidth(), listWidth);
    EXPECT_EQ(misc->GetListFontName(), "Courier");
    EXPECT_EQ(misc->GetListFontSize(), 13);
    EXPECT_EQ(misc->GetListColor(), 0x336699);
    EXPECT_EQ(misc->GetTabSize(), 4);
    EXPECT_EQ(misc->GetUserSortType(), 2);
    EXPECT_EQ(misc->GetNamePrefixType(), 0);
    EXPECT_FALSE(misc->GetIsListBoldFlag());
    EXPECT_FALSE(misc->GetPlainTextFlag());
}

// The tree paints the document's list colour; a selected row, while the tree has
// no focus, the unfocused-selection colour (cyan on a light list, white on a dark one).
TEST_F(FrameCommandsTest, TreePaintsTheListColourAndTheUnfocusedSelection) {
    const QRgb face = common::SysColorToRGB(platform::clBtnFace);
    const struct {
        const char* name;
        int32_t stored;
        QColor list;
        QColor selection;
    } cases[] = {
        {"button face", platform::clBtnFace, QColor(qRed(face), qGreen(face), qBlue(face)), QColor(0, 255, 255)},
        {"dark", 0x302010, QColor(0x10, 0x20, 0x30), QColor(255, 255, 255)},
    };
    frame->resize(700, 400);
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    topics::TTopicTreeView* tree = frame->TopicTree();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            auto misc = frame->TopicList().GetListMisc();
            misc->SetListColor(c.stored);
            misc->Save();
        }
        frame->CloseDocumentAndRefresh();
        frame->OpenDocument(doc, "", false, true, 0);
        frame->SelectTopic(Node("Plain"));
        frame->Viewer()->Editor->setFocus();
        QApplication::processEvents();
        ASSERT_FALSE(tree->hasFocus());
        const QImage shot = tree->viewport()->grab().toImage();
        const auto pixelOfRow = [&](const std::string& name) {
            const QRect row = tree->visualRect(tree->Model().IndexOf(Node(name)));
            return shot.pixelColor(row.right() - 2, row.center().y());
        };
        EXPECT_EQ(pixelOfRow("~~note").name(), c.list.name());
        EXPECT_EQ(pixelOfRow("Plain").name(), c.selection.name());
    }
}

// Each document brings its own tab size; 0 (the default stops) does not keep the
// stops of the document shown before.
TEST_F(FrameCommandsTest, TabSizeComesFromEachDocument) {
    const std::string other = dir.file("other.varnook");
    const std::string topicFile = dir.file("other.tmp");
    WriteFileBytes(topicFile, "Topic: A\r\na\tb\r\n");
    BuildDocumentFromTopicText(topicFile, other);
    const auto setTabSize = [&](const std::string& file, int size) {
        frame->OpenDocument(file, "", false, true, 0);
        auto misc = frame->TopicList().GetListMisc();
        misc->SetTabSize(size);
        misc->Save();
        frame->CloseDocumentAndRefresh();
    };
    setTabSize(doc, 3);
    setTabSize(other, 0);
    frame->OpenDocument(doc, "", false, true, 0);
    EXPECT_EQ(frame->Viewer()->TabSize(), 3);
    frame->OpenDocument(other, "", false, true, 0);
    EXPECT_EQ(frame->Viewer()->TabSize(), 0);
    EXPECT_TRUE(frame->Viewer()->Editor->textCursor().blockFormat().tabPositions().isEmpty());
}

// The open dialog starts in the folder of the last document opened, unless that
// folder holds the temporary folder.
TEST_F(FrameCommandsTest, LastDocumentFolderSkipsTheTemporaryFolder) {
    const std::string folder = dir.path().string() + "/";
    EXPECT_EQ(LastDocumentFolder, folder);
    const std::string sub = dir.file("sub");
    std::filesystem::create_directory(sub);
    const std::string inSub = sub + "/inner.varnook";
    std::filesystem::copy_file(doc, inSub);
    const char* saved = std::getenv("TMPDIR");
    const std::string savedTmp = saved ? saved : "";
    setenv("TMPDIR", folder.c_str(), 1);
    LastDocumentFolder = "unchanged";
    frame->CloseDocumentAndRefresh();
    frame->OpenDocument(doc, "", false, true, 0);  // the temporary folder is this one
    EXPECT_EQ(LastDocumentFolder, "unchanged");
    frame->OpenDocument(inSub, "", false, true, 0);
    EXPECT_EQ(LastDocumentFolder, sub + "/");
    if (saved) setenv("TMPDIR", savedTmp.c_str(), 1);
    else unsetenv("TMPDIR");
}

// The open command's dialog: its title, its starting folder (the last document's),
// and a chosen document opened; a cancelled dialog opens nothing.
TEST_F(FrameCommandsTest, OpenDialogStartsInTheLastDocumentFolder) {
    const std::string other = dir.file("other.varnook");
    std::filesystem::copy_file(doc, other);
    LastDocumentFolder = dir.path().string() + "/";
    QString title, folder;
    int answer = QDialog::Rejected;
    const TFileDialogRunner previous = SetFileDialogRunner([&](QFileDialog& dialog) {
        title = dialog.windowTitle();
        folder = dialog.directory().absolutePath();
        dialog.selectFile(QString::fromStdString(other));
        return answer;
    });
    frame->acOpenFile->trigger();
    EXPECT_EQ(title, "Open a Varnook File");
    EXPECT_EQ(folder, QString::fromStdString(dir.path().string()));
    EXPECT_EQ(frame->CurrentFileName(), std::filesystem::canonical(doc).string());
    answer = QDialog::Accepted;
    frame->acOpenFile->trigger();
    EXPECT_EQ(frame->CurrentFileName(), std::filesystem::canonical(other).string());
    SetFileDialogRunner(previous);
    EXPECT_TRUE(ui.told.empty());
}

// The recent-files command pops its menu up at the mouse, and only from two entries.
TEST_F(FrameCommandsTest, RecentFilesPopUpAtTheMouseFromTwoEntries) {
    QMenu* menu = frame->PopupReopen();
    ASSERT_EQ(frame->Persistence().Recent().Count(), 1);
    EXPECT_FALSE(frame->acReopenFile->isEnabled());
    frame->ShowRecentFiles();
    EXPECT_FALSE(menu->isVisible());
    const std::string other = dir.file("other.varnook");
    std::filesystem::copy_file(doc, other);
    frame->OpenDocument(other, "", false, true, 0);
    ASSERT_EQ(frame->Persistence().Recent().Count(), 2);
    EXPECT_TRUE(frame->acReopenFile->isEnabled());
    QCursor::setPos(120, 90);
    frame->acReopenFile->trigger();
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(menu->pos(), QCursor::pos());
    EXPECT_EQ(menu->actions().size(), 2);
    menu->hide();
}

// Tool buttons show pictures with their captions; tree rows show the image of
// their kind: a topic, a "~~" topic, a link topic.
TEST_F(FrameCommandsTest, ToolButtonsAndTreeRowsShowPictures) {
    for (QAction* a : {frame->mOpenFile, frame->mHideList, frame->mShowList, frame->mGoBack, frame->mGoForward,
                       frame->mZoomIn, frame->mZoomOut, frame->mCopyItem, frame->mPrintTopic, frame->tbAbout,
                       frame->tbExit, frame->mPrevTopic, frame->mNextTopic, frame->btExpandAll, frame->btCollapseAll,
                       frame->btAutoExpand, frame->eCopy, frame->eSelectAll})
        EXPECT_FALSE(a->icon().pixmap(32, 32).isNull()) << a->objectName().toStdString();
    auto* toolBar = frame->findChild<QToolBar*>("ToolBar");
    ASSERT_NE(toolBar, nullptr);
    EXPECT_EQ(toolBar->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    EXPECT_EQ(toolBar->iconSize(), QSize(32, 32));
    const std::vector<QIcon> images = TopicListImages();
    const auto image = [&](const std::string& name) {
        return RowData(name, Qt::DecorationRole).value<QIcon>().pixmap(16, 16).toImage();
    };
    EXPECT_EQ(image("Plain"), images[0].pixmap(16, 16).toImage());
    EXPECT_EQ(image("~~note"), images[1].pixmap(16, 16).toImage());
    EXPECT_EQ(image("~~JUMPFILE site"), images[2].pixmap(16, 16).toImage());  // a web target: no file icon
    EXPECT_NE(images[0].pixmap(16, 16).toImage(), images[2].pixmap(16, 16).toImage());
}

}  // namespace
}  // namespace app
