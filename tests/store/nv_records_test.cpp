/*
 * Pins the byte streams of the stored record classes and checks how they read back. Each test
 * either builds a record through a TKWODB, writes it with SaveToStream and compares the result
 * with bytes built by the local helpers, or builds bytes by hand and reads them into a fresh
 * object with ReadRootComponent. Other tests check which setters set the changed flag, the
 * key=value options and pick-format block of TNvExtraOptions, copying an item with AssignFromVKN,
 * and which record classes RegisterRecordClasses makes known.
 */
#include "store/nv_records.h"

#include <gtest/gtest.h>

#include <functional>

#include "store/object_store.h"
#include "store_test_support.h"

namespace {

using namespace store;
using store_testing::Cat;
using store_testing::Hex;
using store_testing::Short;
using store_testing::Text;

// Encodes a one-byte integer property: the name as a short string, then type byte 2 and the value
// byte. A value such as 0xFF is stored as that raw byte.
std::vector<uint8_t> Int8(const std::string& name, int v) {
    return Cat({Short(name), {2, static_cast<uint8_t>(v)}});
}
// A boolean carries no value byte; the type byte alone is 9 for true and 8 for false.
std::vector<uint8_t> Bool(const std::string& name, bool v) { return Cat({Short(name), {v ? uint8_t(9) : uint8_t(8)}}); }
// An identifier such as a colour name is type byte 7 followed by the identifier as a short string;
// Str below has the same shape with type byte 6.
std::vector<uint8_t> Ident(const std::string& name, const std::string& id) {
    return Cat({Short(name), {7}, Short(id)});
}
std::vector<uint8_t> Str(const std::string& name, const std::string& v) { return Cat({Short(name), {6}, Short(v)}); }
// Every stream opens with the TPF0 signature, the class name, a zero byte and the groupId property
// taken from the record's group.
std::vector<uint8_t> Head(const std::string& cls, int group) {
    return Cat({Text("TPF0"), Short(cls), {0}, Int8("groupId", group)});
}
// Two zero bytes close the stream after the last property.
const std::vector<uint8_t> kEnd = {0, 0};

// Builds records in db and converts them to and from streams. Read starts from a newly made object
// of group 0 and lets the reader overwrite whatever properties the bytes carry.
class RecordStreams : public testing::Test {
protected:
    template <class T>
    Ref<IKWObject> Make(int32_t group) {
        return db.NewObject<T>(group);
    }
    static std::vector<uint8_t> Stream(const Ref<IKWObject>& o) { return o.As<IKWOPersistent>()->SaveToStream(); }
    template <class T>
    Ref<IKWObject> Read(const std::vector<uint8_t>& bytes) {
        Ref<IKWObject> o = Make<T>(0);
        platform::TReader(bytes).ReadRootComponent(*ObjectOf(o));
        return o;
    }
    TKWODB db{false};
};

// A new item writes every property in this fixed order, including zeros and false values; dimsRect
// is a binary property whose bytes are pinned exactly as given.
TEST_F(RecordStreams, ListItemDefaultsArePinned) {
    const auto expected =
        Cat({Head("TNvListItem", 1), Int8("dataObjectId", 0), Int8("vknDataId", 0), Int8("changedVknDataId", 0),
             Ident("winColor", "clWindow"), Ident("Color", "clNone"), Bool("pinFlag", false),
             Bool("wordWrapFlag", true), Int8("toppos", 0), Int8("Selstart", 0), Int8("Sellength", 0),
             Bool("isFirstFlag", false), Int8("nextObjectId", 0), Bool("IsToDeleteAfterMove", false),
             Int8("level", 0), Short("dimsRect"), Hex("01 0200 0200 0200 0200 00"), Str("itemName", ""), kEnd});
    EXPECT_EQ(Stream(Make<TNvListItem>(kGroupItem)), expected);
}

TEST_F(RecordStreams, ListDataDefaultsArePinned) {
    EXPECT_EQ(Stream(Make<TNvListData>(kGroupText)), Cat({Head("TNvListData", 2), Str("stringVal", ""), kEnd}));
}

// Properties left at their defaults are still written: topIndex and shownTopic hold 0xFF, and the
// list font defaults to Arial at size 8.
TEST_F(RecordStreams, ListMiscDefaultsArePinned) {
    const auto expected = Cat(
        {Head("TNvListMisc", 3), Int8("X", 0), Int8("Y", 0), Int8("W", 0), Int8("H", 0), Int8("topIndex", 0xFF),
         Int8("namePrefixType", 0), Int8("userSortType", 0), Bool("pinFlag", false), Bool("ShowJumpsFlag", false),
         Bool("noTabbedEditorsFlag", false), Bool("PlainTextFlag", false), Bool("restoreFlag", false),
         Bool("globalRestoreFlag", false), Int8("listWidth", 0), Bool("isMaxFlag", false),
         Bool("isListBoldFlag", false), Int8("listFontSize", 8), Str("listFontName", "Arial"),
         Str("listOfSelItems", ""), Str("listOfOpenItems", ""), Str("listOfActiveItems", ""),
         Int8("shownTopic", 0xFF), Int8("shownTopicSelStart", 0), Int8("shownTopicSelLength", 0),
         Int8("shownTopicTopPos", 0), Int8("tabSize", 8), Ident("listColor", "clBtnFace"), kEnd});
    EXPECT_EQ(Stream(Make<TNvListMisc>(kGroupListMisc)), expected);
}

// With no values set, only strnvpickformat is written. Once values exist they come first as
// values.Strings: byte 1, then each key=value entry as a type-6 short string in the order it was
// set, then byte 0 closing the list.
TEST_F(RecordStreams, ExtraOptionsDefaultsAndValuesArePinned) {
    auto o = Make<TNvExtraOptions>(kGroupExtraOptions);
    EXPECT_EQ(Stream(o), Cat({Head("TNvExtraOptions", 5), Str("strnvpickformat", ""), kEnd}));
    o.As<INvExtraOptions>()->SetValue("iscompress", "y");
    o.As<INvExtraOptions>()->SetInt("cmdTopicId", 512);
    EXPECT_EQ(Stream(o), Cat({Head("TNvExtraOptions", 5), Short("values.Strings"), {1, 6}, Short("iscompress=y"),
                              {6}, Short("cmdTopicId=512"), {0}, Str("strnvpickformat", ""), kEnd}));
}

TEST_F(RecordStreams, WinOptionsDefaultsArePinned) {
    EXPECT_EQ(Stream(Make<TNvWinOptions>(kGroupWinOptions)),
              Cat({Head("TNvWinOptions", 6), Str("winW", ""), Str("winH", ""), kEnd}));
}

// Every setter's value must survive a save and a read, including a negative id, a name with a
// non-ASCII byte and the rectangle.
TEST_F(RecordStreams, ItemRoundTripsEveryProperty) {
    auto o = Make<TNvListItem>(kGroupItem);
    auto item = o.As<INvListItem>();
    item->SetDataObjectId(70000);
    item->SetVknDataId(-5);
    item->SetChangedVknDataId(300);
    item->SetWinColor(0x00123456);
    item->SetColor(platform::clRed);
    item->SetPinFlag(true);
    item->SetWordWrapFlag(false);
    item->SetTopPos(1);
    item->SetSelStart(2);
    item->SetSelLength(3);
    item->SetIsFirstFlag(true);
    item->SetNextObjectId(501);
    item->SetIsToDeleteAfterMove(true);
    item->SetLevel(4);
    item->SetDimsRect({10, 20, 300, 400});
    item->SetItemName("Topic \xE9");
    const auto bytes = Stream(o);
    auto back = Read<TNvListItem>(bytes).As<INvListItem>();
    EXPECT_EQ(back->GetDataObjectId(), 70000);
    EXPECT_EQ(back->GetVknDataId(), -5);
    EXPECT_EQ(back->GetChangedVknDataId(), 300);
    EXPECT_EQ(back->GetWinColor(), 0x00123456);
    EXPECT_EQ(back->GetColor(), platform::clRed);
    EXPECT_TRUE(back->GetPinFlag());
    EXPECT_FALSE(back->GetWordWrapFlag());
    EXPECT_EQ(back->GetTopPos(), 1);
    EXPECT_EQ(back->GetSelStart(), 2);
    EXPECT_EQ(back->GetSelLength(), 3);
    EXPECT_TRUE(back->GetIsFirstFlag());
    EXPECT_EQ(back->GetNextObjectId(), 501);
    EXPECT_TRUE(back->GetIsToDeleteAfterMove());
    EXPECT_EQ(back->GetLevel(), 4);
    EXPECT_EQ(back->GetDimsRect(), (TRect{10, 20, 300, 400}));
    EXPECT_EQ(back->GetItemName(), "Topic \xE9");
    // An unnamed colour is an integer, a named one an identifier.
    const auto unnamed = Cat({Short("winColor"), Hex("04 56341200")});
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), unnamed.begin(), unnamed.end()), bytes.end());
    const auto named = Ident("Color", "clRed");
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), named.begin(), named.end()), bytes.end());
}

// The item name is the last property, so its header sits just before the name and the two closing
// zero bytes. A 255-byte name takes the short form, type byte 06 with the one-byte length FF. A
// 256-byte name needs type 0C with a four-byte length, 00 01 00 00 lowest first, and still reads
// back whole.
TEST_F(RecordStreams, ItemNameOf255BytesIsShortAnd256IsLong) {
    auto o = Make<TNvListItem>(kGroupItem);
    o.As<INvListItem>()->SetItemName(std::string(255, 'n'));
    auto bytes = Stream(o);
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 2 - 255 - 2, bytes.end() - 2 - 255), Hex("06 FF"));
    o.As<INvListItem>()->SetItemName(std::string(256, 'n'));
    bytes = Stream(o);
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 2 - 256 - 5, bytes.end() - 2 - 256), Hex("0C 00010000"));
    EXPECT_EQ(Read<TNvListItem>(bytes).As<INvListItem>()->GetItemName(), std::string(256, 'n'));
}

// A UTF-8 string value (type byte 14, length 3) is read into the document's single-byte code page,
// where its two-byte sequence becomes one byte, and #UTF8# is put before the text.
TEST_F(RecordStreams, Utf8NameReadsWithMarkerInDocumentCodePage) {
    const auto bytes = Cat({Head("TNvListItem", 1), Short("itemName"), Hex("14 03000000 43 C3A9"), kEnd});
    EXPECT_EQ(Read<TNvListItem>(bytes).As<INvListItem>()->GetItemName(), "#UTF8#C\xE9");
}

// A wide string (type byte 12, two characters of two bytes each) is narrowed to the same single
// bytes but gets no marker.
TEST_F(RecordStreams, WideNameReadsInDocumentCodePageWithoutMarker) {
    const auto bytes = Cat({Head("TNvListItem", 1), Short("itemName"), Hex("12 02000000 4300 E900"), kEnd});
    EXPECT_EQ(Read<TNvListItem>(bytes).As<INvListItem>()->GetItemName(), "C\xE9");
}

// Properties missing from the stream keep the values a new object has, here tab size 8 and the
// clBtnFace list colour, while the one present, listFontSize, is taken from the bytes.
TEST_F(RecordStreams, MiscWithoutTabSizeKeepsDefault) {
    const auto bytes = Cat({Head("TNvListMisc", 3), Int8("listFontSize", 12), kEnd});
    auto misc = Read<TNvListMisc>(bytes).As<INvListMisc>();
    EXPECT_EQ(misc->GetTabSize(), 8);
    EXPECT_EQ(misc->GetListFontSize(), 12);
    EXPECT_EQ(misc->GetListColor(), platform::clBtnFace);
}

// ClearOpenState resets the shown topic, the open-items list and the global restore flag without
// setting the changed flag; the shown topic is then written as byte 0xFF, as in a new record.
TEST_F(RecordStreams, ClearOpenStateWritesShownTopicMinusOne) {
    auto o = Make<TNvListMisc>(kGroupListMisc);
    auto misc = o.As<INvListMisc>();
    misc->SetShownTopic(600);
    misc->SetListOfOpenItems("1,2");
    misc->SetGlobalRestoreFlag(true);
    o->SetChanged(false);
    misc->ClearOpenState();
    EXPECT_FALSE(o->GetChanged());
    const auto bytes = Stream(o);
    const auto shown = Int8("shownTopic", 0xFF);
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), shown.begin(), shown.end()), bytes.end());
    EXPECT_EQ(misc->GetListOfOpenItems(), "");
    EXPECT_FALSE(misc->GetGlobalRestoreFlag());
}

// The stored rectangle is read in, but GetDimsRect returns an empty TRect until
// SetDimsReadable(true) or a set pin flag lets the stored values through.
TEST_F(RecordStreams, DimsRectReadsZeroUnlessPinnedOrReadable) {
    const auto bytes =
        Cat({Head("TNvListItem", 1), Short("dimsRect"), Hex("01 0201 0202 0203 0204 00"), kEnd});
    auto item = Read<TNvListItem>(bytes).As<INvListItem>();
    EXPECT_EQ(item->GetDimsRect(), TRect{});
    item->SetDimsReadable(true);
    EXPECT_EQ(item->GetDimsRect(), (TRect{1, 2, 3, 4}));
    item->SetDimsReadable(false);
    item->SetPinFlag(true);
    EXPECT_EQ(item->GetDimsRect(), (TRect{1, 2, 3, 4}));
}

// One setter case: make puts a new record into the given reference, set calls one setter, and
// marks says whether the changed flag must be set afterwards.
struct ChangeCase {
    const char* name;
    std::function<void(TKWODB&, Ref<IKWObject>&)> make;
    std::function<void(const Ref<IKWObject>&)> set;
    bool marks;
};

class ChangedMarking : public testing::TestWithParam<ChangeCase> {};

// The flag is cleared between making and setting, so only the setter can set it.
TEST_P(ChangedMarking, SettersMarkOnlyRealChanges) {
    TKWODB db(false);
    Ref<IKWObject> o;
    GetParam().make(db, o);
    o->SetChanged(false);
    GetParam().set(o);
    EXPECT_EQ(o->GetChanged(), GetParam().marks);
}

auto MakeItem = [](TKWODB& db, Ref<IKWObject>& o) { o = db.NewObject<TNvListItem>(kGroupItem); };
auto MakeMisc = [](TKWODB& db, Ref<IKWObject>& o) { o = db.NewObject<TNvListMisc>(kGroupListMisc); };
// Seeds btncolor=uu so that the option cases compare against an existing entry.
auto MakeExtra = [](TKWODB& db, Ref<IKWObject>& o) {
    o = db.NewObject<TNvExtraOptions>(kGroupExtraOptions);
    o.As<INvExtraOptions>()->SetValue("btncolor", "uu");
};

// Not every setter marks a change. A colour equal to the current one does not, and the item name,
// top position and X setters do not mark even when the value differs, while the rectangle and tab
// size setters do. Font names compare with case, so arial differs from Arial, but option keys and
// values compare without case, so BTNCOLOR=UU matches btncolor=uu.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChangedMarking,
    testing::Values(
        ChangeCase{"item_color_same", MakeItem, [](auto& o) { o.template As<INvListItem>()->SetColor(platform::clNone); },
                   false},
        ChangeCase{"item_color_new", MakeItem, [](auto& o) { o.template As<INvListItem>()->SetColor(platform::clRed); },
                   true},
        ChangeCase{"item_name", MakeItem, [](auto& o) { o.template As<INvListItem>()->SetItemName("x"); }, false},
        ChangeCase{"item_rect", MakeItem,
                   [](auto& o) { o.template As<INvListItem>()->SetDimsRect({0, 0, 1, 1}); }, true},
        ChangeCase{"item_toppos", MakeItem, [](auto& o) { o.template As<INvListItem>()->SetTopPos(9); }, false},
        ChangeCase{"misc_font_case", MakeMisc,
                   [](auto& o) { o.template As<INvListMisc>()->SetListFontName("arial"); }, true},
        ChangeCase{"misc_font_same", MakeMisc,
                   [](auto& o) { o.template As<INvListMisc>()->SetListFontName("Arial"); }, false},
        ChangeCase{"misc_x", MakeMisc, [](auto& o) { o.template As<INvListMisc>()->SetX(5); }, false},
        ChangeCase{"misc_tab", MakeMisc, [](auto& o) { o.template As<INvListMisc>()->SetTabSize(4); }, true},
        ChangeCase{"option_case_only", MakeExtra,
                   [](auto& o) { o.template As<INvExtraOptions>()->SetValue("BTNCOLOR", "UU"); }, false},
        ChangeCase{"option_new_value", MakeExtra,
                   [](auto& o) { o.template As<INvExtraOptions>()->SetValue("btncolor", "iu"); }, true},
        ChangeCase{"pick_format", MakeExtra,
                   [](auto& o) {
                       // A block with one non-zero byte differs from the default TPickFormat{} and
                       // so is marked as a change.
                       TPickFormat block{};
                       block[0] = 1;
                       o.template As<INvExtraOptions>()->SetPickFormat(block);
                   },
                   true}),
    [](const auto& info) { return info.param.name; });

// A value that is not a whole number reads as 0 through GetInt. SetInt with a key that differs
// only in case replaces the entry and takes the new spelling. Setting an empty value removes the
// key, and a missing key reads as an empty string.
TEST(ExtraOptions, ValuesIntegersAndPickFormat) {
    TKWODB db(false);
    auto o = db.NewObject<TNvExtraOptions>(kGroupExtraOptions).As<INvExtraOptions>();
    o->SetValue("cmdTopicId", "12a");
    EXPECT_EQ(o->GetInt("cmdTopicId"), 0);
    o->SetInt("CMDTOPICID", -42);
    EXPECT_EQ(o->GetValues(), std::vector<std::string>{"CMDTOPICID=-42"});
    EXPECT_EQ(o->GetInt("cmdtopicid"), -42);
    o->SetValue("cmdTopicId", "");
    EXPECT_TRUE(o->GetValues().empty());
    EXPECT_EQ(o->GetValue("missing"), "");

    EXPECT_EQ(o->GetPickFormat(), TPickFormat{});
    TPickFormat block{};
    // i * 7 wraps to a byte, giving each position a fixed value that a round trip through
    // SetPickFormat must keep.
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 7);
    o->SetPickFormat(block);
    EXPECT_EQ(o->GetPickFormat(), block);
    // Malformed hex gives zeros.
    const auto bytes = Cat({Text("TPF0"), Short("TNvExtraOptions"), {0}, Str("strnvpickformat", "zz"), kEnd});
    // This stream carries no groupId or other properties; only the strnvpickformat text is read.
    auto bad = db.NewObject<TNvExtraOptions>(kGroupExtraOptions);
    platform::TReader(bytes).ReadRootComponent(*ObjectOf(bad));
    EXPECT_EQ(bad.As<INvExtraOptions>()->GetPickFormat(), TPickFormat{});
}

// AssignFromVKN copies through the setters, so dst is marked changed. The source's dims-readable
// flag ends false, and dst needs that flag set before its copied rectangle can be read.
TEST(ListItem, AssignFromVknCopiesThroughSettersAndRestoresFlag) {
    TKWODB db(false);
    auto src = db.NewObject<TNvListItem>(kGroupItem).As<INvListItem>();
    src->SetDimsRect({1, 2, 3, 4});
    src->SetColor(platform::clLime);
    src->SetSelStart(7);
    auto dst = db.NewObject<TNvListItem>(kGroupItem).As<INvListItem>();
    dst->SetChanged(false);
    dst->AssignFromVKN(src);
    EXPECT_TRUE(dst->GetChanged());
    EXPECT_FALSE(src->GetDimsReadable());
    dst->SetDimsReadable(true);
    EXPECT_EQ(dst->GetDimsRect(), (TRect{1, 2, 3, 4}));
    EXPECT_EQ(dst->GetColor(), platform::clLime);
    EXPECT_EQ(dst->GetSelStart(), 7);
}

// Only the item and text classes are registered; TNvListMisc stays unknown to the class registry.
TEST(RecordClasses, ItemAndTextAreRegistered) {
    RegisterRecordClasses();
    EXPECT_TRUE(platform::IsClassRegistered("TNvListItem"));
    EXPECT_TRUE(platform::IsClassRegistered("TNvListData"));
    EXPECT_FALSE(platform::IsClassRegistered("TNvListMisc"));
}

}  // namespace
