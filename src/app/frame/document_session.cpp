/*
 * Opens and closes the frame's single document and writes its settings back. OpenDocument checks
 * the name and extension, closes any other open document, and calls OpenFile. OpenFile activates
 * the topic list under a wait form, then FinishOpen applies list settings, the keyword page, jumps
 * and recent files. Any failure on that path closes the half-open document without saving.
 * CloseDocument runs every save and deactivation step, resets the frame and reports only the first
 * failure. workDocument_ keeps a work document's name out of every record, and keepHistory_ spares
 * the jumps during opens made through OpenKeepingHistory.
 */
#include "app/frame/document_session.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTabWidget>
#include <QWidget>
#include <exception>
#include <filesystem>
#include <functional>

#include "app/app_constants.h"
#include "app/data_module.h"
#include "app/file_names.h"
#include "app/longop_frame.h"
#include "app/popup_topic.h"
#include "app/search_page.h"
#include "app/viewer_frame.h"
#include "app/wait_form.h"
#include "common/core/temp_file.h"
#include "platform/codepage.h"
#include "platform/path_text.h"
#include "platform/core/ui_port.h"
#include "store/compress_errors.h"
#include "store/object_store.h"
#include "topics/keywords_list_view.h"
#include "topics/model/keywords_list.h"
#include "topics/model/topic_list.h"
#include "topics/topic_tree_view.h"
#include "viewer/my_rich_edit.h"
#include "viewer/nv_rich_edit.h"

namespace app {

using topics::TTopicNode;

namespace {

// Lowercases ASCII letters only, so an extension typed in capitals still matches the lower-case
// constants.
std::string LowerExt(const std::string& fileName) {
    std::string ext = ExtractFileExt(fileName);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

bool IsDocumentExt(const std::string& ext) {
    // Exact comparisons, so callers pass the result of LowerExt.
    return ext == DocumentExt || ext == HelpDocumentExt || ext == OldDocumentExt;
}

bool DocumentFileExists(const std::string& path) {
    std::error_code ec;
    // The error_code overload makes an unreadable path count as missing instead of throwing.
    return std::filesystem::exists(path, ec);
}

// Through the UiPort: the message dialogs in the program, scripted answers in tests.
void ShowSessionError(QWidget*, const std::string& text) { platform::TellError(text); }

}  // namespace

void TDocumentSession::NoteShownTopic(int32_t recNum) {
    // Ignored while a work document is open or when the shown file is not the last opened one;
    // SaveSettingsFile writes the value out.
    if (!workDocument_ && SameFileName(lastOpenedFile_, frame_.CurrentFileName())) lastMainTopic_ = recNum;
}

// Checks run in order: an empty name, then a missing file when mustExist is set, then a wrong
// extension, which is reported. For example, topic "Intro" with topicNumber 3 navigates to
// "Intro::3". A number of 0 or below leaves the key as the bare topic.
void TDocumentSession::OpenDocument(const std::string& fileName, const std::string& topic, bool, bool mustExist,
                                    int32_t topicNumber) {
    if (fileName.empty()) return;
    if (mustExist && !DocumentFileExists(fileName)) return;
    if (!IsDocumentExt(LowerExt(fileName))) {
        ShowSessionError(frame_.ParentForm(), SInvalidFileType);
        return;
    }
    // The same file stays open and is only navigated to; a different one is closed first.
    if (frame_.IsDocumentOpen() && !SameFileName(fileName, frame_.CurrentFileName())) CloseDocumentAndRefresh();
    if (!frame_.IsDocumentOpen()) {
        try {
            // Exceptions from the open are reported here and skip the navigation; OpenFile has
            // already closed the half-open document.
            if (!OpenFile(fileName)) return;
        } catch (const std::exception& e) {
            platform::TellFailure(e);
            return;
        }
        if (!workDocument_) NoteDocumentFolder();
    }
    std::string key = topic;
    if (topicNumber > 0) key += "::" + std::to_string(topicNumber);
    // Also runs when the requested document was already open.
    frame_.GoToTopicKey(key);
}

void TDocumentSession::NoteDocumentFolder() {
    const std::string folder = ExtractFilePath(frame_.CurrentFileName());
    // Skipped when the temp folder's path begins with the document's folder.
    if (!common::GetTempFolder().starts_with(folder)) LastDocumentFolder = folder;
}

void TDocumentSession::OpenKeepingHistory(const std::string& fileName, const std::string& key, bool flag) {
    // The outer value is restored on both the normal and the exception path, so nested calls leave
    // the flag as they found it.
    const bool outer = keepHistory_;
    keepHistory_ = true;
    try {
        OpenDocument(fileName, key, flag, true, 0);
    } catch (...) {
        keepHistory_ = outer;
        throw;
    }
    keepHistory_ = outer;
}

bool TDocumentSession::OpenFile(const std::string& fileName, const std::string& workStoreName) {
    const std::string ext = LowerExt(fileName);
    if (!IsDocumentExt(ext)) return false;
    // Held for the whole open, including the wait form and FinishOpen.
    TBusySection busy(frame_.busy_);
    // An old-format file names itself through VKNFileName and uses a store only when workStoreName
    // is given. Other formats clear VKNFileName and use the file itself as the store.
    if (ext == OldDocumentExt) {
        frame_.topicList_->VKNFileName = FileKey(fileName);
        if (!workStoreName.empty()) frame_.topicList_->SetODBFileName(FileKey(workStoreName));
    } else {
        frame_.topicList_->VKNFileName.clear();
        frame_.topicList_->SetODBFileName(FileKey(fileName));
    }
    // Set before loading; a failed open clears it again through CloseDocument.
    lastOpenedFile_ = fileName;

    TWaitForm wait(&frame_);
    wait.LongopPanel()->OnEnableParent = [this](bool enable) { frame_.LongOpStateChanged(enable); };
    // The wait form reports progress even when the main window is hidden; it is just not shown
    // then.
    if (frame_.window()->isVisible()) wait.show();
    frame_.waitForm_ = &wait;
    wait.LongopPanel()->StartNoCancel(QString(SOpeningReadOnly) + platform::PathToQString(ExtractFileName(fileName)));
    // Drops the file from history unless the topic list already reported the error, then closes
    // without saving and refreshes the commands.
    auto releaseFailedOpen = [&] {
        if (!frame_.topicList_->openErrorReported) frame_.visited_.RemoveHistoryFile(fileName);
        // A failed open writes nothing into the half-opened document.
        frame_.topicList_->isForcedReadOnly = true;
        CloseDocument(false);
        frame_.RefreshCommands();
    };
    try {
        // Reset for each open so the previous document's flags do not carry over.
        frame_.topicList_->isForcedReadOnly = false;
        frame_.topicList_->isHelpDocument = false;
        // The password is asked before the topics load (a repair writes); the
        // first topic is read when it is shown, and its damage is that topic's.
        try {
            frame_.topicList_->SetActive(true);
        } catch (const store::EInvalidKey&) {
            // A wrong key surfaces as the password message.
            throw platform::Exception(SPasswordNotVerified);
        }
        if (ext == HelpDocumentExt) {
            const int32_t id = frame_.topicList_->GetCmdTopicId();
            // A help document without a command topic id fails the open.
            if (id == 0) throw platform::Exception(SInvalidVkhelp);
            if (TTopicNode* node = frame_.topicList_->FindNodeByRecNum(static_cast<uint32_t>(id)))
                frame_.topicList_->SelectNode(node);
            PruneHelpHistory(fileName);
        }
        frame_.ApplyAutoExpand();
    } catch (...) {
        // wait is a local, so waitForm_ is cleared before any exit to keep the frame from pointing
        // at a destroyed form.
        wait.LongopPanel()->Finish();
        frame_.waitForm_ = nullptr;
        releaseFailedOpen();
        throw;
    }
    wait.LongopPanel()->Finish();
    frame_.waitForm_ = nullptr;

    // What fails from here on (a settings record that cannot be saved) fails the
    // open just the same: no half-open document stays.
    try {
        FinishOpen();
    } catch (...) {
        releaseFailedOpen();
        throw;
    }
    return true;
}

void TDocumentSession::FinishOpen() {
    if (frame_.IsOldFormatDocument()) {
        // Font and tab stops come from the old format's own fields first; ApplyListSettings then
        // applies the stored list settings.
        frame_.ApplyListFont(platform::FromCodePage(frame_.topicList_->fontName), frame_.topicList_->fontSize, false);
        frame_.SetTabSize(frame_.topicList_->vknTabSize);
    }
    frame_.topicList_->Tree().ClearSelection();
    ApplyListSettings();
    LoadKeywordPage();
    if (frame_.topicList_->IsVknFilechangedToSeq())
        platform::TellInfo(SSortedViewOff);
    frame_.navigation_.FocusControl(frame_.topicTree_);
    // Jumps survive only opens made through OpenKeepingHistory.
    if (!keepHistory_) frame_.dataModule_->ClearJumps();
    frame_.view_.RememberBaseFontSize();
    documentTitle_ = QFileInfo(platform::PathToQString(frame_.CurrentFileName())).completeBaseName();
    // For example, a file named "notes.ext" gives the title "Notes".
    if (!documentTitle_.isEmpty()) documentTitle_[0] = documentTitle_[0].toUpper();
    if (!workDocument_) frame_.AddRecentFile(frame_.CurrentFileName());
    frame_.StartNameWarmup();
}

void TDocumentSession::PruneHelpHistory(const std::string& fileName) {
    topics::TVTTopicList& list = *frame_.topicList_;
    frame_.visited_.PruneHistory(fileName, [&](const TVisitedTopics::Entry& entry) {
        // Looks up the entry by record number first and falls back to parsing its topic name. An
        // entry is pruned only when its topic is found and hidden; entries whose topic cannot be
        // found stay.
        TTopicNode* node = entry.recNum > 0 ? list.FindNodeByRecNum(static_cast<uint32_t>(entry.recNum)) : nullptr;
        if (!node) {
            int number = -1;
            std::string text;
            node = frame_.ParseTopicKey(entry.topicName, number, text);
        }
        return node && !node->visible;
    });
}

void TDocumentSession::ApplyListSettings() {
    if (!frame_.IsDocumentOpen()) return;
    auto misc = frame_.topicList_->GetListMisc();
    // These flags are written back as false on every open by the Save below.
    misc->SetPinFlag(false);
    misc->SetRestoreFlag(false);
    misc->SetGlobalRestoreFlag(false);
    misc->SetIsMaxFlag(false);
    frame_.viewer_->SetPlainTextMode(misc->GetPlainTextFlag());
    // Called for its effect; the returned editor is not used.
    frame_.GetWorkEditor();
    frame_.topicList_->SetListColor(static_cast<int32_t>(misc->GetListColor()));
    frame_.ApplyListFont(platform::FromCodePage(misc->GetListFontName()), misc->GetListFontSize(),
                         misc->GetIsListBoldFlag());
    // A size of 0 means the default stops, never the stops of the document before.
    frame_.SetTabSize(misc->GetTabSize());
    frame_.SplitterMoved();
    // The topic last shown in this run, found by its record number when it has one.
    const TVisitedTopics::Entry* last = frame_.visited_.LastVisited(frame_.CurrentFileName());
    const std::string key = last ? last->topicName : std::string();
    TTopicNode* lastNode =
        last && last->recNum > 0 ? frame_.topicList_->FindNodeByRecNum(static_cast<uint32_t>(last->recNum)) : nullptr;
    // The first topic is selected only when nothing was visited and nothing is selected.
    if (key.empty() && frame_.topicList_->Tree().SelectedCount() == 0)
        if (TTopicNode* first = frame_.topicList_->Tree().GetFirst()) frame_.SelectTopic(first);
    if (!frame_.ShownTopic()) {
        const auto selected = frame_.topicList_->Tree().SelectedNodes();
        // A topic that cannot be shown is told as when it is chosen; the document stays open.
        if (!selected.empty()) frame_.HandleErrors([&] { frame_.ShowTopic(selected.front(), false, false); });
    }
    // The stored selection and shown-topic fields are reset and saved; a failing Save propagates
    // and fails the open.
    misc->SetListOfSelItems("");
    misc->SetListOfOpenItems("");
    misc->SetListOfActiveItems("");
    misc->SetShownTopic(static_cast<uint32_t>(-1));
    misc->SetShownTopicSelStart(0);
    misc->SetShownTopicSelLength(0);
    misc->SetShownTopicTopPos(0);
    misc->SetShowJumpsFlag(true);
    misc->Save();
    // Pending events are handled before the final navigation to the last visited topic.
    QCoreApplication::processEvents();
    frame_.HandleErrors([&] {
        // Without a node found by record number, navigation goes by key, which is empty when this
        // file has no visited entry.
        if (!lastNode) {
            frame_.GoToTopicKey(key);
            return;
        }
        frame_.SelectTopic(lastNode);
        if (frame_.ShownTopic() != lastNode) frame_.ShowTopic(lastNode, true, true);
    });
}

void TDocumentSession::LoadKeywordPage() {
    // Cleared first so a previous document's keywords never remain.
    frame_.keywords_->Clear();
    store::TKWODB* db = frame_.topicList_->theKWODB();
    // Loaded only when a keyword store exists and the document is not an old-format file.
    if (db && !frame_.topicList_->isVknFile()) {
        try {
            db->LoadTree(*frame_.keywords_, store::kRecKeywordTree, SKeywordsCaption);
        } catch (const std::exception& e) {
            // Both copies of the index damaged: the topics open without it.
            if (!store::IsStoredDamage(e)) throw;
            frame_.keywords_->Clear();
            platform::TellWarning("The keyword index of this file is damaged and could not be read. The file is "
                                  "opened without it.");
        }
    }
    TTopicNode* first = frame_.keywords_->Tree().GetFirst();
    // The page is shown only when the index has at least one keyword.
    frame_.SetKeywordPageVisible(first != nullptr);
    if (first) {
        frame_.keywords_->Tree().ClearSelection();
        frame_.keywords_->Tree().SetSelected(first, true);
        frame_.keywords_->Tree().SetFocusedNode(first);
        // The view shows that selection, and Display can act on it.
        const QModelIndex index = frame_.keywordsView_->Model().IndexOf(first);
        if (index.isValid())
            frame_.keywordsView_->selectionModel()->setCurrentIndex(
                index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
}

void TDocumentSession::SetDocumentOpen(bool value) {
    // Does nothing when the document is already in the requested state.
    if (value == frame_.IsDocumentOpen()) return;
    if (!value) {
        CloseDocument();
        return;
    }
    // Reopens the last opened file if it still exists, and throws whenever no document ends up
    // open, including when no file is remembered.
    if (!lastOpenedFile_.empty() && DocumentFileExists(lastOpenedFile_)) OpenDocument(lastOpenedFile_, "", false, true, 0);
    if (!frame_.IsDocumentOpen()) throw platform::Exception(SCanNotOpenDocument);
}

void TDocumentSession::SaveWindowPlacement() {
    // Read-only documents keep their stored placement.
    if (!frame_.IsDocumentOpen() || frame_.topicList_->IsReadOnly()) return;
    auto misc = frame_.topicList_->GetListMisc();
    // normalGeometry gives the restored-size rectangle even while the window is maximized.
    const QRect r = frame_.window()->normalGeometry();
    misc->SetX(r.left());
    misc->SetY(r.top());
    misc->SetW(r.width());
    misc->SetH(r.height());
    misc->SetListWidth(frame_.listPanel_->width());
    misc->SetIsMaxFlag(false);
    misc->SetGlobalRestoreFlag(false);
    // Reset first so that no stale topic is stored when none is shown.
    misc->SetShownTopic(static_cast<uint32_t>(-1));
    misc->SetShownTopicSelStart(0);
    misc->SetShownTopicSelLength(0);
    misc->SetShownTopicTopPos(0);
    if (frame_.ShownTopic()) {
        // Stores the topic's absolute index in the tree, not its record number.
        misc->SetShownTopic(static_cast<uint32_t>(frame_.topicList_->Tree().AbsoluteIndex(frame_.ShownTopic())));
        misc->SetShownTopicSelStart(frame_.viewer_->ActualSelPos());
        misc->SetShownTopicSelLength(frame_.viewer_->Editor->textCursor().selectionEnd() -
                                     frame_.viewer_->Editor->textCursor().selectionStart());
        misc->SetShownTopicTopPos(frame_.viewer_->GetTopVisiblePos());
    }
    misc->Save();
}

void TDocumentSession::SaveSettingsFile() {
    // A work document never writes the settings file.
    if (workDocument_) return;
    TViewerSettings settings;
    settings.listWidth = frame_.ListWidth();
    settings.zoomPercent = frame_.ZoomPercent();
    settings.lastOpenedFile = lastOpenedFile_;
    settings.lastMainTopic = lastMainTopic_;
    frame_.persistence_.SaveSettingsFile(settings);
}

void TDocumentSession::SaveAndDeactivate(bool save) {
    if (!frame_.IsDocumentOpen()) {
        frame_.keywords_->Clear();
        return;
    }
    frame_.longOpPanel_->StartNoCancel(SClosingFile);
    // Only the first failure is kept; later ones are dropped.
    std::exception_ptr failure;
    // Every step runs; the first failure is reported after the document is inactive.
    auto step = [&](const std::function<void()>& f) {
        try {
            f();
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    };
    if (save) {
        step([this] { SaveWindowPlacement(); });
        step([this] { SaveSettingsFile(); });
    }
    step([this] { frame_.topicList_->SetActive(false); });
    // Clear runs only when the deactivation left the list active.
    if (frame_.topicList_->Active()) step([this] { frame_.topicList_->Clear(); });
    frame_.keywords_->Clear();
    frame_.SetKeywordPageVisible(false);
    frame_.longOpPanel_->Finish();
    // Rethrown only after the keyword page is hidden and the long-operation panel is finished.
    if (failure) std::rethrow_exception(failure);
}

bool TDocumentSession::CloseDocument(bool save) {
    // The popup's text and links belong to the document that closes.
    if (QWidget* popup = frame_.PopupTopic()) popup->hide();
    std::exception_ptr failure;
    try {
        // The frame is reset below whether or not saving succeeded.
        SaveAndDeactivate(save);
    } catch (...) {
        failure = std::current_exception();
    }
    frame_.SetListVisible(true);
    frame_.ClearTopicDisplay();
    frame_.topicList_->VKNFileName.clear();
    // The store name is cleared only once the list is really inactive.
    if (!frame_.topicList_->Active()) frame_.topicList_->SetODBFileName("");
    lastOpenedFile_.clear();
    frame_.pages_->setCurrentWidget(frame_.pageTopics_);
    frame_.SetViewerFont(DefaultViewerFontName, DefaultViewerFontSize);
    frame_.searchPage_->ClearSearchResults();
    workDocument_ = false;
    // CloseWorkDocument reports this flag.
    closeFailed_ = failure != nullptr;
    if (failure) {
        try {
            // Only std::exception failures are told here; any other type leaves CloseDocument from
            // this point.
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            platform::TellFailure(e);
        }
    }
    // Always true; failure is reported through closeFailed_.
    return true;
}

void TDocumentSession::CloseDocumentAndRefresh() {
    CloseDocument();
    frame_.RefreshCommands();
}

bool TDocumentSession::OpenWorkDocument(const std::string& fileName) {
    if (frame_.IsDocumentOpen()) CloseDocumentAndRefresh();
    // Set before the open so that OpenDocument and FinishOpen skip recording the name.
    workDocument_ = true;
    OpenDocument(fileName, "", false, false, 0);
    if (!frame_.IsDocumentOpen()) workDocument_ = false;
    // False also when some other file ended up open.
    return frame_.IsDocumentOpen() && SameFileName(frame_.CurrentFileName(), fileName);
}

bool TDocumentSession::CloseWorkDocument() {
    CloseDocument(false);
    frame_.RefreshCommands();
    return !closeFailed_;
}

void TDocumentSession::WorkDocumentNamed() {
    if (!workDocument_ || !frame_.IsDocumentOpen()) return;
    workDocument_ = false;
    frame_.AddRecentFile(frame_.CurrentFileName());
    NoteDocumentFolder();
    TTopicNode* shown = frame_.ShownTopic();
    if (!shown) return;
    const auto recNum = static_cast<int32_t>(shown->recNum);
    // Only a visible topic enters the history, but the settings note it either way.
    if (shown->visible) frame_.visited_.AddHistoryEntry(frame_.CurrentFileName(), frame_.topicList_->GetTopicName(shown), recNum);
    NoteShownTopic(recNum);
}

void TDocumentSession::CloseFileCommand() {
    if (frame_.IsDocumentOpen()) CloseDocumentAndRefresh();
}

void TDocumentSession::OpenFileCommand() {
    TBusySection busy(frame_.busy_);
    const std::string file = frame_.dataModule_->ExecuteOpenDialog(frame_.ParentForm(), SOpenDialogTitle,
                                                                   platform::PathToQString(LastDocumentFolder));
    // A cancelled dialog gives an empty name and opens nothing.
    if (!file.empty()) OpenDocument(file, "", false, true, 0);
}

}  // namespace app
