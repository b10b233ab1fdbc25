/*
 * Builds the viewer frame that shows a topic document: a topic tree, a keyword index and a search
 * page left of a splitter, and the rich-text viewer on the right. The constructor wires the topic
 * list's callbacks to the frame, and commands run through HandleErrors, so an exception becomes a
 * message instead of leaving the event loop. The busy_ counter, entered by long operations and
 * imports, disables each control registered with disabler_ and holds back RefreshCommands, which
 * otherwise recomputes every command's state from a CommandInputs snapshot. BeginImport and
 * EndImport bracket an import with a wait form, and a single-shot timer reads topic names ahead
 * after a document opens.
 */
#include "app/viewer_frame.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "app/command_state.h"
#include "app/data_module.h"
#include "app/file_names.h"
#include "app/frame/promo_panel.h"
#include "app/image_lists.h"
#include "app/longop_frame.h"
#include "app/search_page.h"
#include "app/settings_file.h"
#include "app/app_constants.h"
#include "app/wait_form.h"
#include "common/ellipsis_label.h"
#include "platform/core/ui_port.h"
#include "common/rich_edit_attributes.h"
#include "common/sys_color.h"
#include "platform/codepage.h"
#include "platform/path_text.h"
#include "store/compress_errors.h"
#include "store/object_store.h"
#include "topics/keyword_collation.h"
#include "topics/keywords_list_view.h"
#include "topics/model/keywords_list.h"
#include "topics/model/topic_list.h"
#include "topics/topic_tree_model.h"
#include "topics/topic_tree_view.h"
#include "viewer/my_rich_edit.h"
#include "viewer/nv_rich_edit.h"
#include "viewer/topic_rtf.h"
#include "common/core/temp_file.h"
#include "common/core/text_utils.h"
#include "store/nv_records.h"

namespace app {

std::string LastDocumentFolder;

using topics::TTopicNode;

namespace {

// Through the UiPort: the message dialogs in the program, scripted answers in tests.
void ShowError(QWidget*, const std::string& text) { platform::TellError(text); }

}  // namespace

TImportFrame::TImportFrame(QWidget* owner, const std::string& programPath)
    : QWidget(owner),
      topicList_(std::make_unique<topics::TVTTopicList>()),
      keywords_(std::make_unique<topics::TVTKeywordsList>(topics::UserKeywordOrder())),
      persistence_(programPath) {
    setObjectName("vkvframe1");
    // Must exist before the RefreshCommands at the end of the constructor, which asks it whether
    // Back and Forward can go.
    dataModule_ = new TvkdDataM(*this, this);
    topicList_->isForVarnookViewer = true;
    topicList_->passwordBeforeLoading = true;
    // Actions first, since BuildLayout puts them into toolbars and menus; BuildLayout in turn
    // creates viewer_, which PrepareViewer below needs.
    BuildActions();
    BuildLayout();
    linkRunner_.PrepareViewer(*viewer_);

    // Entering busy_ disables every control registered with disabler_ and leaving enables them
    // again; a refresh asked for while busy is made through onRefresh.
    busy_.onBusyChanged = [this](bool busy) { SetCommandsBusy(busy); };
    busy_.onRefresh = [this] { RefreshCommands(); };
    // The long-operation panel disabling its parent counts as one busy level, and enabling it
    // leaves that level.
    longOpPanel_->OnEnableParent = [this](bool enable) { LongOpStateChanged(enable); };

    // Topic-list progress goes to the floating long-operation panel.
    topicList_->onShowProgressEvent = [this](int current, int total) {
        return TopicListShowProgress(*longOpPanel_, current, total);
    };
    // The tree picture depends only on the topic's name.
    topicList_->OnNeedImageIndex = [this](TTopicNode* node, int& index) {
        index = TopicImageIndex(topicList_->GetTopicName(node));
    };
    topicList_->onNeedJumpText = [this](TTopicNode* node) { return GetJumpText(node); };
    // Fills a document's display options from the frame as it is now: position, size, list width
    // and tree font.
    topicList_->OnInitMiscOptions = [this](topics::TVTTopicList& list, const store::Ref<store::INvListMisc>& misc) {
        misc->SetX(x());
        misc->SetY(y());
        misc->SetW(width());
        misc->SetH(height());
        // Fixed flags whatever the document had: not pinned, jumps shown, tabbed editors allowed,
        // rich text, no restore, not maximized.
        misc->SetPinFlag(false);
        misc->SetShowJumpsFlag(true);
        misc->SetNoTabbedEditorsFlag(false);
        misc->SetPlainTextFlag(false);
        misc->SetRestoreFlag(false);
        // 300 when the panel is not built yet, matching the splitter's first list width.
        misc->SetListWidth(listPanel_ ? listPanel_->width() : 300);
        misc->SetIsMaxFlag(false);
        // Before BuildLayout the frame's own font stands in for the tree's.
        const QFont treeFont = topicTree_ ? topicTree_->font() : font();
        misc->SetListFontSize(treeFont.pointSize());
        misc->SetListFontName(platform::ToCodePage(treeFont.family()));
        // An older-format document brings its font in its header.
        if (list.isVknFile() && !list.fontName.empty()) misc->SetListFontName(list.fontName);
        if (list.isVknFile() && list.fontSize > 0) misc->SetListFontSize(list.fontSize);
        // Tab size, sort order and list color come from the document itself, not from the frame.
        misc->SetTabSize(list.vknTabSize);
        misc->SetNamePrefixType(0);
        misc->SetUserSortType(list.vknSortType);
        misc->SetIsListBoldFlag(false);
        misc->SetListColor(list.listColor);
    };
    // Keywords are filed only into an open document that can be written.
    topicList_->onImportTopicKeywords = [this](const std::string& name, const std::string& text,
                                               const std::vector<std::string>& sel) {
        if (IsDocumentOpen() && !topicList_->IsReadOnly()) FileTopicKeywords(*topicList_, *keywords_, name, text, sel);
    };

    // Single-shot: WarmNames restarts it for each further step.
    nameWarmup_ = new QTimer(this);
    nameWarmup_->setSingleShot(true);
    connect(nameWarmup_, &QTimer::timeout, this, [this] { WarmNames(); });

    // The frame starts with the default viewer font, nothing displayed and commands computed for
    // the state at start.
    SetViewerFont(DefaultViewerFontName, DefaultViewerFontSize);
    ClearTopicDisplay();
    RefreshCommands();
}

TImportFrame::~TImportFrame() {
    // Deactivation is tried only with a document open; a failure is swallowed because a destructor
    // must not throw.
    if (IsDocumentOpen()) {
        try {
            topicList_->SetActive(false);
        } catch (...) {
        }
    }
    // The views go before the lists they show (the lists are members, which die
    // before the base class deletes the child widgets).
    delete topicTree_;
    // Deleting a child widget also detaches it from the frame, so the base class does not delete
    // it a second time.
    delete keywordsView_;
    // Clears the shared vkdDataM only when it still points at this frame's module.
    if (vkdDataM == dataModule_) vkdDataM = nullptr;
}

// ---------------------------------------------------------------- layout

void TImportFrame::BuildActions() {
    // Every action goes through disabler_, so the busy state disables all of them at once.
    auto make = [this](const QString& text, const QString& name) {
        auto* a = new QAction(text, this);
        a->setObjectName(name);
        disabler_.Add(a);
        return a;
    };
    acOpenFile = make("&Open File...", "acOpenFile");
    acOpenFile->setShortcut(QKeySequence("Ctrl+O"));
    acCloseFile = make("&Close File", "acCloseFile");
    acPrintTopic = make("&Print Topic", "acPrintTopic");
    acPrintTopic->setShortcut(QKeySequence("Ctrl+P"));
    acCopyItem = make("&Copy Topic", "acCopyItem");
    acCopyItem->setShortcut(QKeySequence("Ctrl+C"));
    acReopenFile = make("&Recent Files...", "acReopenFile");

    mOpenFile = make("Open File", "mOpenFile");
    mHideList = make("Hide List", "mHideList");
    mShowList = make("Show List", "mShowList");
    mGoBack = make("Back", "mGoBack");
    mGoForward = make("Forward", "mGoForward");
    mZoomIn = make("Zoom In", "mZoomIn");
    mZoomOut = make("Zoom Out", "mZoomOut");
    mCopyItem = make("Copy Topic", "mCopyItem");
    mPrintTopic = make("Print Topic", "mPrintTopic");
    // About, Exit and mAbout stay hidden until SetAboutHandler or SetExitHandler gives them a
    // handler.
    tbAbout = make("About", "tbAbout");
    tbAbout->setVisible(false);
    tbExit = make("Exit", "tbExit");
    tbExit->setVisible(false);
    mPrevTopic = make("Previous", "mPrevTopic");
    mNextTopic = make("Next", "mNextTopic");
    btExpandAll = make("Expand All", "btExpandAll");
    btCollapseAll = make("Collapse All", "btCollapseAll");
    btAutoExpand = make("Auto Expand", "btAutoExpand");
    btAutoExpand->setCheckable(true);
    // Starts from DefaultAutoExpand; its trigger copies the checked state into view_.
    btAutoExpand->setChecked(DefaultAutoExpand);
    btAutoExpand->setToolTip("Automatically expand or collapse nodes when clicked");
    eCopy = make("&Copy to Clipboard", "eCopy");
    eSelectAll = make("Select &All", "eSelectAll");
    eSelectAll->setShortcut(QKeySequence("Ctrl+A"));
    dummyCC = make("dummyCC", "dummyCC");
    dummyCC->setVisible(false);
    dummyCI = make("dummyCI", "dummyCI");
    dummyCI->setVisible(false);
    mAbout = make("About this Software", "mAbout");
    mAbout->setVisible(false);
    mMakeSuchDocuments = make("Make Such Documents...", "mMakeSuchDocuments");
    btPromo = make("Make such documents...", "btPromo");

    // Pictures by theme name, several actions sharing one; mMakeSuchDocuments, btPromo and the
    // dummy actions get none.
    const std::pair<QAction*, const char*> images[] = {
        {acOpenFile, "document-open"},  {mOpenFile, "document-open"},   {mHideList, "view-fullscreen"},
        {mShowList, "view-restore"},    {mGoBack, "go-previous"},       {mGoForward, "go-next"},
        {mZoomIn, "zoom-in"},           {mZoomOut, "zoom-out"},         {mCopyItem, "edit-copy"},
        {acCopyItem, "edit-copy"},      {mPrintTopic, "document-print"}, {acPrintTopic, "document-print"},
        {tbAbout, "help-about"},        {mAbout, "help-about"},         {tbExit, "application-exit"},
        {mPrevTopic, "go-up"},          {mNextTopic, "go-down"},        {btExpandAll, "list-add"},
        {btCollapseAll, "list-remove"}, {btAutoExpand, "view-list-tree"}, {eCopy, "edit-copy"},
        {eSelectAll, "edit-select-all"}};
    for (const auto& [action, name] : images) action->setIcon(ThemeImage(name));

    // Each command runs inside HandleErrors; f is copied into the slot, so the temporary lambda
    // passed here may go.
    auto bind = [this](QAction* a, std::function<void()> f) {
        connect(a, &QAction::triggered, this, [this, f] { HandleErrors(f); });
    };
    bind(acOpenFile, [this] { acOpenFileExecute(); });
    bind(mOpenFile, [this] { acOpenFileExecute(); });
    bind(acCloseFile, [this] { acCloseFileExecute(); });
    bind(acCopyItem, [this] { mCopyItemClick(); });
    bind(mCopyItem, [this] { mCopyItemClick(); });
    bind(mPrintTopic, [this] { mPrintTopicClick(); });
    // Connected directly, not through bind, so HandleErrors does not wrap acPrintTopicExecute.
    connect(acPrintTopic, &QAction::triggered, this, [this] { acPrintTopicExecute(); });
    bind(acReopenFile, [this] { ShowRecentFiles(); });
    bind(mHideList, [this] { SetListVisible(false); });
    bind(mShowList, [this] { SetListVisible(true); });
    bind(mGoBack, [this] { mGoBackClick(); });
    bind(mGoForward, [this] { mGoForwardClick(); });
    // Steps of 10 either way; Reset Zoom on Zoom Out's drop-down undoes them.
    bind(mZoomIn, [this] { ZoomBy(10); });
    bind(mZoomOut, [this] { ZoomBy(-10); });
    bind(mPrevTopic, [this] { mNextTopicClick(false); });
    bind(mNextTopic, [this] { mNextTopicClick(true); });
    bind(btExpandAll, [this] { ExpandAll(true); });
    bind(btCollapseAll, [this] { ExpandAll(false); });
    // The new setting is stored first, then applied to the tree as it stands.
    bind(btAutoExpand, [this] { view_.SetAutoExpand(btAutoExpand->isChecked()); ApplyAutoExpand(); });
    bind(eCopy, [this] { mCopyItemClick(); });
    bind(eSelectAll, [this] { eSelectAllClick(); });
    bind(tbAbout, [this] { if (aboutHandler_) aboutHandler_(); });
    bind(mAbout, [this] { if (aboutHandler_) aboutHandler_(); });
    bind(tbExit, [this] { if (exitHandler_) exitHandler_(); });
    bind(btPromo, [this] { btPromoClick(); });
    bind(mMakeSuchDocuments, [this] { btPromoClick(); });
}

void TImportFrame::BuildLayout() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    toolBar_ = new QToolBar(this);
    toolBar_->setObjectName("ToolBar");
    toolBar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolBar_->setIconSize(QSize(32, 32));
    for (QAction* a : {mOpenFile, mHideList, mShowList, mGoBack, mGoForward, mZoomIn, mZoomOut, mCopyItem,
                       mPrintTopic, tbAbout, tbExit})
        toolBar_->addAction(a);
    mOpenFile->setVisible(false);  // the main window's menu opens and imports
    auto* zoomAdd = new QMenu(this);
    QAction* resetZoom = zoomAdd->addAction(ThemeImage("zoom-original"), "Reset Zoom");
    connect(resetZoom, &QAction::triggered, this, [this] { ResetZoom(); });
    // Reset Zoom is offered as the drop-down menu of Zoom Out, not as a button of its own.
    mZoomOut->setMenu(zoomAdd);
    outer->addWidget(toolBar_);
    // The whole toolbar is disabled while busy, not only its actions.
    disabler_.Add(toolBar_);

    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setObjectName("Splitter");
    // With uncollapsible children and the list's minimum width, neither pane can be dragged away.
    splitter_->setChildrenCollapsible(false);
    outer->addWidget(splitter_, 1);

    listPanel_ = new QWidget(splitter_);
    listPanel_->setObjectName("ListPanel");
    listPanel_->setMinimumWidth(SplitterMinimumSize);
    auto* listLayout = new QVBoxLayout(listPanel_);
    listLayout->setContentsMargins(0, 0, 0, 0);
    pages_ = new QTabWidget(listPanel_);
    pages_->setObjectName("Pages");
    listLayout->addWidget(pages_);

    pageTopics_ = new QWidget;
    pageTopics_->setObjectName("pageTopics");
    auto* topicsLayout = new QVBoxLayout(pageTopics_);
    topicsLayout->setContentsMargins(2, 2, 2, 2);
    // The tree shows topicList_, which must outlive it: the destructor deletes the tree first.
    topicTree_ = new topics::TTopicTreeView(*topicList_, pageTopics_);
    topicTree_->setObjectName("topicList");
    topicTree_->SetImages(TopicListImages());
    // The viewer's tree changes nothing in its document: its editing keys (Insert,
    // Enter, Delete) are gone, and unlike the editor's tree it renames nothing
    // either, so no key or click opens a name editor.
    topicTree_->OnKeyAction = nullptr;
    topicTree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // One topic at a time, and no dragging that could reorder one.
    topicTree_->setSelectionMode(QAbstractItemView::SingleSelection);
    topicTree_->setDragDropMode(QAbstractItemView::NoDragDrop);
    topicsLayout->addWidget(topicTree_, 1);
    auto* toolBar1 = new QToolBar(pageTopics_);
    toolBar1->setObjectName("ToolBar1");
    // Under the pictures the three captions fit the list's width.
    toolBar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolBar1->setIconSize(QSize(16, 16));
    toolBar1->addAction(btExpandAll);
    toolBar1->addAction(btCollapseAll);
    toolBar1->addAction(btAutoExpand);
    topicsLayout->addWidget(toolBar1);
    disabler_.Add(topicTree_);
    disabler_.Add(toolBar1);
    topicTree_->OnGetHint = [this](TTopicNode* node) { return TopicListGetHint(node); };
    listPopupMenu_ = new QMenu(this);
    listPopupMenu_->setObjectName("listPopupMenu");
    listPopupMenu_->addAction(mAbout);
    listPopupMenu_->addAction(mMakeSuchDocuments);
    // Through PopUpAt, which keeps the menu shut while mAbout and mMakeSuchDocuments are both
    // hidden.
    topicTree_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(topicTree_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopUpAt(listPopupMenu_, topicTree_->viewport(), pos); });
    connect(topicTree_, &QAbstractItemView::doubleClicked, this,
            [this] { HandleErrors([this] { topicListDblClick(); }); });
    // Selecting a node runs topicListChange; its errors are shown like a command's.
    connect(topicTree_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { HandleErrors([this] { topicListChange(); }); });
    pages_->addTab(pageTopics_, "Topics");

    pageKeywords_ = new QWidget;
    pageKeywords_->setObjectName("pageKeywords");
    auto* kwLayout = new QVBoxLayout(pageKeywords_);
    kwLayout->setContentsMargins(2, 2, 2, 2);
    keywordsView_ = new topics::TKeywordsListView(*keywords_, pageKeywords_);
    keywordsView_->setObjectName("VTKeywords");
    kwLayout->addWidget(keywordsView_, 1);
    disabler_.Add(keywordsView_);
    auto* keywordButtons = new QWidget(pageKeywords_);
    auto* keywordButtonsLayout = new QHBoxLayout(keywordButtons);
    keywordButtonsLayout->setContentsMargins(0, 2, 0, 2);
    btDisplayKeyword = new QPushButton("Display", keywordButtons);
    btDisplayKeyword->setObjectName("btDisplayKeyword");
    btDisplayKeyword->setEnabled(false);
    keywordButtonsLayout->addWidget(btDisplayKeyword);
    keywordButtonsLayout->addStretch();
    kwLayout->addWidget(keywordButtons);
    disabler_.Add(btDisplayKeyword);
    // The Display button and a double click on a keyword do the same.
    connect(btDisplayKeyword, &QPushButton::clicked, this, [this] { HandleErrors([this] { btDisplayKeywordClick(); }); });
    connect(keywordsView_, &QAbstractItemView::doubleClicked, this,
            [this] { HandleErrors([this] { btDisplayKeywordClick(); }); });
    connect(keywordsView_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { VTKeywordsChange(); });
    pages_->addTab(pageKeywords_, "Index");
    // The Index tab starts hidden; SetKeywordPageVisible shows it.
    SetKeywordPageVisible(false);

    searchPage_ = new TSearchPage(*this, pages_);
    pages_->addTab(searchPage_->pageSearch, "Search");
    // The search page's controls also go grey while busy.
    for (QWidget* w : searchPage_->Controls()) disabler_.Add(w);
    searchPage_->hitTree->setFont(keywordsView_->font());

    viewerPanel_ = new QWidget(splitter_);
    viewerPanel_->setObjectName("ViewerPanel");
    auto* viewerLayout = new QVBoxLayout(viewerPanel_);
    viewerLayout->setContentsMargins(0, 0, 0, 0);
    viewerLayout->setSpacing(0);
    topicName_ = new common::TNvUOWNEllipsedStaticText(viewerPanel_);
    topicName_->setObjectName("topicName");
    topicName_->setCaptionEllipseStyle(common::TNvUOWNEllipsedStyle::elAtEnd);
    topicName_->setFixedHeight(24);
    QFont captionFont = topicName_->font();
    captionFont.setBold(true);
    topicName_->setFont(captionFont);
    viewerLayout->addWidget(topicName_);
    viewer_ = new viewer::TNvRichEdit(viewerPanel_, true, false, false);
    viewer_->setObjectName("viewer");
    viewer_->noTargetDevice = true;
    // Set up for reading only: no caret, links open on a click, and hints close when the selection
    // changes.
    viewer_->isLinkOnClick = true;
    viewer_->hideHintOnSelChange = true;
    viewer_->SetReadOnly(true);
    viewer_->SetShowHHMLJumps(true);
    viewer_->SetShowPlainJumps(false);
    viewer_->Editor->SetHideCaret(true);
    viewer_->OnLink = [this](viewer::TNvRichEdit* sender, const std::string& command, const std::string& linkText,
                             const std::string& whole, int pos, viewer::TShiftState shift, QPoint point) {
        HandleErrors([&] { JumpHandler(sender, command, linkText, whole, pos, shift, point); });
    };
    // Plain links go to the same handler as other links.
    viewer_->OnPlainLink = viewer_->OnLink;
    editPopupMenu_ = new QMenu(this);
    editPopupMenu_->setObjectName("editPopupMenu");
    for (QAction* a : {eCopy, eSelectAll, dummyCC, dummyCI}) editPopupMenu_->addAction(a);
    viewer_->Editor->setContextMenuPolicy(Qt::CustomContextMenu);
    // Right-clicking the text opens the edit menu through PopUpAt.
    connect(viewer_->Editor, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopUpAt(editPopupMenu_, viewer_->Editor->viewport(), pos); });
    viewerLayout->addWidget(viewer_, 1);
    disabler_.Add(viewer_);
    auto* toolBar2 = new QToolBar(viewerPanel_);
    toolBar2->setObjectName("ToolBar2");
    toolBar2->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolBar2->setIconSize(QSize(16, 16));
    // The expanding spacer pushes the three buttons to the right end.
    auto* spacer = new QWidget(toolBar2);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolBar2->addWidget(spacer);
    toolBar2->addAction(btPromo);
    toolBar2->addAction(mPrevTopic);
    toolBar2->addAction(mNextTopic);
    viewerLayout->addWidget(toolBar2);
    disabler_.Add(toolBar2);

    splitter_->addWidget(listPanel_);
    splitter_->addWidget(viewerPanel_);
    // Extra width goes to the viewer; the list starts at 300 and the viewer at 420.
    splitter_->setStretchFactor(1, 1);
    splitter_->setSizes({300, 420});
    connect(splitter_, &QSplitter::splitterMoved, this, [this] { SplitterMoved(); });

    // Clipboard changes hide the promo panel; getVnPanel_ is created on the next lines, and the
    // callback reads it only when it runs.
    viewer_->OnClipboardChange = [this](viewer::TNvRichEdit*, viewer::TNvWhichClipbrdMenu, bool) {
        getVnPanel_->hide();
    };
    getVnPanel_ = new TPromoPanel(this);

    // Outside the layout: it floats over the middle of the frame while it shows,
    // leaving the panes where they are.
    longOpPanel_ = new TLongopFrame(this);
    // Hidden until a long operation shows it.
    longOpPanel_->setObjectName("longOpPanel");
    longOpPanel_->hide();

    connect(pages_, &QTabWidget::currentChanged, this, [this] { PagesChange(); });

    // Filled by FillRecentMenu each time it is needed.
    popupReopen_ = new QMenu(this);
    popupReopen_->setObjectName("popupReopen");
}

// ---------------------------------------------------------------- errors and busy state

void TImportFrame::HandleErrors(const std::function<void()>& command) {
    // Wraps every command; the handlers below decide whether the user has already seen the
    // problem.
    try {
        command();
    } catch (const platform::EAbort&) {
        // A cancelled operation has already said so.
    } catch (const std::exception& e) {
        // A damaged record the store has shown already is not shown a second time.
        const auto* own = dynamic_cast<const platform::Exception*>(&e);
        if (!own || !own->Told()) ShowError(ParentForm(), e.what());
    }
}

void TImportFrame::SetCommandsBusy(bool busy) {
    commandsBusy_ = busy;
    // disabler_ greys or restores every registered control at once.
    disabler_.SetEnabled(!busy);
}

void TImportFrame::LongOpStateChanged(bool enable) {
    // Enter and Leave nest, so each disabling of the parent must be paired with an enabling.
    if (enable)
        busy_.Leave();
    else
        busy_.Enter();
}

// ---------------------------------------------------------------- documents

QWidget* TImportFrame::ParentForm() const {
    // The top-level window, unless the frame is itself one; then whichever window is active.
    if (QWidget* w = window(); w && w != this) return w;
    return QApplication::activeWindow();
}

bool TImportFrame::IsDocumentOpen() const { return topicList_->Active(); }

bool TImportFrame::IsOldFormatDocument() const { return IsDocumentOpen() && topicList_->isVknFile(); }

std::string TImportFrame::CurrentFileName() const {
    // Empty with no document open, so DocumentFolder is empty too.
    return IsDocumentOpen() ? topicList_->fileNameforCaption() : std::string();
}

std::string TImportFrame::DocumentFolder() const { return ExtractFilePath(CurrentFileName()); }

void TImportFrame::SetAboutHandler(std::function<void()> handler) {
    aboutHandler_ = std::move(handler);
    // An empty function hides the buttons again.
    tbAbout->setVisible(static_cast<bool>(aboutHandler_));
    mAbout->setVisible(static_cast<bool>(aboutHandler_));
}

void TImportFrame::SetExitHandler(std::function<void()> handler) {
    exitHandler_ = std::move(handler);
    tbExit->setVisible(static_cast<bool>(exitHandler_));
}

// A link to a topic of a large document looks the name up among all topics; the
// names are read ahead in steps of a few milliseconds once the document has shown,
// so that the first click does not wait for all of them.
void TImportFrame::StartNameWarmup() {
    // Each opening may warn once about unreadable topics.
    unreadableTold_ = false;
    nameWarmup_->start(300);
}

void TImportFrame::WarmNames() {
    if (!IsDocumentOpen()) return;
    // A busy frame is asked again 300 ms later.
    if (busy_.IsBusy()) {
        nameWarmup_->start(300);
        return;
    }
    // IndexNamesAhead answers false while names remain; the zero-delay restart lets the event loop
    // run between steps.
    if (!topicList_->IndexNamesAhead(500)) {
        nameWarmup_->start(0);
        return;
    }
    // The warm-up reads every topic's item, so it is where an open learns of items
    // that cannot be read; their rows stay, and the count is told once.
    if (unreadableTold_) return;
    unreadableTold_ = true;
    // An opening that told a loss counted these rows in it.
    if (topicList_->LossTold()) return;
    // Counted only once every name has been read; 1 gives "1 topic stored in it could not be
    // read", 3 gives "3 topics ...".
    if (const size_t unreadable = topicList_->CountUnreadableTopics())
        platform::TellWarning("This file is damaged: " + std::to_string(unreadable) +
                              (unreadable == 1 ? " topic stored in it could not be read."
                                               : " topics stored in it could not be read."));
}

void TImportFrame::SetKeywordPageVisible(bool visible) {
    // Tabs are found by page, so the tab order does not matter.
    pages_->setTabVisible(pages_->indexOf(pageKeywords_), visible);
}

// ---------------------------------------------------------------- recent files

void TImportFrame::AddRecentFile(const std::string& file) {
    persistence_.Recent().AddRecentFile(file);
    // The menu is rebuilt so it lists the new file.
    FillRecentMenu();
}

void TImportFrame::FillRecentMenu() {
    popupReopen_->clear();
    const auto& files = persistence_.Recent().Files();
    // Captions and Files are read as parallel lists, caption i naming file i.
    const auto captions = persistence_.Recent().Captions();
    for (size_t i = 0; i < files.size(); ++i) {
        QAction* a = popupReopen_->addAction(platform::PathToQString(captions[i]));
        // Copied into the slot, so each menu entry keeps its own path after the list changes.
        const std::string file = files[i];
        connect(a, &QAction::triggered, this, [this, file] {
            HandleErrors([this, file] { OpenDocument(file, "", false, true, 0); });
        });
    }
}

void TImportFrame::ShowRecentFiles() {
    FillRecentMenu();
    // With fewer than two entries the menu does not open.
    if (popupReopen_->actions().size() < 2) return;
    popupReopen_->popup(QCursor::pos());
}

// ---------------------------------------------------------------- display


// ---------------------------------------------------------------- commands

TCommandInputs TImportFrame::CommandInputs() {
    TCommandInputs in;
    in.searchPageActive = pages_->currentWidget() == searchPage_->pageSearch;
    in.searchTextEmpty = searchPage_->cbSearchText->currentText().isEmpty();
    in.documentOpen = IsDocumentOpen();
    in.canGoBack = dataModule_->CanGoBack();
    in.canGoForward = dataModule_->CanGoForward();
    // Selections and tree nodes count only while a document is open.
    in.topicSelected = in.documentOpen && topicList_->Tree().SelectedCount() > 0;
    // An empty text has no line (one block, though); the test needs no layout.
    in.viewerHasLines = ShownTopic() && !viewer_->Editor->document()->isEmpty();
    // A hidden frame hides its children too, so while the frame is not shown the list counts as
    // visible.
    in.listPanelVisible = listPanel_->isVisible() || !isVisible();
    in.selectedKeywords = keywordPage_.SelectedKeywordCount();
    in.treeHasFirstNode = in.documentOpen && topicList_->Tree().GetFirst() != nullptr;
    in.topicShown = ShownTopic() != nullptr;
    // These two tell whether the shown topic is at either end of the tree.
    in.shownIsFirstNode = ShownTopic() && ShownTopic() == topicList_->Tree().GetFirst();
    in.shownIsLastNode = ShownTopic() && ShownTopic() == topicList_->Tree().GetLast();
    in.recentFiles = persistence_.Recent().Count();
    return in;
}

void TImportFrame::RefreshCommands() {
    if (busy_.IsBusy()) {
        // A document closed inside a command loses its list commands at once: the
        // command's messages and questions come before its end. Nothing is shown
        // or enabled before then.
        const TCommandState s = ComputeCommandState(CommandInputs());
        // A toggle that is still allowed is left alone until the full refresh.
        for (const auto& [action, can] : {std::pair{mShowList, s.mShowList}, std::pair{mHideList, s.mHideList}}) {
            if (can) continue;
            disabler_.SetControlEnabled(action, false);
            action->setVisible(false);
        }
        // The full refresh is asked of busy_, whose onRefresh runs it.
        busy_.RequestRefresh();
        return;
    }
    const TCommandState s = ComputeCommandState(CommandInputs());
    // btSearch is optional: with no value the button keeps its state.
    if (s.btSearch) searchPage_->btSearch->setEnabled(*s.btSearch);
    mGoBack->setEnabled(s.mGoBack);
    mGoForward->setEnabled(s.mGoForward);
    mPrintTopic->setEnabled(s.mPrintTopic);
    mZoomIn->setEnabled(s.mZoomIn);
    mZoomOut->setEnabled(s.mZoomOut);
    mCopyItem->setEnabled(s.mCopyItem);
    eCopy->setEnabled(s.eCopy);
    mShowList->setEnabled(s.mShowList);
    // Visible only when enabled, so the toolbar shows whichever of Show List and Hide List
    // applies.
    mShowList->setVisible(s.mShowList);
    mHideList->setEnabled(s.mHideList);
    mHideList->setVisible(s.mHideList);
    eSelectAll->setEnabled(s.eSelectAll);
    btDisplayKeyword->setEnabled(s.btDisplayKeyword);
    btExpandAll->setEnabled(s.btExpandAll);
    btCollapseAll->setEnabled(s.btCollapseAll);
    btAutoExpand->setEnabled(s.btAutoExpand);
    mNextTopic->setEnabled(s.mNextTopic);
    mPrevTopic->setEnabled(s.mPrevTopic);
    acCloseFile->setEnabled(s.acCloseFile);
    acPrintTopic->setEnabled(s.acPrintTopic);
    acCopyItem->setEnabled(s.acCopyItem);
    acReopenFile->setEnabled(s.acReopenFile);
    btPromo->setEnabled(s.btPromo);
    getVnPanel_->setVisible(s.getVnPanelVisible);
}

void TImportFrame::btPromoClick() { getVnPanel_->Toggle(); }

// A context menu with nothing to offer does not open.
void TImportFrame::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // view_ is told after the base class has handled the new size.
    view_.KeepListShare();
}

void TImportFrame::PopUpAt(QMenu* menu, QWidget* widget, const QPoint& pos) {
    const auto actions = menu->actions();
    if (std::none_of(actions.begin(), actions.end(), [](QAction* a) { return a->isVisible(); })) return;
    // pos is in the widget's coordinates and is mapped to the screen.
    menu->popup(widget->mapToGlobal(pos));
}

void TImportFrame::ExpandAll(bool expand) {
    if (expand)
        topicTree_->expandAll();
    else
        topicTree_->collapseAll();
}

// ---------------------------------------------------------------- work editor

// ---------------------------------------------------------------- import host

bool TImportFrame::OpenNewDocument(const std::string& fileName) {
    // OpenDocument reports its own failures, so success is judged by what is open afterwards: the
    // new file, compared by SameFileName.
    OpenDocument(fileName, "", false, false, 0);
    return IsDocumentOpen() && SameFileName(CurrentFileName(), fileName);
}

void TImportFrame::BeginImport() {
    // Busy first, so every control is disabled before the wait form appears.
    busy_.Enter();
    waitForm_ = new TWaitForm(this);
    // The wait form's panel counts as a busy level like the frame's own panel.
    waitForm_->LongopPanel()->OnEnableParent = [this](bool enable) { LongOpStateChanged(enable); };
    // Without a visible window the wait form is not shown, but its panel still runs.
    if (window()->isVisible()) waitForm_->show();
    waitForm_->LongopPanel()->StartNoCancel(SImportingTopics);
}

void TImportFrame::EndImport(bool completed) {
    // The wait form is finished and deleted before busy_ is left, so controls come back only after
    // it is gone.
    if (waitForm_) {
        waitForm_->LongopPanel()->Finish();
        delete waitForm_;
        waitForm_ = nullptr;
    }
    // Pairs with the Enter in BeginImport.
    busy_.Leave();
    // An import that did not complete only refreshes the commands.
    if (!completed) {
        RefreshCommands();
        return;
    }
    // A completed import reloads the Index, then selects and shows the focused topic, or else the
    // last selected one.
    LoadKeywordPage();
    const auto selected = topicList_->Tree().SelectedNodes();
    TTopicNode* node = topicList_->Tree().FocusedNode();
    if (!node && !selected.empty()) node = selected.back();
    if (node) {
        SelectTopic(node);
        ShowTopic(node, false, true);
    }
    RefreshCommands();
}

void TImportFrame::ShowImportedTopic(TTopicNode* node) {
    SelectTopic(node);
    // Shown again only when a different topic is on display.
    if (ShownTopic() != node) ShowTopic(node, false, true);
}

}  // namespace app
