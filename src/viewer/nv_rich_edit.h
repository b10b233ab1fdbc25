#pragma once
// The topic viewer: one rich edit (`Editor`) that shows a topic text, RTF or plain,
// with its link commands either as their shown text formatted as links
// (showHHMLJumps) or as written and clickable (showPlainJumps); detected web
// addresses become links too. Positions given out and taken in are topic-text
// positions; the viewer converts them to and from the shown text. It raises events
// for link hovers and clicks but never follows a link command itself; web addresses
// it opens through the launcher, asking first where the safety rules say so.
#include <QColor>
#include <QPoint>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <string>

#include "common/rich_edit_attributes.h"
#include "platform/core/exception.h"
#include "viewer/link_positions.h"
#include "viewer/my_rich_edit.h"

namespace topics {
class TTopicTextWriter;
}

namespace viewer {

enum TShiftStateFlag : unsigned {
    ssShift = 1,
    ssAlt = 2,
    ssCtrl = 4,
    ssLeft = 8,
    ssRight = 16,
    ssMiddle = 32,
    ssDouble = 64,
};
using TShiftState = unsigned;

enum TNvWhichClipbrdMenu { nvCut = 0, nvCopy = 1, nvPaste = 2 };

class TNvRichEdit;

// Strings are document bytes (the code page of the topic text).
using TNvRichLinkEvent = std::function<void(TNvRichEdit* sender, const std::string& command, const std::string& linkText,
                                            const std::string& wholeCommand, int linkPos, TShiftState shiftState,
                                            QPoint point)>;
using TNvRichHoverLinkEvent =
    std::function<void(TNvRichEdit* sender, const std::string& command, const std::string& target)>;
using TNvRichDropFilesEvent = std::function<void(TNvRichEdit* sender, const QStringList& fileNames)>;
using TNvRichClipbrdMenuStateEvent = std::function<void(TNvRichEdit* sender, TNvWhichClipbrdMenu which, bool state)>;

class EViewerError : public platform::Exception {
public:
    using platform::Exception::Exception;
};

class TNvRichEdit : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxLinkedTextLength = 10485760;
    static constexpr int kEditorMaxLength = 2147482647;

    TNvRichEdit(QWidget* parent, bool wordWrap, bool plainTextMode, bool noQuoteCheck);
    ~TNvRichEdit() override;

    TMyRichEdit* Editor = nullptr;
    float IndentInch = 0.32f;

    TNvRichLinkEvent OnLink;
    TNvRichLinkEvent OnPlainLink;
    TNvRichHoverLinkEvent OnHoverLink;
    TNvRichHoverLinkEvent OnHoverPlainLink;
    TNvRichDropFilesEvent OnDropFiles;
    TNvRichClipbrdMenuStateEvent OnClipboardChange;
    // The control's focus handling; points at the viewer's own handler after construction.
    std::function<void()> onEnter;

    // Set by the viewer frame: where relative targets of web links resolve (asked at
    // each click, so it follows the open document), and the question before a
    // target that is no web address, ".", or a folder is opened (unset: not opened).
    std::function<QString()> DocumentFolder;
    std::function<bool(const QString& path)> OnConfirmExternalFile;
    // The web-site question; unset: the large asking dialog.
    std::function<bool(const QString& address)> OnAskWebSite;

    bool isLinkOnClick = false;
    bool hideHintOnSelChange = false;
    bool noClipboardEvents = false;
    bool noTargetDevice = false;
    bool setupEventsOnDoOnShow = false;

    bool WordWrap() const;
    // Raises EViewerError: word wrap is set only by the constructor.
    void SetWordWrap(bool value);
    bool ShowHHMLJumps() const { return showHHMLJumps_; }
    void SetShowHHMLJumps(bool value);
    bool ShowPlainJumps() const { return showPlainJumps_; }
    void SetShowPlainJumps(bool value);
    bool AShowFlagChanged() const { return aShowFlagChanged_; }
    void SaveLinkFlags();
    void RestoreLinkFlags();
    bool PlainTextMode() const { return plainTextMode_; }
    void SetPlainTextMode(bool value);

    // Shows a topic; an empty text clears the viewer.
    void SetTopicText(const std::string& text);
    const TViewerLinks& Links() const { return links_; }

    // --- text out ---
    std::string GetTopicRtf();
    std::string GetSelectionRtf();
    std::string GetPlainText() const;
    // The shown text, one byte per document position (paragraph breaks "\r").
    std::string GetText() const;
    // The same positions as GetText, with every character kept (no code page).
    QString GetWideText() const;
    // What GetWideText gives after SetTopicText with both link displays off, made
    // without a widget: the text is read into a document that is never laid out.
    static QString TopicPlainText(const std::string& topicText, bool plainTextMode);
    int GetTextLength() const;
    std::string GetPlainTextLine(int n) const;
    void CopyToClipboard();

    // --- positions in topic-text coordinates ---
    int ActualSelPos() const;
    void SetActualSelPos(int value);
    int SelStartForFind() const;
    void SetSelStartForFind(int value);
    int GetTopVisiblePos() const;
    void ScrollToPos(int pos);
    int ShownToSourcePos(int pos) const;
    int SourceToShownPos(int pos) const;

    // --- look ---
    int TabSize() const { return tabSize_; }
    void SetTabSize(int value);
    void SetFontAndReload(const QString& fontName, int fontSize, const std::string& text, common::TFontStyles fontStyle,
                          const QColor& fontColor);
    void SetZoom(int percent);
    void SetReadOnly(bool value);
    bool GetReadOnly() const;

    // --- links ---
    void ActivateLinkAtCaret();
    void OpenWebLink(const QString& urlText, Qt::MouseButton button);
    void UpdatePasteState();
    bool AltDown() const { return altDown_; }

    // Busy sections nest; the outermost shows the wait cursor while the viewer is visible.
    void BeginBusy();
    void EndBusy();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    class Busy;

    void LoadText(const std::string& text, bool plain);
    void ShowCommandLinks();
    void ShowPlainLinks();
    void AddDetectedUrls(TViewerLinks& links) const;
    bool HasDetectedUrl() const;
    void FormatLinks(const TViewerLinks& links);
    void ApplyDefaultTabs();
    void SetEditorFont(const QString& name, int size);
    void PrepareEditing();
    void FocusHandler();
    void SelectionChanged();
    bool LinkNotify(TLinkMessage message, int cpMin, int cpMax, Qt::KeyboardModifiers modifiers, QPoint viewportPos);
    bool KeyDown(int key, Qt::KeyboardModifiers modifiers);
    void KeyUp(int key);
    bool GetLinkInfo(int pos, std::string& command, std::string& target, std::string& wholeCommand) const;
    int FindLinkStart() const;
    std::string GetLinkTextFrom(int start) const;
    std::string TextRange(int from, int to) const;
    bool DropFiles(const QStringList& files);

    bool showHHMLJumps_ = false;
    bool showPlainJumps_ = false;
    bool savedShowHHMLJumps_ = false;
    bool savedShowPlainJumps_ = false;
    bool aShowFlagChanged_ = false;
    bool plainTextMode_ = false;
    bool noQuoteCheck_ = false;
    int tabSize_ = 8;
    TViewerLinks links_;
    common::TFontStyles fontStyle_ = 0;
    QColor fontColor_;
    bool urlScanActive_ = false;
    bool inSelChange_ = false;
    bool altDown_ = false;
    bool preparing_ = false;
    int busyCount_ = 0;
    bool busyCursorSet_ = false;
    std::string lastHintTarget_;
};

}  // namespace viewer
