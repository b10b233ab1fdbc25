#pragma once
// The base rich edit of the system: a QTextEdit with rich-text streaming through its
// `Lines`, formats through attribute objects, lines counted as the control shows them
// (wrapped), text ranges and find over rich-edit character positions (0-based; a
// paragraph break counts one character, "\r" in texts), a link flag kept apart from the
// link's look, link clicks and a link hint, a zoom that every size and picture follows
// and that survives loads and clears, a text limit, and the drop and paste policy of
// rich_edit_policy.h.
//
// Embedded objects of other programs do not exist on this platform: an object read
// from RTF is shown through its result and kept for writing back (platform/rtf).
#include <QBasicTimer>
#include <QColor>
#include <QImage>
#include <QPointer>
#include <QTextEdit>
#include <QTextFormat>
#include <functional>
#include <memory>

#include "common/rich_edit_attributes.h"
#include "common/rich_edit_policy.h"
#include "common/rich_edit_strings.h"
#include "platform/core/exception.h"

class QLabel;
class QPrinter;
class QTextCursor;

namespace common {

class UrlLookHighlighter;

// The link flag set by hand (the topic viewer's link commands). Hyperlink fields and
// detected addresses carry their own properties (platform/rtf) and count as links too.
inline constexpr int kLinkFlagProperty = QTextFormat::UserProperty + 32;

enum TRichSearchOption : unsigned { soWholeWord = 1, soMatchCase = 2, soBackward = 4, soSelectFound = 8 };
using TRichSearchOptions = unsigned;

enum class TLinkKind { None, Flag, HyperlinkField, DetectedUrl };

struct TLinkRun {
    int start = -1;
    int end = -1;  // exclusive
    TLinkKind kind = TLinkKind::None;
    QString target;  // hyperlink fields: the field's target
    bool operator==(const TLinkRun&) const = default;
};

class ERichEditError : public platform::Exception {
public:
    using platform::Exception::Exception;
};

class TMyRxCustomRichEdit : public QTextEdit {
    Q_OBJECT
public:
    explicit TMyRxCustomRichEdit(QWidget* parent = nullptr);
    ~TMyRxCustomRichEdit() override;

    int GetRichEditVersion() const;
    // Library choices of the original platform. The engine here is always the newest
    // kind and always shapes text fully, so these change nothing.
    void SetUseMsftEdit(bool) {}
    void SetAdvancedTypography(bool) {}
    bool IsUnicodeRichEdit() const { return GetRichEditVersion() >= 5; }

    // --- properties ---
    bool PlainText() const { return plainText_; }
    virtual void SetPlainText(bool value);
    bool AutoURLDetect() const { return autoUrlDetect_; }
    void SetAutoURLDetect(bool value);
    // Detects addresses again now (edits are otherwise detected once they have ended).
    void RefreshUrlDetection() { DetectUrlsIn(0, -1); }
    bool PlainTextPaste = false;
    bool RefuseObjects = false;
    bool HideCaret() const { return hideCaret_; }
    void SetHideCaret(bool value);
    bool WordSelection = true;
    // True: the selection does not show while the control has no focus.
    bool HideSelection() const { return hideSelection_; }
    void SetHideSelection(bool value);
    int UndoLimit() const { return undoLimit_; }
    void SetUndoLimit(int value);
    // 0 gives the platform's limit of 0xFFFFFF characters.
    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int value);
    int TextLimit() const { return maxLength_ > 0 ? maxLength_ : kDefaultTextLimit; }
    bool ReadOnly() const { return isReadOnly(); }
    // Read-only keeps keyboard selection and link clicks.
    void SetReadOnly(bool value);
    TRichStreamFormat StreamFormat() const { return lines_.Format; }
    void SetStreamFormat(TRichStreamFormat format) { lines_.Format = format; }
    TRichStreamModes StreamMode() const { return lines_.Mode; }
    void SetStreamMode(TRichStreamModes mode) { lines_.Mode = mode; }

    TRichEditStrings& Lines() { return lines_; }
    TMyRxTextAttributes& SelAttributes() { return selAttributes_; }
    TMyRxTextAttributes& DefAttributes() { return defAttributes_; }
    TMyRxTextAttributes& WordAttributes() { return wordAttributes_; }
    TMyRxParaAttributes& Paragraph() { return paragraph_; }

    // --- selection and text ---
    int SelStart() const;
    void SetSelStart(int value);
    int SelLength() const;
    void SetSelLength(int value);
    void SetSelection(int startPos, int endPos, bool scrollCaret);
    QString SelText() const;
    // X: caret column in its line, Y: its line.
    QPoint CaretPos() const;
    // Characters, a paragraph break counting one.
    int GetTextLengthEx() const;
    virtual void Clear();
    // Edits between the two calls are not undoable; the history before is dropped.
    void SuspendUndo();
    void ResumeUndo();

    // --- zoom: numerator / denominator; (0, 0) is 100 % ---
    void SetZoom(int numerator, int denominator);
    int ZoomNumerator() const { return zoomNumerator_; }
    int ZoomDenominator() const { return zoomDenominator_; }
    double ZoomFactor() const;

    // --- lines (as shown, wrapped) and positions ---
    // All shown lines, including an empty last one.
    int LineCountEx() const;
    int LineFromChar(int charIndex) const;
    // -1 when there is no such line; line -1 is the line of the caret.
    int GetLineIndex(int line) const;
    int GetLineLength(int charIndex) const;
    QString GetTextRange(int startPos, int endPos) const;
    bool IsObjectLine(int line) const;
    int FindText(const QString& searchStr, int startPos, int length, TRichSearchOptions options);
    // Prints the whole content over the printer's printable area, no header or
    // footer, the job titled caption. Nothing in the program calls it. printer:
    // nullptr prints on the system's default printer. Raises EPrintDeviceError.
    virtual void Print(const QString& caption, QPrinter* printer = nullptr);

    // --- links ---
    TLinkRun LinkRunAt(int charIndex) const;
    // Every link run in text order (adjacent runs of one kind and target join).
    std::vector<TLinkRun> LinkRuns() const;
    void ShowLinkHint(const QString& text);
    void HideLinkHint();
    bool LinkHintShown() const { return hintShown_; }
    QString LinkHintText() const;
    static constexpr int kLinkHintMs = 2500;
    // How long the hint stays; tests shorten it.
    void SetLinkHintDuration(int ms) { hintMs_ = ms; }
    // The character under a viewport point, -1 when none.
    int CharIndexAt(const QPoint& viewportPoint) const;

    // --- objects and pictures ---
    bool CanActivateSelectedObject() const;
    bool InsertPictureFile(const QString& fileName);
    // There is no object dialog on this platform: nothing is inserted, the answer is False.
    bool InsertObjectDialog(const QString& fileName);
    // Inserts a picture at the selection, keeping its bytes for writing back.
    void InsertPicture(const QByteArray& bytes);

    // Inserts plain text at the selection; CR LF, LF and CR each give one paragraph break.
    void InsertPlainText(const QString& text);

    // --- events: each called only when assigned ---
    std::function<void(TMyRxCustomRichEdit*)> OnSelectionChange;
    std::function<void(TMyRxCustomRichEdit*, const QString& urlText, Qt::MouseButton)> OnURLClick;
    // A tree-node drop from this process; the control inserts nothing itself.
    std::function<void(TMyRxCustomRichEdit*, QObject* source, QPoint)> OnTreeDragDrop;
    // Asked before several files are dropped; true goes on. Unset: MsgAsk.
    std::function<bool(const QString& question)> OnConfirmDrop;
    // Whenever the content's height changes: the rectangle the content asks for (the
    // viewport's width, the content's height), as a bottomless control asks for it.
    std::function<void(TMyRxCustomRichEdit*, const QRect& requested)> OnResizeRequest;

    // Used by the attribute objects.
    QTextCharFormat ReadCharFormat(TAttributeKind kind) const;
    void EditCharFormat(TAttributeKind kind, const std::function<void(QTextCharFormat&)>& edit);
    QTextBlockFormat ReadBlockFormat() const;
    void EditBlockFormat(const std::function<void(QTextCursor&, QTextBlockFormat&)>& edit);

    // The drop and paste decision for data offered now.
    DropAction DecideFor(const QMimeData* data, DataOperation operation, bool insert, bool ctrlDown) const;

signals:
    // A drop or paste would have passed the text limit (the parent's EN_MAXTEXT).
    void maxTextReached();
    // An object or picture was refused because RefuseObjects is set.
    void objectRefused();

protected:
    virtual void SelectionChange();
    virtual void URLClick(const QString& urlText, Qt::MouseButton button);
    virtual void RequestSize(const QRect& requested);

    // Copies and drags carry RTF (unless the control is plain text) and text, no HTML.
    QMimeData* createMimeDataFromSelection() const override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void changeEvent(QEvent* event) override;

private:
    void UpdateCaretWidth();
    void ApplySelectionPalette();
    friend class TRichEditStrings;

    struct VisualLine {
        int start;
        int length;  // without the paragraph break
    };
    const std::vector<VisualLine>& VisualLines() const;
    void ApplyZoom();
    void AfterContentReplaced();
    void DetectUrlsIn(int fromBlock, int toBlock);
    void OnContentsChange(int position, int removed, int added);
    void EmitSelectionChange();
    void InsertBest(const QMimeData* source);
    bool InsertFiles(const QStringList& files);
    bool TextFitsLimit(int added) const;

    TRichEditStrings lines_;
    TMyRxTextAttributes selAttributes_;
    TMyRxTextAttributes defAttributes_;
    TMyRxTextAttributes wordAttributes_;
    TMyRxParaAttributes paragraph_;

    QColor defaultColor_;  // invalid: the automatic colour
    bool plainText_ = false;
    bool autoUrlDetect_ = false;
    bool hideCaret_ = false;
    bool hideSelection_ = true;
    int undoLimit_ = 500;
    int maxLength_ = 0;
    int undoSuspended_ = 0;
    int zoomNumerator_ = 0;
    int zoomDenominator_ = 0;
    std::unique_ptr<QImage> zoomDevice_;
    UrlLookHighlighter* highlighter_ = nullptr;
    bool detecting_ = false;
    int pendingFrom_ = -1;  // characters changed since the last detection
    int pendingTo_ = -1;

    // Shown lines, kept until the text, its layout width or the zoom changes.
    struct LinesKey {
        int version = -1;
        int width = -1;
        double zoom = 0;
        QFont font;
        bool operator==(const LinesKey&) const = default;
    };
    int contentsVersion_ = 0;
    mutable LinesKey linesKey_;
    mutable std::vector<VisualLine> linesCache_;

    // Link click state.
    TLinkRun clickRange_;
    Qt::MouseButton clickButton_ = Qt::NoButton;

    // Link hint.
    QPointer<QLabel> hint_;
    bool hintShown_ = false;
    int hintMs_ = kLinkHintMs;
    QBasicTimer hintTimer_;

    // Drop state.
    bool dropping_ = false;
    Qt::KeyboardModifiers dropModifiers_;
    int lastSelStart_ = -1;
    int lastSelEnd_ = -1;
};

// The same control as placed on forms.
class TMyRxRichEdit : public TMyRxCustomRichEdit {
    Q_OBJECT
public:
    using TMyRxCustomRichEdit::TMyRxCustomRichEdit;
};

}  // namespace common
