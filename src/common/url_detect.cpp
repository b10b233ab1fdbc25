/*
 * Finds web-style addresses in text and marks them in a QTextDocument. DetectUrls scans plain text
 * for a known prefix at the start of a word, runs on to a delimiter and trims the tail.
 * ApplyUrlDetection runs it on each block of a range, setting the kDetectedUrlProperty char-format
 * flag on the matches and clearing it elsewhere in the block. ClearUrlDetection clears the flag
 * everywhere.
 */
#include "common/url_detect.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <array>

namespace common {
namespace {

constexpr std::array<const char*, 6> kPrefixes = {"http://", "https://", "ftp://", "file:", "mailto:", "www."};

bool IsWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'.'; }

bool EndsAddress(QChar c) {
    if (c.isSpace() || c.category() == QChar::Other_Control) return true;
    switch (c.unicode()) {
    case u'<': case u'>': case u'"': case u'`': case u'{': case u'}': case u'|': case u'\\': case u'^':
    case 0x2028: case 0x2029: case 0xFFFC: case 0:
        return true;
    default:
        return false;
    }
}

int MatchPrefix(const QString& text, int at) {
    for (const char* p : kPrefixes) {
        const QLatin1StringView prefix(p);
        // Prefixes are tried in list order, ignoring case, and the length of the first match is
        // returned.
        if (QStringView(text).mid(at).startsWith(prefix, Qt::CaseInsensitive)) return int(prefix.size());
    }
    return 0;
}

// Drops trailing punctuation and unbalanced closing brackets. Counts are kept as the
// end moves, so a long tail of brackets costs one pass.
int TrimEnd(const QString& text, int start, int end) {
    const QStringView body = QStringView(text).mid(start, end - start);
    qsizetype openRound = body.count(u'('), closeRound = body.count(u')');
    qsizetype openSquare = body.count(u'['), closeSquare = body.count(u']');
    while (end > start) {
        const QChar c = text[end - 1];
        bool drop = QStringLiteral(".,;:!?'").contains(c);
        if (c == u')') drop = openRound < closeRound;
        if (c == u']') drop = openSquare < closeSquare;
        if (!drop) break;
        if (c == u'(') --openRound;
        if (c == u')') --closeRound;
        if (c == u'[') --openSquare;
        if (c == u']') --closeSquare;
        --end;
    }
    return end;
}

}  // namespace

std::vector<DetectedUrl> DetectUrls(const QString& text) {
    std::vector<DetectedUrl> found;
    const int n = int(text.size());
    int i = 0;
    while (i < n) {
        if (i > 0 && IsWordChar(text[i - 1])) {
            ++i;
            continue;
        }
        const int prefixLength = MatchPrefix(text, i);
        if (prefixLength == 0) {
            ++i;
            continue;
        }
        int end = i + prefixLength;
        while (end < n && !EndsAddress(text[end])) ++end;
        end = TrimEnd(text, i + prefixLength, end);
        if (end > i + prefixLength) {
            found.push_back({i, end - i});
            i = end;
        } else {
            // A prefix with nothing left after trimming is stepped over, not reported.
            i += prefixLength;
        }
    }
    return found;
}

namespace {

// Sets or removes the mark on [from, to) of the document, touching only characters
// whose state differs. Each change splits fragments, so the walk starts again after it.
void SetMark(QTextDocument* doc, int from, int to, bool marked) {
    while (from < to) {
        const QTextBlock block = doc->findBlock(from);
        bool changed = false;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int a = std::max(from, fragment.position());
            const int b = std::min(to, fragment.position() + fragment.length());
            // Fragments outside the range are passed over.
            if (a >= b) continue;
            QTextCharFormat format = fragment.charFormat();
            if (format.boolProperty(kDetectedUrlProperty) != marked) {
                if (marked)
                    format.setProperty(kDetectedUrlProperty, true);
                else
                    format.clearProperty(kDetectedUrlProperty);
                QTextCursor cursor(doc);
                cursor.setPosition(a);
                cursor.setPosition(b, QTextCursor::KeepAnchor);
                cursor.setCharFormat(format);
                changed = true;
            }
            from = b;
            // The fragment list is stale after a change, so the block is looked up again from the
            // new start.
            if (changed) break;
        }
        // The ranges given here lie inside one block, so a pass without a change means the whole
        // range already has the wanted state.
        if (!changed) return;
    }
}

}  // namespace

int ApplyUrlDetection(QTextDocument* doc, int fromBlock, int toBlock) {
    if (!doc) return 0;
    if (toBlock < 0) toBlock = doc->blockCount() - 1;
    int marked = 0;
    for (int number = std::max(0, fromBlock); number <= toBlock; ++number) {
        const QTextBlock block = doc->findBlockByNumber(number);
        if (!block.isValid()) break;
        const int base = block.position();
        // The block's length counts its closing separator, which is left out.
        const int end = base + block.length() - 1;
        int covered = base;
        for (const DetectedUrl& url : DetectUrls(block.text())) {
            SetMark(doc, covered, base + url.start, false);
            SetMark(doc, base + url.start, base + url.start + url.length, true);
            covered = base + url.start + url.length;
            ++marked;
        }
        SetMark(doc, covered, end, false);
    }
    return marked;
}

void ClearUrlDetection(QTextDocument* doc) {
    if (!doc) return;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        SetMark(doc, block.position(), block.position() + block.length() - 1, false);
        // Looked up again by position so that the loop continues from a current block after the
        // format change.
        block = doc->findBlock(block.position());
    }
}

}  // namespace common
