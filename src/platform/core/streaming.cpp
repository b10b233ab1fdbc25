/*
 * Writes components as a tagged, little-endian byte stream and reads them back. TWriter appends a
 * signature, class name, component name, tagged property values and two list ends to the caller's
 * byte vector. TReader walks a byte span by a position, checking each length against what remains
 * and raising EReadError on short or malformed input. A process-wide registry, keyed by
 * ASCII-folded class name and guarded by a mutex, supplies factories so ReadRootComponent can
 * build the class a stream names. Components read their own properties by name, and the reader
 * rejects any name they do not claim.
 */
#include "platform/core/streaming.h"

#include "platform/core/codepage.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

namespace platform {
namespace {

// Every root stream starts with these four bytes; ReadSignature and HasStreamSignature compare
// exactly them.
const char kSignature[4] = {'T', 'P', 'F', '0'};

// Only A–Z are lowered, so registry keys, property names and identifier keywords compare without
// regard to ASCII case.
std::string FoldAscii(std::string_view text) {
    std::string folded(text);
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

struct Registry {
    std::mutex mutex;
    std::map<std::string, TComponentFactory> classes;  // by folded name
};

// A function-local static is built on its first call, so a RegisterClass run during another unit's
// static initialization still finds it constructed.
Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

// ReadError is for input that ends too soon; FormatError is for a stream whose shape is not ours,
// such as a wrong signature or listed children.
[[noreturn]] void ReadError() { throw EReadError("Stream read error"); }
[[noreturn]] void FormatError() { throw EReadError("Invalid stream format"); }

// Any of these tags may precede a collection item as its order value.
bool IsInteger(TValueType t) {
    return t == TValueType::vaInt8 || t == TValueType::vaInt16 || t == TValueType::vaInt32 ||
           t == TValueType::vaInt64;
}

}  // namespace

// ---- TComponent

void TComponent::WriteProperties(TWriter& writer) const {
    // A zero Tag is left out; reading such a stream leaves Tag as the instance already holds it.
    if (Tag != 0) {
        writer.WritePropName("Tag");
        writer.WriteInteger(Tag);
    }
}

// True only for a property consumed here; false makes ReadProperties raise "Property ... does not
// exist".
bool TComponent::ReadProperty(TReader& reader, const std::string& name) {
    if (FoldAscii(name) == "tag") {
        Tag = reader.ReadInteger();
        return true;
    }
    return false;
}

// ---- registry

void RegisterClass(const std::string& className, TComponentFactory factory) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    // A later registration under a name that folds the same replaces the earlier factory.
    r.classes[FoldAscii(className)] = std::move(factory);
}

const TComponentFactory& FindClass(const std::string& className) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    auto it = r.classes.find(FoldAscii(className));
    // The message quotes the name as the stream gave it, not its folded form.
    if (it == r.classes.end()) throw EClassNotFound("Class " + className + " not found");
    return it->second;
}

bool IsClassRegistered(const std::string& className) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    return r.classes.count(FoldAscii(className)) != 0;
}

// ---- TWriter

void TWriter::WriteSignature() { out_.insert(out_.end(), kSignature, kSignature + 4); }

void TWriter::WriteValue(TValueType type) { out_.push_back(static_cast<uint8_t>(type)); }

// The length is one byte, so text over 255 bytes is cut to its first 255; WriteString switches to
// vaLString for longer text instead.
void TWriter::WriteStr(std::string_view text) {
    const size_t n = std::min<size_t>(text.size(), 255);
    out_.push_back(static_cast<uint8_t>(n));
    out_.insert(out_.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
}

// Low byte first: 0x01020304 goes out as 04 03 02 01.
void TWriter::WriteU32(uint32_t value) {
    for (int i = 0; i < 4; ++i) out_.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void TWriter::MakeRoomFor(size_t n) {
    // A large value comes with room for the small ones after it, so that they do
    // not double a buffer of megabytes (a long name cost three times its size).
    constexpr size_t kLarge = size_t{64} << 10;
    // Values under 64 KiB, or ones that already fit with 64 KiB to spare, leave capacity alone.
    // Otherwise it grows to the larger of "this value plus 64 KiB" and 1.5 times the old capacity:
    // size 1 MiB, capacity 1 MiB and n = 2 MiB reserve 3 MiB + 64 KiB.
    if (n < kLarge || out_.capacity() - out_.size() >= n + kLarge) return;
    out_.reserve(std::max(out_.size() + n + kLarge, out_.capacity() + out_.capacity() / 2));
}

void TWriter::WriteRaw(std::span<const uint8_t> bytes) {
    MakeRoomFor(bytes.size());
    out_.insert(out_.end(), bytes.begin(), bytes.end());
}

// Picks the smallest tag that holds the value: 100 takes vaInt8 and one byte, 1000 takes vaInt16
// as E8 03, 100000 takes vaInt32, and 2^40 takes vaInt64 with eight bytes.
void TWriter::WriteInteger(int64_t value) {
    if (value >= -128 && value <= 127) {
        WriteValue(TValueType::vaInt8);
        out_.push_back(static_cast<uint8_t>(value));
    } else if (value >= -32768 && value <= 32767) {
        WriteValue(TValueType::vaInt16);
        const auto v = static_cast<uint16_t>(value);
        out_.push_back(static_cast<uint8_t>(v));
        out_.push_back(static_cast<uint8_t>(v >> 8));
    } else if (value >= INT32_MIN && value <= INT32_MAX) {
        WriteValue(TValueType::vaInt32);
        WriteU32(static_cast<uint32_t>(value));
    } else {
        WriteValue(TValueType::vaInt64);
        const auto v = static_cast<uint64_t>(value);
        for (int i = 0; i < 8; ++i) out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}

// Bytes are written as given, with no encoding conversion; the tag alone tells a one-byte length
// from a four-byte one.
void TWriter::WriteString(std::string_view text) {
    if (text.size() <= 255) {
        WriteValue(TValueType::vaString);
        WriteStr(text);
    } else {
        WriteValue(TValueType::vaLString);
        WriteU32(static_cast<uint32_t>(text.size()));
        MakeRoomFor(text.size());
        out_.insert(out_.end(), text.begin(), text.end());
    }
}

// These four keywords, in any ASCII case, become bare tags with no text. ReadIdent gives them back
// in fixed spelling, so "TRUE" returns as "True".
void TWriter::WriteIdent(std::string_view ident) {
    const std::string folded = FoldAscii(ident);
    if (folded == "false") WriteValue(TValueType::vaFalse);
    else if (folded == "true") WriteValue(TValueType::vaTrue);
    else if (folded == "null") WriteValue(TValueType::vaNull);
    else if (folded == "nil") WriteValue(TValueType::vaNil);
    else {
        WriteValue(TValueType::vaIdent);
        WriteStr(ident);
    }
}

void TWriter::WriteBinary(std::span<const uint8_t> data) {
    WriteValue(TValueType::vaBinary);
    WriteU32(static_cast<uint32_t>(data.size()));
    WriteRaw(data);
}

// An empty name ends the set, which is why ReadSet stops at one and an empty string cannot be a
// member.
void TWriter::WriteSet(const std::vector<std::string>& names) {
    WriteValue(TValueType::vaSet);
    for (const auto& n : names) WriteStr(n);
    WriteStr("");
}

// The layout ReadRootComponent expects: signature, class, name, properties, end of properties and
// an empty children list; no filer-flags prefix is written.
void TWriter::WriteRootComponent(const TComponent& component) {
    WriteSignature();
    WriteStr(component.ClassName());
    WriteStr(component.Name);
    component.WriteProperties(*this);
    WriteListEnd();  // properties
    WriteListEnd();  // children
}

std::vector<uint8_t> WriteComponentToBytes(const TComponent& component) {
    std::vector<uint8_t> out;
    TWriter writer(out);
    writer.WriteRootComponent(component);
    return out;
}

// ---- TReader

void TReader::PropValueError() { throw EReadError("Invalid property value"); }

// Every read comes here before touching data_, raising "Stream read error" when fewer than count
// bytes remain.
void TReader::Need(size_t count) const {
    if (count > Remaining()) ReadError();
}

void TReader::Skip(size_t count) {
    Need(count);
    pos_ += count;
}

void TReader::Read(void* dest, size_t count) {
    Need(count);
    // A zero count copies nothing, so dest need not point anywhere then.
    if (count) std::memcpy(dest, data_.data() + pos_, count);
    pos_ += count;
}

uint8_t TReader::ReadByte() {
    Need(1);
    return data_[pos_++];
}

uint32_t TReader::ReadU32() {
    Need(4);
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(data_[pos_ + i]) << (8 * i);
    pos_ += 4;
    return v;
}

bool HasStreamSignature(std::span<const uint8_t> bytes) {
    return bytes.size() >= 4 && std::memcmp(bytes.data(), kSignature, 4) == 0;
}

void TReader::ReadSignature() {
    // The signature is checked at the current position, not at offset 0.
    if (Remaining() < 4 || std::memcmp(data_.data() + pos_, kSignature, 4) != 0) FormatError();
    pos_ += 4;
}

TValueType TReader::ReadValue() {
    const uint8_t tag = ReadByte();
    // Tags above vaDouble, the highest the reader knows, are refused before the cast, so no
    // out-of-range enum value leaves here.
    if (tag > static_cast<uint8_t>(TValueType::vaDouble)) PropValueError();
    return static_cast<TValueType>(tag);
}

// Peeks without moving pos_, with the same range check as ReadValue.
TValueType TReader::NextValue() const {
    if (Remaining() < 1) ReadError();
    const uint8_t tag = data_[pos_];
    if (tag > static_cast<uint8_t>(TValueType::vaDouble)) PropValueError();
    return static_cast<TValueType>(tag);
}

void TReader::ReadListBegin() {
    if (ReadValue() != TValueType::vaList) PropValueError();
}

void TReader::ReadListEnd() {
    // A list ends with the vaNull tag.
    if (ReadValue() != TValueType::vaNull) PropValueError();
}

std::string TReader::ReadStr() {
    const size_t n = ReadByte();
    Need(n);
    std::string s(reinterpret_cast<const char*>(data_.data() + pos_), n);
    pos_ += n;
    return s;
}

// Each width is sign-extended: vaInt8 byte FF gives -1, and vaInt16 bytes 18 FC give -1000.
// vaInt64 is two u32 halves, low half first.
int64_t TReader::ReadInt64() {
    const TValueType t = ReadValue();
    switch (t) {
        case TValueType::vaInt8: return static_cast<int8_t>(ReadByte());
        case TValueType::vaInt16: {
            const uint16_t lo = ReadByte();
            const uint16_t hi = ReadByte();
            return static_cast<int16_t>(static_cast<uint16_t>(lo | (hi << 8)));
        }
        case TValueType::vaInt32: return static_cast<int32_t>(ReadU32());
        case TValueType::vaInt64: {
            const uint64_t lo = ReadU32();
            const uint64_t hi = ReadU32();
            return static_cast<int64_t>(lo | (hi << 32));
        }
        default: PropValueError();
    }
}

int32_t TReader::ReadInteger() {
    // vaInt64 is refused even when its value would fit in 32 bits, since TWriter never uses that
    // tag for such a value; narrower tags pass through ReadInt64.
    if (NextValue() == TValueType::vaInt64) PropValueError();
    return static_cast<int32_t>(ReadInt64());
}

bool TReader::ReadBoolean() {
    const TValueType t = ReadValue();
    if (t == TValueType::vaTrue) return true;
    if (t == TValueType::vaFalse) return false;
    PropValueError();
}

std::string TReader::ReadIdent() {
    switch (ReadValue()) {
        case TValueType::vaIdent: return ReadStr();
        case TValueType::vaFalse: return "False";
        case TValueType::vaTrue: return "True";
        case TValueType::vaNil: return "nil";
        case TValueType::vaNull: return "Null";
        default: PropValueError();
    }
}

// The tag stays with the bytes so callers can tell how they were stored; vaWString is turned into
// UTF-8 here, while the other three come back as stored.
TStringValue TReader::ReadStringValue() {
    TStringValue v;
    v.type = ReadValue();
    switch (v.type) {
        case TValueType::vaString: v.bytes = ReadStr(); break;
        case TValueType::vaLString:
        case TValueType::vaUTF8String: {
            const size_t n = ReadU32();
            Need(n);
            v.bytes.assign(reinterpret_cast<const char*>(data_.data() + pos_), n);
            pos_ += n;
            break;
        }
        case TValueType::vaWString: {
            const size_t n = ReadU32();
            // Comparing n with half the remainder keeps 2 * n from overflowing: n units take 2n
            // bytes.
            if (n > Remaining() / 2) ReadError();
            v.bytes = Utf16ToUtf8(
                std::string_view(reinterpret_cast<const char*>(data_.data() + pos_), 2 * n), false);
            pos_ += 2 * n;
            break;
        }
        default: PropValueError();
    }
    return v;
}

std::vector<uint8_t> TReader::ReadBinary() {
    if (ReadValue() != TValueType::vaBinary) PropValueError();
    const size_t n = ReadU32();
    Need(n);
    std::vector<uint8_t> out(data_.begin() + static_cast<std::ptrdiff_t>(pos_),
                             data_.begin() + static_cast<std::ptrdiff_t>(pos_ + n));
    pos_ += n;
    return out;
}

std::vector<std::string> TReader::ReadSet() {
    if (ReadValue() != TValueType::vaSet) PropValueError();
    std::vector<std::string> names;
    for (;;) {
        std::string name = ReadStr();
        if (name.empty()) break;
        names.push_back(std::move(name));
    }
    return names;
}

// Skips the payload of a scalar whose tag is already read; vaList and vaCollection reach the
// default and raise, because SkipValue opens frames for them instead.
void TReader::SkipKnown(TValueType type) {
    switch (type) {
        case TValueType::vaNull:
        case TValueType::vaFalse:
        case TValueType::vaTrue:
        case TValueType::vaNil: break;
        case TValueType::vaInt8: Skip(1); break;
        case TValueType::vaInt16: Skip(2); break;
        case TValueType::vaInt32:
        case TValueType::vaSingle: Skip(4); break;
        case TValueType::vaExtended: Skip(10); break;
        case TValueType::vaCurrency:
        case TValueType::vaDate:
        case TValueType::vaInt64:
        case TValueType::vaDouble: Skip(8); break;
        case TValueType::vaString:
        case TValueType::vaIdent: Skip(ReadByte()); break;
        case TValueType::vaBinary:
        case TValueType::vaLString:
        case TValueType::vaUTF8String: Skip(ReadU32()); break;
        case TValueType::vaWString: {
            const size_t n = ReadU32();
            if (n > Remaining() / 2) ReadError();
            pos_ += 2 * n;
            break;
        }
        case TValueType::vaSet:
            // The length byte is read to test for the terminating zero, then stepped back so
            // Skip(ReadByte()) takes length and name together: 03 'a' 'b' 'c' 00 skips four bytes,
            // then stops.
            while (ReadByte() != 0) {
                --pos_;
                Skip(ReadByte());
            }
            break;
        default: PropValueError();
    }
}

void TReader::SkipValue() {
    // Iterative: a stack of open lists, collections and collection items, so that
    // nesting is bounded by the bytes of the stream, not by the call stack.
    enum class Frame : uint8_t { List, Collection, Item };
    std::vector<Frame> open;
    do {
        // At the top or inside a list each entry is a whole value; a Null closes the innermost
        // list.
        if (open.empty() || open.back() == Frame::List) {
            const TValueType t = ReadValue();
            if (t == TValueType::vaNull) {
                if (open.empty()) PropValueError();  // a bare end of list is no value
                open.pop_back();
            } else if (t == TValueType::vaList) {
                open.push_back(Frame::List);
            } else if (t == TValueType::vaCollection) {
                open.push_back(Frame::Collection);
            } else {
                SkipKnown(t);
            }
        } else if (open.back() == Frame::Collection) {
            // A collection is a run of items ended by Null; each item may carry an integer order
            // value first and is itself a list of name/value pairs.
            if (NextValue() == TValueType::vaNull) {
                ++pos_;
                open.pop_back();
                continue;
            }
            if (IsInteger(NextValue())) ReadInt64();  // the item's order value
            ReadListBegin();
            open.push_back(Frame::Item);
        } else {  // collection item: properties up to Null
            if (NextValue() == TValueType::vaNull) {
                ++pos_;
                open.pop_back();
                continue;
            }
            // The property name, which is not needed when skipping.
            ReadStr();
            // The property's value: a scalar is skipped here, a nested one opens a frame.
            const TValueType t = ReadValue();
            if (t == TValueType::vaList) open.push_back(Frame::List);
            else if (t == TValueType::vaCollection) open.push_back(Frame::Collection);
            else if (t == TValueType::vaNull) PropValueError();
            else SkipKnown(t);
        }
    } while (!open.empty());
}

void TReader::ReadPrefix() {
    // Filer flags (inherited, child position, inline) come as 0xF0 | flags.
    if (Remaining() > 0 && (data_[pos_] & 0xF0) == 0xF0) {
        const uint8_t flags = ReadByte() & 0x0F;
        if (flags & 0x02) ReadInteger();  // child position
    }
}

void TReader::ReadProperties(TComponent& instance) {
    // Each property is a name followed by a value that the instance reads itself, up to the vaNull
    // that closes the list.
    while (!EndOfList()) {
        const std::string name = ReadStr();
        if (!instance.ReadProperty(*this, name))
            throw EReadError("Error reading " + instance.ClassName() + "." + name + ": Property " + name +
                             " does not exist");
    }
    ReadListEnd();
    // Our components own no children; a stream that lists any is not one of ours.
    if (!EndOfList()) FormatError();
    ReadListEnd();
}

void TReader::ReadRootComponent(TComponent& instance) {
    ReadSignature();
    ReadPrefix();
    // The class name is not checked against the instance; the caller's object takes the properties
    // whatever the stream names.
    ReadStr();  // class name
    instance.Name = ReadStr();
    ReadProperties(instance);
}

std::unique_ptr<TComponent> TReader::ReadRootComponent() {
    ReadSignature();
    ReadPrefix();
    const std::string className = ReadStr();
    // The factory comes from the registry and raises EClassNotFound for an unregistered name
    // before any more of the stream is read.
    std::unique_ptr<TComponent> instance = FindClass(className)();
    instance->Name = ReadStr();
    ReadProperties(*instance);
    return instance;
}

}  // namespace platform
