/*
 * Gives a QTextEdit the behaviour of the platform rich edit control: selection, visual lines,
 * formats, zoom, links, address marks, pictures, and drop and paste handling. Positions are
 * document positions in which a paragraph break counts as one character; the document's final
 * break is left out of the length. Visual lines come from a cache keyed on a contents version that
 * OnContentsChange raises on every change. That same handler also schedules address detection over
 * the touched paragraphs, and the detection joins the user's edit block. Every drop and paste is
 * judged by DecideDrop and then carried out by insertFromMimeData.
 */
#include "common/rich_edit.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QBuffer>
#include <QCursor>
#include <QDragEnterEvent>
#include <QFile>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <cmath>

#include "common/core/path_utils.h"
#include "common/msg_dialogs.h"
#include "common/rich_edit_version.h"
#include "common/url_detect.h"
#include "platform/rtf/rtf.h"

namespace common {

namespace rtf = platform::rtf;

// The detection and the RTF code must mark addresses with the same property; this check holds them
// together at compile time.
static_assert(kDetectedUrlProperty == rtf::kIsDetectedUrl);

// Detected addresses look like links on screen only; their stored formats stay as
// they were, so nothing of the look is written out or left behind when detection
// is switched off.
class UrlLookHighlighter : public QSyntaxHighlighter {
public:
    using QSyntaxHighlighter::QSyntaxHighlighter;

protected:
    // Only fragments that carry the detection mark get blue underlining, and setFormat changes
    // what is displayed, never the stored format.
    void highlightBlock(const QString&) override {
        const QTextBlock block = currentBlock();
        QTextCharFormat look;
        look.setForeground(QColor(0, 0, 255));
        look.setFontUnderline(true);
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().boolProperty(rtf::kIsDetectedUrl))
                setFormat(fragment.position() - block.position(), fragment.length(), look);
        }
    }
};

namespace {

// selectedText returns paragraph and line separators; these become \r and \v, still one character
// each, so positions stay aligned.
QString RangeTextToRichEdit(QString text) {
    for (QChar& c : text) {
        if (c == QChar::ParagraphSeparator) c = u'\r';
        else if (c == QChar::LineSeparator) c = u'\v';
    }
    return text;
}

// A position on a block's paragraph break belongs to no fragment, so it gets the block's char
// format.
QTextCharFormat CharFormatAt(const QTextDocument* doc, int position) {
    const QTextBlock block = doc->findBlock(position);
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (fragment.contains(position)) return fragment.charFormat();
    }
    return block.charFormat();
}

// Every edit of the user's is one edit block, so that the detection that follows it
// can join it and one undo takes back both.
class EditBlock {
public:
    explicit EditBlock(QTextDocument* doc) : cursor_(doc) { cursor_.beginEditBlock(); }
    ~EditBlock() { cursor_.endEditBlock(); }

private:
    QTextCursor cursor_;
};

bool IsObjectFormat(const QTextCharFormat& f) {
    return f.isImageFormat() || f.hasProperty(rtf::kObjectId);
}

// The order sets priority: a fragment marked both as a hyperlink field and as a detected address
// counts as a field.
TLinkKind LinkKindOf(const QTextCharFormat& f) {
    if (f.boolProperty(rtf::kIsHyperlinkField)) return TLinkKind::HyperlinkField;
    if (f.boolProperty(rtf::kIsDetectedUrl)) return TLinkKind::DetectedUrl;
    if (f.boolProperty(kLinkFlagProperty)) return TLinkKind::Flag;
    return TLinkKind::None;
}

}  // namespace

// The line, attribute and paragraph helpers each keep a reference to this edit.
TMyRxCustomRichEdit::TMyRxCustomRichEdit(QWidget* parent)
    : QTextEdit(parent),
      lines_(*this),
      selAttributes_(*this, TAttributeKind::Selection),
      defAttributes_(*this, TAttributeKind::Default),
      wordAttributes_(*this, TAttributeKind::Word),
      paragraph_(*this) {
    if (RichEditVersion() < 5) LoadRichEditLibrary();
    setTabChangesFocus(false);
    setMouseTracking(true);
    // Both selection signals go to EmitSelectionChange, which drops repeats, so one change
    // reported by both is passed on once.
    connect(this, &QTextEdit::selectionChanged, this, &TMyRxCustomRichEdit::EmitSelectionChange);
    connect(this, &QTextEdit::cursorPositionChanged, this, &TMyRxCustomRichEdit::EmitSelectionChange);
    connect(document(), &QTextDocument::contentsChange, this, &TMyRxCustomRichEdit::OnContentsChange);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this](const QSizeF& size) {
                // Every change of the laid-out height is requested at the viewport's width with
                // the height rounded up, so 240.3 gives 241.
                RequestSize(QRect(0, 0, viewport()->width(), static_cast<int>(std::ceil(size.height()))));
            });
    ApplySelectionPalette();
}

TMyRxCustomRichEdit::~TMyRxCustomRichEdit() {
    if (hint_) delete hint_.data();
}

int TMyRxCustomRichEdit::GetRichEditVersion() const { return RichEditVersion(); }

void TMyRxCustomRichEdit::SetPlainText(bool value) {
    plainText_ = value;
    // plainText_ also decides whether a copied selection carries RTF and whether InsertBest
    // inserts only text.
    setAcceptRichText(!value);
}

void TMyRxCustomRichEdit::SetAutoURLDetect(bool value) {
    // Setting the same value again does nothing, so the highlighter is never created twice.
    if (value == autoUrlDetect_) return;
    autoUrlDetect_ = value;
    if (value) {
        highlighter_ = new UrlLookHighlighter(document());
        DetectUrlsIn(0, -1);
    } else {
        delete highlighter_;
        highlighter_ = nullptr;
        const bool modified = document()->isModified();
        // Removing marks is not the user's edit: detecting_ stops OnContentsChange from scheduling
        // a scan, and the modified flag is put back afterwards.
        detecting_ = true;
        ClearUrlDetection(document());
        detecting_ = false;
        document()->setModified(modified);
    }
}

void TMyRxCustomRichEdit::SetHideCaret(bool value) {
    hideCaret_ = value;
    // A hidden caret also shows the arrow instead of the text beam.
    viewport()->setCursor(value ? Qt::ArrowCursor : Qt::IBeamCursor);
    UpdateCaretWidth();
}

// A read-only text being viewed shows no caret, whether focused by a click or by
// the program (a jump places it without showing it).
void TMyRxCustomRichEdit::UpdateCaretWidth() { setCursorWidth(hideCaret_ && isReadOnly() ? 0 : 1); }

void TMyRxCustomRichEdit::SetHideSelection(bool value) {
    hideSelection_ = value;
    ApplySelectionPalette();
}

// The selection of an unfocused control is painted with the inactive colours: a
// hidden one has no background and keeps the text's own colour.
void TMyRxCustomRichEdit::ApplySelectionPalette() {
    QPalette pal = palette();
    const QPalette standard = QApplication::palette(this);
    const QBrush highlight =
        hideSelection_ ? QBrush(Qt::transparent) : standard.brush(QPalette::Inactive, QPalette::Highlight);
    const QBrush text = hideSelection_ ? pal.brush(QPalette::Inactive, QPalette::Text)
                                       : standard.brush(QPalette::Inactive, QPalette::HighlightedText);
    // Nothing is set when both brushes already match; otherwise the PaletteChange raised by
    // setPalette would call this again without end.
    if (pal.brush(QPalette::Inactive, QPalette::Highlight) == highlight &&
        pal.brush(QPalette::Inactive, QPalette::HighlightedText) == text)
        return;
    pal.setBrush(QPalette::Inactive, QPalette::Highlight, highlight);
    pal.setBrush(QPalette::Inactive, QPalette::HighlightedText, text);
    setPalette(pal);
}

void TMyRxCustomRichEdit::changeEvent(QEvent* event) {
    QTextEdit::changeEvent(event);
    // A new palette (or text colour) must not bring the hidden selection back.
    if (event->type() == QEvent::PaletteChange) ApplySelectionPalette();
}

void TMyRxCustomRichEdit::SetUndoLimit(int value) {
    // A negative limit counts as 0, which turns undo off. While undo is suspended, only the limit
    // is stored, and ResumeUndo applies it.
    undoLimit_ = std::max(0, value);
    if (undoSuspended_ == 0) document()->setUndoRedoEnabled(undoLimit_ > 0);
}

void TMyRxCustomRichEdit::SetMaxLength(int value) { maxLength_ = std::max(0, value); }

void TMyRxCustomRichEdit::SetReadOnly(bool value) {
    setReadOnly(value);
    if (value) setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    else setTextInteractionFlags(Qt::TextEditorInteraction);
    UpdateCaretWidth();
}

// ---- selection and text ----

int TMyRxCustomRichEdit::SelStart() const { return textCursor().selectionStart(); }

// Collapses the selection at value without scrolling.
void TMyRxCustomRichEdit::SetSelStart(int value) { SetSelection(value, value, false); }

int TMyRxCustomRichEdit::SelLength() const {
    const QTextCursor c = textCursor();
    return c.selectionEnd() - c.selectionStart();
}

void TMyRxCustomRichEdit::SetSelLength(int value) {
    const int start = SelStart();
    SetSelection(start, start + value, true);
}

void TMyRxCustomRichEdit::SetSelection(int startPos, int endPos, bool scrollCaret) {
    const int length = GetTextLengthEx();
    // As the system control: a negative start removes the selection at its end.
    if (startPos < 0) {
        QTextCursor c = textCursor();
        c.clearSelection();
        setTextCursor(c);
    } else {
        // A negative end means the end of the text, and both ends are clamped, so (5, 999) on a
        // 20-character text selects 5 to 20.
        if (endPos < 0) endPos = length;
        startPos = std::clamp(startPos, 0, length);
        endPos = std::clamp(endPos, 0, length);
        QTextCursor c(document());
        c.setPosition(startPos);
        // startPos is the anchor, so a start after the end gives a backward selection with the
        // caret at endPos.
        c.setPosition(endPos, QTextCursor::KeepAnchor);
        setTextCursor(c);
    }
    if (scrollCaret) ensureCursorVisible();
}

QString TMyRxCustomRichEdit::SelText() const {
    const QTextCursor c = textCursor();
    return GetTextRange(c.selectionStart(), c.selectionEnd());
}

// x is the column of the selection's end within its visual line and y is that line: end 57 on a
// line starting at 50 gives x 7.
QPoint TMyRxCustomRichEdit::CaretPos() const {
    const int end = textCursor().selectionEnd();
    const int line = LineFromChar(end);
    return {end - GetLineIndex(line), line};
}

// characterCount includes the final paragraph break the document always holds, so an empty edit
// has length 0.
int TMyRxCustomRichEdit::GetTextLengthEx() const { return document()->characterCount() - 1; }

void TMyRxCustomRichEdit::Clear() {
    clear();
    // A cleared edit counts as unchanged, and the zoom is applied again to the cleared document.
    document()->setModified(false);
    ApplyZoom();
}

void TMyRxCustomRichEdit::SuspendUndo() {
    // Calls nest: only the first suspends undo, and only the matching last ResumeUndo restores it;
    // surplus ResumeUndo calls are ignored.
    if (undoSuspended_++ == 0) document()->setUndoRedoEnabled(false);
}

void TMyRxCustomRichEdit::ResumeUndo() {
    if (undoSuspended_ == 0) return;
    if (--undoSuspended_ == 0) document()->setUndoRedoEnabled(undoLimit_ > 0);
}

// ---- zoom ----

void TMyRxCustomRichEdit::SetZoom(int numerator, int denominator) {
    // 0/0 turns zoom off. Any other value that is not positive or lies outside the range leaves
    // the old zoom in place, so 1/65 and 65/1 are refused.
    const bool off = numerator == 0 && denominator == 0;
    // The system control's range: from 1/64 to 64.
    if (!off && (numerator <= 0 || denominator <= 0 || numerator * 64 < denominator || numerator > denominator * 64))
        return;
    zoomNumerator_ = numerator;
    zoomDenominator_ = denominator;
    ApplyZoom();
}

double TMyRxCustomRichEdit::ZoomFactor() const {
    // Zoom off or unset gives a factor of 1.
    if (zoomNumerator_ <= 0 || zoomDenominator_ <= 0) return 1.0;
    return double(zoomNumerator_) / zoomDenominator_;
}

void TMyRxCustomRichEdit::ApplyZoom() {
    // The layout measures with a device of higher resolution, so fonts, pictures,
    // indents and tab stops all grow together.
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    const double factor = ZoomFactor();
    // 96 dpi times the factor, in dots per meter: zoom 2 gives 192 dpi, which is 7559. Factor 1
    // uses 0, meaning no zoom device.
    const int dotsPerMeter = factor == 1.0 ? 0 : qRound(96.0 * factor / 0.0254);
    // Laying out again costs as much as the first layout of a long topic: only
    // when the resolution changes.
    if (layout->paintDevice() == zoomDevice_.get() && (zoomDevice_ ? zoomDevice_->dotsPerMeterX() : 0) == dotsPerMeter)
        return;
    if (factor == 1.0) {
        // At factor 1 the layout goes back to its default device.
        if (layout->paintDevice()) layout->setPaintDevice(nullptr);
        zoomDevice_.reset();
    } else {
        // A 1x1 image only carries the resolution; the layout reads its metrics and nothing is
        // drawn on it.
        auto device = std::make_unique<QImage>(1, 1, QImage::Format_RGB32);
        device->setDotsPerMeterX(dotsPerMeter);
        device->setDotsPerMeterY(dotsPerMeter);
        layout->setPaintDevice(device.get());
        // The device lives in zoomDevice_ for as long as the layout points to it, and the old one
        // is dropped only after the switch.
        zoomDevice_ = std::move(device);
    }
    // Marking all contents dirty forces a new layout with the new metrics.
    document()->markContentsDirty(0, document()->characterCount());
    viewport()->update();
}

// ---- formats ----

namespace {

// The range a kind of attributes works on; empty for the insertion format.
std::pair<int, int> RangeOf(const QTextEdit& edit, TAttributeKind kind) {
    QTextCursor c = edit.textCursor();
    // The Word kind without a selection uses the word under the cursor; outside any word the range
    // is empty.
    if (kind == TAttributeKind::Word && !c.hasSelection()) c.select(QTextCursor::WordUnderCursor);
    return {c.selectionStart(), c.selectionEnd()};
}

}  // namespace

QTextCharFormat TMyRxCustomRichEdit::ReadCharFormat(TAttributeKind kind) const {
    // Default attributes are the document's default font plus defaultColor_, not the format of any
    // character.
    if (kind == TAttributeKind::Default) {
        QTextCharFormat f;
        f.setFont(document()->defaultFont());
        if (defaultColor_.isValid()) f.setForeground(defaultColor_);
        return f;
    }
    const auto [start, end] = RangeOf(*this, kind);
    // An empty range reads the cursor's format, which is the one typing would use.
    if (start == end) return textCursor().charFormat();
    // A range reads the format of its first character only.
    return CharFormatAt(document(), start);
}

void TMyRxCustomRichEdit::EditCharFormat(TAttributeKind kind, const std::function<void(QTextCharFormat&)>& edit) {
    if (kind == TAttributeKind::Default) {
        QTextCharFormat f = ReadCharFormat(kind);
        edit(f);
        document()->setDefaultFont(f.font());
        // An edit that leaves no foreground clears defaultColor_, and the palette then falls back
        // to the application's text colour for uncoloured text.
        defaultColor_ = f.hasProperty(QTextFormat::ForegroundBrush) ? f.foreground().color() : QColor();
        QPalette p = palette();
        p.setColor(QPalette::Text, defaultColor_.isValid() ? defaultColor_ : QApplication::palette().color(QPalette::Text));
        setPalette(p);
        return;
    }
    const auto [start, end] = RangeOf(*this, kind);
    if (start == end) {
        QTextCharFormat f = textCursor().charFormat();
        edit(f);
        // An empty range changes only the format of the next typed text.
        setCurrentCharFormat(f);
        return;
    }
    QTextCursor group(document());
    // Every piece is changed inside this one edit block, so a single undo reverts the whole range.
    group.beginEditBlock();
    int position = start;
    // Each fragment piece has its own format edited, so attributes the edit leaves alone stay as
    // they were. For example, range 3..10 over fragments 0..5 and 5..12 is set as 3..5 and then
    // 5..10.
    while (position < end) {
        const QTextBlock block = document()->findBlock(position);
        int next = block.position() + block.length();
        QTextCharFormat format = CharFormatAt(document(), position);
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().contains(position)) next = it.fragment().position() + it.fragment().length();
        next = std::min(next, end);
        // A paragraph break has no fragment and is stepped over unchanged.
        if (position == block.position() + block.length() - 1) {
            ++position;  // the paragraph break
            continue;
        }
        edit(format);
        QTextCursor c(document());
        c.setPosition(position);
        c.setPosition(next, QTextCursor::KeepAnchor);
        c.setCharFormat(format);
        position = next;
    }
    group.endEditBlock();
}

QTextBlockFormat TMyRxCustomRichEdit::ReadBlockFormat() const {
    // Only the block holding the selection's start is read.
    return document()->findBlock(textCursor().selectionStart()).blockFormat();
}

// Visits each block from the one holding the selection's start onward, passing the cursor and that
// block's format to edit, all within one edit block.
void TMyRxCustomRichEdit::EditBlockFormat(const std::function<void(QTextCursor&, QTextBlockFormat&)>& edit) {
    const QTextCursor selection = textCursor();
    QTextCursor c(document());
    c.beginEditBlock();
    c.setPosition(selection.selectionStart());
    while (true) {
        QTextBlockFormat f = c.blockFormat();
        edit(c, f);
        c.setBlockFormat(f);
        const QTextBlock block = c.block();
        // The walk stops at the first block that ends past the selection's end, or at the last
        // block. A selection ending exactly at a block's start therefore still includes that
        // block.
        if (block.position() + block.length() > selection.selectionEnd() || !c.movePosition(QTextCursor::NextBlock))
            break;
    }
    c.endEditBlock();
}

// ---- lines ----

const std::vector<TMyRxCustomRichEdit::VisualLine>& TMyRxCustomRichEdit::VisualLines() const {
    QTextDocument* doc = document();
    QAbstractTextDocumentLayout* layout = doc->documentLayout();
    // Any text change, a new wrap width, zoom or default font rebuilds the lines; otherwise the
    // cached list is returned.
    const LinesKey key{contentsVersion_, int(doc->textWidth()), ZoomFactor(), doc->defaultFont()};
    if (key == linesKey_) return linesCache_;
    std::vector<VisualLine>& lines = linesCache_;
    lines.clear();
    linesKey_ = key;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        // blockBoundingRect forces the block's layout, so its line data exists.
        layout->blockBoundingRect(block);  // lays the block out
        const QTextLayout* textLayout = block.layout();
        const int blockLength = block.length() - 1;
        if (!textLayout || textLayout->lineCount() == 0) {
            // A block without laid-out lines still counts as one visual line of its whole text, so
            // every block has at least one entry.
            lines.push_back({block.position(), blockLength});
            continue;
        }
        for (int i = 0; i < textLayout->lineCount(); ++i) {
            const QTextLine line = textLayout->lineAt(i);
            const int start = line.textStart();
            // Clamped so the last line's length leaves out the paragraph break.
            const int length = std::min(line.textLength(), blockLength - start);
            lines.push_back({block.position() + start, std::max(0, length)});
        }
    }
    return lines;  // the cache
}

int TMyRxCustomRichEdit::LineCountEx() const { return int(VisualLines().size()); }

int TMyRxCustomRichEdit::LineFromChar(int charIndex) const {
    const auto& lines = VisualLines();
    const auto after = std::upper_bound(lines.begin(), lines.end(), charIndex,
                                        [](int index, const VisualLine& line) { return index < line.start; });
    return after == lines.begin() ? 0 : int(after - lines.begin()) - 1;
}

int TMyRxCustomRichEdit::GetLineIndex(int line) const {
    // -1 stands for the caret's line.
    if (line == -1) line = LineFromChar(textCursor().position());
    const auto& lines = VisualLines();
    // A line number out of range gives -1.
    if (line < 0 || line >= int(lines.size())) return -1;
    return lines[line].start;
}

int TMyRxCustomRichEdit::GetLineLength(int charIndex) const {
    const auto& lines = VisualLines();
    if (lines.empty()) return 0;
    return lines[LineFromChar(charIndex)].length;
}

QString TMyRxCustomRichEdit::GetTextRange(int startPos, int endPos) const {
    const int length = GetTextLengthEx();
    startPos = std::clamp(startPos, 0, length);
    endPos = std::clamp(endPos < 0 ? length : endPos, 0, length);
    if (endPos <= startPos) return {};
    QTextCursor c(document());
    c.setPosition(startPos);
    c.setPosition(endPos, QTextCursor::KeepAnchor);
    return RangeTextToRichEdit(c.selectedText());
}

bool TMyRxCustomRichEdit::IsObjectLine(int line) const {
    const auto& lines = VisualLines();
    if (line < 0 || line >= int(lines.size())) return false;
    const int start = lines[line].start;
    const int end = start + lines[line].length;
    // Any object on the visual line makes it an object line.
    for (int p = start; p < end; ++p)
        if (IsObjectFormat(CharFormatAt(document(), p))) return true;
    return false;
}

int TMyRxCustomRichEdit::FindText(const QString& searchStr, int startPos, int length, TRichSearchOptions options) {
    if (searchStr.isEmpty()) return -1;
    // The whole text is searched with each break as one character, so found positions are document
    // positions.
    const QString text = GetTextRange(0, GetTextLengthEx());
    const int from = std::clamp(startPos, 0, int(text.size()));
    // The window is from plus the absolute length, cut at the text's end; 64-bit sums keep a huge
    // length from overflowing.
    const int to = int(std::min<qint64>(qint64(from) + std::abs(qint64(length)), text.size()));
    const Qt::CaseSensitivity cs = options & soMatchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const int n = int(searchStr.size());
    // Word characters are letters, digits and the underscore.
    auto isWord = [](QChar c) { return c.isLetterOrNumber() || c == u'_'; };
    auto accept = [&](int at) {
        if (!(options & soWholeWord)) return true;
        if (at > 0 && isWord(text[at - 1])) return false;
        if (at + n < text.size() && isWord(text[at + n])) return false;
        return true;
    };
    int found = -1;
    if (options & soBackward) {
        // Starts at the latest position where a whole match still fits. When a whole-word check
        // fails, the search steps one back and looks again.
        for (int at = to - n; at >= from; --at) {
            at = int(text.lastIndexOf(searchStr, at, cs));
            if (at < from) break;
            if (accept(at)) {
                found = at;
                break;
            }
        }
    } else {
        // A match must end within the window. When a whole-word check fails, the search resumes
        // one character later.
        for (int at = from; at + n <= to; ++at) {
            at = int(text.indexOf(searchStr, at, cs));
            if (at < 0 || at + n > to) break;
            if (accept(at)) {
                found = at;
                break;
            }
        }
    }
    // soSelectFound selects the match and scrolls to it; the position is returned either way, and
    // -1 when nothing is found.
    if (found >= 0 && (options & soSelectFound)) SetSelection(found, found + n, true);
    return found;
}

// ---- links ----

TLinkRun TMyRxCustomRichEdit::LinkRunAt(int charIndex) const {
    // Neighbouring fragments of one block with the same kind and target form one run, so a link
    // split by formatting counts as one. Runs never cross paragraphs.
    if (charIndex < 0 || charIndex >= GetTextLengthEx()) return {};
    const QTextBlock block = document()->findBlock(charIndex);
    struct Piece {
        int start, end;
        TLinkKind kind;
        QString target;
    };
    std::vector<Piece> pieces;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        const QTextCharFormat format = f.charFormat();
        pieces.push_back({f.position(), f.position() + f.length(), LinkKindOf(format), format.anchorHref()});
    }
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (charIndex < pieces[i].start || charIndex >= pieces[i].end) continue;
        // A character outside any link gives the empty run of kind None.
        if (pieces[i].kind == TLinkKind::None) return {};
        auto same = [&](const Piece& p) { return p.kind == pieces[i].kind && p.target == pieces[i].target; };
        size_t first = i, last = i;
        while (first > 0 && same(pieces[first - 1])) --first;
        while (last + 1 < pieces.size() && same(pieces[last + 1])) ++last;
        return {pieces[first].start, pieces[last].end, pieces[i].kind, pieces[i].target};
    }
    return {};
}

std::vector<TLinkRun> TMyRxCustomRichEdit::LinkRuns() const {
    std::vector<TLinkRun> runs;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const TLinkKind kind = LinkKindOf(f.charFormat());
            if (kind == TLinkKind::None) continue;
            const QString target = f.charFormat().anchorHref();
            const int end = f.position() + f.length();
            // Fragments merge only when one starts exactly where the run ended. A paragraph break
            // lies between blocks, so links in different paragraphs stay apart.
            if (!runs.empty() && runs.back().end == f.position() && runs.back().kind == kind &&
                runs.back().target == target)
                runs.back().end = end;
            else
                runs.push_back({f.position(), end, kind, target});
        }
    }
    return runs;
}

int TMyRxCustomRichEdit::CharIndexAt(const QPoint& viewportPoint) const {
    // Adding the scroll offsets to the viewport point gives document coordinates.
    const QPointF docPoint(viewportPoint.x() + horizontalScrollBar()->value(),
                           viewportPoint.y() + verticalScrollBar()->value());
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    // ExactHit gives -1 for a point beside the text.
    const int hit = layout->hitTest(docPoint, Qt::ExactHit);
    if (hit < 0) return -1;
    const QTextBlock block = document()->findBlock(hit);
    const QTextLayout* textLayout = block.layout();
    if (!textLayout) return hit;
    const QRectF blockRect = layout->blockBoundingRect(block);
    const QTextLine line = textLayout->lineForTextPosition(hit - block.position());
    if (!line.isValid()) return hit;
    // CursorOnCharacter maps to the character under the point, not the nearest gap between
    // characters.
    const int column = line.xToCursor(docPoint.x() - blockRect.x(), QTextLine::CursorOnCharacter);
    const int index = block.position() + column;
    // A hit on a paragraph break is no character and gives -1.
    return index < block.position() + block.length() - 1 ? index : -1;
}

void TMyRxCustomRichEdit::ShowLinkHint(const QString& text) {
    // A hint already showing is not replaced; the timer, vertical scrolling or HideLinkHint
    // removes it.
    if (hintShown_) return;
    if (!hint_) {
        hint_ = new QLabel(this, Qt::ToolTip);
        hint_->setAutoFillBackground(true);
        hint_->setBackgroundRole(QPalette::ToolTipBase);
        hint_->setForegroundRole(QPalette::ToolTipText);
        hint_->setWordWrap(true);
        hint_->setMargin(2);
    }
    hint_->setText(text);
    // Wraps at the viewport's width less 50 pixels, but never narrower than 50.
    hint_->setMaximumWidth(std::max(50, viewport()->width() - 50));
    hint_->adjustSize();
    // Placed below and to the right of the mouse pointer.
    hint_->move(QCursor::pos() + QPoint(24, 8));
    hint_->show();
    hintShown_ = true;
    // After hintMs_, timerEvent hides the hint again.
    hintTimer_.start(hintMs_, this);
}

void TMyRxCustomRichEdit::HideLinkHint() {
    hintTimer_.stop();
    if (hintShown_ && hint_) hint_->hide();
    hintShown_ = false;
}

QString TMyRxCustomRichEdit::LinkHintText() const { return hintShown_ && hint_ ? hint_->text() : QString(); }

void TMyRxCustomRichEdit::timerEvent(QTimerEvent* event) {
    if (event->timerId() == hintTimer_.timerId()) {
        HideLinkHint();
        return;
    }
    QTextEdit::timerEvent(event);
}

void TMyRxCustomRichEdit::scrollContentsBy(int dx, int dy) {
    QTextEdit::scrollContentsBy(dx, dy);
    // Only vertical scrolling hides the hint.
    if (dy != 0) HideLinkHint();
}

void TMyRxCustomRichEdit::mousePressEvent(QMouseEvent* event) {
    const Qt::MouseButton button = event->button();
    // A link click needs press and release on the same run with the same button; the press records
    // the run here.
    if (button == Qt::LeftButton || button == Qt::RightButton) {
        const TLinkRun run = LinkRunAt(CharIndexAt(event->position().toPoint()));
        if (run.kind != TLinkKind::None) {
            clickRange_ = run;
            clickButton_ = button;
        }
    }
    QTextEdit::mousePressEvent(event);
}

void TMyRxCustomRichEdit::mouseReleaseEvent(QMouseEvent* event) {
    QTextEdit::mouseReleaseEvent(event);
    const Qt::MouseButton button = event->button();
    if (button != Qt::LeftButton && button != Qt::RightButton) return;
    const TLinkRun run = LinkRunAt(CharIndexAt(event->position().toPoint()));
    const TLinkRun pressed = clickRange_;
    const Qt::MouseButton pressedButton = clickButton_;
    clickRange_ = {};
    clickButton_ = Qt::NoButton;
    // A release outside a link, with another button, or on a run other than the pressed one does
    // nothing, because both recorded values are cleared first.
    if (run.kind == TLinkKind::None || pressedButton != button || run.start != pressed.start || run.end != pressed.end)
        return;
    // A left click puts the caret after the link and drops any selection the click made.
    if (button == Qt::LeftButton) SetSelStart(run.end);
    // Fields report their target; other links report the text shown.
    const QString text = run.kind == TLinkKind::HyperlinkField ? run.target : GetTextRange(run.start, run.end);
    URLClick(text, button);
}

void TMyRxCustomRichEdit::mouseMoveEvent(QMouseEvent* event) {
    QTextEdit::mouseMoveEvent(event);
    // The cursor shape changes only while no button is held, so dragging a selection keeps the
    // beam.
    if (event->buttons() != Qt::NoButton) return;
    const bool overLink = LinkRunAt(CharIndexAt(event->position().toPoint())).kind != TLinkKind::None;
    viewport()->setCursor(overLink ? Qt::PointingHandCursor : hideCaret_ ? Qt::ArrowCursor : Qt::IBeamCursor);
}

void TMyRxCustomRichEdit::URLClick(const QString& urlText, Qt::MouseButton button) {
    if (OnURLClick) OnURLClick(this, urlText, button);
}

void TMyRxCustomRichEdit::RequestSize(const QRect& requested) {
    if (OnResizeRequest) OnResizeRequest(this, requested);
}

void TMyRxCustomRichEdit::SelectionChange() {
    if (OnSelectionChange) OnSelectionChange(this);
}

void TMyRxCustomRichEdit::EmitSelectionChange() {
    const QTextCursor c = textCursor();
    // Only a change of the selected range is passed on, and only once when both signals report it.
    if (c.selectionStart() == lastSelStart_ && c.selectionEnd() == lastSelEnd_) return;
    lastSelStart_ = c.selectionStart();
    lastSelEnd_ = c.selectionEnd();
    SelectionChange();
}

// ---- address detection ----

void TMyRxCustomRichEdit::DetectUrlsIn(int fromBlock, int toBlock) {
    // Nothing runs when detection is off or already running, since the marks it writes raise
    // contentsChange again.
    if (!autoUrlDetect_ || detecting_) return;
    const bool modified = document()->isModified();
    detecting_ = true;
    const bool undo = document()->isUndoRedoEnabled();
    // Marks are no edit of the user's: they join the edit that caused them.
    QTextCursor group(document());
    // With undo off there is no edit block to join.
    if (undo) group.joinPreviousEditBlock();
    ApplyUrlDetection(document(), fromBlock, toBlock);
    if (undo) group.endEditBlock();
    detecting_ = false;
    document()->setModified(modified);
}

void TMyRxCustomRichEdit::OnContentsChange(int position, int removed, int added) {
    // Every change, detection's own included, invalidates the visual line cache.
    ++contentsVersion_;
    if (!autoUrlDetect_ || detecting_ || (added == 0 && removed == 0)) return;
    const bool scheduled = pendingFrom_ >= 0;
    // Edits made before the timer fires widen a single pending range: edits at 40 (+3) and 10 (+1)
    // give 10..43, so one scan covers both.
    pendingFrom_ = scheduled ? std::min(pendingFrom_, position) : position;
    pendingTo_ = scheduled ? std::max(pendingTo_, position + added) : position + added;
    if (scheduled) return;
    // After the edit has ended, over the paragraphs it touched.
    QTimer::singleShot(0, this, [this] {
        QTextDocument* doc = document();
        // Positions are clamped, since later removals may have shortened the text.
        const int last = std::max(0, doc->characterCount() - 1);
        const int from = doc->findBlock(std::clamp(pendingFrom_, 0, last)).blockNumber();
        const int to = doc->findBlock(std::clamp(pendingTo_, 0, last)).blockNumber();
        // Cleared before detection, so a later edit schedules a fresh scan.
        pendingFrom_ = pendingTo_ = -1;
        DetectUrlsIn(from, to);
    });
}

void TMyRxCustomRichEdit::AfterContentReplaced() {
    // New content needs the zoom device applied again and a full address scan.
    ApplyZoom();
    if (autoUrlDetect_) DetectUrlsIn(0, -1);
}

// ---- objects, pictures, text ----

bool TMyRxCustomRichEdit::CanActivateSelectedObject() const {
    const QTextCursor c = textCursor();
    const bool oneObject =
        c.selectionEnd() - c.selectionStart() == 1 && IsObjectFormat(CharFormatAt(document(), c.selectionStart()));
    // Objects cannot run verbs here, so none could leave a read-only text unchanged.
    return !(oneObject && isReadOnly());
}

void TMyRxCustomRichEdit::InsertPicture(const QByteArray& bytes) {
    QImage image;
    image.loadFromData(bytes);
    if (image.isNull()) return;
    QByteArray kept = bytes;
    rtf::PictureKind kind = rtf::PictureKind::Png;
    // The leading bytes set the kind: JPEG and PNG bytes are kept as given, and any other
    // decodable format is stored re-encoded as PNG.
    if (bytes.startsWith("\xFF\xD8")) {
        kind = rtf::PictureKind::Jpeg;
    } else if (!bytes.startsWith("\x89PNG")) {
        kept.clear();
        QBuffer buffer(&kept);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    // One counter shared by the whole process gives each picture its own resource name.
    static int counter = 0;
    const QString name = QStringLiteral("richedit-pict:%1").arg(++counter);
    // The decoded image is what the document displays; the kept bytes and their kind ride in the
    // format so they can be written out.
    document()->addResource(QTextDocument::ImageResource, QUrl(name), image);
    QTextImageFormat format;
    format.setName(name);
    format.setWidth(image.width());
    format.setHeight(image.height());
    format.setProperty(rtf::kPictureBytes, kept);
    format.setProperty(rtf::kPictureKind, int(kind));
    textCursor().insertImage(format);
}

bool TMyRxCustomRichEdit::InsertPictureFile(const QString& fileName) {
    QApplication::processEvents();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QFile file(fileName);
    QByteArray bytes;
    QString error;
    if (!file.open(QIODevice::ReadOnly))
        error = file.errorString();
    else
        bytes = file.readAll();
    QImage probe;
    // A file that opens but does not decode as an image is reported too.
    if (error.isEmpty() && !probe.loadFromData(bytes)) error = QStringLiteral("The picture could not be read.");
    if (error.isEmpty()) InsertPicture(bytes);
    // The wait cursor is restored before any error dialog appears.
    QApplication::restoreOverrideCursor();
    if (!error.isEmpty()) {
        MsgError(nullptr, QStringLiteral("Operation not successful. When pasting from file:\r\n\"%1\".\r\n The exact "
                                         "error received: %2")
                              .arg(fileName, error));
        return false;
    }
    return true;
}

bool TMyRxCustomRichEdit::InsertObjectDialog(const QString&) { return false; }

// CR, LF, CR LF and LF CR each become one paragraph break, so "a\r\nb\n\rc" gives three
// paragraphs; a NUL ends the text there.
void TMyRxCustomRichEdit::InsertPlainText(const QString& text) {
    QString normal;
    normal.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r') {
            if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
            normal += QChar::ParagraphSeparator;
        } else if (c == u'\n') {
            if (i + 1 < text.size() && text[i + 1] == u'\r') ++i;
            normal += QChar::ParagraphSeparator;
        } else if (c == QChar::Null) {
            break;
        } else {
            normal += c;
        }
    }
    // One edit block, so detection joins it and a single undo removes it.
    EditBlock block(document());
    textCursor().insertText(normal);
}

// ---- drops and pastes ----

QMimeData* TMyRxCustomRichEdit::createMimeDataFromSelection() const {
    auto* mime = new QMimeData;
    const QTextCursor selection = textCursor();
    QString text = selection.selectedText();
    // The plain copy uses \n for both kinds of break and drops object placeholders.
    text.replace(QChar::ParagraphSeparator, u'\n').replace(QChar::LineSeparator, u'\n');
    text.remove(QChar::ObjectReplacementCharacter);
    mime->setText(text);
    if (!plainText_) mime->setData(QLatin1StringView(kRtfMimeType), rtf::WriteRtf(selection));
    return mime;
}

DropAction TMyRxCustomRichEdit::DecideFor(const QMimeData* data, DataOperation operation, bool insert,
                                          bool ctrlDown) const {
    EditorState state;
    state.operation = operation;
    state.insert = insert;
    state.ctrlDown = ctrlDown;
    state.plainTextPaste = PlainTextPaste;
    state.refuseObjects = RefuseObjects;
    state.maxLength = maxLength_;
    // The length the text will have once the selection is replaced.
    state.textLength = GetTextLengthEx() - SelLength();
    return DecideDrop(DescribeMimeData(data), state);
}

bool TMyRxCustomRichEdit::canInsertFromMimeData(const QMimeData* source) const {
    // During a drag event the modifiers recorded for that event count; otherwise the keyboard's
    // current ones do.
    const Qt::KeyboardModifiers modifiers = dropping_ ? dropModifiers_ : QGuiApplication::keyboardModifiers();
    const DropAction action = DecideFor(source, dropping_ ? DataOperation::Drop : DataOperation::Paste, false,
                                        modifiers & Qt::ControlModifier);
    // Only Accept and TreeDrop make the data count as insertable.
    return action == DropAction::Accept || action == DropAction::TreeDrop;
}

namespace {

// The drop state lasts while one drag event is handled: a drag that leaves or is
// refused leaves nothing behind that a later paste would be judged by.
class DropScope {
public:
    DropScope(bool& dropping, Qt::KeyboardModifiers& modifiers, Qt::KeyboardModifiers now) : dropping_(dropping) {
        dropping_ = true;
        modifiers = now;
    }
    ~DropScope() { dropping_ = false; }
    DropScope(const DropScope&) = delete;
    DropScope& operator=(const DropScope&) = delete;

private:
    bool& dropping_;
};

}  // namespace

void TMyRxCustomRichEdit::dragEnterEvent(QDragEnterEvent* event) {
    const DropScope scope(dropping_, dropModifiers_, event->modifiers());
    if (DecideFor(event->mimeData(), DataOperation::Drop, false, dropModifiers_ & Qt::ControlModifier) ==
        DropAction::TreeDrop) {
        // A tree drag gives the edit focus on entry, if it can take focus.
        if (!hasFocus() && focusPolicy() != Qt::NoFocus) setFocus();
        event->acceptProposedAction();
        return;
    }
    QTextEdit::dragEnterEvent(event);
}

void TMyRxCustomRichEdit::dragMoveEvent(QDragMoveEvent* event) {
    const DropScope scope(dropping_, dropModifiers_, event->modifiers());
    if (DecideFor(event->mimeData(), DataOperation::Drop, false, dropModifiers_ & Qt::ControlModifier) ==
        DropAction::TreeDrop) {
        event->acceptProposedAction();
        return;
    }
    QTextEdit::dragMoveEvent(event);
}

void TMyRxCustomRichEdit::dropEvent(QDropEvent* event) {
    const DropScope scope(dropping_, dropModifiers_, event->modifiers());
    if (DecideFor(event->mimeData(), DataOperation::Drop, true, dropModifiers_ & Qt::ControlModifier) ==
        DropAction::TreeDrop) {
        // Tree drops skip QTextEdit's own drop. The scope is still open, so insertFromMimeData
        // judges this as a drop.
        insertFromMimeData(event->mimeData());
        event->acceptProposedAction();
    } else {
        // Other drops run in one edit block, and QTextEdit's drop then calls insertFromMimeData
        // while dropping_ is set.
        EditBlock block(document());
        QTextEdit::dropEvent(event);
    }
}

void TMyRxCustomRichEdit::insertFromMimeData(const QMimeData* source) {
    // Edit blocks opened inside this one join it, so the whole insertion is one undo step.
    EditBlock block(document());
    const Qt::KeyboardModifiers modifiers = dropping_ ? dropModifiers_ : QGuiApplication::keyboardModifiers();
    const DataOperation operation = dropping_ ? DataOperation::Drop : DataOperation::Paste;
    const OfferedData data = DescribeMimeData(source);
    switch (DecideFor(source, operation, true, modifiers & Qt::ControlModifier)) {
    case DropAction::Accept:
        InsertBest(source);
        break;
    case DropAction::Refuse:
        break;
    case DropAction::RefuseObjectNotice:
        // The notice is queued, so the signal fires after the paste or drop has returned.
        QMetaObject::invokeMethod(this, &TMyRxCustomRichEdit::objectRefused, Qt::QueuedConnection);
        break;
    case DropAction::RefuseMaxText:
        QMetaObject::invokeMethod(this, &TMyRxCustomRichEdit::maxTextReached, Qt::QueuedConnection);
        break;
    case DropAction::AskThenInsertFiles: {
        const QString question = DropManyFilesQuestion();
        // Without OnConfirmDrop a Yes/No/Cancel dialog asks, and only Yes inserts.
        const bool go = OnConfirmDrop ? OnConfirmDrop(question) : MsgAsk(nullptr, question, false, false) == kMrYes;
        if (go) InsertFiles(data.files);
        break;
    }
    case DropAction::InsertFiles:
        InsertFiles(data.files);
        break;
    case DropAction::TreeDrop:
        if (!hasFocus() && focusPolicy() != Qt::NoFocus) setFocus();
        if (OnTreeDragDrop) OnTreeDragDrop(this, TreeNodeDragSource(source), QPoint(0, 0));
        break;
    case DropAction::InsertUnicodeText:
    case DropAction::InsertPlainText:
        InsertPlainText(data.plainText);
        break;
    }
}

// Stops at the first file not inserted and returns false; files inserted before it stay.
bool TMyRxCustomRichEdit::InsertFiles(const QStringList& files) {
    for (const QString& file : files) {
        const bool picture = IsPictureFile(file.toStdString());
        const bool inserted = picture ? InsertPictureFile(file) : InsertObjectDialog(file);
        if (!inserted) return false;
        // After each file the selection collapses at its end and the caret scrolls into view;
        // events are then processed between files.
        SetSelection(-1, -1, false);
        SetSelection(SelStart(), SelStart(), true);
        QApplication::processEvents();
    }
    return true;
}

void TMyRxCustomRichEdit::InsertBest(const QMimeData* source) {
    const OfferedData data = DescribeMimeData(source);
    // In plain modes only the offered text is inserted, and nothing when none is offered.
    if (plainText_ || PlainTextPaste) {
        if (data.text) InsertPlainText(data.plainText);
        return;
    }
    if (data.rtf) {
        // The RTF type if the source has it, otherwise the alternative type.
        const QByteArray rtfBytes = source->data(QLatin1StringView(
            source->hasFormat(QLatin1StringView(kRtfMimeType)) ? kRtfMimeType : kRtfAltMimeType));
        try {
            QTextCursor cursor = textCursor();
            rtf::ReadOptions options;
            options.selection = true;
            // ReadRtf inserts as a selection insert at the cursor and moves it; the moved cursor
            // becomes the edit's.
            rtf::ReadRtf(rtfBytes, cursor, options);
            setTextCursor(cursor);
            return;
        } catch (const rtf::ERtfError&) {
            // Not readable as RTF: the text that came with it is inserted instead.
        }
    }
    // A picture is taken only when no text comes with it: PNG bytes first, then JPEG, otherwise
    // the offered image re-encoded as PNG.
    if (data.bitmap && !data.text) {
        QByteArray bytes;
        for (const char* type : {"image/png", "image/jpeg"})
            if (source->hasFormat(QLatin1StringView(type))) {
                bytes = source->data(QLatin1StringView(type));
                break;
            }
        if (bytes.isEmpty() && source->hasImage()) {
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            qvariant_cast<QImage>(source->imageData()).save(&buffer, "PNG");
        }
        if (!bytes.isEmpty()) InsertPicture(bytes);
        return;
    }
    if (data.text) InsertPlainText(data.plainText);
}

bool TMyRxCustomRichEdit::TextFitsLimit(int added) const {
    // 64-bit arithmetic keeps a large count from overflowing: length 100 with 10 selected and 5
    // added gives 95, which is checked against TextLimit.
    return qint64(GetTextLengthEx()) - SelLength() + added <= TextLimit();
}

void TMyRxCustomRichEdit::keyPressEvent(QKeyEvent* event) {
    if (!isReadOnly()) {
        const QString text = event->text();
        const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        // Enter or a printable first character counts as typing, and anything typed with Ctrl or
        // Alt is never blocked.
        const bool typed = enter || (!text.isEmpty() && text[0].isPrint());
        if (typed && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) &&
            !TextFitsLimit(enter ? 1 : int(text.size()))) {
            QApplication::beep();
            event->accept();
            return;
        }
    }
    // Every key is wrapped in an edit block, so detection joins whatever edit it makes.
    EditBlock block(document());
    QTextEdit::keyPressEvent(event);
}

void TMyRxCustomRichEdit::inputMethodEvent(QInputMethodEvent* event) {
    // Composed input is one edit block as well.
    EditBlock block(document());
    QTextEdit::inputMethodEvent(event);
}

}  // namespace common
