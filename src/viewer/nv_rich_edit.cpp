/*
 * Wraps a TMyRichEdit that fills a layout and shows topics in it, wiring the control's hooks to
 * its own handlers. SetTopicText loads the topic stream. When link display is on, it either cuts
 * each link command down to its shown text and keeps the links in links_ (ShowCommandLinks), or
 * leaves the commands in place (ShowPlainLinks); both add detected addresses and colour the links.
 * Hover and clicks come back through LinkNotify, which finds a listed link by its start or parses
 * the run's text, and web links go to OpenWebLinkTarget. While commands are cut, positions going
 * out or in are converted through links_.
 */
#include "viewer/nv_rich_edit.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/core/text_utils.h"
#include "platform/core/ui_port.h"
#include "common/url_detect.h"
#include "platform/codepage.h"
#include "platform/rtf/rtf.h"
#include "viewer/topic_rtf.h"
#include "viewer/link_decision.h"

namespace viewer {

namespace rtf = platform::rtf;

namespace {

const char* const kTopicTooLarge = "There is not enough memory to process this topic. It seems to be too large.";
const char* const kSelectionTooLarge =
    "There is not enough memory to process this selection. It seems to be too large.";
const char* const kObjectRefused =
    "This OLE object is not allowed to be activated from the viewer. Please open the topic editor and activate from "
    "there.";
const char* const kHintPrefix = "Link to: ";

const QColor kLinkColor(0, 0, 255);
const QColor kHtmlColor(255, 0, 0);
const QColor kClearedColor(0, 0, 0);

// The document's text, one byte per document position, so that link positions found
// in it are document positions.
std::string PositionText(QString raw) {
    for (QChar& c : raw) {
        if (c == QChar::ParagraphSeparator) c = u'\r';
        else if (c == QChar::LineSeparator) c = u'\v';
        else if (c.isSurrogate()) c = u'?';
    }
    std::string bytes = platform::ToCodePage(raw);
    // A code page that gave one byte per character is used as is; when the sizes differ, only
    // ASCII survives and every other character becomes '?'.
    if (bytes.size() == size_t(raw.size())) return bytes;
    // A code page of several bytes per character: keep ASCII only.
    bytes.assign(size_t(raw.size()), '?');
    for (qsizetype i = 0; i < raw.size(); ++i)
        if (raw[i].unicode() < 0x80) bytes[size_t(i)] = char(raw[i].unicode());
    return bytes;
}

// A topic's text as the editor reads it: no control characters or blanks around
// it, and a line end after it unless empty. Made in one piece: a topic can be many
// megabytes, and growing it would hold two copies at once.
std::string TopicStream(const std::string& text) {
    // For example, " abc " becomes "abc\r\n", and a blank topic becomes an empty stream with no
    // line end.
    const std::string_view trimmed = common::TrimmedView(text);
    std::string stream;
    if (trimmed.empty()) return stream;
    stream.reserve(trimmed.size() + 2);
    stream.append(trimmed);
    stream += "\r\n";
    return stream;
}

// QTextCursor::charFormat reports the character before the cursor, so the cursor goes one past
// pos, capped at the last valid position.
QTextCharFormat FormatAt(const QTextDocument& doc, int pos) {
    QTextCursor c(const_cast<QTextDocument*>(&doc));
    c.setPosition(std::min(pos + 1, doc.characterCount() - 1));
    return c.charFormat();
}

// On failure the command is cleared so that callers see an empty command; the shown text and
// keyword length are dropped.
bool ParseSingleLink(const std::string& text, std::string& command, std::string& target) {
    std::string shown;
    int keywordLength = 0;
    if (ParseLinkCommand(text, command, target, shown, keywordLength)) return true;
    command.clear();
    return false;
}

// An empty or reversed range changes nothing.
void MergeRange(QTextDocument* doc, int from, int to, const QTextCharFormat& format) {
    if (to <= from) return;
    QTextCursor c(doc);
    c.setPosition(from);
    c.setPosition(to, QTextCursor::KeepAnchor);
    c.mergeCharFormat(format);
}

}  // namespace

// Pairs BeginBusy with EndBusy for a scope, so the wait cursor ends even when an exception leaves
// it.
class TNvRichEdit::Busy {
public:
    explicit Busy(TNvRichEdit& viewer) : viewer_(viewer) { viewer_.BeginBusy(); }
    ~Busy() { viewer_.EndBusy(); }

private:
    TNvRichEdit& viewer_;
};

TNvRichEdit::TNvRichEdit(QWidget* parent, bool wordWrap, bool plainTextMode, bool noQuoteCheck)
    : QWidget(parent), noQuoteCheck_(noQuoteCheck) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Editor = new TMyRichEdit(this, plainTextMode);
    layout->addWidget(Editor);
    Editor->setLineWrapMode(wordWrap ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
    Editor->setHorizontalScrollBarPolicy(wordWrap ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    // The length cap is set before any text is loaded.
    Editor->SetMaxLength(kEditorMaxLength);
    SetPlainTextMode(plainTextMode);
    // Addresses are found by AddDetectedUrls on each load instead of by the control.
    Editor->SetAutoURLDetect(false);
    // The formatting rectangle's side margin.
    Editor->document()->setDocumentMargin(6);

    Editor->OnSelectionChange = [this](common::TMyRxCustomRichEdit*) { SelectionChanged(); };
    Editor->OnURLClick = [this](common::TMyRxCustomRichEdit*, const QString& text, Qt::MouseButton button) {
        OpenWebLink(text, button);
    };
    Editor->OnLinkNotify = [this](TLinkMessage m, int cpMin, int cpMax, Qt::KeyboardModifiers mods, QPoint pos) {
        return LinkNotify(m, cpMin, cpMax, mods, pos);
    };
    Editor->OnKeyDown = [this](int key, Qt::KeyboardModifiers mods) { return KeyDown(key, mods); };
    Editor->OnKeyUp = [this](int key, Qt::KeyboardModifiers) { KeyUp(key); };
    // When the control may not activate the selected object, the refusal is told and false drops
    // the double click, link double clicks included.
    Editor->OnParentDblClick = [this] {
        if (Editor->CanActivateSelectedObject()) return true;
        platform::TellInfo(kObjectRefused);
        return false;
    };
    Editor->OnDropFiles = [this](const QStringList& files) { return DropFiles(files); };
    // Queued by the control after it gets the focus: PrepareEditing runs first, then onEnter,
    // which defaults to FocusHandler.
    Editor->OnFocusEntered = [this] {
        PrepareEditing();
        if (onEnter) onEnter();
    };
    onEnter = [this] { FocusHandler(); };
    setAcceptDrops(true);

    Editor->SetSelLength(0);
    // A found text stays marked while the focus is in the search page.
    Editor->SetHideSelection(false);
    Editor->WordSelection = false;
    // Applies the default tab stops and paragraph tabs for tabSize_ before any topic is loaded;
    // the document font then follows the widget's own font.
    SetTabSize(tabSize_);
    SetEditorFont(font().family(), font().pointSize());
}

TNvRichEdit::~TNvRichEdit() {
    // Restores a wait cursor still set by a busy section that was never ended.
    if (busyCursorSet_) QApplication::restoreOverrideCursor();
}

// ---- flags ----

bool TNvRichEdit::WordWrap() const { return Editor->lineWrapMode() != QTextEdit::NoWrap; }

// Wrap is fixed by the constructor's wordWrap argument.
void TNvRichEdit::SetWordWrap(bool) { throw EViewerError("Word wrap can only be set in create method."); }

void TNvRichEdit::SetShowHHMLJumps(bool value) {
    showHHMLJumps_ = value;
    // aShowFlagChanged_ stays set until the next SetTopicText clears it, so it tells whether a
    // link flag changed since the last load.
    aShowFlagChanged_ = true;
}

void TNvRichEdit::SetShowPlainJumps(bool value) {
    showPlainJumps_ = value;
    aShowFlagChanged_ = true;
}

void TNvRichEdit::SaveLinkFlags() {
    savedShowPlainJumps_ = showPlainJumps_;
    savedShowHHMLJumps_ = showHHMLJumps_;
}

void TNvRichEdit::RestoreLinkFlags() {
    showPlainJumps_ = savedShowPlainJumps_;
    showHHMLJumps_ = savedShowHHMLJumps_;
}

void TNvRichEdit::SetPlainTextMode(bool value) {
    plainTextMode_ = value;
    // Plain text mode also makes every paste text-only.
    Editor->PlainTextPaste = value;
}

// ---- busy sections ----

void TNvRichEdit::BeginBusy() {
    // Sections nest: only the outermost one sets the cursor, and only while the widget is visible;
    // busyCursorSet_ records whether a restore is owed.
    if (busyCount_++ == 0 && isVisible()) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        busyCursorSet_ = true;
    }
}

void TNvRichEdit::EndBusy() {
    // An unbalanced EndBusy at count 0 does nothing.
    if (busyCount_ > 0 && --busyCount_ == 0 && busyCursorSet_) {
        QApplication::restoreOverrideCursor();
        busyCursorSet_ = false;
    }
}

// ---- showing a topic ----

void TNvRichEdit::LoadText(const std::string& text, bool plain) {
    // Tabs are applied before the read and again after it; the second call costs nothing unless
    // the load changed the tab distance, because ApplyDefaultTabs returns early on an equal
    // distance.
    ApplyDefaultTabs();
    // The flag makes LoadFromBytes read the bytes as plain text; it is put back to false on both
    // exits, so a failed load does not leave the next one in plain mode.
    Editor->SetPlainText(plain);
    try {
        // Read in place: the text lives through the call and the reader keeps no view of it.
        Editor->Lines().LoadFromBytes(QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size())));
    } catch (...) {
        Editor->SetPlainText(false);
        throw;
    }
    Editor->SetPlainText(false);
    ApplyDefaultTabs();
}

void TNvRichEdit::SetTopicText(const std::string& topicText) {
    aShowFlagChanged_ = false;
    // Links are shown only with a link flag set, a topic of at most kMaxLinkedTextLength bytes,
    // and a '[' somewhere; without a '[', detected addresses alone can still turn link display on.
    const bool linkDisplay = showPlainJumps_ || showHHMLJumps_;
    const bool small = topicText.size() <= size_t(kMaxLinkedTextLength);
    bool hasLinks = linkDisplay && small && topicText.find('[') != std::string::npos;
    std::string text = TopicStream(topicText);

    Busy busy(*this);
    // An empty links_ makes the position conversions pass positions through until new links are
    // kept.
    links_.clear();
    // Puts the caret at the start on every exit, including an exception.
    struct Finally {
        TNvRichEdit& v;
        ~Finally() { v.Editor->SetSelection(0, 0, false); }
    } finally{*this};

    // In plain text mode, a topic whose first five bytes IsRtf accepts is read as RTF and its text
    // taken, so the later plain load shows that text without the markup.
    if (plainTextMode_ && rtf::IsRtf(QByteArray::fromStdString(text.substr(0, 5)))) {
        LoadText(text, false);
        text = GetText();
    }
    LoadText(text, plainTextMode_);
    if (!hasLinks && linkDisplay && small) hasLinks = HasDetectedUrl();
    if (!hasLinks) return;
    // Command links take precedence when both flags are set.
    if (showHHMLJumps_) ShowCommandLinks();
    else if (showPlainJumps_) ShowPlainLinks();
}

// Parses the commands in a byte copy of the document (one byte per position), then removes from
// the document everything of each command but its shown text. Characters that the parser rewrote
// between links are written back as well. Each kept link gets its start and length in the
// resulting text, which ShownToSourcePos and SourceToShownPos read back.
void TNvRichEdit::ShowCommandLinks() {
    QTextDocument* doc = Editor->document();
    const std::string shown = PositionText(doc->toRawText());
    std::string rewritten = shown;
    int limit = 0;
    // ParseLinks rewrites its argument in place, and the parsed shownStart values point into the
    // rewritten copy; they are used only to align the text between links.
    const std::vector<TLinkData> parsed = ParseLinks(rewritten, false, limit);

    // What each command leaves of itself: its shown text, or all of it when it is shown
    // whole or stands inside a hyperlink field.
    struct Cut {
        int at;
        int length;
    };
    std::vector<Cut> cuts;
    struct Replace {
        int at;
        char c;
    };
    std::vector<Replace> replaces;
    TViewerLinks links;
    links.reserve(parsed.size());
    int shift = 0;
    int plainFrom = 0;  // start of the text before the next link, in the topic text
    int rewrittenFrom = 0;
    for (const TLinkData& parsedLink : parsed) {
        // The escapes that the parser rewrote in the text before this link.
        const int plainLength = parsedLink.sourceStart - plainFrom;
        // The text between links has the same length in both copies, so a quick compare finds
        // changed stretches, and each differing byte becomes a one-character replacement.
        if (plainLength > 0 &&
            std::memcmp(shown.data() + plainFrom, rewritten.data() + rewrittenFrom, size_t(plainLength)) != 0)
            for (int i = 0; i < plainLength; ++i)
                if (shown[size_t(plainFrom + i)] != rewritten[size_t(rewrittenFrom + i)])
                    replaces.push_back({plainFrom + i, rewritten[size_t(rewrittenFrom + i)]});
        plainFrom = parsedLink.sourceEnd + 1;
        rewrittenFrom = parsedLink.shownStart + parsedLink.shownLength;

        TViewerLink link;
        static_cast<TLinkData&>(link) = parsedLink;
        const int sourceLength = parsedLink.sourceEnd - parsedLink.sourceStart + 1;
        int keep = sourceLength, keepFrom = 0;
        // Links shown whole and links inside a hyperlink field keep their whole command.
        if (!ShownWhole(parsedLink) && !FormatAt(*doc, parsedLink.sourceStart).boolProperty(rtf::kIsHyperlinkField)) {
            std::string command, target, shownText;
            int keywordLength = 0;
            const std::string& whole = parsedLink.wholeCommand;
            // The stored command must span exactly the link's source range before it is parsed
            // again for its shown text and keyword length.
            if (int(whole.size()) == sourceLength &&
                ParseLinkCommand(whole, command, target, shownText, keywordLength)) {
                // Skips the first 2 + keywordLength bytes and any bytes up to 32 that follow. If
                // the shown text stands literally there, or is empty, only it is kept; otherwise
                // the whole command stays.
                size_t at = size_t(2 + keywordLength);
                while (at < whole.size() && static_cast<unsigned char>(whole[at]) <= 32) ++at;
                if (shownText.empty() || whole.compare(at, shownText.size(), shownText) == 0) {
                    keepFrom = int(std::min(at, whole.size()));
                    keep = int(shownText.size());
                }
            }
        }
        link.shownLength = keep;
        // The shift holds only the earlier links' cuts, so shownStart is the position after those
        // cuts. For example, a 20-byte command at 40 that keeps 6 bytes from offset 9 yields cuts
        // {40, 9} and {55, 5} and a shift 14 lower.
        link.shownStart = parsedLink.sourceStart + shift;
        shift += keep - sourceLength;
        if (keep != sourceLength) {
            // Two cuts per shortened link: the bytes before the kept text and the bytes after it.
            // An empty shown text removes the whole command and leaves a zero-length link that
            // FormatLinks skips.
            cuts.push_back({parsedLink.sourceStart, keepFrom});
            cuts.push_back({parsedLink.sourceStart + keepFrom + keep, sourceLength - keepFrom - keep});
        }
        links.push_back(std::move(link));
    }
    if (!parsed.empty()) {
        // The text after the last link is compared the same way.
        const int plainLength = int(shown.size()) - plainFrom;
        if (plainLength > 0 &&
            std::memcmp(shown.data() + plainFrom, rewritten.data() + rewrittenFrom, size_t(plainLength)) != 0)
            for (int i = 0; i < plainLength; ++i)
                if (shown[size_t(plainFrom + i)] != rewritten[size_t(rewrittenFrom + i)])
                    replaces.push_back({plainFrom + i, rewritten[size_t(rewrittenFrom + i)]});
    }

    if (!cuts.empty() || !replaces.empty()) {
        // Undo is suspended so the rewrite is not an undoable step.
        Editor->SuspendUndo();
        QTextCursor cursor(doc);
        cursor.beginEditBlock();
        // From the end, so that earlier positions stay valid.
        auto cut = cuts.rbegin();
        auto rep = replaces.rbegin();
        while (cut != cuts.rend() || rep != replaces.rend()) {
            // Cuts and replacements are merged in falling position order; replacements lie between
            // links and cuts lie inside them, so working from the end keeps every pending position
            // valid.
            if (rep == replaces.rend() || (cut != cuts.rend() && cut->at > rep->at)) {
                if (cut->length > 0) {
                    cursor.setPosition(cut->at);
                    cursor.setPosition(cut->at + cut->length, QTextCursor::KeepAnchor);
                    cursor.removeSelectedText();
                }
                ++cut;
            } else {
                // The replaced character's own format is read (charFormat looks one back from at +
                // 1) and the new character is inserted with it, keeping its look.
                cursor.setPosition(rep->at + 1);
                const QTextCharFormat format = cursor.charFormat();
                cursor.setPosition(rep->at, QTextCursor::KeepAnchor);
                cursor.insertText(platform::FromCodePage(std::string_view(&rep->c, 1)), format);
                ++rep;
            }
        }
        cursor.endEditBlock();
        Editor->ResumeUndo();
    }
    // Detection runs on the text after the cuts, so detected addresses get positions in the shown
    // text.
    AddDetectedUrls(links);
    links_ = std::move(links);
    FormatLinks(links_);
}

void TNvRichEdit::ShowPlainLinks() {
    std::string shown = PositionText(Editor->document()->toRawText());
    int limit = 0;
    TViewerLinks links;
    // The document is left as it is, so shown and source positions agree. Nothing is kept in
    // links_, so clicks on these links are resolved in LinkNotify by parsing the run's text.
    for (TLinkData& parsed : ParseLinks(shown, true, limit)) {
        TViewerLink link;
        static_cast<TLinkData&>(link) = std::move(parsed);
        links.push_back(std::move(link));
    }
    AddDetectedUrls(links);
    FormatLinks(links);
}

// Addresses inside a hyperlink field, or starting inside a link listed before this call, are
// skipped; only the first `listed` entries are searched, so detected addresses never block one
// another. Each address becomes a JUMPFILE link whose target and command are its own text in the
// code page.
void TNvRichEdit::AddDetectedUrls(TViewerLinks& links) const {
    const QTextDocument& doc = *Editor->document();
    const QString raw = doc.toRawText();
    const size_t listed = links.size();
    for (const common::DetectedUrl& url : common::DetectUrls(raw)) {
        if (FormatAt(doc, url.start).boolProperty(rtf::kIsHyperlinkField)) continue;
        const bool inside = std::any_of(links.begin(), links.begin() + std::ptrdiff_t(listed), [&](const TLinkData& l) {
            return l.shownStart <= url.start && url.start < l.shownStart + l.shownLength;
        });
        if (inside) continue;
        TViewerLink link;
        link.shownStart = link.argStart = link.sourceStart = url.start;
        link.sourceEnd = url.start + url.length;
        link.shownLength = url.length;
        link.command = "JUMPFILE";
        link.target = link.wholeCommand = platform::ToCodePage(raw.mid(url.start, url.length));
        link.detectedUrl = true;
        links.push_back(std::move(link));
    }
}

// Detection runs on an empty list, so only hyperlink fields exclude an address.
bool TNvRichEdit::HasDetectedUrl() const {
    TViewerLinks found;
    AddDetectedUrls(found);
    return !found.empty();
}

void TNvRichEdit::FormatLinks(const TViewerLinks& links) {
    // Undo is suspended only for an editable control.
    const bool editable = !Editor->ReadOnly();
    if (editable) Editor->SuspendUndo();
    QTextDocument* doc = Editor->document();
    const int length = Editor->GetTextLengthEx();
    QTextCharFormat cleared;
    cleared.setForeground(kClearedColor);
    cleared.setFontUnderline(false);
    QTextCharFormat linkLook;
    linkLook.setForeground(kLinkColor);
    linkLook.setFontUnderline(true);
    linkLook.setProperty(common::kLinkFlagProperty, true);
    QTextCharFormat red;
    red.setForeground(kHtmlColor);
    for (const TViewerLink& link : links) {
        // Spans are clamped to the text length, and empty ones are skipped.
        const int start = std::clamp(link.shownStart, 0, length);
        const int end = std::clamp(link.shownStart + link.shownLength, start, length);
        if (end == start) continue;
        const char first = link.command.empty() ? 0 : link.command[0];
        // Commands starting with 'E' or 'I' keep their own look; commands starting with 'H' are
        // coloured red and all others blue and underlined.
        if (first == 'E' || first == 'I') continue;
        // One character on each side is reset to black without underline before the link gets its
        // look.
        MergeRange(doc, std::max(0, start - 1), std::min(length, end + 1), cleared);
        MergeRange(doc, start, end, first == 'H' ? red : linkLook);
    }
    // Any link turns link events on; the view then returns to the top and the caret to the start.
    if (!links.empty()) Editor->LinkEvents = true;
    ScrollToPos(0);
    Editor->SetSelection(0, 0, false);
    if (editable) Editor->ResumeUndo();
}

// ---- text out ----

std::string TNvRichEdit::GetTopicRtf() {
    try {
        // The flag is cleared so that the whole document is streamed. In plain text mode the plain
        // text is written instead of RTF. Any std::exception is told as a topic that is too large
        // and yields an empty string.
        Editor->SelectionStreaming = false;
        const QByteArray bytes =
            plainTextMode_ ? rtf::WritePlainText(*Editor->document(), false) : Editor->StreamOutRtf();
        std::string text = bytes.toStdString();
        NormalizeRtfTail(text);
        return UnwrapLinkFields(text);
    } catch (const std::exception&) {
        platform::TellError(kTopicTooLarge);
        return {};
    }
}

std::string TNvRichEdit::GetSelectionRtf() {
    try {
        // The flag is reset on both the success and the failure path.
        Editor->SelectionStreaming = true;
        const QByteArray bytes = Editor->StreamOutRtf();
        Editor->SelectionStreaming = false;
        return bytes.toStdString();
    } catch (const std::exception&) {
        Editor->SelectionStreaming = false;
        platform::TellError(kSelectionTooLarge);
        return {};
    }
}

std::string TNvRichEdit::GetPlainText() const {
    QByteArray bytes = rtf::WritePlainText(*Editor->document(), false);
    // The text ends at its first NUL byte, if any.
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0) bytes.truncate(zero);
    return bytes.toStdString();
}

// The bytes match document positions one to one, as link parsing needs.
std::string TNvRichEdit::GetText() const { return PositionText(Editor->document()->toRawText()); }

namespace {

// Maps the separators like PositionText but keeps the text wide, surrogates included.
QString WideText(QString raw) {
    for (QChar& c : raw) {
        if (c == QChar::ParagraphSeparator) c = u'\r';
        else if (c == QChar::LineSeparator) c = u'\v';
    }
    return raw;
}

// The editor's own reading of a stream: RTF first unless plain, then plain text.
void ReadTopicBytes(QTextDocument& doc, const std::string& text, bool plain) {
    doc.clear();
    QTextCursor cursor(&doc);
    // Read in place, as LoadText does: no second copy of a topic of megabytes.
    const QByteArray bytes = QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size()));
    // An RTF read that fails leaves a partial document, so the document is cleared and a new
    // cursor is made before the plain read.
    if (!plain) {
        try {
            rtf::ReadRtf(bytes, cursor, rtf::ReadOptions{});
            return;
        } catch (const rtf::ERtfError&) {
            doc.clear();
            cursor = QTextCursor(&doc);
        }
    }
    rtf::ReadPlainText(bytes, cursor, false);
}

}  // namespace

QString TNvRichEdit::GetWideText() const { return WideText(Editor->document()->toRawText()); }

// Repeats the load steps of SetTopicText in a scratch document, without a widget, link handling or
// tabs, and returns the text with \r and \v line marks.
QString TNvRichEdit::TopicPlainText(const std::string& topicText, bool plainTextMode) {
    std::string text = TopicStream(topicText);
    QTextDocument doc;
    if (plainTextMode && rtf::IsRtf(QByteArray::fromStdString(text.substr(0, 5)))) {
        ReadTopicBytes(doc, text, false);
        text = PositionText(doc.toRawText());
    }
    ReadTopicBytes(doc, text, plainTextMode);
    return WideText(doc.toRawText());
}

int TNvRichEdit::GetTextLength() const { return Editor->GetTextLengthEx(); }

std::string TNvRichEdit::GetPlainTextLine(int n) const {
    std::string text = GetPlainText();
    if (n == 0 && text.size() > 4096) text.resize(4096);
    int line = 0;
    size_t from = 0;
    while (from <= text.size()) {
        size_t end = text.find_first_of("\r\n", from);
        if (end == std::string::npos) end = text.size();
        if (line == n) return from < text.size() || end > from ? text.substr(from, end - from) : std::string();
        if (end == text.size()) break;
        from = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
        if (from == text.size()) break;  // a final line break opens no line
        ++line;
    }
    return {};
}

void TNvRichEdit::CopyToClipboard() { Editor->copy(); }

std::string TNvRichEdit::TextRange(int from, int to) const {
    return PositionText(Editor->GetTextRange(from, to));
}

// ---- positions ----

int TNvRichEdit::ShownToSourcePos(int pos) const {
    // Positions convert only while commands are cut down (showHHMLJumps_); otherwise both texts
    // are the same.
    return showHHMLJumps_ ? viewer::ShownToSourcePos(links_, pos) : pos;
}

int TNvRichEdit::SourceToShownPos(int pos) const {
    return showHHMLJumps_ ? viewer::SourceToShownPos(links_, pos) : pos;
}

int TNvRichEdit::ActualSelPos() const { return ShownToSourcePos(Editor->SelStart()); }

void TNvRichEdit::SetActualSelPos(int value) { Editor->SetSelStart(SourceToShownPos(value)); }

// Find works in shown positions, so no conversion happens here.
int TNvRichEdit::SelStartForFind() const { return Editor->SelStart(); }

void TNvRichEdit::SetSelStartForFind(int value) { Editor->SetSelStart(value); }

// Returns the topic-text position of the start of the first visible line, or 0 at the very top.
int TNvRichEdit::GetTopVisiblePos() const {
    // Row 1, not 0: a line that starts exactly at the top would otherwise hit as
    // the end of the line above.
    const int pos = Editor->cursorForPosition(QPoint(0, 1)).position();
    const QTextBlock block = Editor->document()->findBlock(pos);
    if (!block.isValid() || !block.layout()) return 0;
    const QTextLine line = block.layout()->lineForTextPosition(pos - block.position());
    const int lineStart = line.isValid() ? block.position() + line.textStart() : block.position();
    if (lineStart <= 0) return 0;
    return ShownToSourcePos(lineStart);
}

void TNvRichEdit::ScrollToPos(int pos) {
    // A topic-text position is converted to a shown one and clamped to the text. The scroll value
    // becomes the top of its block plus its line's offset inside the block.
    const int p = std::clamp(SourceToShownPos(pos), 0, Editor->GetTextLengthEx());
    QTextDocument* doc = Editor->document();
    const QTextBlock block = doc->findBlock(p);
    double y = 0;
    if (p > 0 && block.isValid()) {
        y = doc->documentLayout()->blockBoundingRect(block).top();
        if (const QTextLayout* layout = block.layout()) {
            const QTextLine line = layout->lineForTextPosition(p - block.position());
            if (line.isValid()) y += line.y();
        }
    }
    Editor->SetSelection(0, 0, false);
    // Rounded up: a truncated value leaves the line above peeking in at the top.
    Editor->verticalScrollBar()->setValue(static_cast<int>(std::ceil(y)));
    // The caret goes to p only after the scroll, when p lies in the top visible line.
    Editor->SetSelection(p, p, false);
}

// ---- look ----

void TNvRichEdit::ApplyDefaultTabs() {
    QTextDocument* doc = Editor->document();
    QTextOption option = doc->defaultTextOption();
    // A tab size of 0 or 8 gives 36 points; any other size gives 4 points per unit, so 4 gives 16
    // points.
    const double points = (tabSize_ == 0 || tabSize_ == 8) ? 36.0 : tabSize_ * 4.0;
    const double distance = common::PointsToDocument(points);
    // A new option lays the whole text out again, even an equal one.
    if (option.tabStopDistance() == distance) return;
    option.setTabStopDistance(distance);
    doc->setDefaultTextOption(option);
}

// Keeps the top line, caret and selection length across the change. Selecting everything lets the
// paragraph tabs reach every paragraph: 16 stops at value * 4 * (i + 1), so 4 gives 16, 32 and so
// on up to 256, while 0 or 8 clears them.
void TNvRichEdit::SetTabSize(int value) {
    tabSize_ = value;
    ApplyDefaultTabs();
    const int top = GetTopVisiblePos();
    const int pos = ActualSelPos();
    const int length = Editor->SelLength();
    Editor->selectAll();
    if (value != 0 && value != 8) {
        Editor->Paragraph().SetTabCount(16);
        for (int i = 0; i < 16; ++i) Editor->Paragraph().SetTab(i, value * 4 * (i + 1));
    } else {
        Editor->Paragraph().SetTabCount(0);
    }
    ScrollToPos(top);
    SetActualSelPos(pos);
    Editor->SetSelLength(length);
}

void TNvRichEdit::SetEditorFont(const QString& name, int size) {
    // The family name is cut to 31 characters, and a size of 0 or less keeps the font's size.
    QFont font(name.left(31));
    if (size > 0) font.setPointSize(size);
    font.setBold(fontStyle_ & common::fsBold);
    font.setItalic(fontStyle_ & common::fsItalic);
    font.setUnderline(fontStyle_ & common::fsUnderline);
    font.setStrikeOut(fontStyle_ & common::fsStrikeOut);
    Editor->document()->setDefaultFont(font);
    QPalette palette = Editor->palette();
    // An unset or black colour counts as automatic and takes the application's text colour.
    const bool automatic = !fontColor_.isValid() || fontColor_ == QColor(0, 0, 0);
    palette.setColor(QPalette::Text, automatic ? QApplication::palette().color(QPalette::Text) : fontColor_);
    Editor->setPalette(palette);
}

void TNvRichEdit::SetFontAndReload(const QString& fontName, int fontSize, const std::string& text,
                                   common::TFontStyles fontStyle, const QColor& fontColor) {
    // Link display is switched off while an empty topic clears the document, and switched back on
    // for the reload. The view and selection are restored afterwards through the new links_.
    const bool hhml = showHHMLJumps_, plain = showPlainJumps_;
    const int top = GetTopVisiblePos();
    const int pos = ActualSelPos();
    const int length = Editor->SelLength();
    showHHMLJumps_ = showPlainJumps_ = false;
    SetTopicText({});
    Editor->SetSelLength(0);
    fontStyle_ = fontStyle;
    fontColor_ = fontColor;
    QFont own = font();
    own.setFamily(fontName);
    if (fontSize > 0) own.setPointSize(fontSize);
    setFont(own);
    SetEditorFont(fontName, fontSize);
    showHHMLJumps_ = hhml;
    showPlainJumps_ = plain;
    SetTopicText(text);
    ScrollToPos(top);
    SetActualSelPos(pos);
    Editor->SetSelLength(length);
}

void TNvRichEdit::SetZoom(int percent) {
    const int numerator = Editor->ZoomNumerator(), denominator = Editor->ZoomDenominator();
    // Returns early when the zoom already matches; a percent of 0 passes 0/0 to the control.
    if (percent == numerator && denominator == 100) return;
    if (percent == 0 && numerator == 0 && denominator == 0) return;
    if (percent == 0) Editor->SetZoom(0, 0);
    else Editor->SetZoom(percent, 100);
}

void TNvRichEdit::SetReadOnly(bool value) {
    Editor->SetReadOnly(value);
    // Leaving read-only mode prepares the control for editing.
    if (!value) PrepareEditing();
}

// Answers false while no editor exists.
bool TNvRichEdit::GetReadOnly() const { return Editor && Editor->ReadOnly(); }

void TNvRichEdit::PrepareEditing() {
    // Clears the undo history so that loaded text cannot be undone; the modified state is saved
    // and put back around it, and preparing_ is raised while the cursor is set again.
    const bool modified = Editor->document()->isModified();
    const QTextCursor saved = Editor->textCursor();
    preparing_ = true;
    Editor->setTextCursor(saved);
    Editor->document()->clearUndoRedoStacks();
    Editor->document()->setModified(modified);
    preparing_ = false;
}

void TNvRichEdit::FocusHandler() {
    // Nothing is refreshed while the caret is hidden; otherwise the copy, cut and paste states are
    // reported.
    if (Editor->HideCaret()) return;
    SelectionChanged();
    UpdatePasteState();
}

// ---- events ----

void TNvRichEdit::SelectionChanged() {
    // Returns during an address scan, while clipboard events are off, or on a nested call. The
    // guard clears inSelChange_ even if a hook throws, and copy and cut are reported as enabled
    // exactly when text is selected.
    if (hideHintOnSelChange) Editor->HideLinkHint();
    if (urlScanActive_ || noClipboardEvents || inSelChange_) return;
    inSelChange_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{inSelChange_};
    if (OnClipboardChange) {
        const bool selected = Editor->SelLength() > 0;
        OnClipboardChange(this, nvCopy, selected);
        OnClipboardChange(this, nvCut, selected);
    }
}

void TNvRichEdit::UpdatePasteState() {
    if (OnClipboardChange) OnClipboardChange(this, nvPaste, Editor->canPaste());
}

bool TNvRichEdit::GetLinkInfo(int pos, std::string& command, std::string& target, std::string& wholeCommand) const {
    // Matches only a link starting exactly at pos, the first one found. On a miss only the command
    // is cleared; target and wholeCommand keep what they held.
    command.clear();
    for (const TViewerLink& link : links_)
        if (link.shownStart == pos) {
            command = link.command;
            target = link.target;
            wholeCommand = link.wholeCommand;
            return true;
        }
    return false;
}

bool TNvRichEdit::LinkNotify(TLinkMessage message, int cpMin, int cpMax, Qt::KeyboardModifiers modifiers,
                             QPoint viewportPos) {
    std::string command, target, whole;
    if (message == TLinkMessage::SetCursor) {
        if (hideHintOnSelChange) {
            // The hint shows a listed link's target, or else the run's text. It is redrawn only
            // when that changes, and never for a [~ref command.
            if (!GetLinkInfo(cpMin, command, target, whole)) target = TextRange(cpMin, cpMax);
            if (!target.empty() && target != lastHintTarget_ && !common::AsciiStartsWithNoCase(whole, "[~ref")) {
                Editor->HideLinkHint();
                Editor->ShowLinkHint(QString::fromLatin1(kHintPrefix) + platform::FromCodePage(target));
                lastHintTarget_ = target;
            }
        }
        if (OnHoverLink) {
            command.clear();
            GetLinkInfo(cpMin, command, target, whole);
            const std::string text = TextRange(cpMin, cpMax);
            // A run starting with "[~" is reported as the invalid keyword with no target; an
            // unlisted run is reported as URL with its text.
            if (text.starts_with("[~")) {
                command = std::string(LinkKeywords[lkInvld]);
                target.clear();
            }
            if (!command.empty()) OnHoverLink(this, command, target);
            else if (!text.empty()) OnHoverLink(this, "URL", text);
        }
        // Plain hover reports come only from an editable control.
        if (OnHoverPlainLink && !Editor->ReadOnly()) {
            const std::string text = TextRange(cpMin, cpMax);
            if (ParseSingleLink(text, command, target)) OnHoverPlainLink(this, command, target);
            else if (!text.empty()) OnHoverPlainLink(this, "URL", text);
        }
        return true;
    }
    // Without isLinkOnClick a single left press is left to the base.
    if (message == TLinkMessage::LButtonDown && !isLinkOnClick) return false;
    TShiftState shift = 0;
    switch (message) {
    case TLinkMessage::LButtonDown: shift = ssLeft; break;
    case TLinkMessage::LButtonDblClk: shift = ssDouble; break;
    case TLinkMessage::RButtonDown: shift = ssRight; break;
    case TLinkMessage::MButtonDown: shift = ssMiddle; break;
    case TLinkMessage::SetCursor: break;
    }
    if (modifiers & Qt::ControlModifier) shift |= ssCtrl;
    if (modifiers & Qt::ShiftModifier) shift |= ssShift;
    if (hideHintOnSelChange) Editor->HideLinkHint();
    const QPoint point = Editor->viewport()->mapToGlobal(viewportPos);
    // A listed link wins: its target loses the "]" escapes and its position is converted to the
    // topic text; otherwise the run's text is parsed as a command.
    if (OnLink && GetLinkInfo(cpMin, command, target, whole) && !command.empty()) {
        OnLink(this, command, RemoveCharEscapes(target, "]"), whole, ShownToSourcePos(cpMin), shift, point);
        return true;
    }
    if (OnPlainLink) {
        const std::string text = TextRange(cpMin, cpMax);
        if (ParseSingleLink(text, command, target)) {
            OnPlainLink(this, command, RemoveCharEscapes(target, "]"), text, ShownToSourcePos(cpMin), shift, point);
            return true;
        }
    }
    // False lets the base rich edit handle the click, web links included.
    return false;
}

int TNvRichEdit::FindLinkStart() const {
    // Uses the link run at the caret, or -1 when there is none.
    const common::TLinkRun run = Editor->LinkRunAt(Editor->SelStart());
    return run.kind == common::TLinkKind::None ? -1 : run.start;
}

std::string TNvRichEdit::GetLinkTextFrom(int start) const {
    const common::TLinkRun run = Editor->LinkRunAt(start);
    return run.kind == common::TLinkKind::None ? std::string() : TextRange(start, run.end);
}

// Runs when Ctrl+H is pressed on the link at the caret. A listed ref command does nothing and
// another listed command goes to OnLink; a run whose text parses goes to OnPlainLink. Anything
// else opens as a web link.
void TNvRichEdit::ActivateLinkAtCaret() {
    const int start = FindLinkStart();
    if (start < 0) return;
    std::string command, target, whole;
    if (showHHMLJumps_) {
        GetLinkInfo(start, command, target, whole);
        if (command == LinkKeywords[lkRef]) return;
        if (!command.empty()) {
            if (OnLink)
                OnLink(this, command, RemoveCharEscapes(target, "]"), whole, ShownToSourcePos(Editor->SelStart()),
                       ssLeft, QPoint(0, 0));
            return;
        }
    }
    const std::string text = GetLinkTextFrom(start);
    if (text.empty()) return;
    if (ParseSingleLink(text, command, target)) {
        if (OnPlainLink)
            OnPlainLink(this, command, RemoveCharEscapes(target, "]"), text, ShownToSourcePos(Editor->SelStart()),
                        ssLeft, QPoint(0, 0));
        return;
    }
    // A hyperlink field opens its target, not its shown text.
    const common::TLinkRun run = Editor->LinkRunAt(start);
    const QString url =
        run.kind == common::TLinkKind::HyperlinkField ? run.target : platform::FromCodePage(text);
    OpenWebLink(url, Qt::LeftButton);
}

void TNvRichEdit::OpenWebLink(const QString& urlText, Qt::MouseButton button) {
    // Only left clicks open. Any selection is collapsed to the caret, which URLClick has already
    // put into the link, and the link run is then found from there.
    if (button != Qt::LeftButton) return;
    const int selStart = Editor->SelStart();
    const int start = FindLinkStart();
    Editor->SetSelection(selStart, selStart, false);
    if (start < 0) return;
    TWebLinkContext context;
    context.shown = platform::FromCodePage(GetLinkTextFrom(start));
    context.documentFolder = DocumentFolder ? DocumentFolder() : QString();
    context.firstLine = [this] { return platform::FromCodePage(GetPlainTextLine(0)); };
    // Without OnAskWebSite the standard large Yes/No dialog asks; the outcome of the open is not
    // used.
    context.askWebSite = OnAskWebSite ? OnAskWebSite : [](const QString& address) {
        return platform::Ui().AskLarge(WebSiteQuestion(address).toStdString()) == platform::ModalResult::Yes;
    };
    context.confirmExternal = OnConfirmExternalFile;
    Busy busy(*this);
    OpenWebLinkTarget(urlText, context);
}

bool TNvRichEdit::KeyDown(int key, Qt::KeyboardModifiers modifiers) {
    // Holding Alt turns link events off so that Alt-clicks act on plain text; the key itself still
    // reaches the base.
    if (key == Qt::Key_Alt) {
        altDown_ = true;
        Editor->LinkEvents = false;
        return false;
    }
    // Ctrl+H is taken by the viewer.
    if (key == Qt::Key_H && (modifiers & Qt::ControlModifier)) {
        ActivateLinkAtCaret();
        return true;
    }
    return false;
}

void TNvRichEdit::KeyUp(int key) {
    if (key != Qt::Key_Alt) return;
    altDown_ = false;
    Editor->LinkEvents = true;
}

bool TNvRichEdit::DropFiles(const QStringList& files) {
    // Files count as taken whenever the hook is set.
    if (!OnDropFiles) return false;
    OnDropFiles(this, files);
    return true;
}

void TNvRichEdit::dragEnterEvent(QDragEnterEvent* event) {
    // Drops on the wrapper itself are accepted for any URL data while the hook is set; the drop
    // then passes on only local files.
    if (OnDropFiles && event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TNvRichEdit::dropEvent(QDropEvent* event) {
    QStringList files;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) files << url.toLocalFile();
    if (!files.isEmpty() && DropFiles(files)) event->acceptProposedAction();
}

}  // namespace viewer
