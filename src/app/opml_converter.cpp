#include "app/opml_converter.h"

#include <sys/mman.h>
#include <unistd.h>

#include <QXmlStreamReader>
#include <cstring>
#include <utility>
#include <vector>

#include "app/temp_topic_file.h"
#include "platform/codepage.h"
#include "platform/core/ui_port.h"
#include "platform/core/xml_encoding.h"
#include "topics/model/topic_text_writer.h"

namespace app {

namespace {

bool IsXmlBlank(const QString& text) {
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u != ' ' && u != '\t' && u != '\r' && u != '\n') return false;
    }
    return true;
}

// A topic name is one line: a line break inside it would push the level line
// into the body and lose the level.
std::string OpmlOneLine(std::string text) {
    // In place: a name may be megabytes long.
    size_t out = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            c = ' ';
        }
        text[out++] = c;
    }
    text.resize(out);
    return text;
}

// Most outline text is ASCII or Latin-1 letters, which Windows-1252 holds as the
// same byte values.
static_assert(platform::kDefaultCodePage == 1252);

std::string Bytes(QStringView text) {
    std::string out(static_cast<size_t>(text.size()), '\0');
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u >= 0x80 && (u < 0xA0 || u > 0xFF)) {
            const QByteArray utf8 = text.toUtf8();
            return platform::Utf8ToCodePage(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
        }
        out[static_cast<size_t>(i)] = static_cast<char>(u);
    }
    return out;
}

// The reader checks each attribute of an element against all the ones before it,
// so an element costs the square of its attribute count. This pass over the bytes,
// just ahead of the reader, refuses a start tag with more than kMaxOpmlAttributes
// before the reader sees it. It tells markup apart only as far as it must to find
// start tags: comments, CDATA, instructions, end tags and the document type with
// its internal subset are skipped, with their quotes.
class TAttributeBound {
public:
    // Scans the next bytes; false when a start tag passes the limit, whose '<' is
    // then at RefusedAt() in all the bytes fed.
    bool Feed(std::string_view bytes);
    size_t RefusedAt() const { return tagStart_; }

private:
    enum class TState {
        Text, Open, Bang, Comment, Cdata, Instruction, EndTag, StartTag,
        Doctype, Subset, SubsetOpen, SubsetBang, SubsetComment, SubsetInstruction
    };
    static constexpr std::string_view kComment = "--";
    static constexpr std::string_view kCdata = "[CDATA[";

    TState state_ = TState::Text;
    char quote_ = 0;           // the quote a value or literal is open with
    std::string_view opener_;  // after "<!": the opener being matched
    size_t matched_ = 0;       // of the opener, or of the closer "-->", "]]>", "?>"
    int attributes_ = 0;       // of the start tag being read
    size_t offset_ = 0;        // of the first byte of the next Feed
    size_t tagStart_ = 0;      // of the last '<' met
};

bool TAttributeBound::Feed(std::string_view bytes) {
    // The index of the next byte; a state that hands its byte to the next state
    // leaves it where it is.
    for (size_t i = 0; i < bytes.size();) {
        if (quote_ || state_ == TState::Text) {
            const size_t at = bytes.find(quote_ ? quote_ : '<', i);
            if (at == std::string_view::npos) break;
            if (quote_) quote_ = 0;
            else {
                state_ = TState::Open;
                tagStart_ = offset_ + at;
            }
            i = at + 1;
            continue;
        }
        const char c = bytes[i++];
        const bool isQuote = c == '"' || c == '\'';
        switch (state_) {
            case TState::Text:
                break;
            case TState::Open:
                matched_ = 0;
                attributes_ = 0;
                if (c == '!') state_ = TState::Bang;
                else if (c == '?') state_ = TState::Instruction;
                else if (c == '/') state_ = TState::EndTag;
                else state_ = TState::StartTag;
                break;
            case TState::Bang:
                // "<!--" opens a comment, "<![CDATA[" a CDATA section; the rest is the document type.
                if (matched_ == 0) opener_ = c == '[' ? kCdata : kComment;
                if (c != opener_[matched_]) {
                    state_ = TState::Doctype;
                    --i;
                } else if (++matched_ == opener_.size()) {
                    state_ = opener_ == kComment ? TState::Comment : TState::Cdata;
                    matched_ = 0;
                }
                break;
            case TState::Comment:
            case TState::SubsetComment:
                if (c == '>' && matched_ >= 2) state_ = state_ == TState::Comment ? TState::Text : TState::Subset;
                matched_ = c == '-' ? matched_ + 1 : 0;
                break;
            case TState::Cdata:
                if (c == '>' && matched_ >= 2) state_ = TState::Text;
                matched_ = c == ']' ? matched_ + 1 : 0;
                break;
            case TState::Instruction:
            case TState::SubsetInstruction:
                if (c == '>' && matched_ == 1) state_ = state_ == TState::Instruction ? TState::Text : TState::Subset;
                matched_ = c == '?';
                break;
            case TState::EndTag:
                if (c == '>') state_ = TState::Text;
                break;
            case TState::StartTag:
                if (isQuote) quote_ = c;
                else if (c == '>') state_ = TState::Text;
                else if (c == '=' && ++attributes_ > kMaxOpmlAttributes) return false;
                break;
            case TState::Doctype:
                if (isQuote) quote_ = c;
                else if (c == '[') state_ = TState::Subset;
                else if (c == '>') state_ = TState::Text;
                break;
            case TState::Subset:
                if (isQuote) quote_ = c;
                else if (c == '<') state_ = TState::SubsetOpen;
                else if (c == ']') state_ = TState::Doctype;
                break;
            case TState::SubsetOpen:
                matched_ = 0;
                if (c == '!') state_ = TState::SubsetBang;
                else if (c == '?') state_ = TState::SubsetInstruction;
                else {
                    state_ = TState::Subset;
                    --i;
                }
                break;
            case TState::SubsetBang:
                // "<!--" opens a comment; a declaration is read on in the subset, quotes and all.
                if (c != '-') {
                    state_ = TState::Subset;
                    --i;
                } else if (++matched_ == 2) {
                    state_ = TState::SubsetComment;
                    matched_ = 0;
                }
                break;
        }
    }
    offset_ += bytes.size();
    return true;
}

// Line (from 1) and column (from 0, in UTF-16 units) of the bytes counted so far,
// as the reader counts them: CR LF, CR and LF each end a line. The bytes are
// counted as they are fed, so that the position of a refused tag is known after
// its bytes have gone.
class TPosition {
public:
    // Counts the next bytes; when `mark` (an offset in all bytes) lies among them,
    // the position there is kept for Marked().
    void Count(std::string_view bytes, size_t mark) {
        if (mark >= offset_ && mark - offset_ < bytes.size()) {
            TPosition at = *this;
            at.Advance(bytes.substr(0, mark - offset_));
            marked_ = {at.line_, at.column_};
        }
        Advance(bytes);
        offset_ += bytes.size();
    }
    // The position at the last mark met.
    std::pair<int64_t, int64_t> Marked() const { return marked_; }

private:
    // Line ends are looked for with memchr: most bytes are neither CR nor LF.
    void Advance(std::string_view bytes) {
        if (bytes.empty()) return;
        const char* const begin = bytes.data();
        const char* const end = begin + bytes.size();
        const char* lastEnd = nullptr;  // the last CR or LF among the bytes
        for (const char* p = begin; (p = static_cast<const char*>(std::memchr(p, '\n', end - p))); ++p) {
            // An LF after a CR ends the CR's line, counted with the CR.
            if (!(p == begin ? afterCr_ : p[-1] == '\r')) ++line_;
            lastEnd = p;
        }
        for (const char* p = begin; (p = static_cast<const char*>(std::memchr(p, '\r', end - p))); ++p) {
            ++line_;
            if (!lastEnd || p > lastEnd) lastEnd = p;
        }
        if (lastEnd) column_ = 0;
        for (const char* p = lastEnd ? lastEnd + 1 : begin; p < end; ++p) {
            const auto b = static_cast<unsigned char>(*p);
            column_ += ((b & 0xC0) != 0x80) + (b >= 0xF0);  // a 4-byte sequence is two units
        }
        afterCr_ = end[-1] == '\r';
    }

    int64_t line_ = 1;
    int64_t column_ = 0;
    bool afterCr_ = false;
    size_t offset_ = 0;
    std::pair<int64_t, int64_t> marked_{1, 0};
};

// Hands the pages wholly inside [begin, end) back to the system, and answers
// where they end (`begin` when there are none). The bytes are ours and never read
// again: private memory (what the allocator gives) reads as zeros afterwards and
// stays allocated, but leaves the resident set.
const char* DiscardPages(const char* begin, const char* end) {
    static const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const uintptr_t first = (reinterpret_cast<uintptr_t>(begin) + page - 1) & ~(page - 1);
    const uintptr_t last = reinterpret_cast<uintptr_t>(end) & ~(page - 1);
    if (last <= first) return begin;
    // Only a hint: where the system refuses it, the memory just stays resident.
    ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
    return reinterpret_cast<const char*>(last);
}

constexpr ptrdiff_t kOpmlDiscardBytes = ptrdiff_t{2} << 20;

std::string PositionHint(int64_t line, int64_t column) {
    return " (line " + std::to_string(line) + ", column " + std::to_string(column) + ")";
}

}  // namespace

bool TOpmlConverter::ConvertOpml(std::string_view bytes, topics::TTopicTextWriter& out, std::string& hint) {
    return Convert(bytes, nullptr, out, hint);
}

bool TOpmlConverter::ConvertOpml(std::string&& bytes, topics::TTopicTextWriter& out, std::string& hint) {
    std::string source = std::move(bytes);
    return Convert(source, &source, out, hint);
}

bool TOpmlConverter::Convert(std::string_view bytes, std::string* source, topics::TTopicTextWriter& out,
                             std::string& hint) {
    opmlElementName.clear();
    opmlLevel = -1;
    std::string converted;
    std::string_view utf8;
    try {
        utf8 = platform::XmlBytesAsUtf8(bytes, converted);
    } catch (const std::exception& e) {
        hint = e.what();
        return false;
    }
    // Bytes of ours go back to the system as the reader takes them: a large file
    // is then never held whole beside the reader's own copy of what it is reading.
    bool ours = source != nullptr;
    if (!converted.empty()) {
        if (source) std::string().swap(*source);
        ours = true;
    }

    // An error late in the file must leave nothing: what was written goes again.
    const size_t written = out.Size();
    out.Reserve(utf8.size());

    QXmlStreamReader xml;
    // The encoding is ours, chosen above: text given as a QString sets the reader to
    // UTF-8 whatever the file declares. The bytes follow a piece at a time.
    xml.addData(QString());
    TAttributeBound bound;
    TPosition position;
    size_t fed = 0;
    const char* kept = utf8.data();  // the first byte not yet given back
    // False when the bound refuses the next piece, which the reader then never sees.
    auto feed = [&] {
        const std::string_view next = utf8.substr(fed, kOpmlPieceBytes);
        const bool within = bound.Feed(next);
        position.Count(next, bound.RefusedAt());
        if (!within) return false;
        // A copy: the reader may hold on to what it is given, and ours may go.
        xml.addData(QByteArray(next.data(), static_cast<qsizetype>(next.size())));
        fed += next.size();
        // Given back in large runs: each call costs the system a flush of its
        // address translations, whatever the run's length.
        const char* const end = utf8.data() + fed;
        if (ours && (fed == utf8.size() || end - kept >= kOpmlDiscardBytes)) kept = DiscardPages(kept, end);
        return true;
    };
    bool refused = !feed();
    // One entry per open element below the root: whether a child node has been met.
    std::vector<bool> hasChildren;
    bool inRoot = false;
    QString pending;  // adjacent character data is one text node
    QString lastName;  // opmlElementName as the reader gave it, to convert each name once

    // A child node of the innermost open element appears: the first one raises the level.
    auto childAppears = [&] {
        if (hasChildren.empty() || hasChildren.back()) return;
        hasChildren.back() = true;
        if (opmlLevel > -1) ++opmlLevel;
    };
    auto flushText = [&] {
        if (pending.isEmpty()) return;
        if (!IsXmlBlank(pending)) {
            childAppears();
            out.WriteTopic(opmlElementName);
            if (opmlLevel > -1) out.WriteLevel(opmlLevel);
            out.WriteBodyText(Bytes(pending));
        }
        pending.truncate(0);  // keeps its room for the next text
    };

    while (!refused) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::Invalid && xml.error() == QXmlStreamReader::PrematureEndOfDocumentError &&
            fed < utf8.size()) {
            refused = !feed();
            continue;
        }
        if (token == QXmlStreamReader::Invalid || token == QXmlStreamReader::EndDocument) break;
        switch (token) {
            case QXmlStreamReader::StartElement: {
                if (!inRoot) {
                    // The root is not a node of the walk: neither its name nor its attributes count.
                    inRoot = true;
                    break;
                }
                flushText();
                childAppears();
                if (xml.qualifiedName() != lastName) {
                    lastName = xml.qualifiedName().toString();
                    opmlElementName = Bytes(lastName);
                }
                if (xml.qualifiedName() == QLatin1String("outline")) {
                    // The three attributes read, found in one pass (a name never repeats).
                    const QXmlStreamAttributes attributes = xml.attributes();
                    const QXmlStreamAttribute *text = nullptr, *type = nullptr, *note = nullptr;
                    for (const QXmlStreamAttribute& a : attributes) {
                        const QStringView name = a.qualifiedName();
                        if (name == QLatin1String("text")) text = &a;
                        else if (name == QLatin1String("type")) type = &a;
                        else if (name == QLatin1String("_note")) note = &a;
                    }
                    if (text) {
                        if (opmlLevel == -1) opmlLevel = 0;
                        std::string value = Bytes(text->value());
                        if (type && type->value() == QLatin1String("note")) {
                            out.WriteBodyText(value);
                        } else {
                            out.WriteTopic(OpmlOneLine(std::move(value)));
                            out.WriteLevel(opmlLevel);
                        }
                    }
                    if (note) out.WriteBodyText(Bytes(note->value()));
                }
                hasChildren.push_back(false);
                break;
            }
            case QXmlStreamReader::EndElement:
                flushText();
                if (hasChildren.empty()) {
                    inRoot = false;  // the root closed
                    break;
                }
                if (hasChildren.back() && opmlLevel > 0) --opmlLevel;
                hasChildren.pop_back();
                break;
            case QXmlStreamReader::Characters:
                if (!inRoot) break;
                if (xml.isCDATA()) {
                    // A CDATA section is a node of its own that writes nothing.
                    flushText();
                    childAppears();
                } else {
                    pending += xml.text();
                }
                break;
            case QXmlStreamReader::Comment:
            case QXmlStreamReader::ProcessingInstruction:
                if (!inRoot) break;
                flushText();
                childAppears();
                break;
            case QXmlStreamReader::EntityReference:
                // An entity the reader does not expand (an external one): never read.
                if (inRoot) flushText();
                break;
            default:
                break;
        }
    }
    if (refused) {
        const auto [line, column] = position.Marked();
        hint = "An element has more than " + std::to_string(kMaxOpmlAttributes) + " attributes." +
               PositionHint(line, column);
    } else if (xml.hasError()) {
        hint = xml.errorString().toStdString() + PositionHint(xml.lineNumber(), xml.columnNumber());
    } else {
        return true;
    }
    out.Truncate(written);
    return false;
}

bool ConvertOpmlSource(std::string_view bytes, TTempTopicFile& temp) {
    std::string topicText;
    topics::TTopicTextWriter writer(topicText);
    TOpmlConverter converter;
    std::string hint;
    if (!converter.ConvertOpml(bytes, writer, hint)) {
        platform::TellError(SOpmlXmlErrors + hint);
        temp.Close();
        return true;
    }
    temp.Write(topicText);
    temp.Close();
    return true;
}

}  // namespace app
