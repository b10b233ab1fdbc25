/*
 * Implements a rich edit's `Lines` on top of the owning control. Line calls read the control's
 * visual lines afresh each time, and edit through ReplaceRange, which suspends undo for the
 * change. Streaming picks RTF or plain text from Format or, by default, from the control's
 * plain-text setting, and hands the bytes to the platform RTF reader and writer; smSelection
 * limits it to the caret's selection. The file methods let the extension override Format for the
 * length of one call.
 */
#include "common/rich_edit_strings.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QTextCursor>
#include <QTextDocument>
#include <optional>

#include "common/rich_edit.h"
#include "platform/rtf/rtf.h"

namespace common {

namespace rtf = platform::rtf;

namespace {

const char* const kSaveFailed =
    "The content is too large and can not be handled for saving. Please reduce the content, especially large "
    "pictures if any. Otherwise, this problem can also occur on shortage of the disk space.";

// Edits through `Lines` are not undoable.
class NoUndo {
public:
    // Undo stays suspended for this object's lifetime, so its scope must enclose every edit that
    // is to leave no undo step.
    explicit NoUndo(TMyRxCustomRichEdit& edit) : edit_(edit) { edit_.SuspendUndo(); }
    ~NoUndo() { edit_.ResumeUndo(); }

private:
    TMyRxCustomRichEdit& edit_;
};

// The selection is replaced by the text, so an empty text deletes the range and a start equal to
// the end inserts.
void ReplaceRange(TMyRxCustomRichEdit& edit, int start, int end, const QString& text) {
    NoUndo noUndo(edit);
    edit.SetSelection(start, end, false);
    edit.InsertPlainText(text);
}

}  // namespace

int TRichEditStrings::Count() const {
    const auto lines = owner_.VisualLines();
    int count = int(lines.size());
    // A document ending in a line break shows a last line of length 0; it is not counted, though
    // Get and Put still reach it.
    if (count > 0 && lines.back().length == 0) --count;
    return count;
}

QString TRichEditStrings::Get(int index) const {
    const auto lines = owner_.VisualLines();
    if (index < 0 || index >= int(lines.size())) return {};
    const auto& line = lines[index];
    // Longer lines come back cut at kMaxLineLength characters.
    return owner_.GetTextRange(line.start, line.start + std::min(line.length, kMaxLineLength));
}

void TRichEditStrings::Put(int index, const QString& text) {
    const auto lines = owner_.VisualLines();
    if (index < 0 || index >= int(lines.size())) return;
    ReplaceRange(owner_, lines[index].start, lines[index].start + lines[index].length, text);
}

void TRichEditStrings::Insert(int index, const QString& text) {
    if (index < 0) return;
    // A negative start from GetLineIndex is taken as no such line; an existing line gets the text
    // and a CR placed before it.
    int at = owner_.GetLineIndex(index);
    QString inserted;
    if (at >= 0) {
        inserted = text + u'\r';
    } else {
        // Past the end, the text goes after the previous line with a CR in front; nothing happens
        // when that line is missing or empty.
        at = owner_.GetLineIndex(index - 1);
        if (at < 0) return;
        const int length = owner_.GetLineLength(at);
        if (length == 0) return;
        at += length;
        inserted = u'\r' + text;
    }
    ReplaceRange(owner_, at, at, inserted);
}

void TRichEditStrings::Delete(int index) {
    const auto lines = owner_.VisualLines();
    if (index < 0 || index >= int(lines.size())) return;
    const int start = lines[index].start;
    // The range runs to the next line's start, so its break goes too; the last line loses only its
    // text.
    const int end = index + 1 < int(lines.size()) ? lines[index + 1].start : start + lines[index].length;
    ReplaceRange(owner_, start, end, {});
}

void TRichEditStrings::Clear() { owner_.Clear(); }

QStringList TRichEditStrings::ToStringList() const {
    QStringList list;
    const int count = Count();
    for (int i = 0; i < count; ++i) list << Get(i);
    return list;
}

QString TRichEditStrings::Text() const {
    QString text;
    // Every line, the last included, gets a CR LF: lines "a" and "b" give "a\r\nb\r\n".
    for (const QString& line : ToStringList()) text += line + QStringLiteral("\r\n");
    return text;
}

void TRichEditStrings::SetText(const QString& text) {
    owner_.Clear();
    NoUndo noUndo(owner_);
    owner_.InsertPlainText(text);
    owner_.AfterContentReplaced();
}

bool TRichEditStrings::RichStream() const {
    switch (Format) {
    case TRichStreamFormat::sfRichText: return true;
    case TRichStreamFormat::sfPlainText: return false;
    case TRichStreamFormat::sfDefault: break;
    }
    // sfDefault follows the control: rich unless the control is a plain-text editor.
    return !owner_.PlainText();
}

void TRichEditStrings::LoadFromStream(QIODevice& stream) {
    if (!stream.isReadable()) throw ERichEditError("Failed to Load Stream");
    LoadFromBytes(stream.readAll());
}

void TRichEditStrings::LoadFromBytes(const QByteArray& bytes) {
    const bool selection = Mode & smSelection;
    const bool unicode = Mode & smUnicode;
    QTextDocument* doc = owner_.document();
    NoUndo noUndo(owner_);
    QTextCursor cursor = owner_.textCursor();
    if (!selection) {
        // A whole load replaces the document and reads from its start; with smSelection the reader
        // writes at the caret's selection.
        doc->clear();
        cursor = QTextCursor(doc);
    }
    bool loaded = false;
    if (RichStream()) {
        try {
            rtf::ReadOptions options;
            options.selection = selection;
            rtf::ReadRtf(bytes, cursor, options);
            loaded = true;
        } catch (const rtf::ERtfError&) {
            // Read again as the other kind, as the system control did.
            if (!selection) {
                // The document is emptied again so that the plain-text read does not follow a
                // partly read RTF.
                doc->clear();
                cursor = QTextCursor(doc);
            }
        }
    }
    // Unicode applies only to a stream read as plain text from the start, not to the fallback
    // after a failed RTF read.
    if (!loaded) rtf::ReadPlainText(bytes, cursor, unicode && !RichStream());
    // Only a whole load counts as the unmodified state.
    if (!selection) doc->setModified(false);
    owner_.AfterContentReplaced();
    owner_.SetSelection(0, 0, true);
}

QByteArray TRichEditStrings::SaveToBytes() const {
    const bool selection = Mode & smSelection;
    const bool unicode = Mode & smUnicode;
    const QTextDocument& doc = *owner_.document();
    const QTextCursor cursor = owner_.textCursor();
    if (RichStream()) return selection ? rtf::WriteRtf(cursor) : rtf::WriteRtf(doc);
    return selection ? rtf::WritePlainText(cursor, unicode) : rtf::WritePlainText(doc, unicode);
}

void TRichEditStrings::SaveToStream(QIODevice& stream) const {
    const QByteArray bytes = SaveToBytes();
    // A short write is treated like an unwritable stream.
    if (!stream.isWritable() || stream.write(bytes) != bytes.size()) throw ERichEditError(kSaveFailed);
}

namespace {

// Extensions that choose the stream format, whatever `Format` says.
std::optional<TRichStreamFormat> FormatOfFile(const QString& fileName) {
    // The suffix is compared in lower case, so "Notes.TXT" is read as plain text; a name without a
    // suffix chooses nothing.
    const QString extension = QFileInfo(fileName).suffix().toLower();
    if (extension == QLatin1StringView("txt")) return TRichStreamFormat::sfPlainText;
    if (extension == QLatin1StringView("rtf")) return TRichStreamFormat::sfRichText;
    return std::nullopt;
}

class FormatScope {
public:
    // Format is saved here and restored on destruction, so the override ends even when opening or
    // streaming throws.
    FormatScope(TRichStreamFormat& format, const QString& fileName) : format_(format), saved_(format) {
        if (auto chosen = FormatOfFile(fileName)) format_ = *chosen;
    }
    ~FormatScope() { format_ = saved_; }

private:
    TRichStreamFormat& format_;
    TRichStreamFormat saved_;
};

}  // namespace

void TRichEditStrings::LoadFromFile(const QString& fileName) {
    FormatScope scope(Format, fileName);
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw ERichEditError("Cannot open file \"" + fileName.toStdString() + "\". " + file.errorString().toStdString());
    LoadFromStream(file);
}

void TRichEditStrings::SaveToFile(const QString& fileName) const {
    auto& format = const_cast<TRichStreamFormat&>(Format);
    FormatScope scope(format, fileName);
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw ERichEditError("Cannot create file \"" + fileName.toStdString() + "\". " +
                             file.errorString().toStdString());
    SaveToStream(file);
}

}  // namespace common
