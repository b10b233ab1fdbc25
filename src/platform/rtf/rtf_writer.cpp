// The RTF writer: one pass writes the paragraphs, registering fonts and colours as
// they are used; the tables then go before them.
// Output shape (every line starts with a control word or a brace):
//   {\rtf1\ansi\ansicpgN\deff0\uc1{\fonttbl{\f0\fnil\fcharsetC Name;}...}
//   {\colortbl ;\redR\greenG\blueB;...}
//   \pard<paragraph words><character words> text\par
//   }            (then NUL for a whole document)
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/rtf/rtf.h"

namespace platform::rtf {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// The character state last written, compared with each fragment's state so that only the words
// that change are written. fontSize is in half points, so 24 is 12 pt.
struct OutState {
    int font = 0;
    int fontSize = 24;
    bool bold = false, italic = false, underline = false, strike = false;
    int color = 0;
};

// What a fragment is, by its character format.
enum class FragmentKind { Text, Field, Picture, Object };

// Cached in infos_ by format index, so each distinct format is classified once. registered makes
// Register assign table indices only the first time a fragment of that format is written.
struct FragmentInfo {
    FragmentKind kind = FragmentKind::Text;
    OutState state;  // Text and Field; font and colour indices once registered
    bool registered = false;
    QString family;
    std::optional<QRgb> color;
    QString href;  // Field
};

constexpr int kMaxTwips = 31680;  // 22 inches, the reader's bound for lengths
constexpr int kMaxTabs = 64;

// Pixels become twips at 15 per pixel, which is 1440 twips per inch over 96 pixels per inch. The
// clamp keeps the product inside int before rounding; for example, 10 px gives 150.
int Twips(qreal px) { return qRound(std::clamp(px, -1.0e6, 1.0e6) * 15.0); }

}  // namespace

class Writer {
public:
    // A code page of zero or less falls back to 1252. codePage_ is declared before encoder_, so it
    // is set before the encoder is built from it. The default font's family becomes font entry 0,
    // which matches \deff0 in the header.
    Writer(const QTextDocument* document, const QFont& defaultFont, int start, int end, bool whole,
           const WriteOptions& options)
        : document_(document),
          defaultFont_(defaultFont),
          start_(start),
          end_(end),
          whole_(whole),
          codePage_(options.codePage > 0 ? options.codePage : 1252),
          encoder_(codePage_) {
        fonts_.append(Sanitized(defaultFont_.family()));
    }

    QByteArray Run() {
        // Reserves about one and a half bytes per selected character, plus room for the header and
        // tables.
        out_.reserve(static_cast<qsizetype>(end_ - start_) * 3 / 2 + 1024);
        WriteBody();
        return Finish();
    }

    // Paragraphs given one at a time, as blocks of a selection.
    void Add(const Paragraph& paragraph, const std::vector<QTextCharFormat>& formats, bool more) {
        const ParagraphPieces pieces{paragraph, formats};
        // The same rule as in WriteBody: an empty paragraph is dropped only when no more follow;
        // otherwise it still writes its \par.
        const bool empty = !WritesSomething(pieces);
        if (empty && !more) return;  // the empty tail of a selection
        WriteBlock(paragraph.format, pieces, empty);
        EndBlock(more);
    }

    // The tables are known once the body is written: they go before it, moved into
    // the body's own buffer rather than copied with it into another.
    QByteArray Finish() {
        // The header must go into an empty out_, because Word and Text append to out_. delimit_ is
        // reset so that the header's first word gets no stray space.
        QByteArray body = std::move(out_);
        out_ = QByteArray();
        delimit_ = false;
        WriteHeader();
        body.prepend(out_);
        out_ = std::move(body);
        out_ += "}\r\n";
        // A whole document ends with a NUL byte after the closing brace; a selection does not.
        if (whole_) out_ += '\0';
        return std::move(out_);
    }

private:
    // A piece of a paragraph: text of one character format. `key` names the format
    // for the cache of what it writes; `format()` gives it.
    struct FragmentPieces {
        const Writer& writer;
        const QTextBlock& block;
        template <typename Fn>
        void ForEach(Fn fn) const {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                // Fragments outside the selection are skipped; the text of those that cross its
                // edges is cut by ClippedText.
                if (!writer.whole_ && !writer.Overlaps(fragment.position(), fragment.length())) continue;
                // The format is passed as a lambda, so charFormat() is built only when InfoOf has
                // no cached entry for this format index.
                fn(fragment.charFormatIndex(), [&fragment] { return fragment.charFormat(); },
                   writer.ClippedText(fragment));
            }
        }
    };

    struct ParagraphPieces {
        const Paragraph& paragraph;
        const std::vector<QTextCharFormat>& formats;
        template <typename Fn>
        void ForEach(Fn fn) const {
            // Runs give exclusive end offsets into paragraph.text, and each run starts where the
            // one before ended: runs ending at 3 and 7 give the text ranges [0,3) and [3,7).
            int from = 0;
            for (const Paragraph::Run& run : paragraph.runs) {
                const int id = run.format;
                // A negative format id stands for the default character format.
                fn(id, [this, id] { return id < 0 ? QTextCharFormat() : formats[static_cast<size_t>(id)]; },
                   QStringView(paragraph.text).mid(from, run.end - from));
                from = run.end;
            }
        }
    };

    template <typename Fn>
    void ForEachBlock(Fn fn) {
        // Starts at the block holding start_, which is always visited. For a selection, a later
        // block that starts after end_ stops the walk. One that starts exactly at end_ is still
        // passed on, and WriteBody decides what to do with it.
        QTextBlock block = document_->findBlock(start_);
        bool first = true;
        while (block.isValid()) {
            const int blockStart = block.position();
            if (!first && !whole_ && blockStart > end_) break;
            fn(block);
            first = false;
            block = block.next();
        }
    }

    // A font table entry ends at ";" and cannot hold control characters.
    static QString Sanitized(QString family) {
        // Drops semicolons, C0 controls and DEL, then trims surrounding spaces. A family with
        // nothing left comes back empty.
        family.removeIf([](QChar c) { return c == u';' || c.unicode() < 0x20 || c.unicode() == 0x7F; });
        return family.trimmed();
    }

    QString FamilyOf(const QTextCharFormat& format) const {
        // Only the first listed family is used. An absent or empty one falls back to the default
        // font's family, which is entry 0.
        const QVariant families = format.property(QTextFormat::FontFamilies);
        if (families.isValid()) {
            const QStringList list = families.toStringList();
            if (!list.isEmpty()) {
                QString family = Sanitized(list.first());
                if (!family.isEmpty()) return family;
            }
        }
        return Sanitized(defaultFont_.family());
    }

    int FontIndex(const QString& family) {
        // A family already in the table keeps its index, so each family is listed once.
        const qsizetype i = fonts_.indexOf(family);
        if (i >= 0) return static_cast<int>(i);
        fonts_.append(family);
        return static_cast<int>(fonts_.size() - 1);
    }

    std::optional<QColor> ColorOf(const QTextCharFormat& format) const {
        if (!format.hasProperty(QTextFormat::ForegroundBrush)) return std::nullopt;
        const QBrush brush = format.foreground();
        if (brush.style() == Qt::NoBrush) return std::nullopt;
        return brush.color();
    }

    // Entry 0 of the colour table is its empty first entry, so real colours are numbered from 1:
    // the first colour registered gets \cf1.
    int ColorIndex(QRgb rgb) {
        for (size_t i = 0; i < colors_.size(); ++i) {
            if (colors_[i] == rgb) return static_cast<int>(i + 1);
        }
        colors_.push_back(rgb);
        return static_cast<int>(colors_.size());
    }

    // Gives the fragment's fonts and colours their table indices; only fragments whose
    // character words are written are registered, so the tables hold nothing unused.
    void Register(FragmentInfo& info) {
        if (info.registered) return;
        info.registered = true;
        info.state.font = FontIndex(info.family);
        info.state.color = info.color ? ColorIndex(*info.color) : 0;
    }

    template <typename FormatOf>
    FragmentInfo& InfoOf(int index, FormatOf formatOf) {
        auto it = infos_.find(index);
        if (it != infos_.end()) return it->second;
        const QTextCharFormat format = formatOf();
        FragmentInfo info;
        // The order of the checks decides the kind. An object needs a nonzero id and its saved
        // RTF. A picture needs an image format, non-empty bytes, and a kind between Png and Emf.
        // Object and picture infos keep the default state, because they never switch character
        // words.
        if (format.intProperty(kObjectId) != 0 && format.hasProperty(kObjectRtf)) {
            info.kind = FragmentKind::Object;
        } else if (format.isImageFormat() && !format.property(kPictureBytes).toByteArray().isEmpty() &&
                   format.intProperty(kPictureKind) >= int(PictureKind::Png) &&
                   format.intProperty(kPictureKind) <= int(PictureKind::Emf)) {
            info.kind = FragmentKind::Picture;
        } else {
            // A link becomes a field only when it is flagged as a hyperlink field and has a
            // non-empty href; other anchors are written as plain text.
            const bool field = format.isAnchor() && format.boolProperty(kIsHyperlinkField) && !format.anchorHref().isEmpty();
            info.kind = field ? FragmentKind::Field : FragmentKind::Text;
            if (field) info.href = format.anchorHref();
            info.state = StateOf(format);
            info.family = FamilyOf(format);
            // The alpha byte is masked off, so colours that differ only in alpha share one table
            // entry.
            if (const std::optional<QColor> color = ColorOf(format)) info.color = color->rgb() & 0xFFFFFF;
        }
        return infos_.emplace(index, info).first->second;
    }

    // The fragment's text inside the written range.
    QString ClippedText(const QTextFragment& fragment) const {
        QString text = fragment.text();
        if (whole_) return text;
        const int position = fragment.position();
        // Cuts the text to [start_, end_) relative to the fragment. A fragment at 10 of length 8,
        // with a selection from 12 to 15, gives text.mid(2, 3).
        const int from = std::max(start_, position) - position;
        const int to = std::min(end_, position + fragment.length()) - position;
        return text.mid(from, to - from);
    }

    // Text that writes nothing (control characters, stray object marks) counts as absent,
    // so that it leaves no character words or empty fields behind.
    static bool Writes(QStringView text) {
        for (QChar c : text) {
            const char16_t u = c.unicode();
            // A tab counts because it is written as \tab; other C0 controls, DEL and U+FFFC count
            // as nothing.
            if ((u >= 0x20 || u == u'\t') && u != 0x7F && u != 0xFFFC) return true;
        }
        return false;
    }

    // Fragment positions cost a tree walk each: callers ask once.
    bool Overlaps(int position, int length) const {
        return whole_ || (position < end_ && position + length > start_);
    }

    // delimit_ records that a control word was just written. The next literal text then gets a
    // separating space, or its letters or digits would be read as part of the word.
    void Word(const char* word) {
        out_ += word;
        delimit_ = true;
    }
    void Word(const char* word, int value) {
        out_ += word;
        out_ += QByteArray::number(value);
        delimit_ = true;
    }

    void Literal(char c) {
        if (delimit_) out_ += ' ';
        delimit_ = false;
        out_ += c;
    }

    // A \'xx escape ends itself after two digits, so it needs no delimiter.
    void HexByte(unsigned char b) {
        out_ += "\\'";
        out_ += kHex[b >> 4];
        out_ += kHex[b & 0xF];
        delimit_ = false;
    }

    static bool IsPlain(char16_t c) { return c >= 0x20 && c < 0x7F && c != u'\\' && c != u'{' && c != u'}'; }

    void Text(QStringView text) {
        std::string encoded;
        const qsizetype n = text.size();
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t c = text[i].unicode();
            if (IsPlain(c)) {
                qsizetype j = i + 1;
                while (j < n && IsPlain(text[j].unicode())) ++j;
                // One space before the whole run is enough: after \b, the text "x" is written as
                // "\b x".
                if (delimit_) out_ += ' ';
                delimit_ = false;
                const qsizetype old = out_.size();
                out_.resize(old + (j - i));
                char* dest = out_.data() + old;
                for (qsizetype k = i; k < j; ++k) *dest++ = static_cast<char>(text[k].unicode());
                i = j - 1;
            } else if (c == u'\\' || c == u'{' || c == u'}') {
                out_ += '\\';
                out_ += static_cast<char>(c);
                delimit_ = false;
            } else if (c == u'\t') {
                Word("\\tab");
            } else if (c == 0x2028 || c == 0x2029) {
                Word("\\line");
            } else if (c < 0x20 || c == 0xFFFC || c == 0x7F) {
                // Control characters and stray object marks carry no text.
            } else {
                encoded.clear();
                if (encoder_.Encode(c, encoded)) {
                    for (char b : encoded) HexByte(static_cast<unsigned char>(b));
                } else {
                    Word("\\u", static_cast<int>(static_cast<int16_t>(c)));
                    out_ += '?';
                    delimit_ = false;
                }
            }
        }
    }

    void WriteHeader() {
        // \deff0 names entry 0, the default font added by the constructor. Every font is given the
        // charset of the one output code page.
        Word("{\\rtf1\\ansi\\ansicpg", codePage_);
        Word("\\deff0\\uc1");
        out_ += "{\\fonttbl";
        const int charset = CharsetOfCodePage(codePage_);
        for (qsizetype i = 0; i < fonts_.size(); ++i) {
            out_ += "{";
            Word("\\f", static_cast<int>(i));
            Word("\\fnil\\fcharset", charset);
            // Family names go through Text, so non-ASCII names are encoded like body text.
            // Sanitized has already removed any ';' that would end the entry early.
            Text(fonts_.at(i));
            out_ += ";}";
            delimit_ = false;
        }
        // The empty first entry, before the first ';', is why ColorIndex numbers colours from 1.
        out_ += "}\r\n{\\colortbl ;";
        for (QRgb rgb : colors_) {
            Word("\\red", qRed(rgb));
            Word("\\green", qGreen(rgb));
            Word("\\blue", qBlue(rgb));
            out_ += ';';
        }
        out_ += "}\r\n";
        delimit_ = false;
    }

    // The paragraph's words after "\pard".
    static QByteArray ParagraphWords(const QTextBlockFormat& f) {
        QByteArray words;
        auto word = [&words](const char* name, int value) {
            words += name;
            words += QByteArray::number(value);
        };
        const Qt::Alignment a = f.alignment() & Qt::AlignHorizontal_Mask;
        // Centre is tested before right and justify. Left alignment writes no word.
        if (a & Qt::AlignHCenter) words += "\\qc";
        else if (a & (Qt::AlignRight | Qt::AlignTrailing)) words += "\\qr";
        else if (a & Qt::AlignJustify) words += "\\qj";
        // The same bounds as the reader's, so that any document writes stably.
        auto length = [](qreal px, int low) { return std::clamp(Twips(px), low, kMaxTwips); };
        // Zero values write nothing. Indents may go as low as -kMaxTwips, while spacing and tab
        // stops are clamped at 0. For example, a 30 px left margin writes \li450.
        if (int v = length(f.leftMargin(), -kMaxTwips)) word("\\li", v);
        if (int v = length(f.rightMargin(), -kMaxTwips)) word("\\ri", v);
        if (int v = length(f.textIndent(), -kMaxTwips)) word("\\fi", v);
        if (int v = length(f.topMargin(), 0)) word("\\sb", v);
        if (int v = length(f.bottomMargin(), 0)) word("\\sa", v);
        const QList<QTextOption::Tab> tabs = f.tabPositions();
        // At most kMaxTabs tab stops are written; any beyond that are dropped.
        for (qsizetype i = 0; i < tabs.size() && i < kMaxTabs; ++i) word("\\tx", length(tabs[i].position, 0));
        return words;
    }

    template <typename Pieces>
    bool WritesSomething(const Pieces& pieces) {
        // Stops deciding after the first piece that writes, although ForEach still walks every
        // piece. Objects and pictures count even when they hold no visible text.
        bool writes = false;
        pieces.ForEach([&](int key, auto formatOf, QStringView text) {
            if (writes) return;
            const FragmentKind kind = InfoOf(key, formatOf).kind;
            writes = kind == FragmentKind::Object || kind == FragmentKind::Picture || Writes(text);
        });
        return writes;
    }

    // "\pard" and the paragraph's words start every line, except for an empty paragraph
    // formatted like the one before: its line is its "\par" alone, as the topic
    // routines that trim surplus empty paragraphs at the end of a text expect.
    void WriteParagraphStart(const QTextBlockFormat& format, bool empty) {
        const QByteArray words = ParagraphWords(format);
        // lastParagraph_ is updated even when the words are skipped, so a run of empty paragraphs
        // each compares with the same words.
        const bool same = lastParagraph_.has_value() && *lastParagraph_ == words;
        lastParagraph_ = words;
        if (empty && same) return;
        out_ += "\\pard";
        out_ += words;
        delimit_ = true;
    }

    OutState StateOf(const QTextCharFormat& format) {
        OutState s;
        // The size falls back to the default font's size, then to 12 pt. It is doubled into half
        // points and clamped to 2..3276, so 10.5 pt gives \fs21.
        qreal size = format.fontPointSize();
        if (size <= 0) size = defaultFont_.pointSizeF();
        if (size <= 0) size = 12;
        s.fontSize = std::clamp(qRound(size * 2), 2, 3276);
        // Only weights above Medium count as bold.
        s.bold = format.fontWeight() > QFont::Medium;
        s.italic = format.fontItalic();
        s.underline = format.fontUnderline();
        s.strike = format.fontStrikeOut();
        return s;
    }

    // Writes a word only for a value that differs from state_. state_ carries over from one
    // paragraph to the next, so a run of fragments in the same format adds no words.
    void SwitchTo(const OutState& s) {
        if (s.font != state_.font) Word("\\f", s.font);
        if (s.fontSize != state_.fontSize) Word("\\fs", s.fontSize);
        if (s.bold != state_.bold) Word(s.bold ? "\\b" : "\\b0");
        if (s.italic != state_.italic) Word(s.italic ? "\\i" : "\\i0");
        if (s.underline != state_.underline) Word(s.underline ? "\\ul" : "\\ulnone");
        if (s.strike != state_.strike) Word(s.strike ? "\\strike" : "\\strike0");
        if (s.color != state_.color) Word("\\cf", s.color);
        state_ = s;
    }

    void WritePicture(const QTextImageFormat& f) {
        // For Dib, Bitmap and Wmf, saved params are written in place of the default type word;
        // without them, \dibitmap0, \wbitmap0 or \wmetafile8 is written.
        const QByteArray bytes = f.property(kPictureBytes).toByteArray();
        const auto kind = static_cast<PictureKind>(f.intProperty(kPictureKind));
        QByteArray params = f.property(kPictureParams).toByteArray();
        out_ += "{\\pict";
        switch (kind) {
            case PictureKind::Png: out_ += "\\pngblip"; break;
            case PictureKind::Jpeg: out_ += "\\jpegblip"; break;
            case PictureKind::Emf: out_ += "\\emfblip"; break;
            case PictureKind::Dib: out_ += params.isEmpty() ? QByteArray("\\dibitmap0") : params; break;
            case PictureKind::Bitmap: out_ += params.isEmpty() ? QByteArray("\\wbitmap0") : params; break;
            case PictureKind::Wmf: out_ += params.isEmpty() ? QByteArray("\\wmetafile8") : params; break;
        }
        // The source size falls back to the display size in pixels. The goal sizes are the display
        // size in twips, or the source size times 15 when no display size is set. For example, a
        // 40 px wide image with no source width writes \picw40 and \picwgoal600.
        int sourceW = f.intProperty(kPictureSourceWidth);
        int sourceH = f.intProperty(kPictureSourceHeight);
        if (sourceW <= 0) sourceW = qRound(f.width());
        if (sourceH <= 0) sourceH = qRound(f.height());
        Word("\\picw", sourceW);
        Word("\\pich", sourceH);
        Word("\\picwgoal", f.width() > 0 ? Twips(f.width()) : sourceW * 15);
        Word("\\pichgoal", f.height() > 0 ? Twips(f.height()) : sourceH * 15);
        // The space ends the last word before the data, which follows as two lowercase hex digits
        // per byte.
        out_ += ' ';
        out_.reserve(out_.size() + bytes.size() * 2 + 4);
        for (char c : bytes) {
            const auto b = static_cast<unsigned char>(c);
            out_ += kHex[b >> 4];
            out_ += kHex[b & 0xF];
        }
        out_ += '}';
        delimit_ = false;
    }

    template <typename Pieces>
    void WriteBlock(const QTextBlockFormat& blockFormat, const Pieces& pieces, bool empty) {
        WriteParagraphStart(blockFormat, empty);
        // lastObject stops the consecutive fragments of one object from writing its RTF more than
        // once. Any other fragment that writes resets it at the end of the lambda.
        int lastObject = 0;
        QString linkHref;
        QString linkText;
        // Consecutive field fragments with the same href are gathered into linkText. They are
        // written as one HYPERLINK field when the href changes, when a fragment of another kind
        // comes, or when the paragraph ends. Quotes and backslashes in the href first get a
        // backslash, then Text escapes backslashes again for RTF, so an href holding a single
        // quote writes \\".
        auto flushLink = [&] {
            if (linkHref.isEmpty()) return;
            out_ += "{\\field{\\*\\fldinst{HYPERLINK \"";
            delimit_ = false;
            QString escaped;
            for (QChar c : linkHref) {
                if (c == u'\\' || c == u'"') escaped += u'\\';
                escaped += c;
            }
            Text(escaped);
            out_ += "\"}}{\\fldrslt{\\ul ";
            delimit_ = false;
            Text(linkText);
            out_ += "}}}";
            delimit_ = false;
            linkHref.clear();
            linkText.clear();
        };
        pieces.ForEach([&](int key, auto formatOf, QStringView text) {
            FragmentInfo& info = InfoOf(key, formatOf);
            if ((info.kind == FragmentKind::Text || info.kind == FragmentKind::Field) && !Writes(text)) return;
            switch (info.kind) {
                case FragmentKind::Object: {
                    flushLink();
                    const QTextCharFormat format = formatOf();
                    const int objectId = format.intProperty(kObjectId);
                    if (objectId != lastObject) {
                        out_ += format.property(kObjectRtf).toByteArray();
                        delimit_ = false;
                        lastObject = objectId;
                    }
                    return;
                }
                case FragmentKind::Picture: {
                    flushLink();
                    const QTextImageFormat format = formatOf().toImageFormat();
                    // One picture is written for each character of the fragment's text.
                    for (qsizetype i = 0; i < text.size(); ++i) WritePicture(format);
                    break;
                }
                case FragmentKind::Field: {
                    const QString& href = info.href;
                    if (href != linkHref) {
                        flushLink();
                        Register(info);
                        OutState s = info.state;
                        s.underline = state_.underline;
                        SwitchTo(s);
                        linkHref = href;
                    }
                    linkText += text;
                    break;
                }
                case FragmentKind::Text:
                    flushLink();
                    Register(info);
                    SwitchTo(info.state);
                    Text(text);
                    break;
            }
            lastObject = 0;
        });
        flushLink();
    }

    void EndBlock(bool breakInside) {
        // The last block of a selection that ends before its paragraph break writes no \par.
        if (breakInside) Word("\\par");
        out_ += "\r\n";
        delimit_ = false;
    }

    void WriteBody() {
        ForEachBlock([this](const QTextBlock& block) {
            const int blockStart = block.position();
            // breakPos is the offset of the block's paragraph separator, the last position counted
            // by length().
            const int breakPos = blockStart + block.length() - 1;
            // A later block that begins exactly at end_ holds nothing of the selection, so it is
            // skipped.
            if (blockStart == end_ && blockStart != start_ && !whole_) return;
            // A whole document writes \par after every block, the last one included.
            const bool breakInside = whole_ || breakPos < end_;
            const FragmentPieces pieces{*this, block};
            const bool empty = !WritesSomething(pieces);
            if (empty && !breakInside) return;  // the empty tail of a selection
            WriteBlock(block.blockFormat(), pieces, empty);
            EndBlock(breakInside);
        });
    }

    const QTextDocument* document_;
    const QFont defaultFont_;
    const int start_;
    const int end_;
    const bool whole_;
    const int codePage_;
    const CodePageEncoder encoder_;
    std::unordered_map<int, FragmentInfo> infos_;  // by the fragment's format index
    QStringList fonts_;
    std::vector<QRgb> colors_;
    // The character state written so far, starting from OutState's defaults.
    OutState state_;
    // Unset until the first paragraph, so the first paragraph always writes \pard.
    std::optional<QByteArray> lastParagraph_;
    QByteArray out_;
    bool delimit_ = false;
};

QByteArray WriteRtf(const QTextDocument& document, const WriteOptions& options) {
    // characterCount includes the final paragraph separator, hence the - 1; std::max keeps the
    // result at 0 or above.
    const int end = std::max(0, document.characterCount() - 1);
    return Writer(&document, document.defaultFont(), 0, end, true, options).Run();
}

QByteArray WriteRtf(const QTextCursor& selection, const WriteOptions& options) {
    const QTextDocument* document = selection.document();
    // A cursor without a document gives empty output.
    if (!document) return {};
    return Writer(document, document->defaultFont(), selection.selectionStart(), selection.selectionEnd(), false,
                  options)
        .Run();
}

class ParagraphWriter::Impl : public Writer {
public:
    using Writer::Writer;
};

// No document is given, so paragraphs arrive only through Add. whole_ being false keeps the NUL
// off the end of Finish's output.
ParagraphWriter::ParagraphWriter(const QFont& defaultFont, const WriteOptions& options)
    : impl_(std::make_unique<Impl>(nullptr, defaultFont, 0, 0, false, options)) {}

ParagraphWriter::~ParagraphWriter() = default;

void ParagraphWriter::Add(const Paragraph& paragraph, const std::vector<QTextCharFormat>& formats, bool more) {
    impl_->Add(paragraph, formats, more);
}

QByteArray ParagraphWriter::Finish() { return impl_->Finish(); }

}  // namespace platform::rtf
