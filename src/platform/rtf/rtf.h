#pragma once
// RTF and plain-text streaming for QTextDocument: what the rich-edit control's
// stream-in and stream-out gave on the original platform.
//
// Promises to the layers above:
// - ReadRtf never crashes or hangs on any input; it raises ERtfError only for text
//   that is not RTF at all or is damaged beyond reading (a \bin length past the end).
//   Missing closing braces are tolerated, bytes after the brace that closes the
//   document (a trailing NUL, garbage) are ignored.
// - WriteRtf is deterministic, and stable: WriteRtf(ReadRtf(WriteRtf(d))) gives the
//   bytes of WriteRtf(d) (into documents with the same default font: \f0 is the
//   document's default font family). Every output line starts with a control word or
//   a brace; kept objects are stored without line breaks and with \bin data as hex, so
//   that they hold to this too.
//
// What the document holds after reading (and what the writer expects):
// - Lengths: paragraph margins, first-line indent and tab positions are pixels at 96
//   per inch (twips / 15); font sizes are points.
// - Character formats: bold, italic, underline, strike-out, foreground colour (no
//   foreground property = the automatic colour), font family and point size.
// - Hidden text (\v) is not shown and not kept.
// - Hyperlink fields: the result text carries anchor + href (the target) and the
//   property kIsHyperlinkField = true. A detected web address (marked by the rich edit,
//   not by this reader) carries kIsDetectedUrl = true instead; the writer writes a
//   detected address as plain text, never as a field.
// - Pictures: an image (QTextImageFormat) named "rtfpict:<n>" whose QImage is in the
//   document's image resources, width/height = the displayed size in pixels, and
//   kPictureBytes (the original picture bytes) + kPictureKind (see PictureKind) +
//   kPictureParams (control words that belong to the kind, e.g. "\wmetafile8") +
//   kPictureSourceWidth/Height (\picw, \pich). Pictures made elsewhere need at least
//   kPictureBytes and kPictureKind; the writer fills in the rest.
// - Embedded objects: the characters of the object's \result carry kObjectRtf (the
//   whole {\object ...} group, kept opaque) and kObjectId (equal for the characters of
//   one object). The writer writes kObjectRtf once per object in place of its result.
//   An object without a result is one U+FFFC character with these properties.
// - List and table paragraphs keep their text (list numbers and bullets as text, table
//   cells separated by tabs, one paragraph per row) and their indents. The label that
//   a list paragraph's \listtext or \pntext group gives carries kListLabel = true.
#include <QByteArray>
#include <QFont>
#include <QString>
#include <QTextFormat>

#include <memory>
#include <vector>

#include "platform/core/exception.h"

class QTextCursor;
class QTextDocument;

namespace platform::rtf {

// Custom QTextFormat properties shared with the rich edit and the topic viewer.
enum Property : int {
    kIsHyperlinkField = QTextFormat::UserProperty + 1,  // bool: text of a HYPERLINK field
    kIsDetectedUrl = QTextFormat::UserProperty + 2,     // bool: web address found by detection
    kPictureBytes = QTextFormat::UserProperty + 3,      // QByteArray: original picture data
    kPictureKind = QTextFormat::UserProperty + 4,       // int: PictureKind
    kPictureParams = QTextFormat::UserProperty + 5,     // QByteArray: kind's own control words
    kPictureSourceWidth = QTextFormat::UserProperty + 6,   // int: \picw
    kPictureSourceHeight = QTextFormat::UserProperty + 7,  // int: \pich
    kObjectRtf = QTextFormat::UserProperty + 8,         // QByteArray: the {\object ...} group
    kObjectId = QTextFormat::UserProperty + 9,          // int: same for one object's result
    kListLabel = QTextFormat::UserProperty + 10,        // bool: a list paragraph's number or bullet
};

enum class PictureKind : int { Png = 1, Jpeg = 2, Dib = 3, Bitmap = 4, Wmf = 5, Emf = 6 };

class ERtfError : public platform::Exception {
public:
    using platform::Exception::Exception;
};

// True when the text starts with "{\rtf" or "{urtf" in any letter case.
bool IsRtf(const QByteArray& data);

struct ReadOptions {
    // Code page of the text when the RTF names none (\ansicpg), as Windows numbers it.
    int defaultCodePage = 1252;
    // Whole document: a \par that ends the document makes no empty last paragraph.
    // Selection (paste, selection stream-in): it inserts the paragraph break.
    bool selection = false;
};

// Reads RTF at the cursor (replacing its selection) inside one edit block.
// Raises ERtfError when the text is not RTF or is damaged beyond reading.
void ReadRtf(const QByteArray& data, QTextCursor& cursor, const ReadOptions& options = {});
// Convenience: clears the document and reads the RTF as a whole document.
void ReadRtf(const QByteArray& data, QTextDocument& document, const ReadOptions& options = {});

// A paragraph as a document read whole would hold it as a block: its format, its
// text, and the runs of one character format each (consecutive runs differ).
struct Paragraph {
    struct Run {
        int end;     // offset in `text` where the run ends
        int format;  // index into the formats the paragraph comes with; kDefaultFormat: none set
    };
    static constexpr int kDefaultFormat = -1;
    QTextBlockFormat format;
    QString text;
    std::vector<Run> runs;
};

// Takes a document's paragraphs one at a time, in order. `formats` are the character
// formats the runs name; it only grows while a document is read, and lives until the
// call of EndDocument has returned.
class ParagraphSink {
public:
    virtual ~ParagraphSink() = default;
    virtual void TakeParagraph(Paragraph&& paragraph, const std::vector<QTextCharFormat>& formats) = 0;
    // After the last paragraph of a document read to its end.
    virtual void EndDocument() {}
};

// Reads RTF as a whole document, handing each paragraph to the sink once it ends, so
// that no document holds it all: a paragraph costs a few bytes a run, not a
// document fragment. Pictures keep their format; their image is not made.
// Raises ERtfError as the other forms do, after the paragraphs read so far.
void ReadRtf(const QByteArray& data, ParagraphSink& sink, const ReadOptions& options = {});

struct WriteOptions {
    int codePage = 1252;  // \ansicpg; characters outside it become \uN?
};

// The whole document; ends with "}" CR LF NUL.
QByteArray WriteRtf(const QTextDocument& document, const WriteOptions& options = {});
// The cursor's selection; ends with "}" CR LF (no NUL). A \par for every paragraph
// break inside the selection.
QByteArray WriteRtf(const QTextCursor& selection, const WriteOptions& options = {});

// RTF of paragraphs given one at a time, written as WriteRtf writes a selection of a
// document that holds them (with `defaultFont` as the document's default font).
class ParagraphWriter {
public:
    ParagraphWriter(const QFont& defaultFont, const WriteOptions& options = {});
    ~ParagraphWriter();
    // `more`: another paragraph follows, so this one ends with its break.
    void Add(const Paragraph& paragraph, const std::vector<QTextCharFormat>& formats, bool more);
    // The RTF; the writer is done.
    QByteArray Finish();

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

// Plain text. In: ANSI (in codePage) or UTF-16LE; CR LF, LF CR, lone CR and lone LF are
// each one paragraph break; a NUL ends the text.
QString DecodePlainText(const QByteArray& data, bool unicode, int codePage = 1252);
void ReadPlainText(const QByteArray& data, QTextCursor& cursor, bool unicode, int codePage = 1252);
// Out: paragraphs joined with CR LF, line breaks inside a paragraph as CR LF too;
// pictures and objects give nothing; characters outside the code page become "?".
QByteArray WritePlainText(const QTextDocument& document, bool unicode, int codePage = 1252);
QByteArray WritePlainText(const QTextCursor& selection, bool unicode, int codePage = 1252);

}  // namespace platform::rtf
