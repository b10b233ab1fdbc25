/*
 * Pins the binary component stream: the byte forms TWriter picks for integers, strings and
 * identifiers, the full layout WriteComponentToBytes produces for a component, and TReader's
 * handling of each string kind, nested values, damaged input and class lookup. TProbe is the
 * component under test. It writes its properties after TComponent's and reads them back by name,
 * returning false for a name it does not know. A last test pins the color name table in both
 * directions.
 */
#include "platform/core/streaming.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/colors.h"

namespace {

using platform::EClassNotFound;
using platform::EReadError;
using platform::TReader;
using platform::TValueType;
using platform::TWriter;

// Builds a byte vector from ints so expected streams can be written as literal lists; each value
// keeps only its low 8 bits.
std::vector<uint8_t> Bytes(std::initializer_list<int> list) {
    std::vector<uint8_t> out;
    for (int b : list) out.push_back(static_cast<uint8_t>(b));
    return out;
}

// Raw bytes of the string, with no length and no terminator, for splicing names into expected
// streams.
std::vector<uint8_t> Str(const std::string& s) { return {s.begin(), s.end()}; }

// Joins the pieces in order, so an expected stream reads as tag, name, value.
std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A small component with one property of each kind the record classes use.
class TProbe : public platform::TComponent {
public:
    std::string ClassName() const override { return "TProbe"; }
    int32_t number = 0;
    bool flag = false;
    std::string text;
    std::vector<int32_t> list;

    // Base properties come first, which is where Tag appears when it is written. The list is
    // bracketed by begin and end markers, with one integer per element.
    void WriteProperties(TWriter& w) const override {
        TComponent::WriteProperties(w);
        w.WritePropName("number");
        w.WriteInteger(number);
        w.WritePropName("flag");
        w.WriteBoolean(flag);
        w.WritePropName("text");
        w.WriteString(text);
        w.WritePropName("list");
        w.WriteListBegin();
        for (int32_t v : list) w.WriteInteger(v);
        w.WriteListEnd();
    }
    // The base class gets the first chance at each name, so Tag is handled there. Returning false
    // for an unknown name is what produces the "Property abc does not exist" message in the
    // damaged-stream table.
    bool ReadProperty(TReader& r, const std::string& name) override {
        if (TComponent::ReadProperty(r, name)) return true;
        if (name == "number") number = r.ReadInteger();
        else if (name == "flag") flag = r.ReadBoolean();
        else if (name == "text") text = r.ReadStringValue().bytes;
        else if (name == "list") {
            // Clearing first makes a read replace the list instead of appending to what was
            // already there.
            list.clear();
            r.ReadListBegin();
            while (!r.EndOfList()) list.push_back(r.ReadInteger());
            r.ReadListEnd();
        } else return false;
        return true;
    }
};

struct IntCase {
    const char* name;
    int64_t value;
    std::vector<uint8_t> bytes;
};

class IntegerEncoding : public testing::TestWithParam<IntCase> {};

// The writer must pick the expected form for each value, and reading it back must consume every
// byte, so Remaining ends at zero.
TEST_P(IntegerEncoding, WritesShortestFormAndReadsBack) {
    std::vector<uint8_t> out;
    TWriter(out).WriteInteger(GetParam().value);
    EXPECT_EQ(out, GetParam().bytes);
    TReader r(out);
    EXPECT_EQ(r.ReadInt64(), GetParam().value);
    EXPECT_EQ(r.Remaining(), 0u);
}

// Each row sits at the edge of a width. 127 fits one byte after tag 2; 128 needs tag 3 and two
// little-endian bytes; 32768 needs tag 4 and four bytes; 0x100000000 needs tag 19 and eight bytes.
INSTANTIATE_TEST_SUITE_P(
    Values, IntegerEncoding,
    testing::Values(IntCase{"zero", 0, Bytes({2, 0})}, IntCase{"minus_one", -1, Bytes({2, 0xFF})},
                    IntCase{"int8_max", 127, Bytes({2, 0x7F})}, IntCase{"int8_min", -128, Bytes({2, 0x80})},
                    IntCase{"int16_low", 128, Bytes({3, 0x80, 0})},
                    IntCase{"int16_min", -32768, Bytes({3, 0x00, 0x80})},
                    IntCase{"int32_low", 32768, Bytes({4, 0x00, 0x80, 0, 0})},
                    IntCase{"int32_max", 0x7FFFFFFF, Bytes({4, 0xFF, 0xFF, 0xFF, 0x7F})},
                    IntCase{"int64", 0x100000000LL, Bytes({19, 0, 0, 0, 0, 1, 0, 0, 0})}),
    [](const auto& info) { return info.param.name; });

// 255 bytes is the last length that fits a one-byte count after tag 6. At 256 the writer switches
// to tag 12 with a four-byte little-endian count: 0,1,0,0 is 256.
TEST(Streaming, StringsUseShortFormUpTo255Bytes) {
    std::vector<uint8_t> out;
    TWriter(out).WriteString(std::string(255, 'a'));
    ASSERT_EQ(out.size(), 2u + 255u);
    EXPECT_EQ(out[0], 6);
    EXPECT_EQ(out[1], 255);
    out.clear();
    TWriter(out).WriteString(std::string(256, 'a'));
    ASSERT_EQ(out.size(), 5u + 256u);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 5), Bytes({12, 0, 1, 0, 0}));
}

// True, False and nil each get a one-byte tag with no text. "false" is written under the same tag
// and is read back as "False". Any other identifier is tag 7, a length byte and the text.
TEST(Streaming, IdentsOfBooleansAndNilGetTheirOwnTags) {
    std::vector<uint8_t> out;
    TWriter w(out);
    w.WriteIdent("True");
    w.WriteIdent("false");
    w.WriteIdent("nil");
    w.WriteIdent("clWindow");
    EXPECT_EQ(out, Cat({Bytes({9, 8, 13, 7, 8}), Str("clWindow")}));
    TReader r(out);
    EXPECT_EQ(r.ReadIdent(), "True");
    EXPECT_EQ(r.ReadIdent(), "False");
    EXPECT_EQ(r.ReadIdent(), "nil");
    EXPECT_EQ(r.ReadIdent(), "clWindow");
}

// Worked bytes: 300 is 0x012C, written as tag 3 then 2C 01; true is a lone tag 9; the list is tag
// 1, the one-byte integers 1 and FE (for -2), then a 0 end marker. The two final zeros close the
// properties and then the empty list of children.
TEST(Streaming, ComponentStreamIsPinned) {
    TProbe probe;
    probe.number = 300;
    probe.flag = true;
    probe.text = "hi";
    probe.list = {1, -2};
    const auto bytes = platform::WriteComponentToBytes(probe);
    const auto expected = Cat({Str("TPF0"), Bytes({6}), Str("TProbe"), Bytes({0}),
                               Bytes({6}), Str("number"), Bytes({3, 0x2C, 0x01}),
                               Bytes({4}), Str("flag"), Bytes({9}),
                               Bytes({4}), Str("text"), Bytes({6, 2}), Str("hi"),
                               Bytes({4}), Str("list"), Bytes({1, 2, 1, 2, 0xFE, 0}),
                               Bytes({0, 0})});
    EXPECT_EQ(bytes, expected);

    TProbe back;
    TReader(bytes).ReadRootComponent(back);
    EXPECT_EQ(back.number, 300);
    EXPECT_TRUE(back.flag);
    EXPECT_EQ(back.text, "hi");
    EXPECT_EQ(back.list, (std::vector<int32_t>{1, -2}));
}

// A Tag of 0 is left out of the stream. A Tag of 5 becomes the first property: name length 3,
// "Tag", then tag 2 and the byte 5.
TEST(Streaming, TagIsWrittenOnlyWhenNotZero) {
    TProbe probe;
    probe.Tag = 5;
    const auto bytes = platform::WriteComponentToBytes(probe);
    const auto head = Cat({Str("TPF0"), Bytes({6}), Str("TProbe"), Bytes({0, 3}), Str("Tag"), Bytes({2, 5})});
    ASSERT_GE(bytes.size(), head.size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(head.size())), head);
    TProbe back;
    TReader(bytes).ReadRootComponent(back);
    EXPECT_EQ(back.Tag, 5);
}

// The WString count is in UTF-16 units (1 here, followed by E9 00), and the value comes back
// converted to UTF-8. The UTF8String count is in bytes. The returned type records which tag was
// read.
TEST(Streaming, StringValuesOfEveryKindRead) {
    // WString "é" and UTF8String arrive as UTF-8; LString as bytes.
    const auto bytes = Cat({Bytes({18, 1, 0, 0, 0, 0xE9, 0x00}), Bytes({20, 2, 0, 0, 0, 0xC3, 0xA9}),
                            Bytes({12, 3, 0, 0, 0}), Str("abc")});
    TReader r(bytes);
    auto w = r.ReadStringValue();
    EXPECT_EQ(w.type, TValueType::vaWString);
    EXPECT_EQ(w.bytes, "\xC3\xA9");
    auto u = r.ReadStringValue();
    EXPECT_EQ(u.type, TValueType::vaUTF8String);
    EXPECT_EQ(u.bytes, "\xC3\xA9");
    auto l = r.ReadStringValue();
    EXPECT_EQ(l.type, TValueType::vaLString);
    EXPECT_EQ(l.bytes, "abc");
}

// SkipValue must consume the whole outer list: the set's names up to their empty terminator, the
// collection item's properties and both end markers, the binary block of 2 bytes, and the 10 bytes
// after the extended tag. Only then does the next read land on the final integer 42.
TEST(Streaming, SkipValueSkipsNestedListsCollectionsSetsAndScalars) {
    // A list holding: a set, a collection of one item (order 3, property x = 1.5
    // double), a list of binary, then an extended; then the trailing Int8 marker.
    const auto bytes = Cat({Bytes({1}),
                            Bytes({11, 1}), Str("a"), Bytes({2}), Str("bc"), Bytes({0}),
                            Bytes({14, 2, 3, 1, 1}), Str("x"), Bytes({21, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F}),
                            Bytes({0, 0}),
                            Bytes({1, 10, 2, 0, 0, 0, 7, 7, 0}),
                            Bytes({5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
                            Bytes({0}),
                            Bytes({2, 42})});
    TReader r(bytes);
    r.SkipValue();
    EXPECT_EQ(r.ReadInteger(), 42);
    EXPECT_EQ(r.Remaining(), 0u);
}

// The stream is 200000 list openers followed by 200000 end markers. The test expects SkipValue to
// handle that depth without recursion and to stop exactly after the last end marker.
TEST(Streaming, DeepNestingIsSkippedWithoutRecursion) {
    std::vector<uint8_t> bytes(200000, 1);
    bytes.insert(bytes.end(), 200000, 0);
    TReader r(bytes);
    r.SkipValue();
    EXPECT_EQ(r.Remaining(), 0u);
}

struct DamageCase {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;
};

class DamagedStream : public testing::TestWithParam<DamageCase> {};

// Each damaged stream must fail with EReadError carrying the exact message; reaching FAIL means
// the reader accepted the stream.
TEST_P(DamagedStream, RaisesReadError) {
    TProbe probe;
    try {
        TReader(GetParam().bytes).ReadRootComponent(probe);
        FAIL() << "no error";
    } catch (const EReadError& e) {
        EXPECT_STREQ(e.what(), GetParam().message);
    }
}

// The two length cases claim counts far beyond the data (0x7FFFFFFF bytes, or 0xFFFFFFFF units)
// and must be reported as stream read errors. In "children" the root has a child after its empty
// properties, and the reader refuses this as a format error.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedStream,
    testing::Values(
        DamageCase{"no_signature", Str("TPF1"), "Invalid stream format"},
        DamageCase{"empty", {}, "Invalid stream format"},
        DamageCase{"short_class_name", Cat({Str("TPF0"), Bytes({9}), Str("TPr")}), "Stream read error"},
        DamageCase{"lstring_longer_than_data",
                   Cat({Str("TPF0"), Bytes({0, 0, 4}), Str("text"), Bytes({12, 0xFF, 0xFF, 0xFF, 0x7F})}),
                   "Stream read error"},
        DamageCase{"wstring_longer_than_data",
                   Cat({Str("TPF0"), Bytes({0, 0, 4}), Str("text"), Bytes({18, 0xFF, 0xFF, 0xFF, 0xFF, 0})}),
                   "Stream read error"},
        DamageCase{"unknown_tag", Cat({Str("TPF0"), Bytes({0, 0, 6}), Str("number"), Bytes({99})}),
                   "Invalid property value"},
        DamageCase{"wrong_type", Cat({Str("TPF0"), Bytes({0, 0, 4}), Str("flag"), Bytes({2, 1})}),
                   "Invalid property value"},
        DamageCase{"unknown_property", Cat({Str("TPF0"), Bytes({0, 0, 3}), Str("abc"), Bytes({2, 1})}),
                   "Error reading TProbe.abc: Property abc does not exist"},
        DamageCase{"no_end", Cat({Str("TPF0"), Bytes({0, 0})}), "Stream read error"},
        DamageCase{"children", Cat({Str("TPF0"), Bytes({0, 0, 0, 6}), Str("TProbe"), Bytes({0, 0, 0, 0})}),
                   "Invalid stream format"}),
    [](const auto& info) { return info.param.name; });

// The registration is process-wide and is looked up without regard to case, so "tprobe" finds
// TProbe. Reading with no target object creates the component from the class name in the stream. A
// name that was never registered raises EClassNotFound.
TEST(ClassRegistry, CreatesRegisteredClassesCaseInsensitively) {
    platform::RegisterClass("TProbe", [] { return std::make_unique<TProbe>(); });
    EXPECT_TRUE(platform::IsClassRegistered("tprobe"));
    TProbe probe;
    probe.number = 7;
    auto made = TReader(platform::WriteComponentToBytes(probe)).ReadRootComponent();
    ASSERT_NE(dynamic_cast<TProbe*>(made.get()), nullptr);
    EXPECT_EQ(static_cast<TProbe*>(made.get())->number, 7);

    const auto unknown = Cat({Str("TPF0"), Bytes({7}), Str("TNobody"), Bytes({0, 0, 0})});
    try {
        TReader(unknown).ReadRootComponent();
        FAIL() << "no error";
    } catch (const EClassNotFound& e) {
        EXPECT_STREQ(e.what(), "Class TNobody not found");
    }
}

// Each pinned value must convert to its name and back. Then every one of the 52 table entries must
// round-trip, which fails if two entries share a value or a name. Lookup by name ignores case, and
// an unknown value or name gives an empty optional.
TEST(Colors, TableIsPinned) {
    struct Pin {
        platform::TColor value;
        const char* name;
    };
    const Pin pins[] = {{0x000000, "clBlack"},          {0x000080, "clMaroon"},
                        {0x0000FF, "clRed"},            {0xFF0000, "clBlue"},
                        {0xFFFFFF, "clWhite"},          {0xC0DCC0, "clMoneyGreen"},
                        {0xA4A0A0, "clMedGray"},        {static_cast<int32_t>(0xFF000000), "clScrollBar"},
                        {static_cast<int32_t>(0xFF000005), "clWindow"},
                        {static_cast<int32_t>(0xFF000008), "clWindowText"},
                        {static_cast<int32_t>(0xFF00000F), "clBtnFace"},
                        {static_cast<int32_t>(0xFF000018), "clInfoBk"},
                        {static_cast<int32_t>(0xFF00001A), "clHotLight"},
                        {static_cast<int32_t>(0xFF00001E), "clMenuBar"},
                        {0x1FFFFFFF, "clNone"},         {0x20000000, "clDefault"}};
    for (const auto& p : pins) {
        EXPECT_EQ(platform::ColorToIdent(p.value).value_or("?"), p.name);
        EXPECT_EQ(platform::IdentToColor(p.name).value_or(-1), p.value);
    }
    size_t count = 0;
    const auto* all = platform::ColorNames(count);
    EXPECT_EQ(count, 52u);
    for (size_t i = 0; i < count; ++i) {
        EXPECT_EQ(platform::IdentToColor(all[i].name), all[i].value);
        EXPECT_EQ(platform::ColorToIdent(all[i].value), std::string(all[i].name));
    }
    EXPECT_EQ(platform::IdentToColor("CLWINDOW"), platform::clWindow);
    EXPECT_FALSE(platform::ColorToIdent(0x123456).has_value());
    EXPECT_FALSE(platform::IdentToColor("clNothing").has_value());
}

}  // namespace
