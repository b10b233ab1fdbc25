/*
 * Follows links that leave the shown document by building a request from the command and target
 * and letting viewer::DecideLink choose the action. A missing document or file reports a single
 * error. A document link records the place being left through PushPlaceLeft, then has the frame
 * open the linked document. Every other action first asks the questions from UiQuestions through
 * ConfirmLinkDecision, then goes to the data module's ShellOpen. Viewers prepared here share the
 * same questions and document folder, so their own web links behave as the runner's do.
 */
#include "app/frame/link_runner.h"

#include "app/app_constants.h"
#include "app/data_module.h"
#include "app/viewer_frame.h"
#include "platform/codepage.h"
#include "platform/path_text.h"
#include "platform/core/ui_port.h"
#include "topics/model/topic_list.h"
#include "viewer/link_decision.h"
#include "viewer/nv_rich_edit.h"

namespace app {

namespace {

// Only a Yes answer counts as consent; any other modal result declines.
bool AskLarge(const QString& question) {
    return platform::Ui().AskLarge(question.toStdString()) == platform::ModalResult::Yes;
}

// The pair handed to the link decision code: the first asks about a web address, the second about
// an external file, each as a large question.
viewer::TLinkQuestions UiQuestions() {
    return {[](const QString& address) { return AskLarge(viewer::WebSiteQuestion(address)); },
            [](const QString& path) { return AskLarge(viewer::ExternalFileQuestion(path)); }};
}

}  // namespace

QString TLinkRunner::DocumentFolder() const { return platform::PathToQString(frame_.DocumentFolder()); }

void TLinkRunner::PrepareViewer(viewer::TNvRichEdit& viewer) {
    // The folder is captured as a call rather than a value, so the viewer resolves against
    // whichever document is open at the moment of the click.
    viewer.DocumentFolder = [this] { return DocumentFolder(); };
    viewer.OnConfirmExternalFile = UiQuestions().askExternalFile;
}

// The place left comes from one of two sources. With a topic id, the caller's name and positions
// are used with the shown topic's record number. With -1, the single selected tree node gives the
// name and record number, the viewer gives its top visible position, and openFlag is dropped.
void TLinkRunner::PushPlaceLeft(int topicId, const std::string& topicName, int topPos, bool openFlag) {
    TvkdDataM* data = frame_.DataModule();
    topics::TVTTopicList& list = frame_.TopicList();
    // The record number finds the place again where names repeat.
    if (topicId != -1) {
        if (topics::TTopicNode* shown = frame_.ShownTopic())
            data->PushJump(frame_.CurrentFileName(), topicName, topicId, topPos, openFlag, false,
                           static_cast<int32_t>(shown->recNum));
        return;
    }
    // With no selection or several selected topics there is no single place to record, so nothing
    // is pushed.
    if (list.Tree().SelectedCount() != 1) return;
    topics::TTopicNode* selected = list.Tree().SelectedNodes().front();
    data->PushJump(frame_.CurrentFileName(), list.GetTopicName(selected), -1, frame_.Viewer()->GetTopVisiblePos(),
                   false, false, static_cast<int32_t>(selected->recNum));
}

void TLinkRunner::ExecuteLink(const std::string& command, const std::string& target, bool, int topicId,
                              const std::string& topicName, int topPos, bool openFlag, bool confirmWeb) {
    if (!frame_.IsDocumentOpen()) return;
    viewer::TLinkRequest request;
    request.command = command;
    // The target arrives in the document's code page and is converted before deciding; the
    // decision's key is converted back for the frame.
    request.target = platform::FromCodePage(target);
    request.confirmWeb = confirmWeb;
    // Relative names resolve against the folder; the process's current folder stays.
    request.documentFolder = DocumentFolder();
    const viewer::TLinkDecision decision = viewer::DecideLink(request);
    switch (decision.action) {
    case viewer::TLinkAction::Nothing: return;
    case viewer::TLinkAction::DocumentMissing:
    case viewer::TLinkAction::FileMissing: platform::TellError(SJumpFileNotExist); return;
    case viewer::TLinkAction::OpenDocument:
        // PushPlaceLeft reads the current file name and shown topic, so it runs before the linked
        // document opens.
        PushPlaceLeft(topicId, topicName, topPos, openFlag);
        frame_.OpenLinkedDocument(platform::PathFromQString(decision.target),
                                  platform::ToCodePage(decision.key), decision.hasKey && openFlag);
        return;
    default: break;
    }
    // Every other action ends up here; a declined question stops before anything is launched.
    if (!viewer::ConfirmLinkDecision(decision, UiQuestions())) return;
    // Relative targets resolve against the document folder; a text-application launch selects the
    // text program, and anything else passes TShellProgram::None.
    frame_.DataModule()->ShellOpen(request.documentFolder, decision.target,
                                   decision.launch == viewer::TLaunchKind::TextApplication
                                       ? TShellProgram::TextApplication
                                       : TShellProgram::None);
}

}  // namespace app
