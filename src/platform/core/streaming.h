#pragma once
// The binary component stream: how a component's published and self-defined
// properties are written to bytes and read back, byte for byte in the form that
// documents hold. A stream is "TPF0", an optional filer-flags prefix, the class
// name and the component name as short strings, the properties (name + tagged
// value) up to a 0 tag, then the child components up to a 0 tag.
//
// Promises: the reader never reads past its span; every length is checked against
// what is left; nested values are skipped iteratively; any damage raises EReadError
// (or EClassNotFound for an unregistered class) and nothing else.
//
// Value layout, little-endian, each value introduced by one tag byte:
//   0 Null (ends a list)      1 List: values up to Null   2 Int8  3 Int16  4 Int32
//   5 Extended (10 bytes)     6 String: u8 length + bytes  7 Ident: u8 length + bytes
//   8 False  9 True          10 Binary: u32 length + bytes
//  11 Set: short strings up to an empty one               12 LString: u32 length + bytes
//  13 Nil                    14 Collection: items up to Null; an item is an optional
//                               integer, then List tag, properties, Null
//  15 Single (4)  16 Currency (8)  17 Date (8)  18 WString: u32 count + UTF-16LE
//  19 Int64 (8)   20 UTF8String: u32 length + bytes        21 Double (8)
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/exception.h"

namespace platform {

enum class TValueType : uint8_t {
    vaNull = 0, vaList = 1, vaInt8 = 2, vaInt16 = 3, vaInt32 = 4, vaExtended = 5,
    vaString = 6, vaIdent = 7, vaFalse = 8, vaTrue = 9, vaBinary = 10, vaSet = 11,
    vaLString = 12, vaNil = 13, vaCollection = 14, vaSingle = 15, vaCurrency = 16,
    vaDate = 17, vaWString = 18, vaInt64 = 19, vaUTF8String = 20, vaDouble = 21,
};

class EFilerError : public Exception {
public:
    using Exception::Exception;
};
class EReadError : public EFilerError {
public:
    using EFilerError::EFilerError;
};
class EClassNotFound : public EFilerError {
public:
    using EFilerError::EFilerError;
};

class TReader;
class TWriter;

// The streamable part of a component: its class name, its name, `Tag`, and the
// two hooks through which each class writes and reads its own properties.
class TComponent {
public:
    virtual ~TComponent() = default;

    virtual std::string ClassName() const = 0;

    std::string Name;
    int32_t Tag = 0;

    // Writes the published properties (inherited first, `Tag` only when not 0),
    // then the properties the class defines itself. Overrides call the base first.
    virtual void WriteProperties(TWriter& writer) const;
    // Reads the value of the property `name`; false when the class has none.
    virtual bool ReadProperty(TReader& reader, const std::string& name);
};

// Class registry: the classes that a stream may name when no instance is given.
using TComponentFactory = std::function<std::unique_ptr<TComponent>()>;
void RegisterClass(const std::string& className, TComponentFactory factory);
// Names compare without regard to ASCII case; EClassNotFound "Class X not found".
const TComponentFactory& FindClass(const std::string& className);
bool IsClassRegistered(const std::string& className);

class TWriter {
public:
    explicit TWriter(std::vector<uint8_t>& out) : out_(out) {}

    void WriteSignature();
    void WriteValue(TValueType type);
    void WriteStr(std::string_view text);  // u8 length + bytes, no tag
    void WritePropName(std::string_view name) { WriteStr(name); }
    // The shortest of Int8, Int16, Int32 (Int64 beyond 32 bits).
    void WriteInteger(int64_t value);
    // String with a u8 length up to 255 bytes, else LString.
    void WriteString(std::string_view text);
    // False, True, nil and Null get their own tags; other names are Ident.
    void WriteIdent(std::string_view ident);
    void WriteBoolean(bool value) { WriteValue(value ? TValueType::vaTrue : TValueType::vaFalse); }
    void WriteListBegin() { WriteValue(TValueType::vaList); }
    void WriteListEnd() { WriteValue(TValueType::vaNull); }
    void WriteBinary(std::span<const uint8_t> data);
    void WriteSet(const std::vector<std::string>& names);
    void WriteRaw(std::span<const uint8_t> bytes);
    void WriteU32(uint32_t value);

    // The whole stream of a root component: signature, class, name, properties,
    // end of properties, end of (no) children.
    void WriteRootComponent(const TComponent& component);

private:
    void MakeRoomFor(size_t n);
    std::vector<uint8_t>& out_;
};

// A string value as it was stored, so that callers can tell UTF-8 from bytes.
struct TStringValue {
    TValueType type = TValueType::vaString;  // vaString, vaLString, vaWString or vaUTF8String
    std::string bytes;  // WString values arrive converted to UTF-8
};

class TReader {
public:
    explicit TReader(std::span<const uint8_t> data) : data_(data) {}

    size_t Position() const { return pos_; }
    size_t Remaining() const { return data_.size() - pos_; }

    void ReadSignature();  // "Invalid stream format" unless "TPF0"
    TValueType ReadValue();
    TValueType NextValue() const;
    bool EndOfList() const { return NextValue() == TValueType::vaNull; }
    void ReadListBegin();
    void ReadListEnd();

    std::string ReadStr();  // short string without tag
    int64_t ReadInt64();    // any integer value
    int32_t ReadInteger();  // Int8/16/32
    bool ReadBoolean();
    std::string ReadIdent();  // Ident, or the names of False/True/nil/Null
    TStringValue ReadStringValue();
    std::vector<uint8_t> ReadBinary();
    std::vector<std::string> ReadSet();
    // Reads and drops one value of any type, nested ones included.
    void SkipValue();

    // Reads a whole root stream into an existing instance; the stored class name
    // is not checked against the instance's.
    void ReadRootComponent(TComponent& instance);
    // Reads a whole root stream, making the instance from the class registry.
    std::unique_ptr<TComponent> ReadRootComponent();

    uint8_t ReadByte();
    uint32_t ReadU32();
    void Read(void* dest, size_t count);
    [[noreturn]] static void PropValueError();

private:
    void Need(size_t count) const;
    void Skip(size_t count);
    void SkipKnown(TValueType type);  // skips the payload of a scalar value
    void ReadPrefix();
    void ReadProperties(TComponent& instance);

    std::span<const uint8_t> data_;
    size_t pos_ = 0;
};

// Whether the bytes begin as every component stream does ("TPF0").
bool HasStreamSignature(std::span<const uint8_t> bytes);

// Writes one component's whole stream into a new buffer.
std::vector<uint8_t> WriteComponentToBytes(const TComponent& component);

}  // namespace platform
