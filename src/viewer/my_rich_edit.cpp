/*
 * Adds the viewer's paste, drop, link and input hooks to the base rich edit. Every paste, whether
 * from the keyboard, the context menu or a mime insertion, goes through Paste, which picks plain
 * text, fixed-up web-page RTF, the own RTF reader or the base insertion. A drop sets inDrop_ so
 * that the base inserts dragged data itself. Mouse presses, moves and double clicks look up the
 * link run under the pointer and offer it to OnLinkNotify before the base sees them, and each
 * press remembers the run's start for URLClick.
 */
#include "viewer/my_rich_edit.h"

#include <QClipboard>
#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTextCursor>
#include <QTimer>
#include <QUrl>

#include "platform/core/ui_port.h"
#include "platform/rtf/rtf.h"
#include "viewer/clipboard_data.h"
#include "viewer/paste_links.h"

namespace viewer {

namespace rtf = platform::rtf;

namespace {

const char* const kNewPictureWarning =
    "Warning: Pasted data contains a picture in new format that will not be viewable on older Windows versions.";

}  // namespace

// The flag is only ever raised here; a false argument leaves PlainTextPaste as the base set it.
TMyRichEdit::TMyRichEdit(QWidget* parent, bool plainTextPaste) : common::TMyRxRichEdit(parent) {
    if (plainTextPaste) PlainTextPaste = true;
}

QByteArray TMyRichEdit::StreamOutRtf() const {
    return SelectionStreaming ? rtf::WriteRtf(textCursor()) : rtf::WriteRtf(*document());
}

void TMyRichEdit::PasteFromClipboard() {
    // A set clipboardSource_ replaces the system clipboard; a null answer from either one pastes
    // nothing, because Paste returns on null.
    const QMimeData* data =
        clipboardSource_ ? clipboardSource_() : QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    Paste(data);
}

void TMyRichEdit::insertFromMimeData(const QMimeData* source) {
    // While the base handles a drop, it inserts the dragged data itself; Paste's rules apply to
    // pastes only.
    if (inDrop_) {
        common::TMyRxRichEdit::insertFromMimeData(source);
        return;
    }
    Paste(source);
}

void TMyRichEdit::Paste(const QMimeData* source) {
    // A read-only viewer takes no paste.
    if (!source || isReadOnly()) return;
    const TClipboardData clipboard(source);
    const std::string sourceUrl = GetHtmlSourceUrl(clipboard);
    // Text-only pastes, whether requested or because the clipboard holds nothing else, insert the
    // wide text and never the rich formats.
    if (PlainTextPaste || clipboard.ClipboardHasTextOnly()) {
        PasteClipboardText(clipboard);
        return;
    }
    // A non-empty source address marks copied web-page HTML: its RTF is pasted with its links
    // fixed against that address, and with no RTF the text is pasted instead.
    if (!sourceUrl.empty()) {
        const std::string rtfText = clipboard.GetClipboardRtf();
        if (rtfText.empty()) {
            PasteClipboardText(clipboard);
            return;
        }
        PasteRtf(FixPastedHtmlLinks(rtfText, sourceUrl));
        return;
    }
    const std::string rtfText = clipboard.GetClipboardRtf();
    // The picture marker only raises the warning; the paste still goes on below.
    if (rtfText.find("\\pict{\\*\\picprop{\\sp") != std::string::npos) platform::TellWarning(kNewPictureWarning);
    // When the own rule allows it, the clipboard RTF is read by the own reader, and an empty RTF
    // pastes nothing; otherwise the base insertion takes the data.
    if (CanPasteRichTextSpecial(clipboard)) {
        if (!rtfText.empty()) PasteRtf(rtfText);
        return;
    }
    common::TMyRxRichEdit::insertFromMimeData(source);
}

void TMyRichEdit::PasteClipboardText(const TClipboardData& clipboard) {
    const QString text = clipboard.GetClipboardWideText();
    if (!text.isEmpty()) InsertPlainText(text);
}

// One edit block makes the whole read a single undo step; the selection option has the reader
// insert at the cursor.
void TMyRichEdit::PasteRtf(const std::string& rtfText) {
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    try {
        rtf::ReadOptions options;
        options.selection = true;
        rtf::ReadRtf(QByteArray::fromStdString(rtfText), cursor, options);
    } catch (const rtf::ERtfError&) {
        // Nothing readable: nothing is pasted, as the control would paste nothing.
    }
    // The block is closed on the failure path too, and setting the cursor back moves the caret to
    // where the read left it.
    cursor.endEditBlock();
    setTextCursor(cursor);
}

bool TMyRichEdit::CanPasteRichTextSpecial(const TClipboardData& clipboard) const {
    // Pictures or files go to the base insertion; data with no text goes the own way, and text
    // counts only with RTF beside it.
    if (clipboard.HasPicture() || clipboard.HasFiles()) return false;
    if (!clipboard.ClipboardHasText()) return true;
    return clipboard.ClipboardHasRtf();
}

QStringList TMyRichEdit::FilesForViewer(const QMimeData* data) const {
    QStringList files;
    // Only a read-only control with an OnDropFiles hook hands drops to the viewer, and only URLs
    // naming local files count; anything else yields an empty list.
    if (!isReadOnly() || !OnDropFiles || !data || !data->hasUrls()) return files;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) files << url.toLocalFile();
    return files;
}

void TMyRichEdit::dragEnterEvent(QDragEnterEvent* event) {
    // A drag carrying local files for the viewer is accepted outright; any other drag gets the
    // base's handling.
    if (!FilesForViewer(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
        return;
    }
    common::TMyRxRichEdit::dragEnterEvent(event);
}

void TMyRichEdit::dragMoveEvent(QDragMoveEvent* event) {
    if (!FilesForViewer(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
        return;
    }
    common::TMyRxRichEdit::dragMoveEvent(event);
}

void TMyRichEdit::dropEvent(QDropEvent* event) {
    // When the viewer declines the files, the drop falls through to the base like any other drop.
    if (const QStringList files = FilesForViewer(event->mimeData()); !files.isEmpty() && OnDropFiles(files)) {
        event->acceptProposedAction();
        return;
    }
    // inDrop_ routes the base's insertFromMimeData call straight to the base for the length of the
    // drop.
    inDrop_ = true;
    common::TMyRxRichEdit::dropEvent(event);
    inDrop_ = false;
}

bool TMyRichEdit::NotifyLink(TLinkMessage message, QMouseEvent* event) {
    // Gives no notification while Alt has turned LinkEvents off or no hook is set; false lets the
    // caller give the event to the base.
    if (!LinkEvents || !OnLinkNotify) return false;
    const QPoint pos = event->position().toPoint();
    const common::TLinkRun run = LinkRunAt(CharIndexAt(pos));
    if (run.kind == common::TLinkKind::None) return false;
    return OnLinkNotify(message, run.start, run.end, event->modifiers(), pos);
}

void TMyRichEdit::mousePressEvent(QMouseEvent* event) {
    const common::TLinkRun run = LinkRunAt(CharIndexAt(event->position().toPoint()));
    // Recorded on every press, and -1 off a link, so URLClick moves the caret only for a press
    // that started on a link.
    pressedLinkStart_ = run.kind == common::TLinkKind::None ? -1 : run.start;
    TLinkMessage message = TLinkMessage::LButtonDown;
    if (event->button() == Qt::RightButton) message = TLinkMessage::RButtonDown;
    else if (event->button() == Qt::MiddleButton) message = TLinkMessage::MButtonDown;
    // When the viewer takes the press, the base never sees it, so the caret and selection stay
    // put; OnMouseDownEx is called either way.
    if (NotifyLink(message, event)) {
        event->accept();
    } else {
        common::TMyRxRichEdit::mousePressEvent(event);
    }
    if (OnMouseDownEx) OnMouseDownEx(this, event->button(), event->modifiers(), event->position().toPoint());
}

void TMyRichEdit::mouseMoveEvent(QMouseEvent* event) {
    common::TMyRxRichEdit::mouseMoveEvent(event);
    // Hover notifications come only while no button is held, so dragging a selection over links
    // shows no hints.
    if (event->buttons() == Qt::NoButton) NotifyLink(TLinkMessage::SetCursor, event);
}

void TMyRichEdit::mouseDoubleClickEvent(QMouseEvent* event) {
    // A refusal drops the double click before the link check, so a link double click is dropped
    // too.
    if (OnParentDblClick && !OnParentDblClick()) {
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton && NotifyLink(TLinkMessage::LButtonDblClk, event)) {
        event->accept();
        return;
    }
    common::TMyRxRichEdit::mouseDoubleClickEvent(event);
}

void TMyRichEdit::URLClick(const QString& urlText, Qt::MouseButton button) {
    // Ignored while Alt holds link events off.
    if (!LinkEvents) return;
    // The caret goes into the clicked link, so that its run can be found from there.
    if (pressedLinkStart_ >= 0) SetSelStart(pressedLinkStart_);
    common::TMyRxRichEdit::URLClick(urlText, button);
}

void TMyRichEdit::keyPressEvent(QKeyEvent* event) {
    if (OnKeyDown && OnKeyDown(event->key(), event->modifiers())) {
        event->accept();
        return;
    }
    const bool shiftInsert = event->key() == Qt::Key_Insert && (event->modifiers() & Qt::ShiftModifier);
    // Shift+Insert and the platform's paste key go to the own paste instead of the base's.
    if (shiftInsert || event->matches(QKeySequence::Paste)) {
        PasteFromClipboard();
        event->accept();
        return;
    }
    common::TMyRxRichEdit::keyPressEvent(event);
}

void TMyRichEdit::keyReleaseEvent(QKeyEvent* event) {
    if (OnKeyUp) OnKeyUp(event->key(), event->modifiers());
    common::TMyRxRichEdit::keyReleaseEvent(event);
}

void TMyRichEdit::focusInEvent(QFocusEvent* event) {
    common::TMyRxRichEdit::focusInEvent(event);
    // Queued with zero delay, so the hook runs after the base's focus handling returns; the hook
    // is checked again because it may have been cleared in between.
    if (OnFocusEntered) QTimer::singleShot(0, this, [this] {
            if (OnFocusEntered) OnFocusEntered();
        });
}

}  // namespace viewer
