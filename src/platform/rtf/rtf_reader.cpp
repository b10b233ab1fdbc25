/*
 * Parses RTF bytes into text, character and paragraph formats, pictures and kept objects, and
 * hands them to a ReaderOutput: a QTextCursor or a paragraph-at-a-time sink. Run pulls tokens from
 * the Tokenizer; content goes to the current destination and control words to HandleWord.
 * Formatting lives in state_, and every change inside a group is recorded in the GroupLog so that
 * PopGroup can undo it back to the group's mark. Text collects first as bytes of one code page,
 * then as a run of one format, and reaches the output only at a format change, paragraph end,
 * picture or group end. A \par is held pending until content follows, so a closing \par makes no
 * empty last paragraph.
 */
#include "platform/rtf/rtf_reader.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>

#include <algorithm>
#include <array>

#include "platform/codepage.h"
#include "platform/rtf/rtf_destinations.h"

namespace platform::rtf {
namespace {

const char* kCounterProperty = "tessalyRtfPictureCounter";

// Lower-cases only ASCII letters of the data; the prefix must already be lower case.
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

// data_ is a view on the caller's bytes, so the QByteArray must outlive the reader.
Reader::Reader(const QByteArray& data, ReaderOutput& output, const ReadOptions& options)
    : data_(data.constData(), static_cast<size_t>(data.size())),
      out_(output),
      options_(options),
      tokenizer_(data_),
      body_(std::make_unique<TextDestination>()),
      codePage_(options.defaultCodePage) {}

Reader::~Reader() = default;

// The font's own code page when the font table gave one, else the document's (\ansi, \ansicpg and
// the like, or the default).
int Reader::CodePageOfFont(int font) const {
    auto it = fonts_.find(font);
    if (it != fonts_.end() && it->second.codePage != 0) return it->second.codePage;
    return codePage_;
}

int Reader::CurrentCodePage() const { return CodePageOfFont(EffectiveFont(state_.chr.font)); }

void Reader::Run() {
    // Only the first 8 bytes are checked, so no copy of the whole input is made.
    if (!IsRtf(QByteArray::fromRawData(data_.data(), static_cast<qsizetype>(std::min<size_t>(data_.size(), 8)))))
        throw ERtfError("The text is not RTF: it does not start with \"{\\rtf\"");
    // Root group: "{" then, for "{urtf", the signature letters stand for the word.
    state_.dest = body_.get();
    started_ = true;
    depth_ = 1;
    size_t pos = 1;
    // For "{\rtf" tokens start at offset 1, so \rtf1 is an ordinary word. For "{urtf" the
    // signature and its digits are skipped: "{urtf1 ..." continues at offset 6.
    if (data_[1] != '\\') {
        pos = 5;
        while (pos < data_.size() && data_[pos] >= '0' && data_[pos] <= '9') ++pos;
    }
    tokenizer_ = Tokenizer(data_, pos);

    out_.Begin();
    try {
        // The loop stops at the end of input or when the root group closes, so bytes after the
        // closing brace are never read.
        while (depth_ > 0) {
            Token token = tokenizer_.Next();
            if (token.type == TokenType::End) break;
            // Inside a skipping destination only braces matter, so the group's end is still found.
            if (state_.dest->Skips()) {
                if (token.type == TokenType::GroupStart) PushGroup(token.start);
                else if (token.type == TokenType::GroupEnd) PopGroup();
                continue;
            }
            if (skipRemaining_ > 0 && SkipForUnicode(token)) continue;
            switch (token.type) {
                case TokenType::GroupStart:
                    // Pending bytes are decoded before the group changes state, in the code page
                    // and format they were read under.
                    FlushBytes();
                    PushGroup(token.start);
                    break;
                case TokenType::GroupEnd:
                    FlushBytes();
                    PopGroup();
                    break;
                case TokenType::Text:
                    started_ = true;
                    if (state_.dest->Raw()) state_.dest->RawBytes(*this, token.bytes);
                    else AddBytes(token.bytes);
                    break;
                case TokenType::HexByte: {
                    started_ = true;
                    // A \'hh byte joins the byte buffer, so consecutive escapes that form one
                    // multi-byte character decode together.
                    const char byte = static_cast<char>(token.param);
                    if (state_.dest->Raw()) state_.dest->RawBytes(*this, std::string_view(&byte, 1));
                    else AddBytes(std::string_view(&byte, 1));
                    break;
                }
                case TokenType::Binary:
                    FlushBytes();
                    started_ = true;
                    state_.dest->Binary(*this, token.bytes);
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
        while (depth_ > 0) PopGroup();
    } catch (...) {
        out_.End();
        throw;
    }
    out_.End();
}

// ---------------------------------------------------------------- the group log

namespace {

// Marks have the top bit set, while value tags use bits 0–4 for the kind and 5–6 for the length,
// so a tag never looks like a mark.
constexpr uint8_t kMarkBit = 0x80;
constexpr size_t kBlockSize = 64 * 1024;
// A value entry is its bytes (low first), then a byte of its kind and its length
// (0, 1, 2 or 4 bytes: codes 0 to 3 in bits 5 and 6).
constexpr int kLengths[4] = {0, 1, 2, 4};

// The smallest length that holds the value. Example: 300 needs code 2, giving two bytes plus the
// tag; 0 needs no bytes at all.
int LengthCode(int32_t value) {
    if (value == 0) return 0;
    if (value >= -128 && value <= 127) return 1;
    if (value >= -32768 && value <= 32767) return 2;
    return 3;
}

}  // namespace

void GroupLog::Push(uint8_t byte) {
    // The log grows by 64 KiB blocks; bytes already pushed never move.
    if (size_ == blocks_.size() * kBlockSize) blocks_.push_back(std::make_unique<uint8_t[]>(kBlockSize));
    blocks_[size_ / kBlockSize][size_ % kBlockSize] = byte;
    ++size_;
}

uint8_t GroupLog::Pop() {
    --size_;
    const uint8_t byte = blocks_[size_ / kBlockSize][size_ % kBlockSize];
    // One spare block stays, so that a group opened and closed at a block's edge
    // does not allocate each time.
    if (blocks_.size() > size_ / kBlockSize + 2) blocks_.pop_back();
    return byte;
}

void GroupLog::PushMark(uint8_t flags) { Push(static_cast<uint8_t>(kMarkBit | flags)); }

// Value bytes go first and the tag last, so PopValue meets the tag first.
void GroupLog::PushValue(Kind kind, int32_t value) {
    const int code = LengthCode(value);
    const auto bits = static_cast<uint32_t>(value);
    for (int i = 0; i < kLengths[code]; ++i) Push(static_cast<uint8_t>(bits >> (8 * i)));
    Push(static_cast<uint8_t>(kind | (code << 5)));
}

bool GroupLog::TopIsMark() const {
    return (blocks_[(size_ - 1) / kBlockSize][(size_ - 1) % kBlockSize] & kMarkBit) != 0;
}

uint8_t GroupLog::PopMark() { return static_cast<uint8_t>(Pop() & ~kMarkBit); }

GroupLog::Kind GroupLog::PopValue(int32_t& value) {
    const uint8_t tag = Pop();
    const int length = kLengths[(tag >> 5) & 3];
    uint32_t bits = 0;
    // Bytes come back in reverse, so the first popped is the highest.
    for (int i = length - 1; i >= 0; --i) bits |= static_cast<uint32_t>(Pop()) << (8 * i);
    // Sign extension of the shorter lengths.
    if (length > 0 && length < 4 && (bits >> (8 * length - 1)) != 0) bits |= ~0u << (8 * length);
    value = static_cast<int32_t>(bits);
    return static_cast<Kind>(tag & 0x1F);
}

// ---------------------------------------------------------------- groups

namespace {

// The parent group's flags, saved in the group's mark and given back when the group closes.
enum GroupFlags : uint8_t { kStarted = 1, kStarred = 2, kOwns = 4 };

template <class T>
void Restore(T& slot, std::vector<T>& saved) {
    slot = std::move(saved.back());
    saved.pop_back();
}

}  // namespace

// Maps a log kind to its slot in the current state. Tabs, Link, Dest and Field have no value here,
// because their old values live on their own stacks.
int32_t Reader::Get(GroupLog::Kind kind) const {
    const CharState& c = state_.chr;
    const ParaState& p = state_.para;
    switch (kind) {
        case GroupLog::Font: return c.font;
        case GroupLog::FontSize: return c.fontSize;
        case GroupLog::Bold: return c.bold;
        case GroupLog::Italic: return c.italic;
        case GroupLog::Underline: return c.underline;
        case GroupLog::Strike: return c.strike;
        case GroupLog::Hidden: return c.hidden;
        case GroupLog::Color: return c.color;
        case GroupLog::LeftIndent: return p.leftIndent;
        case GroupLog::RightIndent: return p.rightIndent;
        case GroupLog::FirstIndent: return p.firstIndent;
        case GroupLog::SpaceBefore: return p.spaceBefore;
        case GroupLog::SpaceAfter: return p.spaceAfter;
        case GroupLog::Alignment: return static_cast<int32_t>(p.alignment.toInt());
        case GroupLog::UnicodeSkip: return state_.unicodeSkip;
        case GroupLog::ObjectId: return state_.objectId;
        case GroupLog::ListLabel: return state_.listLabel;
        default: return 0;
    }
}

// For the stacked kinds the logged value is ignored and the top of that kind's stack is taken
// back.
void Reader::Put(GroupLog::Kind kind, int32_t v) {
    CharState& c = state_.chr;
    ParaState& p = state_.para;
    switch (kind) {
        case GroupLog::Font: c.font = v; break;
        case GroupLog::FontSize: c.fontSize = v; break;
        case GroupLog::Bold: c.bold = v != 0; break;
        case GroupLog::Italic: c.italic = v != 0; break;
        case GroupLog::Underline: c.underline = v != 0; break;
        case GroupLog::Strike: c.strike = v != 0; break;
        case GroupLog::Hidden: c.hidden = v != 0; break;
        case GroupLog::Color: c.color = v; break;
        case GroupLog::LeftIndent: p.leftIndent = v; break;
        case GroupLog::RightIndent: p.rightIndent = v; break;
        case GroupLog::FirstIndent: p.firstIndent = v; break;
        case GroupLog::SpaceBefore: p.spaceBefore = v; break;
        case GroupLog::SpaceAfter: p.spaceAfter = v; break;
        case GroupLog::Alignment: p.alignment = Qt::Alignment::fromInt(v); break;
        case GroupLog::UnicodeSkip: state_.unicodeSkip = v; break;
        case GroupLog::ObjectId: state_.objectId = v; break;
        case GroupLog::ListLabel: state_.listLabel = v != 0; break;
        case GroupLog::Tabs: Restore(p.tabs, savedTabs_); break;
        case GroupLog::Link: Restore(state_.link, savedLinks_); break;
        case GroupLog::Dest: Restore(state_.dest, savedDests_); break;
        case GroupLog::Field: Restore(state_.field, savedFields_); break;
    }
}

// Only a real change is logged, so a group that repeats the current value leaves the log
// untouched.
void Reader::Set(GroupLog::Kind kind, int32_t value) {
    const int32_t old = Get(kind);
    if (old == value) return;
    log_.PushValue(kind, old);
    Put(kind, value);
}

// Values that do not fit the log keep their old value on a stack of their own; the
// log holds only which stack to take it back from.
template <class T>
void Reader::SetSaved(GroupLog::Kind kind, T& slot, std::vector<T>& saved, T value) {
    if (slot == value) return;
    saved.push_back(std::move(slot));
    // The 0 logged here only tells Put which stack to pop.
    log_.PushValue(kind, 0);
    slot = std::move(value);
}

void Reader::SetTabs(const QList<int>& tabs) { SetSaved(GroupLog::Tabs, state_.para.tabs, savedTabs_, tabs); }
void Reader::SetLink(const QString& link) { SetSaved(GroupLog::Link, state_.link, savedLinks_, link); }
void Reader::SetDest(Destination* dest) { SetSaved(GroupLog::Dest, state_.dest, savedDests_, dest); }
void Reader::SetField(FieldDestination* field) { SetSaved(GroupLog::Field, state_.field, savedFields_, field); }

// The destination lives on owned_ until its group ends. owns_ tells PopGroup to call Finish on it
// and free it.
void Reader::Own(std::unique_ptr<Destination> dest) {
    owned_.push_back(std::move(dest));
    owns_ = true;
    SetDest(owned_.back().get());
}

void Reader::PushGroup(size_t start) {
    started_ = true;
    lastGroupStart_ = start;
    // started_ is set before the mark is pushed, so every mark carries kStarted. A destination
    // word that follows a nested group in the parent is therefore never taken as a destination.
    log_.PushMark(static_cast<uint8_t>((started_ ? kStarted : 0) | (starred_ ? kStarred : 0) | (owns_ ? kOwns : 0)));
    // The new group has the state of its parent and flags of its own.
    started_ = starred_ = owns_ = false;
    ++depth_;
}

// Runs once. For a whole document a pending \par is dropped, which is the "no empty last
// paragraph" rule; for a selection it becomes a block. If text followed the last \par, that
// paragraph gets its format.
void Reader::EndDocument() {
    if (ended_) return;
    ended_ = true;
    FlushRun();
    if (pendingPar_ && options_.selection) {
        out_.InsertBlock();
        pendingPar_ = false;
    } else if (!pendingPar_ && blockTouched_) {
        ApplyParagraph();
    }
}

void Reader::PopGroup() {
    skipRemaining_ = 0;
    if (depth_ == 1) {
        FlushBytes();
        EndDocument();
    }
    const bool ownedDestination = owns_;
    // Finish runs before the log is undone, so the destination still sees the group's own state,
    // such as its object id.
    if (ownedDestination) owned_.back()->Finish(*this);
    // Undo the group's changes back to its mark, which gives its parent's flags.
    while (!log_.Empty() && !log_.TopIsMark()) {
        int32_t value = 0;
        const GroupLog::Kind kind = log_.PopValue(value);
        Put(kind, value);
    }
    // Freed only now: the log has already pointed state_.dest away from it.
    if (ownedDestination) owned_.pop_back();
    // The root group's mark may be absent; then the flags are 0.
    const uint8_t flags = log_.Empty() ? 0 : log_.PopMark();
    started_ = (flags & kStarted) != 0;
    starred_ = (flags & kStarred) != 0;
    owns_ = (flags & kOwns) != 0;
    --depth_;
    // The parent's destination learns that an inner group closed; the font table commits an entry
    // written as its own group.
    if (depth_ > 0 && !ownedDestination && !state_.dest->Skips()) state_.dest->NestedGroupEnded(*this);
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
    const int codePage = state_.dest->CodePage(*this);
    // Bytes of different code pages are never decoded together.
    if (!bytes_.empty() && codePage != bytesCodePage_) FlushBytes();
    bytesCodePage_ = codePage;
    bytes_.append(bytes);
}

void Reader::FlushBytes() {
    if (bytes_.empty()) return;
    const QString text = FromCodePageUnits(bytes_, bytesCodePage_, kReplacementCharacter);
    bytes_.clear();
    state_.dest->Text(*this, text);
}

// Pending bytes go out first, so the unit keeps its place in the text.
void Reader::AddUnit(char16_t unit) {
    FlushBytes();
    started_ = true;
    state_.dest->Text(*this, QString(QChar(unit)));
}

void Reader::HandleSymbol(char symbol) {
    if (symbol == '*') {
        // \* counts only before the group's first word.
        if (!started_) starred_ = true;
        return;
    }
    started_ = true;
    switch (symbol) {
        case '~': AddUnit(0x00A0); break;
        case '_': AddUnit(0x2011); break;
        case '-': AddUnit(0x00AD); break;
        default: break;  // \: \| and broken escapes
    }
}

void Reader::HandleWord(const Token& token) {
    const WordInfo* info = LookUpWord(token.word);
    const bool first = !started_;
    // A destination word counts only as the first word of a group (after "\*"), never in
    // the document's own group.
    if (info && (info->kind == WordKind::Destination || info->kind == WordKind::SkippedDestination) && first &&
        depth_ > 1) {
        FlushBytes();
        HandleDestination(*info);
        return;
    }
    if (first) {
        started_ = true;
        // A starred group whose first word is unknown here is skipped whole.
        if (starred_) {
            // An unknown {\*\word ...} destination.
            FlushBytes();
            Own(std::make_unique<SkipDestination>());
            return;
        }
    }
    if (!info) return;
    // These words go to the current destination first. In the font table, \f names an entry
    // instead of changing the current font.
    if (info->kind == WordKind::PictureParam || info->kind == WordKind::TableParam ||
        (info->kind == WordKind::Character && info->word == Word::F)) {
        FlushBytes();
        if (state_.dest->Word(*this, *info, token)) return;
    }
    const int p = token.param;
    // A word without a parameter, or with a nonzero one, turns on: \b turns bold on, \b0 off.
    const bool on = !token.hasParam || p != 0;
    // A kept object is written back as it came: what it says about the whole document
    // must not change the document around it.
    if (state_.objectId != 0 && info->kind == WordKind::Document && info->word != Word::Uc && info->word != Word::U)
        return;
    // Formatting changes the current group alone (the group log undoes it at its end).
    auto character = [&](GroupLog::Kind kind, int32_t value) {
        FlushBytes();
        Set(kind, value);
    };
    switch (info->word) {
        case Word::Ansi: codePage_ = 1252; break;
        case Word::Mac: codePage_ = 10000; break;
        case Word::Pc: codePage_ = 437; break;
        case Word::Pca: codePage_ = 850; break;
        case Word::AnsiCpg:
            if (p > 0) codePage_ = p;
            break;
        // Groups without a font of their own take the default font when they use it.
        case Word::Deff: defaultFont_ = p; break;
        // The skip count is clamped to 0..10 and belongs to the group.
        case Word::Uc: Set(GroupLog::UnicodeSkip, std::clamp(p, 0, 10)); break;
        case Word::U: {
            int value = p;
            if (value < 0) value += 65536;
            FlushBytes();
            if (value >= 0 && value <= 0xFFFF) AddUnit(static_cast<char16_t>(value));
            skipRemaining_ = state_.unicodeSkip;
            break;
        }
        case Word::Plain: {
            FlushBytes();
            const CharState plain;
            // \plain goes back to the \deff font, not font 0.
            Set(GroupLog::Font, defaultFont_);
            Set(GroupLog::FontSize, plain.fontSize);
            Set(GroupLog::Bold, plain.bold);
            Set(GroupLog::Italic, plain.italic);
            Set(GroupLog::Underline, plain.underline);
            Set(GroupLog::Strike, plain.strike);
            Set(GroupLog::Hidden, plain.hidden);
            Set(GroupLog::Color, plain.color);
            break;
        }
        case Word::B: character(GroupLog::Bold, on); break;
        case Word::I: character(GroupLog::Italic, on); break;
        case Word::Ul: character(GroupLog::Underline, on); break;
        case Word::UlNone: character(GroupLog::Underline, false); break;
        case Word::Strike: character(GroupLog::Strike, on); break;
        case Word::Cf: character(GroupLog::Color, std::max(p, 0)); break;
        // Sizes are half points, clamped to 2..3276; a bare \fs gives 24, which is 12 pt.
        case Word::Fs: character(GroupLog::FontSize, token.hasParam ? std::clamp(p, 2, 3276) : 24); break;
        case Word::F: character(GroupLog::Font, p); break;
        case Word::V: character(GroupLog::Hidden, on); break;
        case Word::Pard: {
            const ParaState plain;
            Set(GroupLog::LeftIndent, plain.leftIndent);
            Set(GroupLog::RightIndent, plain.rightIndent);
            Set(GroupLog::FirstIndent, plain.firstIndent);
            Set(GroupLog::SpaceBefore, plain.spaceBefore);
            Set(GroupLog::SpaceAfter, plain.spaceAfter);
            Set(GroupLog::Alignment, static_cast<int32_t>(plain.alignment.toInt()));
            SetTabs(plain.tabs);
            break;
        }
        case Word::Li: Set(GroupLog::LeftIndent, std::clamp(p, -31680, 31680)); break;
        case Word::Ri: Set(GroupLog::RightIndent, std::clamp(p, -31680, 31680)); break;
        case Word::Fi: Set(GroupLog::FirstIndent, std::clamp(p, -31680, 31680)); break;
        case Word::Sb: Set(GroupLog::SpaceBefore, std::clamp(p, 0, 31680)); break;
        case Word::Sa: Set(GroupLog::SpaceAfter, std::clamp(p, 0, 31680)); break;
        case Word::Ql: Set(GroupLog::Alignment, static_cast<int32_t>(Qt::AlignLeft)); break;
        case Word::Qr: Set(GroupLog::Alignment, static_cast<int32_t>(Qt::AlignRight)); break;
        case Word::Qc: Set(GroupLog::Alignment, static_cast<int32_t>(Qt::AlignHCenter)); break;
        case Word::Qj: Set(GroupLog::Alignment, static_cast<int32_t>(Qt::AlignJustify)); break;
        case Word::Tx:
            // At most 64 tab stops. A copy is changed so that SetTabs can save the old list for
            // the group's end.
            if (state_.para.tabs.size() < 64) {
                QList<int> tabs = state_.para.tabs;
                tabs.append(std::clamp(p, 0, 31680));
                SetTabs(tabs);
            }
            break;
        case Word::Par:
        case Word::Row:
            FlushBytes();
            // Every cell keeps its tab, an empty one too, so that a row keeps its
            // columns; the row's last cell needs none.
            if (info->word == Word::Row && pendingCells_ > 0) --pendingCells_;
            if (state_.objectId != 0) {
                pendingCells_ = 0;
                AddUnit(0x2028);  // an object's result stays in one paragraph
                break;
            }
            // A break outside the body text, such as in a field instruction, starts no paragraph
            // and owes no tabs.
            if (state_.dest != body_.get()) {
                pendingCells_ = 0;
                break;
            }
            // The break before this paragraph is made, owed tabs are added and the run written
            // before the paragraph gets its format. This break then waits until content follows.
            EnsureBlock();
            TakePendingCell();
            FlushRun();
            ApplyParagraph();
            pendingPar_ = true;
            blockTouched_ = false;
            break;
        case Word::Line: AddUnit(0x2028); break;
        case Word::Tab: AddUnit(u'\t'); break;
        case Word::Cell:
            // Cells become tab-separated text.
            FlushBytes();
            // Only cells of the body text owe a tab.
            if (state_.dest == body_.get()) ++pendingCells_;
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
    started_ = true;
    switch (info.word) {
        case Word::FontTable:
        case Word::ColorTable:
            // Tables inside a kept object are skipped, so they cannot change the document's fonts
            // and colours.
            if (state_.objectId != 0) Own(std::make_unique<SkipDestination>());
            else if (info.word == Word::FontTable) Own(std::make_unique<FontTableDestination>());
            else Own(std::make_unique<ColorTableDestination>());
            break;
        case Word::Pict: Own(std::make_unique<PictureDestination>()); break;
        case Word::Field: {
            auto field = std::make_unique<FieldDestination>();
            FieldDestination* raw = field.get();
            Own(std::move(field));
            // Nested \fldinst and \fldrslt groups find this field through state_.field.
            SetField(raw);
            break;
        }
        case Word::FldInst:
            // \fldinst outside a field is skipped.
            if (state_.field) Own(std::make_unique<FieldInstDestination>(state_.field));
            else Own(std::make_unique<SkipDestination>());
            break;
        case Word::FldRslt:
            // The result shows as body text, carrying the field's link for the rest of the group.
            // Clearing the field keeps an inner field's words from reaching this one.
            SetDest(body_.get());
            if (state_.field) {
                const QString target = HyperlinkTarget(state_.field->instruction);
                if (!target.isEmpty()) SetLink(target);
            }
            SetField(nullptr);
            break;
        case Word::Object:
            if (activeObject_ != 0 || state_.objectId != 0) break;  // nested objects stay inside the outer one
            // Ids start at 1, since 0 means "not in an object".
            activeObject_ = ++nextObjectId_;
            // The object word is its group's first, so the last "{" read opened it.
            objects_.insert(activeObject_, CanonicalGroup(lastGroupStart_));
            objectInserted_ = false;
            // Remembers the owed tabs, so EndObject can drop those the object's own result added.
            cellsBeforeObject_ = pendingCells_;
            Set(GroupLog::ObjectId, activeObject_);
            Own(std::make_unique<ObjectDestination>(activeObject_));
            break;
        case Word::Result: SetDest(body_.get()); break;
        case Word::ShpPict:
            sawShpPict_ = true;
            SetDest(body_.get());
            break;
        case Word::NonShpPict:
            // \nonshppict is skipped only when a \shppict came before it; otherwise its picture is
            // the one shown.
            if (sawShpPict_) Own(std::make_unique<SkipDestination>());
            else SetDest(body_.get());
            sawShpPict_ = false;
            break;
        // A list paragraph's label stays text of the paragraph, marked as the label.
        case Word::ListText: Set(GroupLog::ListLabel, true); break;
        default:
            Own(std::make_unique<SkipDestination>());
            break;
    }
}

// A font family is set only when the font table named the font. Sizes go from half points to
// points. Colour 0, an index past the table or an invalid entry leaves the automatic colour.
QTextCharFormat Reader::BuildFormat() const {
    const GroupState& st = state_;
    QTextCharFormat format;
    auto font = fonts_.find(EffectiveFont(st.chr.font));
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
    if (st.listLabel) format.setProperty(kListLabel, true);
    return format;
}

// The pending break becomes a block before any content, and blockTouched_ records that this
// paragraph has content.
void Reader::EnsureBlock() {
    if (pendingPar_) {
        out_.InsertBlock();
        pendingPar_ = false;
    }
    blockTouched_ = true;
}

// Owed tabs join the run; when they start it, they take the current format.
void Reader::TakePendingCell() {
    if (pendingCells_ == 0) return;
    if (run_.isEmpty()) runFormat_ = BuildFormat();
    run_ += QString(pendingCells_, u'\t');
    pendingCells_ = 0;
}

void Reader::AppendText(const QString& input) {
    const GroupState& st = state_;
    // Hidden text is dropped here, so it is neither shown nor kept.
    if (st.chr.hidden || input.isEmpty()) return;
    // Control characters other than the tab are no text.
    QString text = input;
    text.removeIf([](QChar c) { return c.unicode() < 0x20 && c != u'\t'; });
    if (text.isEmpty()) return;
    QTextCharFormat format = BuildFormat();
    // A new format ends the run, so each run holds one format.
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
    out_.InsertText(run_, runFormat_);
    // Records that the open object's result reached the output, so ObjectDestination adds no mark.
    if (runFormat_.hasProperty(kObjectId) && runFormat_.intProperty(kObjectId) == activeObject_) objectInserted_ = true;
    run_.clear();
}

// Owed tabs and pending text go out first, so the picture lands after them in order.
void Reader::InsertPicture(const QImage& image, const QTextImageFormat& pictureFormat) {
    TakePendingCell();
    FlushRun();
    EnsureBlock();
    QTextImageFormat format = pictureFormat;
    const GroupState& st = state_;
    if (st.objectId != 0) {
        format.setProperty(kObjectId, st.objectId);
        format.setProperty(kObjectRtf, objects_.value(st.objectId));
        if (st.objectId == activeObject_) objectInserted_ = true;
    }
    out_.InsertImage(image, format);
}

// True only when something of this object was inserted; the open object ends in either case.
bool Reader::EndObject(int objectId) {
    const bool inserted = objectId == activeObject_ && objectInserted_;
    objectInserted_ = false;
    activeObject_ = 0;
    // Cells ended inside the object's result are the result's own: its stored RTF
    // keeps them, so they owe no tab out here.
    pendingCells_ = std::min(pendingCells_, cellsBeforeObject_);
    return inserted;
}

// U+FFFC with the current format, which carries the object's id and RTF.
void Reader::InsertObjectMark() {
    TakePendingCell();
    FlushRun();
    EnsureBlock();
    out_.InsertText(QString(QChar::ObjectReplacementCharacter), BuildFormat());
}

// Twips / 15 gives pixels at 96 per inch: \li720 gives a 48 px margin. Tab stops are all left
// tabs.
void Reader::ApplyParagraph() {
    const ParaState& p = state_.para;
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
    out_.SetBlockFormat(format);
}

// Re-reads the source from the group's "{" to its matching "}". afterWord puts a space between a
// control word and following text, so the text is not read as part of the word. Text tokens "\",
// "{" and "}" come from escapes and are escaped again. Hex is written in lower case.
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

namespace {

// Writes straight to the cursor. Picture names come from a counter kept as a document property, so
// each read into the same document makes new resource names.
class CursorOutput : public ReaderOutput {
public:
    explicit CursorOutput(QTextCursor& cursor) : cursor_(cursor) {}
    void Begin() override { cursor_.beginEditBlock(); }
    void End() override { cursor_.endEditBlock(); }
    void InsertBlock() override { cursor_.insertBlock(); }
    void SetBlockFormat(const QTextBlockFormat& format) override { cursor_.setBlockFormat(format); }
    void InsertText(const QString& text, const QTextCharFormat& format) override { cursor_.insertText(text, format); }
    void InsertImage(const QImage& image, const QTextImageFormat& pictureFormat) override {
        QTextDocument* document = cursor_.document();
        const int counter = document->property(kCounterProperty).toInt() + 1;
        document->setProperty(kCounterProperty, counter);
        const QString name = QStringLiteral("rtfpict:%1").arg(counter);
        document->addResource(QTextDocument::ImageResource, QUrl(name), image);
        QTextImageFormat format = pictureFormat;
        format.setName(name);
        cursor_.insertImage(format);
    }

private:
    QTextCursor& cursor_;
};

// Paragraphs as the cursor would make blocks of them, handed on at each new block.
class ParagraphOutput : public ReaderOutput {
public:
    // Collects one paragraph and hands it to the sink at each block break. The next paragraph
    // starts with the same block format, as a cursor's insertBlock gives. End hands over the last
    // paragraph.
    explicit ParagraphOutput(ParagraphSink& sink) : sink_(sink) {}
    void End() override { sink_.TakeParagraph(std::move(paragraph_), formats_); }
    void InsertBlock() override {
        QTextBlockFormat format = paragraph_.format;
        sink_.TakeParagraph(std::move(paragraph_), formats_);
        paragraph_ = Paragraph{};
        paragraph_.format = std::move(format);
    }
    void SetBlockFormat(const QTextBlockFormat& format) override { paragraph_.format = format; }
    // Text holding U+2029 is split, and each separator starts a new paragraph.
    void InsertText(const QString& text, const QTextCharFormat& format) override {
        // A paragraph separator in the text starts a block, as it does for the cursor.
        qsizetype from = 0;
        for (;;) {
            const qsizetype at = text.indexOf(QChar::ParagraphSeparator, from);
            Append(QStringView(text).mid(from, at < 0 ? -1 : at - from), format);
            if (at < 0) break;
            InsertBlock();
            from = at + 1;
        }
    }
    void InsertImage(const QImage&, const QTextImageFormat& format) override {
        // A picture becomes U+FFFC with its image format; the image itself is not kept.
        Append(QStringView(u"\uFFFC"), format);
    }

private:
    // Text with the same format as the last run extends it. Example: "ab" then "c" in format 0
    // give one run ending at 3.
    void Append(QStringView text, const QTextCharFormat& format) {
        if (text.isEmpty()) return;
        const int id = FormatId(format);
        paragraph_.text += text;
        const int end = static_cast<int>(paragraph_.text.size());
        if (!paragraph_.runs.empty() && paragraph_.runs.back().format == id) paragraph_.runs.back().end = end;
        else paragraph_.runs.push_back({end, id});
    }

    // Formats are few and runs often take turns between them: the last ones found
    // are tried first. Past a bound a format is kept again rather than searched for.
    int FormatId(const QTextCharFormat& format) {
        // recent_ holds the last four ids found, newest first; -1 marks an empty slot.
        for (int id : recent_)
            if (id >= 0 && formats_[static_cast<size_t>(id)] == format) return id;
        int found = -1;
        // A full search runs only while at most 1024 formats are kept. After that an unseen format
        // is appended even if an equal one exists, so ids can repeat formats.
        if (formats_.size() <= kSearched) {
            const auto it = std::find(formats_.begin(), formats_.end(), format);
            if (it != formats_.end()) found = static_cast<int>(it - formats_.begin());
        }
        if (found < 0) {
            found = static_cast<int>(formats_.size());
            formats_.push_back(format);
        }
        // Shifts the ids one place right, dropping the oldest, and puts this one in front.
        std::rotate(recent_.begin(), recent_.end() - 1, recent_.end());
        recent_.front() = found;
        return found;
    }

    static constexpr size_t kSearched = 1024;
    ParagraphSink& sink_;
    Paragraph paragraph_;
    std::vector<QTextCharFormat> formats_;
    std::array<int, 4> recent_{-1, -1, -1, -1};
};

}  // namespace

void ReadRtf(const QByteArray& data, QTextCursor& cursor, const ReadOptions& options) {
    CursorOutput output(cursor);
    Reader reader(data, output, options);
    reader.Run();
}

void ReadRtf(const QByteArray& data, ParagraphSink& sink, const ReadOptions& options) {
    ParagraphOutput output(sink);
    ReadOptions whole = options;
    // Paragraphs are always read as a whole document. sink.EndDocument runs only when Run returns
    // normally.
    whole.selection = false;
    Reader reader(data, output, whole);
    reader.Run();
    sink.EndDocument();
}

void ReadRtf(const QByteArray& data, QTextDocument& document, const ReadOptions& options) {
    // The document is emptied first, then read whole.
    document.clear();
    QTextCursor cursor(&document);
    ReadOptions whole = options;
    whole.selection = false;
    ReadRtf(data, cursor, whole);
}

}  // namespace platform::rtf
