#include "platform/rtf/rtf_reader.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>

#include <algorithm>

#include "platform/codepage.h"
#include "platform/rtf/rtf_destinations.h"

namespace platform::rtf {
namespace {

const char* kCounterProperty = "tessalyRtfPictureCounter";

bool StartsWithNoCase(std::string_view data, std::string_view prefix) {
    if (data.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = data[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

}  // namespace

bool IsRtf(const QByteArray& data) {
    const std::string_view view(data.constData(), static_cast<size_t>(data.size()));
    return StartsWithNoCase(view, "{\\rtf") || StartsWithNoCase(view, "{urtf");
}

Reader::Reader(const QByteArray& data, QTextCursor& cursor, const ReadOptions& options)
    : data_(data.constData(), static_cast<size_t>(data.size())),
      cursor_(cursor),
      options_(options),
      tokenizer_(data_),
      body_(std::make_unique<TextDestination>()),
      codePage_(options.defaultCodePage) {}

Reader::~Reader() = default;

int Reader::CodePageOfFont(int font) const {
    auto it = fonts_.find(font);
    if (it != fonts_.end() && it->second.codePage != 0) return it->second.codePage;
    return codePage_;
}

int Reader::CurrentCodePage() const { return CodePageOfFont(stack_.empty() ? -1 : stack_.back().chr.font); }

void Reader::Run() {
    if (!IsRtf(QByteArray::fromRawData(data_.data(), static_cast<qsizetype>(std::min<size_t>(data_.size(), 8)))))
        throw ERtfError("The text is not RTF: it does not start with \"{\\rtf\"");
    // Root group: "{" then, for "{urtf", the signature letters stand for the word.
    stack_.emplace_back();
    stack_.back().dest = body_.get();
    stack_.back().started = true;
    size_t pos = 1;
    if (data_[1] != '\\') {
        pos = 5;
        while (pos < data_.size() && data_[pos] >= '0' && data_[pos] <= '9') ++pos;
    }
    tokenizer_ = Tokenizer(data_, pos);

    cursor_.beginEditBlock();
    try {
        while (!stack_.empty()) {
            Token token = tokenizer_.Next();
            if (token.type == TokenType::End) break;
            GroupState& st = stack_.back();
            if (st.dest->Skips()) {
                if (token.type == TokenType::GroupStart) PushGroup(token.start);
                else if (token.type == TokenType::GroupEnd) PopGroup();
                continue;
            }
            if (skipRemaining_ > 0 && SkipForUnicode(token)) continue;
            switch (token.type) {
                case TokenType::GroupStart:
                    FlushBytes();
                    PushGroup(token.start);
                    break;
                case TokenType::GroupEnd:
                    FlushBytes();
                    PopGroup();
                    break;
                case TokenType::Text:
                    if (!st.started) st.started = true;
                    if (st.dest->Raw()) st.dest->RawBytes(*this, token.bytes);
                    else AddBytes(token.bytes);
                    break;
                case TokenType::HexByte: {
                    if (!st.started) st.started = true;
                    const char byte = static_cast<char>(token.param);
                    if (st.dest->Raw()) st.dest->RawBytes(*this, std::string_view(&byte, 1));
                    else AddBytes(std::string_view(&byte, 1));
                    break;
                }
                case TokenType::Binary:
                    FlushBytes();
                    if (!st.started) st.started = true;
                    st.dest->Binary(*this, token.bytes);
                    break;
                case TokenType::ControlSymbol:
                    HandleSymbol(token.symbol);
                    break;
                case TokenType::ControlWord:
                    HandleWord(token);
                    break;
                case TokenType::End:
                    break;
            }
        }
        // Missing closing braces: close what is open.
        FlushBytes();
        EndDocument();
        while (!stack_.empty()) PopGroup();
    } catch (...) {
        cursor_.endEditBlock();
        throw;
    }
    cursor_.endEditBlock();
}

namespace {

// A group copies the formatting and destination of the group around it.
GroupState InheritedState(const GroupState& parent) {
    GroupState child;
    child.chr = parent.chr;
    child.para = parent.para;
    child.unicodeSkip = parent.unicodeSkip;
    child.dest = parent.dest;
    child.field = parent.field;
    child.link = parent.link;
    child.objectId = parent.objectId;
    return child;
}

// A started group with no destination of its own and the state of its parent
// behaves as its parent does from here on.
bool RepeatsParent(const GroupState& group, const GroupState& parent) {
    return group.started && !group.owned && group.repeats == 0 && group.chr == parent.chr &&
           group.para == parent.para && group.unicodeSkip == parent.unicodeSkip && group.dest == parent.dest &&
           group.field == parent.field && group.link == parent.link && group.objectId == parent.objectId;
}

}  // namespace

void Reader::PushGroup(size_t start) {
    GroupState& parent = stack_.back();
    parent.started = true;
    if (stack_.size() >= 2 && RepeatsParent(parent, stack_[stack_.size() - 2])) {
        stack_.pop_back();
        ++stack_.back().repeats;
    }
    GroupState child = InheritedState(stack_.back());
    child.groupStart = start;
    stack_.push_back(std::move(child));
}

GroupState& Reader::OwnTop() {
    GroupState& top = stack_.back();
    if (top.repeats == 0) return top;
    --top.repeats;
    GroupState own = InheritedState(top);
    own.started = true;
    stack_.push_back(std::move(own));
    return stack_.back();
}

void Reader::EndDocument() {
    if (ended_) return;
    ended_ = true;
    FlushRun();
    if (pendingPar_ && options_.selection) {
        cursor_.insertBlock();
        pendingPar_ = false;
    } else if (!pendingPar_ && blockTouched_) {
        ApplyParagraph();
    }
}

void Reader::PopGroup() {
    skipRemaining_ = 0;
    GroupState& st = stack_.back();
    if (st.repeats > 0) {
        // One of the unchanged groups closes: what is left is the same state.
        --st.repeats;
        if (!st.dest->Skips()) st.dest->NestedGroupEnded(*this);
        return;
    }
    if (stack_.size() == 1) {
        FlushBytes();
        EndDocument();
    }
    if (st.owned) st.owned->Finish(*this);
    const bool ownedDestination = st.owned != nullptr;
    stack_.pop_back();
    if (!stack_.empty() && !ownedDestination && !stack_.back().dest->Skips())
        stack_.back().dest->NestedGroupEnded(*this);
}

bool Reader::SkipForUnicode(Token& token) {
    switch (token.type) {
        case TokenType::GroupStart:
        case TokenType::GroupEnd:
            skipRemaining_ = 0;
            return false;
        case TokenType::Text: {
            const size_t n = std::min<size_t>(static_cast<size_t>(skipRemaining_), token.bytes.size());
            skipRemaining_ -= static_cast<int>(n);
            token.bytes.remove_prefix(n);
            return token.bytes.empty();
        }
        default:
            --skipRemaining_;
            return true;
    }
}

void Reader::AddBytes(std::string_view bytes) {
    const int codePage = stack_.back().dest->CodePage(*this);
    if (!bytes_.empty() && codePage != bytesCodePage_) FlushBytes();
    bytesCodePage_ = codePage;
    bytes_.append(bytes);
}

void Reader::FlushBytes() {
    if (bytes_.empty()) return;
    const QString text = FromCodePageUnits(bytes_, bytesCodePage_, kReplacementCharacter);
    bytes_.clear();
    stack_.back().dest->Text(*this, text);
}

void Reader::AddUnit(char16_t unit) {
    FlushBytes();
    if (!stack_.back().started) stack_.back().started = true;
    stack_.back().dest->Text(*this, QString(QChar(unit)));
}

void Reader::HandleSymbol(char symbol) {
    GroupState& st = stack_.back();
    if (symbol == '*') {
        if (!st.started) st.starred = true;
        return;
    }
    if (!st.started) st.started = true;
    switch (symbol) {
        case '~': AddUnit(0x00A0); break;
        case '_': AddUnit(0x2011); break;
        case '-': AddUnit(0x00AD); break;
        default: break;  // \: \| and broken escapes
    }
}

void Reader::HandleWord(const Token& token) {
    const GroupState& current = stack_.back();
    const WordInfo* info = LookUpWord(token.word);
    const bool first = !current.started;
    // A destination word counts only as the first word of a group (after "\*"), never in
    // the document's own group.
    if (info && (info->kind == WordKind::Destination || info->kind == WordKind::SkippedDestination) && first &&
        stack_.size() > 1) {
        FlushBytes();
        HandleDestination(*info);
        return;
    }
    if (first) {
        // Only a group's first token finds it unstarted, and such a group is its own entry.
        GroupState& st = stack_.back();
        st.started = true;
        if (st.starred) {
            // An unknown {\*\word ...} destination.
            FlushBytes();
            st.owned = std::make_unique<SkipDestination>();
            st.dest = st.owned.get();
            return;
        }
    }
    if (!info) return;
    if (info->kind == WordKind::PictureParam || info->kind == WordKind::TableParam ||
        (info->kind == WordKind::Character && info->word == Word::F)) {
        FlushBytes();
        if (current.dest->Word(*this, *info, token)) return;
    }
    // Formatting changes the innermost group alone.
    const bool changesGroup =
        info->kind == WordKind::Character || info->kind == WordKind::Paragraph || info->word == Word::Uc;
    GroupState& st = changesGroup ? OwnTop() : stack_.back();
    const int p = token.param;
    const bool on = !token.hasParam || p != 0;
    // A kept object is written back as it came: what it says about the whole document
    // must not change the document around it.
    if (st.objectId != 0 && info->kind == WordKind::Document && info->word != Word::Uc && info->word != Word::U) return;
    switch (info->word) {
        case Word::Ansi: codePage_ = 1252; break;
        case Word::Mac: codePage_ = 10000; break;
        case Word::Pc: codePage_ = 437; break;
        case Word::Pca: codePage_ = 850; break;
        case Word::AnsiCpg:
            if (p > 0) codePage_ = p;
            break;
        case Word::Deff:
            defaultFont_ = p;
            if (st.chr.font < 0) {
                for (GroupState& g : stack_) {
                    if (g.chr.font < 0) g.chr.font = p;
                }
            }
            break;
        case Word::Uc: st.unicodeSkip = std::clamp(p, 0, 10); break;
        case Word::U: {
            int value = p;
            if (value < 0) value += 65536;
            FlushBytes();
            if (value >= 0 && value <= 0xFFFF) AddUnit(static_cast<char16_t>(value));
            skipRemaining_ = st.unicodeSkip;
            break;
        }
        case Word::Plain:
            FlushBytes();
            st.chr = CharState{};
            st.chr.font = defaultFont_;
            break;
        case Word::B: FlushBytes(); st.chr.bold = on; break;
        case Word::I: FlushBytes(); st.chr.italic = on; break;
        case Word::Ul: FlushBytes(); st.chr.underline = on; break;
        case Word::UlNone: FlushBytes(); st.chr.underline = false; break;
        case Word::Strike: FlushBytes(); st.chr.strike = on; break;
        case Word::Cf: FlushBytes(); st.chr.color = std::max(p, 0); break;
        case Word::Fs:
            FlushBytes();
            st.chr.fontSize = token.hasParam ? std::clamp(p, 2, 3276) : 24;
            break;
        case Word::F: FlushBytes(); st.chr.font = p; break;
        case Word::V: FlushBytes(); st.chr.hidden = on; break;
        case Word::Pard: st.para = ParaState{}; break;
        case Word::Li: st.para.leftIndent = std::clamp(p, -31680, 31680); break;
        case Word::Ri: st.para.rightIndent = std::clamp(p, -31680, 31680); break;
        case Word::Fi: st.para.firstIndent = std::clamp(p, -31680, 31680); break;
        case Word::Sb: st.para.spaceBefore = std::clamp(p, 0, 31680); break;
        case Word::Sa: st.para.spaceAfter = std::clamp(p, 0, 31680); break;
        case Word::Ql: st.para.alignment = Qt::AlignLeft; break;
        case Word::Qr: st.para.alignment = Qt::AlignRight; break;
        case Word::Qc: st.para.alignment = Qt::AlignHCenter; break;
        case Word::Qj: st.para.alignment = Qt::AlignJustify; break;
        case Word::Tx:
            if (st.para.tabs.size() < 64) st.para.tabs.append(std::clamp(p, 0, 31680));
            break;
        case Word::Par:
        case Word::Row:
            FlushBytes();
            pendingCell_ = false;
            if (st.objectId != 0) {
                AddUnit(0x2028);  // an object's result stays in one paragraph
                break;
            }
            if (st.dest != body_.get()) break;
            EnsureBlock();
            FlushRun();
            ApplyParagraph();
            pendingPar_ = true;
            blockTouched_ = false;
            break;
        case Word::Line: AddUnit(0x2028); break;
        case Word::Tab: AddUnit(u'\t'); break;
        case Word::Cell:
            // Cells become tab-separated text; the row's last cell needs no tab.
            FlushBytes();
            if (st.dest == body_.get()) pendingCell_ = true;
            break;
        case Word::EmDash: AddUnit(0x2014); break;
        case Word::EnDash: AddUnit(0x2013); break;
        case Word::Bullet: AddUnit(0x2022); break;
        case Word::LQuote: AddUnit(0x2018); break;
        case Word::RQuote: AddUnit(0x2019); break;
        case Word::LDblQuote: AddUnit(0x201C); break;
        case Word::RDblQuote: AddUnit(0x201D); break;
        case Word::EmSpace: AddUnit(0x2003); break;
        case Word::EnSpace: AddUnit(0x2002); break;
        case Word::QmSpace: AddUnit(0x2005); break;
        case Word::Zwj: AddUnit(0x200D); break;
        case Word::Zwnj: AddUnit(0x200C); break;
        case Word::LtrMark: AddUnit(0x200E); break;
        case Word::RtlMark: AddUnit(0x200F); break;
        default: break;
    }
}

void Reader::HandleDestination(const WordInfo& info) {
    GroupState& st = stack_.back();
    st.started = true;
    auto own = [&st](std::unique_ptr<Destination> dest) {
        st.owned = std::move(dest);
        st.dest = st.owned.get();
    };
    switch (info.word) {
        case Word::FontTable:
        case Word::ColorTable:
            if (st.objectId != 0) own(std::make_unique<SkipDestination>());
            else if (info.word == Word::FontTable) own(std::make_unique<FontTableDestination>());
            else own(std::make_unique<ColorTableDestination>());
            break;
        case Word::Pict: own(std::make_unique<PictureDestination>()); break;
        case Word::Field: {
            auto field = std::make_unique<FieldDestination>();
            st.field = field.get();
            own(std::move(field));
            break;
        }
        case Word::FldInst:
            if (st.field) own(std::make_unique<FieldInstDestination>(st.field));
            else own(std::make_unique<SkipDestination>());
            break;
        case Word::FldRslt:
            st.dest = body_.get();
            if (st.field) {
                const QString target = HyperlinkTarget(st.field->instruction);
                if (!target.isEmpty()) st.link = target;
            }
            st.field = nullptr;
            break;
        case Word::Object:
            if (activeObject_ != 0 || st.objectId != 0) break;  // nested objects stay inside the outer one
            activeObject_ = ++nextObjectId_;
            objects_.insert(activeObject_, CanonicalGroup(st.groupStart));
            objectInserted_ = false;
            st.objectId = activeObject_;
            own(std::make_unique<ObjectDestination>(activeObject_));
            break;
        case Word::Result: st.dest = body_.get(); break;
        case Word::ShpPict:
            sawShpPict_ = true;
            st.dest = body_.get();
            break;
        case Word::NonShpPict:
            if (sawShpPict_) own(std::make_unique<SkipDestination>());
            else st.dest = body_.get();
            sawShpPict_ = false;
            break;
        default:
            own(std::make_unique<SkipDestination>());
            break;
    }
}

QTextCharFormat Reader::BuildFormat() const {
    const GroupState& st = stack_.back();
    QTextCharFormat format;
    auto font = fonts_.find(st.chr.font);
    if (font != fonts_.end() && !font->second.name.isEmpty()) format.setFontFamilies({font->second.name});
    format.setFontPointSize(st.chr.fontSize / 2.0);
    if (st.chr.bold) format.setFontWeight(QFont::Bold);
    if (st.chr.italic) format.setFontItalic(true);
    if (st.chr.underline) format.setFontUnderline(true);
    if (st.chr.strike) format.setFontStrikeOut(true);
    if (st.chr.color > 0 && static_cast<size_t>(st.chr.color) < colors_.size() && colors_[st.chr.color].isValid())
        format.setForeground(colors_[st.chr.color]);
    if (!st.link.isEmpty()) {
        format.setAnchor(true);
        format.setAnchorHref(st.link);
        format.setProperty(kIsHyperlinkField, true);
    }
    if (st.objectId != 0) {
        format.setProperty(kObjectId, st.objectId);
        format.setProperty(kObjectRtf, objects_.value(st.objectId));
    }
    return format;
}

void Reader::EnsureBlock() {
    if (pendingPar_) {
        cursor_.insertBlock();
        pendingPar_ = false;
    }
    blockTouched_ = true;
}

void Reader::TakePendingCell() {
    if (!pendingCell_) return;
    pendingCell_ = false;
    if (run_.isEmpty()) runFormat_ = BuildFormat();
    run_ += u'\t';
}

void Reader::AppendText(const QString& input) {
    const GroupState& st = stack_.back();
    if (st.chr.hidden || input.isEmpty()) return;
    // Control characters other than the tab are no text.
    QString text = input;
    text.removeIf([](QChar c) { return c.unicode() < 0x20 && c != u'\t'; });
    if (text.isEmpty()) return;
    QTextCharFormat format = BuildFormat();
    if (!run_.isEmpty() && format != runFormat_) FlushRun();
    if (run_.isEmpty()) {
        runFormat_ = format;
        EnsureBlock();
    }
    TakePendingCell();
    run_ += text;
}

void Reader::FlushRun() {
    if (run_.isEmpty()) return;
    EnsureBlock();
    cursor_.insertText(run_, runFormat_);
    if (runFormat_.hasProperty(kObjectId) && runFormat_.intProperty(kObjectId) == activeObject_) objectInserted_ = true;
    run_.clear();
}

void Reader::InsertPicture(const QImage& image, const QTextImageFormat& pictureFormat) {
    TakePendingCell();
    FlushRun();
    EnsureBlock();
    QTextDocument* document = cursor_.document();
    const int counter = document->property(kCounterProperty).toInt() + 1;
    document->setProperty(kCounterProperty, counter);
    const QString name = QStringLiteral("rtfpict:%1").arg(counter);
    document->addResource(QTextDocument::ImageResource, QUrl(name), image);
    QTextImageFormat format = pictureFormat;
    format.setName(name);
    const GroupState& st = stack_.back();
    if (st.objectId != 0) {
        format.setProperty(kObjectId, st.objectId);
        format.setProperty(kObjectRtf, objects_.value(st.objectId));
        if (st.objectId == activeObject_) objectInserted_ = true;
    }
    cursor_.insertImage(format);
}

bool Reader::EndObject(int objectId) {
    const bool inserted = objectId == activeObject_ && objectInserted_;
    objectInserted_ = false;
    activeObject_ = 0;
    return inserted;
}

void Reader::InsertObjectMark() {
    TakePendingCell();
    FlushRun();
    EnsureBlock();
    cursor_.insertText(QString(QChar::ObjectReplacementCharacter), BuildFormat());
}

void Reader::ApplyParagraph() {
    const ParaState& p = stack_.back().para;
    QTextBlockFormat format;
    format.setLeftMargin(p.leftIndent / 15.0);
    format.setRightMargin(p.rightIndent / 15.0);
    format.setTextIndent(p.firstIndent / 15.0);
    format.setTopMargin(p.spaceBefore / 15.0);
    format.setBottomMargin(p.spaceAfter / 15.0);
    format.setAlignment(p.alignment);
    if (!p.tabs.isEmpty()) {
        QList<QTextOption::Tab> tabs;
        for (int t : p.tabs) tabs.append(QTextOption::Tab(t / 15.0, QTextOption::LeftTab));
        format.setTabPositions(tabs);
    }
    cursor_.setBlockFormat(format);
}

QByteArray Reader::CanonicalGroup(size_t start) const {
    // The group re-serialised token by token: no CR or LF, \bin data as hex digits,
    // so that it can be written back on one line.
    static const char hex[] = "0123456789abcdef";
    QByteArray out;
    Tokenizer scan(data_, start);
    int depth = 0;
    bool afterWord = false;
    try {
        for (;;) {
            Token t = scan.Next();
            if (t.type == TokenType::End) break;
            switch (t.type) {
                case TokenType::GroupStart: out += '{'; ++depth; afterWord = false; break;
                case TokenType::GroupEnd: out += '}'; --depth; afterWord = false; break;
                case TokenType::ControlWord:
                    out += '\\';
                    out.append(t.word.data(), static_cast<qsizetype>(t.word.size()));
                    if (t.hasParam) out += QByteArray::number(t.param);
                    afterWord = true;
                    break;
                case TokenType::Text:
                    if (afterWord) out += ' ';
                    if (t.bytes == "\\" || t.bytes == "{" || t.bytes == "}") out += '\\';
                    out.append(t.bytes.data(), static_cast<qsizetype>(t.bytes.size()));
                    afterWord = false;
                    break;
                case TokenType::Binary:
                    if (t.bytes.empty()) break;  // \bin0 writes nothing
                    if (afterWord) out += ' ';
                    for (char c : t.bytes) {
                        out += hex[(static_cast<unsigned char>(c) >> 4) & 0xF];
                        out += hex[static_cast<unsigned char>(c) & 0xF];
                    }
                    afterWord = false;
                    break;
                case TokenType::HexByte:
                    out += "\\'";
                    out += hex[(t.param >> 4) & 0xF];
                    out += hex[t.param & 0xF];
                    afterWord = false;
                    break;
                case TokenType::ControlSymbol:
                    // A broken \' escape is dropped and leaves the delimiter question open.
                    if (t.symbol != 0) {
                        out += '\\';
                        out += t.symbol;
                        afterWord = false;
                    }
                    break;
                case TokenType::End: break;
            }
            if (depth == 0) break;
        }
    } catch (const ERtfError&) {
        // The main pass reports the damage.
    }
    while (depth-- > 0) out += '}';
    return out;
}

void ReadRtf(const QByteArray& data, QTextCursor& cursor, const ReadOptions& options) {
    Reader reader(data, cursor, options);
    reader.Run();
}

void ReadRtf(const QByteArray& data, QTextDocument& document, const ReadOptions& options) {
    document.clear();
    QTextCursor cursor(&document);
    ReadOptions whole = options;
    whole.selection = false;
    ReadRtf(data, cursor, whole);
}

}  // namespace platform::rtf
