/*
 * Streams the note records' published properties and holds their simple behavior. TNvListItem and
 * TNvListMisc describe most properties in static Prop tables. WriteTable writes these in table
 * order after TKWObject's groupId, and ReadTable matches them by name ignoring ASCII case; the
 * remaining properties are written and read by hand after the table. TNvListData streams one text,
 * and through TStoredTextView it can stream a different text under its own class name and Name.
 * TNvExtraOptions keeps name=value lines with string and integer access plus a hex-encoded
 * pick-format block. RegisterRecordClasses registers two classes for reading, once per process.
 */
#include "store/nv_records.h"

#include <charconv>
#include <cstdio>
#include <iterator>
#include <mutex>

#include "common/core/text_utils.h"
#include "platform/core/codepage.h"

namespace store {

using platform::TReader;
using platform::TValueType;
using platform::TWriter;

namespace {

// Selects both which member pointer of a Prop is used and how the value is streamed.
enum class Kind { Int, Card, Bool, Color, Str };

// One published property of a record class, in declaration order.
template <class T>
struct Prop {
    const char* name;
    Kind kind;
    // Only the pointer matching kind is set: i for Int and Color, u for Card, b for Bool, s for
    // Str. Table entries give them positionally, with nullptr in the unused slots before it.
    int32_t T::*i = nullptr;
    uint32_t T::*u = nullptr;
    bool T::*b = nullptr;
    std::string T::*s = nullptr;
};

void WriteColor(TWriter& w, platform::TColor c) {
    // A color with a known identifier is written as that identifier, any other as its integer
    // value; ReadColor accepts both forms.
    if (auto name = platform::ColorToIdent(c)) w.WriteIdent(*name);
    else w.WriteInteger(c);
}

platform::TColor ReadColor(TReader& r) {
    if (r.NextValue() == TValueType::vaIdent) {
        auto c = platform::IdentToColor(r.ReadIdent());
        // An identifier that names no known color is reported through the reader's property value
        // error.
        if (!c) TReader::PropValueError();
        return *c;
    }
    return r.ReadInteger();
}

// Any string value, in the document code page.
std::string ReadAnyString(TReader& r, bool* wasUtf8 = nullptr) {
    platform::TStringValue v = r.ReadStringValue();
    // UTF-8 and wide values are converted to the document code page; other string values keep
    // their bytes. wasUtf8 reports only the UTF-8 case, not wide strings.
    const bool wide = v.type == TValueType::vaUTF8String || v.type == TValueType::vaWString;
    if (wasUtf8) *wasUtf8 = v.type == TValueType::vaUTF8String;
    if (wide) return Utf8ToDocumentText(v.bytes);
    return std::move(v.bytes);  // a name may be megabytes long
}

template <class T, size_t N>
void WriteTable(TWriter& w, const T& obj, const Prop<T> (&table)[N]) {
    for (const auto& p : table) {
        w.WritePropName(p.name);
        switch (p.kind) {
            case Kind::Int: w.WriteInteger(obj.*p.i); break;
            // A Card goes out as the same 32 bits in a signed integer, so 0xFFFFFFFF is written as
            // -1.
            case Kind::Card: w.WriteInteger(static_cast<int32_t>(obj.*p.u)); break;
            case Kind::Bool: w.WriteBoolean(obj.*p.b); break;
            case Kind::Color: WriteColor(w, obj.*p.i); break;
            case Kind::Str: w.WriteString(obj.*p.s); break;
        }
    }
}

template <class T, size_t N>
bool ReadTable(TReader& r, const std::string& name, T& obj, const Prop<T> (&table)[N]) {
    for (const auto& p : table) {
        // The first entry whose name matches wins. A name not in the table returns false so the
        // caller can try its own properties.
        if (!common::SameTextAscii(name, p.name)) continue;
        switch (p.kind) {
            case Kind::Int: obj.*p.i = r.ReadInteger(); break;
            // The value is read as 64 bits and truncated, so both -1 and 4294967295 come back as
            // 0xFFFFFFFF.
            case Kind::Card: obj.*p.u = static_cast<uint32_t>(r.ReadInt64()); break;
            case Kind::Bool: obj.*p.b = r.ReadBoolean(); break;
            case Kind::Color: obj.*p.i = ReadColor(r); break;
            case Kind::Str: obj.*p.s = ReadAnyString(r); break;
        }
        return true;
    }
    return false;
}

bool Is(const std::string& name, const char* prop) { return common::SameTextAscii(name, prop); }

}  // namespace

struct TNvListItemTable {
    using T = TNvListItem;
    // Fixes the write order of these properties, with dimsRect and itemName written after them.
    // Reading matches by name, so stored order does not matter there. Colors are stored in int32
    // members, hence the i pointer.
    static constexpr Prop<T> props[] = {
        {"dataObjectId", Kind::Int, &T::dataObjectId_},
        {"vknDataId", Kind::Int, &T::vknDataId_},
        {"changedVknDataId", Kind::Int, &T::changedVknDataId_},
        {"winColor", Kind::Color, &T::winColor_},
        {"Color", Kind::Color, &T::color_},
        {"pinFlag", Kind::Bool, nullptr, nullptr, &T::pinFlag_},
        {"wordWrapFlag", Kind::Bool, nullptr, nullptr, &T::wordWrapFlag_},
        {"toppos", Kind::Int, &T::toppos_},
        {"Selstart", Kind::Int, &T::selStart_},
        {"Sellength", Kind::Int, &T::selLength_},
        {"isFirstFlag", Kind::Bool, nullptr, nullptr, &T::isFirstFlag_},
        {"nextObjectId", Kind::Int, &T::nextObjectId_},
        {"IsToDeleteAfterMove", Kind::Bool, nullptr, nullptr, &T::isToDeleteAfterMove_},
        {"level", Kind::Int, &T::level_},
    };
};

struct TNvListMiscTable {
    using T = TNvListMisc;
    // topIndex and shownTopic are Card fields, written as signed integers and read back through 64
    // bits.
    static constexpr Prop<T> props[] = {
        {"X", Kind::Int, &T::x_},
        {"Y", Kind::Int, &T::y_},
        {"W", Kind::Int, &T::w_},
        {"H", Kind::Int, &T::h_},
        {"topIndex", Kind::Card, nullptr, &T::topIndex_},
        {"namePrefixType", Kind::Int, &T::namePrefixType_},
        {"userSortType", Kind::Int, &T::userSortType_},
        {"pinFlag", Kind::Bool, nullptr, nullptr, &T::pinFlag_},
        {"ShowJumpsFlag", Kind::Bool, nullptr, nullptr, &T::showJumpsFlag_},
        {"noTabbedEditorsFlag", Kind::Bool, nullptr, nullptr, &T::noTabbedEditorsFlag_},
        {"PlainTextFlag", Kind::Bool, nullptr, nullptr, &T::plainTextFlag_},
        {"restoreFlag", Kind::Bool, nullptr, nullptr, &T::restoreFlag_},
        {"globalRestoreFlag", Kind::Bool, nullptr, nullptr, &T::globalRestoreFlag_},
        {"listWidth", Kind::Int, &T::listWidth_},
        {"isMaxFlag", Kind::Bool, nullptr, nullptr, &T::isMaxFlag_},
        {"isListBoldFlag", Kind::Bool, nullptr, nullptr, &T::isListBoldFlag_},
        {"listFontSize", Kind::Int, &T::listFontSize_},
        {"listFontName", Kind::Str, nullptr, nullptr, nullptr, &T::listFontName_},
        {"listOfSelItems", Kind::Str, nullptr, nullptr, nullptr, &T::listOfSelItems_},
        {"listOfOpenItems", Kind::Str, nullptr, nullptr, nullptr, &T::listOfOpenItems_},
        {"listOfActiveItems", Kind::Str, nullptr, nullptr, nullptr, &T::listOfActiveItems_},
        {"shownTopic", Kind::Card, nullptr, &T::shownTopic_},
        {"shownTopicSelStart", Kind::Int, &T::shownTopicSelStart_},
        {"shownTopicSelLength", Kind::Int, &T::shownTopicSelLength_},
        {"shownTopicTopPos", Kind::Int, &T::shownTopicTopPos_},
        {"tabSize", Kind::Int, &T::tabSize_},
        {"listColor", Kind::Color, &T::listColor_},
    };
};

// ---- TNvListItem

void TNvListItem::Init() {
    // Defaults: word wrap on, window color clWindow, item color clNone, empty name, and dims not
    // readable.
    dataObjectId_ = vknDataId_ = changedVknDataId_ = 0;
    winColor_ = platform::clWindow;
    color_ = platform::clNone;
    pinFlag_ = false;
    wordWrapFlag_ = true;
    toppos_ = selStart_ = selLength_ = 0;
    isFirstFlag_ = false;
    nextObjectId_ = 0;
    isToDeleteAfterMove_ = false;
    level_ = 0;
    dimsRect_ = TRect{};
    itemName_.clear();
    dimsReadable_ = false;
}

void TNvListItem::SetItemName(const std::string& v) {
    itemName_ = v;
    if (editor_) editor_->ItemRenamed(v);
}

// The stored rectangle is visible only while pinned or while dimsReadable_ is set; otherwise an
// empty TRect is returned.
TRect TNvListItem::GetDimsRect() { return pinFlag_ || dimsReadable_ ? dimsRect_ : TRect{}; }

void TNvListItem::AssignFromVKN(const Ref<INvListItem>& other) {
    // The other item's dims are made readable during the copy so its real rectangle comes through
    // even when unpinned. Its own flag is then put back.
    const bool readable = other->GetDimsReadable();
    other->SetDimsReadable(true);
    SetWinColor(other->GetWinColor());
    SetColor(other->GetColor());
    SetPinFlag(other->GetPinFlag());
    SetDimsRect(other->GetDimsRect());
    SetTopPos(other->GetTopPos());
    SetSelStart(other->GetSelStart());
    SetSelLength(other->GetSelLength());
    other->SetDimsReadable(readable);
}

void TNvListItem::WriteProperties(TWriter& w) const {
    TKWObject::WriteProperties(w);
    WriteTable(w, *this, TNvListItemTable::props);
    // Written as a list of four integers (left, top, right, bottom), the order ReadProperty reads
    // back.
    w.WritePropName("dimsRect");
    w.WriteListBegin();
    for (int32_t v : {dimsRect_.left, dimsRect_.top, dimsRect_.right, dimsRect_.bottom}) w.WriteInteger(v);
    w.WriteListEnd();
    w.WritePropName("itemName");
    w.WriteString(itemName_);
}

bool TNvListItem::ReadProperty(TReader& r, const std::string& name) {
    if (TKWObject::ReadProperty(r, name)) return true;
    if (ReadTable(r, name, *this, TNvListItemTable::props)) return true;
    if (Is(name, "dimsRect")) {
        r.ReadListBegin();
        int32_t* fields[] = {&dimsRect_.left, &dimsRect_.top, &dimsRect_.right, &dimsRect_.bottom};
        for (int32_t* f : fields) *f = r.ReadInteger();
        r.ReadListEnd();
        return true;
    }
    if (Is(name, "itemName")) {
        bool utf8 = false;
        std::string text = ReadAnyString(r, &utf8);
        // A name stored as UTF-8 is converted to the code page and prefixed with kUtf8NameMarker,
        // so itemName_ records where it came from.
        itemName_ = utf8 ? kUtf8NameMarker + text : std::move(text);
        return true;
    }
    return false;
}

// ---- TNvListData

void TNvListData::SetText(const std::string& text) {
    stringVal_ = text;
    // Setting text clears unreadable_, so the text counts as known from then on.
    unreadable_ = false;
}

void TNvListData::WriteProperties(TWriter& w) const { WritePropertiesWith(w, stringVal_); }

void TNvListData::WritePropertiesWith(TWriter& w, const std::string& text) const {
    TKWObject::WriteProperties(w);
    w.WritePropName("stringVal");
    w.WriteString(text);
}

// Streams a topic text as its record holds it, with another text in its place.
class TStoredTextView : public platform::TComponent {
public:
    // Name is copied so the stream carries the record's component name. The view keeps only
    // references, so data and text must outlive it; SaveToStreamAs uses it within one call.
    TStoredTextView(const TNvListData& data, const std::string& text) : data_(data), text_(text) {
        Name = data.Name;
    }
    // The data's class name is reported, so the bytes read back as a TNvListData.
    std::string ClassName() const override { return data_.ClassName(); }
    void WriteProperties(TWriter& w) const override { data_.WritePropertiesWith(w, text_); }

private:
    const TNvListData& data_;
    const std::string& text_;
};

std::vector<uint8_t> TNvListData::SaveToStreamAs(const std::string& stored) const {
    return platform::WriteComponentToBytes(TStoredTextView(*this, stored));
}

bool TNvListData::ReadProperty(TReader& r, const std::string& name) {
    if (TKWObject::ReadProperty(r, name)) return true;
    if (!Is(name, "stringVal")) return false;
    // The stored form may be a compressed item: its bytes are taken as they are.
    stringVal_ = r.ReadStringValue().bytes;
    return true;
}

// ---- TNvListMisc

void TNvListMisc::Init() {
    x_ = y_ = w_ = h_ = 0;
    // Both Card fields start at 0xFFFFFFFF, which streams as -1.
    topIndex_ = 0xFFFFFFFFu;
    namePrefixType_ = userSortType_ = 0;
    pinFlag_ = showJumpsFlag_ = noTabbedEditorsFlag_ = plainTextFlag_ = restoreFlag_ = globalRestoreFlag_ = false;
    listWidth_ = 0;
    isMaxFlag_ = isListBoldFlag_ = false;
    listFontSize_ = 8;
    listFontName_ = "Arial";
    listOfSelItems_.clear();
    listOfOpenItems_.clear();
    listOfActiveItems_.clear();
    shownTopic_ = 0xFFFFFFFFu;
    shownTopicSelStart_ = shownTopicSelLength_ = shownTopicTopPos_ = 0;
    tabSize_ = 8;
    listColor_ = platform::clBtnFace;
}

// Clears only the open and shown-topic state; geometry, fonts and the other flags stay, apart from
// globalRestoreFlag.
void TNvListMisc::ClearOpenState() {
    listOfSelItems_.clear();
    listOfOpenItems_.clear();
    listOfActiveItems_.clear();
    globalRestoreFlag_ = false;
    shownTopic_ = 0xFFFFFFFFu;
    shownTopicSelStart_ = shownTopicSelLength_ = shownTopicTopPos_ = 0;
}

// Copies geometry, list settings and the shown-topic state from any INvListMisc, one property at a
// time through its getters and this object's setters.
void TNvListMisc::AssignFromVKN(const Ref<INvListMisc>& o) {
    SetX(o->GetX());
    SetY(o->GetY());
    SetW(o->GetW());
    SetH(o->GetH());
    SetTopIndex(o->GetTopIndex());
    SetNamePrefixType(o->GetNamePrefixType());
    SetUserSortType(o->GetUserSortType());
    SetPinFlag(o->GetPinFlag());
    SetShowJumpsFlag(o->GetShowJumpsFlag());
    SetNoTabbedEditorsFlag(o->GetNoTabbedEditorsFlag());
    SetRestoreFlag(o->GetRestoreFlag());
    SetGlobalRestoreFlag(o->GetGlobalRestoreFlag());
    SetListWidth(o->GetListWidth());
    SetIsMaxFlag(o->GetIsMaxFlag());
    SetIsListBoldFlag(o->GetIsListBoldFlag());
    SetListFontSize(o->GetListFontSize());
    SetListFontName(o->GetListFontName());
    SetListOfSelItems(o->GetListOfSelItems());
    SetListOfOpenItems(o->GetListOfOpenItems());
    SetListOfActiveItems(o->GetListOfActiveItems());
    SetShownTopic(o->GetShownTopic());
    SetShownTopicSelStart(o->GetShownTopicSelStart());
    SetShownTopicSelLength(o->GetShownTopicSelLength());
    SetShownTopicTopPos(o->GetShownTopicTopPos());
}

void TNvListMisc::WriteProperties(TWriter& w) const {
    TKWObject::WriteProperties(w);
    WriteTable(w, *this, TNvListMiscTable::props);
}

bool TNvListMisc::ReadProperty(TReader& r, const std::string& name) {
    return TKWObject::ReadProperty(r, name) || ReadTable(r, name, *this, TNvListMiscTable::props);
}

// ---- TNvExtraOptions

void TNvExtraOptions::Init() {
    values_.clear();
    strnvpickformat_.clear();
}

// Lines without '=' never match. The text before the first '=' is compared with SameTextLocale,
// and the first matching line wins, so any later duplicate is never seen.
int TNvExtraOptions::IndexOfName(const std::string& name) const {
    for (size_t i = 0; i < values_.size(); ++i) {
        const std::string& line = values_[i];
        const size_t eq = line.find('=');
        if (eq != std::string::npos && common::SameTextLocale(line.substr(0, eq), name))
            return static_cast<int>(i);
    }
    return -1;
}

std::string TNvExtraOptions::GetValue(const std::string& name) {
    const int i = IndexOfName(name);
    if (i < 0) return {};
    const std::string& line = values_[static_cast<size_t>(i)];
    // The value is everything after the first '=', so the value itself may contain '='.
    return line.substr(line.find('=') + 1);
}

void TNvExtraOptions::SetValue(const std::string& name, const std::string& value) {
    // A change is flagged only when the value differs ignoring ASCII case. A change of case alone
    // is stored but not flagged, and setting a missing name to empty flags nothing.
    if (!common::SameTextAscii(GetValue(name), value)) MarkChanged();
    const int i = IndexOfName(name);
    // An empty value removes the line, so GetValue cannot tell an empty value from a missing name.
    if (value.empty()) {
        if (i >= 0) values_.erase(values_.begin() + i);
    } else if (i < 0) {
        // The name is stored in the caller's case; later lookups still find it whatever case they
        // use.
        values_.push_back(name + "=" + value);
    } else {
        values_[static_cast<size_t>(i)] = name + "=" + value;
    }
}

int32_t TNvExtraOptions::GetInt(const std::string& name) {
    const std::string text = GetValue(name);
    int32_t value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // from_chars takes no leading '+', so one is skipped here; "+-5" then parses as -5.
    if (first != last && *first == '+') ++first;
    auto [end, ec] = std::from_chars(first, last, value);
    // Empty text, trailing characters or overflow all give 0, so both "12x" and "99999999999" read
    // as 0.
    if (ec != std::errc() || end != last || first == last) return 0;
    return value;
}

void TNvExtraOptions::SetInt(const std::string& name, int32_t value) {
    char buf[16];
    // 16 bytes hold any int32 in decimal: -2147483648 needs 11 characters plus the terminator.
    std::snprintf(buf, sizeof buf, "%d", value);
    SetValue(name, buf);
}

void TNvExtraOptions::SetPickFormat(const TPickFormat& block) {
    const std::string hex = common::BytesToHex(block);
    // Comparing the hex text means MarkChanged fires only when the block really differs.
    if (hex != strnvpickformat_) {
        MarkChanged();
        strnvpickformat_ = hex;
    }
}

TPickFormat TNvExtraOptions::GetPickFormat() {
    TPickFormat block{};
    try {
        // HexToBytes may have written part of block before failing, by returning false or by
        // throwing. The block is zeroed afterwards, so any failure gives all zeros.
        if (common::HexToBytes(strnvpickformat_, block)) return block;
    } catch (const common::EConvertError&) {
    }
    block.fill(0);
    return block;
}

void TNvExtraOptions::WriteProperties(TWriter& w) const {
    TKWObject::WriteProperties(w);
    // The list is omitted when it has no lines, while strnvpickformat is always written.
    if (!values_.empty()) {
        w.WritePropName("values.Strings");
        w.WriteListBegin();
        for (const auto& line : values_) w.WriteString(line);
        w.WriteListEnd();
    }
    w.WritePropName("strnvpickformat");
    w.WriteString(strnvpickformat_);
}

bool TNvExtraOptions::ReadProperty(TReader& r, const std::string& name) {
    if (TKWObject::ReadProperty(r, name)) return true;
    if (Is(name, "values.Strings")) {
        // A stored list replaces the current lines rather than adding to them.
        values_.clear();
        r.ReadListBegin();
        while (!r.EndOfList()) values_.push_back(ReadAnyString(r));
        r.ReadListEnd();
        return true;
    }
    if (Is(name, "strnvpickformat")) {
        strnvpickformat_ = ReadAnyString(r);
        return true;
    }
    return false;
}

// ---- TNvWinOptions

void TNvWinOptions::WriteProperties(TWriter& w) const {
    TKWObject::WriteProperties(w);
    w.WritePropName("winW");
    w.WriteString(winW_);
    w.WritePropName("winH");
    w.WriteString(winH_);
}

bool TNvWinOptions::ReadProperty(TReader& r, const std::string& name) {
    if (TKWObject::ReadProperty(r, name)) return true;
    // Both window sizes are stored as strings, read through ReadAnyString like other text.
    if (Is(name, "winW")) winW_ = ReadAnyString(r);
    else if (Is(name, "winH")) winH_ = ReadAnyString(r);
    else return false;
    return true;
}

// ---- registration and text

void RegisterRecordClasses() {
    // call_once registers the classes once even when several threads call this together;
    // TNvListItem and TNvListData are the two registered here.
    static std::once_flag once;
    std::call_once(once, [] {
        platform::RegisterClass("TNvListItem", [] { return std::unique_ptr<platform::TComponent>(new TNvListItem); });
        platform::RegisterClass("TNvListData", [] { return std::unique_ptr<platform::TComponent>(new TNvListData); });
    });
}

// Used by ReadAnyString to turn UTF-8 and wide values into the document code page.
std::string Utf8ToDocumentText(const std::string& utf8) { return platform::Utf8ToCodePage(utf8); }

}  // namespace store
