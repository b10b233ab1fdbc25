// Plain-text streaming: the rich edit's text mode (ANSI or UTF-16).
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <string>

#include "platform/codepage.h"
#include "platform/rtf/rtf.h"

namespace platform::rtf {
namespace {

// CR LF, LF CR, lone CR and lone LF each become one "\n".
QString NormalizeBreaks(const QString& text) {
    // Each CR or LF becomes one "\n". A break character also swallows the next character when that
    // one is the other kind of break. So "a\r\nb" and "a\n\rb" give "a\nb", but "a\r\rb" gives two
    // breaks.
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' || c == u'\n') {
            const QChar other = c == u'\r' ? u'\n' : u'\r';
            if (i + 1 < text.size() && text.at(i + 1) == other) ++i;
            out += u'\n';
        } else {
            out += c;
        }
    }
    return out;
}

// Joins the text of the blocks that overlap [start, end), with CR LF between paragraphs. A block
// that begins exactly at end is left out, unless the range is empty and begins there; in that case
// it adds no characters.
QString TextOf(const QTextDocument& document, int start, int end) {
    QString out;
    for (QTextBlock block = document.findBlock(start); block.isValid() && block.position() <= end; block = block.next()) {
        const int blockStart = block.position();
        if (blockStart == end && blockStart != start) break;
        const QString text = block.text();
        const int from = std::max(start, blockStart) - blockStart;
        const int to = std::min<int>(end - blockStart, static_cast<int>(text.size()));
        for (int i = from; i < to; ++i) {
            const QChar c = text.at(i);
            // Pictures and object marks are U+FFFC and contribute nothing.
            if (c == QChar::ObjectReplacementCharacter) continue;
            if (c == QChar::LineSeparator) out += u"\r\n";
            else out += c;
        }
        // block.length() counts the block's own separator, so this position is that separator.
        // Example: block "ab" at 0 has length 3; end 5 passes position 2 and adds CR LF, while end
        // 2 does not.
        if (blockStart + block.length() - 1 < end) out += u"\r\n";
    }
    return out;
}

// Unicode output is UTF-16LE, low byte first, one unit at a time. ANSI output passes ASCII
// through, asks the code page for everything else, and writes '?' when the code page has no bytes
// for a character.
QByteArray Encode(const QString& text, bool unicode, int codePage) {
    QByteArray out;
    if (unicode) {
        out.reserve(text.size() * 2);
        for (QChar c : text) {
            out += static_cast<char>(c.unicode() & 0xFF);
            out += static_cast<char>(c.unicode() >> 8);
        }
        return out;
    }
    std::string bytes;
    for (QChar c : text) {
        if (c.unicode() < 0x80) {
            bytes += static_cast<char>(c.unicode());
        } else if (!EncodeCodePageUnit(c.unicode(), codePage, bytes)) {
            bytes += '?';
        }
    }
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

QString DecodePlainText(const QByteArray& data, bool unicode, int codePage) {
    QString text;
    if (unicode) {
        // A trailing odd byte is ignored, and the first NUL unit ends the text.
        const qsizetype units = data.size() / 2;
        text.reserve(units);
        for (qsizetype i = 0; i < units; ++i) {
            const char16_t u = static_cast<char16_t>(static_cast<unsigned char>(data[2 * i]) |
                                                     (static_cast<unsigned char>(data[2 * i + 1]) << 8));
            if (u == 0) break;
            text += QChar(u);
        }
    } else {
        // In ANSI the first NUL byte ends the text.
        qsizetype length = data.indexOf('\0');
        if (length < 0) length = data.size();
        text = FromCodePageUnits(std::string_view(data.constData(), static_cast<size_t>(length)), codePage,
                                 kReplacementCharacter);
    }
    return NormalizeBreaks(text);
}

void ReadPlainText(const QByteArray& data, QTextCursor& cursor, bool unicode, int codePage) {
    cursor.insertText(DecodePlainText(data, unicode, codePage));
}

QByteArray WritePlainText(const QTextDocument& document, bool unicode, int codePage) {
    // characterCount() includes the final paragraph separator; stopping before it means the
    // document text never ends with CR LF.
    return Encode(TextOf(document, 0, std::max(0, document.characterCount() - 1)), unicode, codePage);
}

QByteArray WritePlainText(const QTextCursor& selection, bool unicode, int codePage) {
    // A cursor with no document gives empty bytes.
    if (!selection.document()) return {};
    return Encode(TextOf(*selection.document(), selection.selectionStart(), selection.selectionEnd()), unicode, codePage);
}

}  // namespace platform::rtf
