#pragma once
// The viewer frame: one document at a time, the topic tree and the keyword index on
// the left, the shown topic on the right under its caption. It reaches a document
// only through its topic tree, and hosts the import road's viewer side.
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/busy_count.h"
#include "app/frame/document_session.h"
#include "app/frame/keyword_page.h"
#include "app/frame/link_handler.h"
#include "app/frame/link_runner.h"
#include "app/frame/navigation.h"
#include "app/frame/popup_host.h"
#include "app/frame/topic_presenter.h"
#include "app/frame/view_settings.h"
#include "app/import_driver.h"
#include "app/jump_stack.h"
#include "app/viewer_persistence.h"
#include "app/visited_topics.h"

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QSplitter;
class QTabWidget;
class QToolBar;
class QTimer;
class QToolButton;

namespace common {
class TNvUOWNEllipsedStaticText;
}
namespace topics {
class TVTTopicList;
class TVTKeywordsList;
class TTopicTreeView;
class TKeywordsListView;
struct TTopicNode;
}  // namespace topics
namespace viewer {
class TNvRichEdit;
}

namespace app {

struct TCommandInputs;

class TFormPopupTopic;
class TIniFile;
class TLongopFrame;
class TPromoPanel;
class TSearchPage;
class TvkdDataM;
class TWaitForm;

inline constexpr int SplitterMinimumSize = 150;
inline constexpr const char* SInvalidFileType = "Invalid file type. Can not read.";
inline constexpr const char* SCanNotOpenDocument = "Can not open the document.";
inline constexpr const char* SOpeningReadOnly = "Opening file as Read Only: ";
inline constexpr const char* SClosingFile = "Closing file...";
inline constexpr const char* SPasswordNotVerified = "Password could not be verified";
inline constexpr const char* SInvalidVkhelp = "Invalid vkhelp file. Can not open.";
inline constexpr const char* SOpenDialogTitle = "Open a Varnook File";

// The folder of the last document opened from outside the temporary folder, with
// its trailing '/'; the open dialog starts there.
extern std::string LastDocumentFolder;
inline constexpr const char* SSortedViewOff =
    "The sorted-view option of the VKN file has been turned off so as to always show the topics in the custom "
    "sequenced order.";

class TImportFrame : public QWidget, public IJumpTarget, public IImportHost {
    Q_OBJECT
public:
    // programPath names the recent-files file (program name with ".vvfiles").
    TImportFrame(QWidget* owner, const std::string& programPath);
    ~TImportFrame() override;

    // ---- Documents
    // The Boolean `flag` has no effect; callers still pass it.
    void OpenDocument(const std::string& fileName, const std::string& topic, bool flag, bool mustExist,
                      int32_t topicNumber) {
        session_.OpenDocument(fileName, topic, flag, mustExist, topicNumber);
    }
    // A document a link leads to (must exist), at the topic key.
    void OpenLinkedDocument(const std::string& fileName, const std::string& key, bool openFlag) {
        session_.OpenKeepingHistory(fileName, key, openFlag);
    }
    // workStoreName: for an older-format document, the new document its topics go to.
    bool OpenFile(const std::string& fileName, const std::string& workStoreName = {}) {
        return session_.OpenFile(fileName, workStoreName);
    }
    bool IsOldFormatDocument() const;
    // Always ends with no document open and the display cleared; an error while
    // saving is shown afterwards. save false: nothing is written (a failed open).
    bool CloseDocument(bool save = true) { return session_.CloseDocument(save); }
    void CloseDocumentAndRefresh() { session_.CloseDocumentAndRefresh(); }
    void acCloseFileExecute() { session_.CloseFileCommand(); }
    bool IsDocumentOpen() const;
    std::string CurrentFileName() const override;
    void SetDocumentOpen(bool value) { session_.SetDocumentOpen(value); }
    QWidget* ParentForm() const;
    void SetAboutHandler(std::function<void()> handler);
    void SetExitHandler(std::function<void()> handler);
    const std::string& LastOpenedFile() const { return session_.LastOpenedFile(); }
    const QString& DocumentTitle() const { return session_.DocumentTitle(); }
    // The document's folder; relative link targets resolve against it.
    std::string DocumentFolder() const;

    // ---- Display and navigation
    void ShowTopic(topics::TTopicNode* node, bool /*restore*/, bool /*save*/) { presenter_.ShowTopic(node); }
    void DisplayShownTopic() { presenter_.DisplayShownTopic(); }
    void ClearTopicDisplay() { presenter_.ClearTopicDisplay(); }
    void SetTopicCaption(topics::TTopicNode* node) { presenter_.SetTopicCaption(node); }
    void UpdateTopicCaption() { SetTopicCaption(ShownTopic()); }
    // The font of the lists and of the caption bar; a document's own list style
    // (bold, italic, ...) wins over the bold argument.
    void ApplyListFont(const QString& name, int size, bool bold) { view_.ApplyListFont(name, size, bold); }
    // Records the list's share of the width after the splitter moved.
    void SplitterMoved() { view_.SplitterMoved(); }
    double ListWidthRatio() const { return view_.ListWidthRatio(); }
    QColor TopicColor(topics::TTopicNode* node) { return presenter_.TopicColor(node); }
    topics::TTopicNode* ParseTopicKey(const std::string& key, int& number, std::string& text) {
        return navigation_.ParseTopicKey(key, number, text);
    }
    void GoToTopicKey(const std::string& key) { navigation_.GoToTopicKey(key); }
    void PositionAtKey(const std::string& key, int topPos, int caretPos, int selLength) {
        navigation_.PositionAtKey(key, topPos, caretPos, selLength);
    }
    void SelectTopic(topics::TTopicNode* node) { navigation_.SelectTopic(node); }
    bool IsTopicShownAndFocused(topics::TTopicNode* node) { return navigation_.IsTopicShownAndFocused(node); }
    void topicListChange() { navigation_.TopicListChange(); }
    void mGoBackClick() { navigation_.GoBack(); }
    void mGoForwardClick() { navigation_.GoForward(); }
    void mNextTopicClick(bool next) { navigation_.NextTopic(next); }
    topics::TTopicNode* ShownTopic() const { return presenter_.ShownTopic(); }

    // ---- Keyword page
    void VTKeywordsChange() { keywordPage_.VTKeywordsChange(); }
    // Bound to btDisplayKeyword and to the index's double-click.
    void btDisplayKeywordClick() { keywordPage_.btDisplayKeywordClick(); }

    // ---- Links
    // The viewer's and the popup's OnLink and OnPlainLink.
    void JumpHandler(viewer::TNvRichEdit* sender, const std::string& command, const std::string& linkText,
                     const std::string& wholeCommand, int linkPos, unsigned shiftState, QPoint point) {
        links_.JumpHandler(sender, command, linkText, wholeCommand, linkPos, shiftState, point);
    }
    // The Boolean `flag` has no effect; callers still pass it.
    void ExecuteLink(const std::string& command, const std::string& target, bool flag, int topicId,
                     const std::string& topicName, int topPos, bool openFlag, bool confirmWeb) {
        linkRunner_.ExecuteLink(command, target, flag, topicId, topicName, topPos, openFlag, confirmWeb);
    }
    bool ShowPopupTopic(topics::TTopicNode* node, QPoint point, bool helpText, const std::string& rtf) {
        return popupHost_.ShowPopupTopic(node, point, helpText, rtf);
    }
    void topicListDblClick() { links_.TopicListDblClick(); }
    // The popup topic window, nullptr until first shown.
    TFormPopupTopic* PopupTopic() const { return popupHost_.Popup(); }
    QString CaptionText() const { return presenter_.CaptionText(); }

    // ---- Commands
    void RefreshCommands();
    // The long-operation frames' OnEnableParent: one busy count for the command.
    void LongOpStateChanged(bool enable);
    TBusyCount& Busy() { return busy_; }
    // The busy count calls this when it leaves 0 (true) and when it returns to 0.
    void SetCommandsBusy(bool busy);
    bool CommandsBusy() const { return commandsBusy_; }
    // Another page of the list came to the front.
    void PagesChange() { RefreshCommands(); }
    // The topic tree's hint: the name, or how to use a link topic.
    QString TopicListGetHint(topics::TTopicNode* node) { return presenter_.TopicListGetHint(node); }
    void SetListVisible(bool visible) { view_.SetListVisible(visible); }
    void SetViewerFont(const QString& name, int size) { view_.SetViewerFont(name, size); }
    void SetTabSize(int size) { view_.SetTabSize(size); }
    void ApplyAutoExpand() { view_.ApplyAutoExpand(); }
    void ZoomBy(int step) { view_.ZoomBy(step); }
    void ResetZoom() { view_.ResetZoom(); }
    void ApplyZoom() { view_.ApplyZoom(); }
    int ListFontSize() const { return view_.ListFontSize(); }
    // Copies the viewer's selection, or the whole topic when nothing is selected
    // (the caret then goes back to the start).
    void mCopyItemClick() { presenter_.CopyItem(); }
    void eSelectAllClick() { presenter_.SelectAll(); }
    // Prints the first selected topic (not necessarily the shown one) through the
    // work editor; only a caller that asks for the preview gets it.
    void PrintSelectedTopic(bool preview) { presenter_.PrintSelectedTopic(preview); }
    void mPrintTopicClick() { PrintSelectedTopic(false); }
    void acPrintTopicExecute() { mPrintTopic->trigger(); }
    void ExpandAll(bool expand);
    void ShowRecentFiles();
    // The open dialog; a chosen document is opened.
    void acOpenFileExecute() { session_.OpenFileCommand(); }
    // The hidden second viewer through which stored texts become plain text.
    viewer::TNvRichEdit* GetWorkEditor() { return presenter_.GetWorkEditor(); }
    std::string RtfToPlainText(const std::string& rtf) { return presenter_.RtfToPlainText(rtf); }
    // A link topic's target: the first line of its text.
    std::string GetJumpText(topics::TTopicNode* node) { return presenter_.GetJumpText(node); }

    // ---- Settings and recent files
    TViewerPersistence& Persistence() { return persistence_; }
    void SetHistoryFolder(const std::string& folder) { persistence_.SetHistoryFolder(folder); RefreshCommands(); }
    void SaveHistory() { persistence_.SaveHistory(); }
    void SaveSettingsFile() { session_.SaveSettingsFile(); }
    void AddRecentFile(const std::string& file);
    TVisitedTopics& Visited() { return visited_; }

    // ---- IImportHost
    void CloseOpenDocument() override { acCloseFileExecute(); }
    bool OpenNewDocument(const std::string& fileName) override;
    topics::TVTTopicList& TopicList() override { return *topicList_; }
    topics::TVTKeywordsList& Keywords() override { return *keywords_; }
    void BeginImport() override;
    void EndImport(bool completed) override;
    void ConvertIndentedRtf(const std::string& rtf, topics::TTopicTextWriter& out) override;
    void ProcessPendingEvents() override;
    void LoadSettingsSelectFirst() override { LoadSettings(nullptr, false, true); }
    bool OpenWorkDocument(const std::string& fileName) override { return session_.OpenWorkDocument(fileName); }
    bool CloseWorkDocument() override { return session_.CloseWorkDocument(); }
    void WorkDocumentNamed() override { session_.WorkDocumentNamed(); }
    void ShowImportedTopic(topics::TTopicNode* node) override;
    // Only ever called without a settings file: selects and shows the first visible
    // topic (unless settings are not kept) and focuses the list when it shows.
    void LoadSettings(const TIniFile* ini, bool openLastTopic, bool selectFirst);

    // ---- IJumpTarget
    void ShowJumpPlace(const TNJumpData& place) override { navigation_.ShowJumpPlace(place); }
    void OpenJumpDocument(const TNJumpData& place) override { navigation_.OpenJumpDocument(place); }
    void FocusControl(QWidget* control) { navigation_.FocusControl(control); }
    QWidget* ActiveFormControl() const { return navigation_.ActiveFormControl(); }
    void SetFormActiveControl(QWidget* control) { navigation_.SetFormActiveControl(control); }

    // ---- Parts the main window and tests reach
    viewer::TNvRichEdit* Viewer() const { return viewer_; }
    topics::TTopicTreeView* TopicTree() const { return topicTree_; }
    QTabWidget* Pages() const { return pages_; }
    QWidget* PageKeywords() const { return pageKeywords_; }
    topics::TKeywordsListView* KeywordsView() const { return keywordsView_; }
    QPushButton* btDisplayKeyword = nullptr;
    TSearchPage* SearchPage() const { return searchPage_; }
    TLongopFrame* LongOpPanel() const { return longOpPanel_; }
    TvkdDataM* DataModule() const { return dataModule_; }
    QMenu* PopupReopen() const { return popupReopen_; }
    QMenu* EditPopupMenu() const { return editPopupMenu_; }
    QMenu* ListPopupMenu() const { return listPopupMenu_; }
    QAction *acOpenFile, *acCloseFile, *acPrintTopic, *acCopyItem, *acReopenFile;
    QAction *mOpenFile, *mHideList, *mShowList, *mGoBack, *mGoForward, *mZoomIn, *mZoomOut, *mCopyItem, *mPrintTopic,
        *tbAbout, *tbExit, *mPrevTopic, *mNextTopic, *btExpandAll, *btCollapseAll, *btAutoExpand, *eCopy, *eSelectAll,
        *dummyCC, *dummyCI, *mAbout, *mMakeSuchDocuments, *btPromo;
    // The promotion panel: shown and hidden by btPromo, hidden by every refresh.
    void btPromoClick();
    TPromoPanel* PromoPanel() const { return getVnPanel_; }
    int ZoomPercent() const { return view_.ZoomPercent(); }
    int ListWidth() const { return view_.ListWidth(); }

protected:
    // The list keeps its share of the width.
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class TViewSettings;
    friend class TFrameNavigation;
    friend class TTopicPresenter;
    friend class TDocumentSession;
    friend class TFrameLinks;
    friend class TLinkRunner;
    friend class TPopupHost;
    friend class TKeywordPage;

    void BuildLayout();
    void BuildActions();
    void LoadKeywordPage() { session_.LoadKeywordPage(); }
    void SetKeywordPageVisible(bool visible);
    void StartNameWarmup();
    void WarmNames();
    void FillRecentMenu();
    void PopUpAt(QMenu* menu, QWidget* widget, const QPoint& pos);
    // What RefreshCommands decides from.
    TCommandInputs CommandInputs();
    void HandleErrors(const std::function<void()>& command);

    std::unique_ptr<topics::TVTTopicList> topicList_;
    std::unique_ptr<topics::TVTKeywordsList> keywords_;
    TViewerPersistence persistence_;
    TVisitedTopics visited_;
    TBusyCount busy_;
    TControlDisabler disabler_;
    TvkdDataM* dataModule_ = nullptr;

    QToolBar* toolBar_ = nullptr;
    QSplitter* splitter_ = nullptr;
    QWidget* listPanel_ = nullptr;
    QTabWidget* pages_ = nullptr;
    QWidget* pageTopics_ = nullptr;
    QWidget* pageKeywords_ = nullptr;
    topics::TTopicTreeView* topicTree_ = nullptr;
    topics::TKeywordsListView* keywordsView_ = nullptr;
    TSearchPage* searchPage_ = nullptr;
    QWidget* viewerPanel_ = nullptr;
    common::TNvUOWNEllipsedStaticText* topicName_ = nullptr;
    viewer::TNvRichEdit* viewer_ = nullptr;
    TLongopFrame* longOpPanel_ = nullptr;
    QMenu* popupReopen_ = nullptr;
    QMenu* editPopupMenu_ = nullptr;
    QMenu* listPopupMenu_ = nullptr;
    TWaitForm* waitForm_ = nullptr;
    TPromoPanel* getVnPanel_ = nullptr;
    // Reads the topic names for link lookups in small steps while the user reads.
    QTimer* nameWarmup_ = nullptr;
    bool unreadableTold_ = false;  // the warm-up's count of topics it could not read, once an open

    bool commandsBusy_ = false;  // last value given to SetCommandsBusy
    std::function<void()> aboutHandler_;
    std::function<void()> exitHandler_;
    TViewSettings view_{*this};
    TFrameNavigation navigation_{*this};
    TTopicPresenter presenter_{*this};
    TDocumentSession session_{*this};
    TFrameLinks links_{*this};
    TLinkRunner linkRunner_{*this};
    TPopupHost popupHost_{*this};
    TKeywordPage keywordPage_{*this};
};

}  // namespace app
