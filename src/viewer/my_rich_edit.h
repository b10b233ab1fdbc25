#pragma once
// The rich edit inside the topic viewer: the base rich edit with its own paste (text
// only on request, web-page rich text with its links made absolute, a warning for
// pictures of the new kind), link notifications to the viewer (hover and clicks on
// link runs, answered by the viewer or left to the base rich edit), a double click
// that the viewer may refuse, selection-only streaming on request, and the viewer's
// key, focus and drop hooks.
#include <QByteArray>
#include <QPoint>
#include <functional>

#include "common/rich_edit.h"

class QMimeData;

namespace viewer {

class TClipboardData;

enum class TLinkMessage { SetCursor, LButtonDown, LButtonDblClk, RButtonDown, MButtonDown };

class TMyRichEdit : public common::TMyRxRichEdit {
    Q_OBJECT
public:
    TMyRichEdit(QWidget* parent, bool plainTextPaste);

    // Called at the end of every mouse-down.
    std::function<void(TMyRichEdit*, Qt::MouseButton, Qt::KeyboardModifiers, QPoint)> OnMouseDownEx;
    // Streaming out acts on the selection only.
    bool SelectionStreaming = false;
    // Link notifications reach the viewer (off while Alt is held).
    bool LinkEvents = true;

    // Hooks of the viewer (the control's parent).
    // A link run was hovered or clicked; true when the viewer handled it.
    std::function<bool(TLinkMessage, int cpMin, int cpMax, Qt::KeyboardModifiers, QPoint viewportPos)> OnLinkNotify;
    // Asked before a double click; false drops it.
    std::function<bool()> OnParentDblClick;
    // true: the key is taken.
    std::function<bool(int key, Qt::KeyboardModifiers)> OnKeyDown;
    std::function<void(int key, Qt::KeyboardModifiers)> OnKeyUp;
    // After the control got the focus (queued).
    std::function<void()> OnFocusEntered;
    // Files dropped on a read-only control; true when taken.
    std::function<bool(const QStringList& files)> OnDropFiles;

    // Where pastes read from; the system clipboard unless set (tests set their own).
    using ClipboardSource = std::function<const QMimeData*()>;
    void SetClipboardSource(ClipboardSource source) { clipboardSource_ = std::move(source); }

    // The paste of the control (Ctrl+V, Shift+Insert, the context menu).
    void PasteFromClipboard();
    // The whole content, or the selection while SelectionStreaming is set.
    QByteArray StreamOutRtf() const;

protected:
    void insertFromMimeData(const QMimeData* source) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void URLClick(const QString& urlText, Qt::MouseButton button) override;

private:
    void Paste(const QMimeData* source);
    void PasteClipboardText(const TClipboardData& clipboard);
    void PasteRtf(const std::string& rtf);
    bool CanPasteRichTextSpecial(const TClipboardData& clipboard) const;
    // Local files of a drop that goes to the viewer (read-only control only).
    QStringList FilesForViewer(const QMimeData* data) const;
    bool NotifyLink(TLinkMessage message, QMouseEvent* event);

    ClipboardSource clipboardSource_;
    bool inDrop_ = false;
    int pressedLinkStart_ = -1;
};

}  // namespace viewer
