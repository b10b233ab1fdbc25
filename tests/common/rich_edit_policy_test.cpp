/*
 * Checks three things: the rules that turn offered drag or clipboard data plus editor state into a
 * drop action, the translation of QMimeData into that offered-data description, and the clipboard
 * helpers that read RTF, text and named formats. Small builder functions fill OfferedData and
 * EditorState, so each table row names only the flags its case turns on. A parameterised gtest
 * then runs DecideDrop on every row. The tree-node test depends on call order: each new tree-node
 * MIME object becomes the current drag, and older ones stop resolving. The clipboard test replaces
 * the application clipboard, so it needs a QApplication, and it clears the clipboard when done.
 */
#include <gtest/gtest.h>

#include <QMimeData>
#include <QObject>
#include <QUrl>

#include "common/rich_edit_policy.h"

namespace {

using common::DataOperation;
using common::DropAction;
using common::EditorState;
using common::OfferedData;

// One row of the drop table: name becomes the gtest case name, and expected is compared with what
// DecideDrop returns for data and state.
struct Case {
    const char* name;
    OfferedData data;
    EditorState state;
    DropAction expected;
};

// Each builder starts from a default OfferedData and sets only the fields its case needs, so every
// other flag keeps its default.
OfferedData Files(QStringList files) {
    OfferedData d;
    d.files = std::move(files);
    return d;
}
// text is always set here; rtf and bitmap are optional so rows can offer rich text, or a bitmap
// alongside text.
OfferedData Text(const QString& text, bool rtf = false, bool bitmap = false) {
    OfferedData d;
    d.text = true;
    d.plainText = text;
    d.rtf = rtf;
    d.bitmap = bitmap;
    return d;
}
OfferedData Bitmap() {
    OfferedData d;
    d.bitmap = true;
    return d;
}
OfferedData RtfWithObjects() {
    // The body "x" only gives the RTF some text; the case under test is the rtfHasObjects flag.
    OfferedData d = Text(QStringLiteral("x"), true);
    d.rtfHasObjects = true;
    return d;
}
OfferedData Tree(bool ours) {
    OfferedData d;
    d.treeNodes = true;
    d.treeNodesFromThisProcess = ours;
    return d;
}
// Rows pass positional flags, so order matters: State(Paste, true, false, false, true) means a
// paste being inserted, no Ctrl, no plain-text paste, objects refused. maxLength and length
// default to 0.
EditorState State(DataOperation op, bool insert, bool ctrl = false, bool plainPaste = false, bool refuse = false,
                  int maxLength = 0, int length = 0) {
    EditorState s;
    s.operation = op;
    s.insert = insert;
    s.ctrlDown = ctrl;
    s.plainTextPaste = plainPaste;
    s.refuseObjects = refuse;
    s.maxLength = maxLength;
    s.textLength = length;
    return s;
}

constexpr auto Drop = DataOperation::Drop;
constexpr auto Paste = DataOperation::Paste;
const QString kPic = QStringLiteral("/tmp/a.png");

class DropPolicy : public ::testing::TestWithParam<Case> {};

TEST_P(DropPolicy, Decides) { EXPECT_EQ(common::DecideDrop(GetParam().data, GetParam().state), GetParam().expected); }

// insert false models a drag still moving and true the final drop: a Ctrl drag of one file is
// Accept while moving and InsertFiles on drop. Limit rows: 90 present plus 20 offered is 110,
// above 100, so RefuseMaxText; 90 plus 10 is exactly 100 and is accepted. With maxLength 0, a
// length of 0xFFFFFE plus 2 offered characters is still refused.
INSTANTIATE_TEST_SUITE_P(
    Table, DropPolicy,
    ::testing::Values(
        Case{"file_drag_without_ctrl_refused", Files({kPic}), State(Drop, false), DropAction::Refuse},
        Case{"file_drop_with_ctrl", Files({kPic}), State(Drop, true, true), DropAction::InsertFiles},
        Case{"file_drag_with_ctrl_accepted", Files({kPic}), State(Drop, false, true), DropAction::Accept},
        Case{"file_paste_without_ctrl", Files({kPic}), State(Paste, true), DropAction::InsertFiles},
        Case{"file_drop_plain_paste_refused_even_with_ctrl", Files({kPic}), State(Drop, true, true, true),
             DropAction::Refuse},
        Case{"file_paste_plain_paste_inserted", Files({kPic}), State(Paste, true, false, true),
             DropAction::InsertFiles},
        Case{"two_files_ask", Files({kPic, QStringLiteral("/tmp/b.doc")}), State(Drop, true, true),
             DropAction::AskThenInsertFiles},
        Case{"browser_cache_file_is_no_file", Files({QStringLiteral("C:/x/Temporary Internet Files/p.jpg")}),
             State(Drop, true), DropAction::Accept},
        Case{"objects_refused_with_notice", RtfWithObjects(), State(Paste, true, false, false, true),
             DropAction::RefuseObjectNotice},
        Case{"objects_while_dragging_not_refused", RtfWithObjects(), State(Drop, false, false, false, true),
             DropAction::Accept},
        Case{"tree_nodes_of_this_process", Tree(true), State(Drop, true), DropAction::TreeDrop},
        Case{"tree_nodes_while_dragging", Tree(true), State(Drop, false), DropAction::TreeDrop},
        Case{"tree_nodes_of_another_process", Tree(false), State(Drop, true), DropAction::Accept},
        Case{"tree_nodes_pasted", Tree(true), State(Paste, true), DropAction::Accept},
        Case{"bitmap_and_text_inserts_text", Text(QStringLiteral("hi"), false, true), State(Paste, true),
             DropAction::InsertUnicodeText},
        Case{"bitmap_and_text_even_plain_paste", Text(QStringLiteral("hi"), false, true),
             State(Paste, true, false, true), DropAction::InsertUnicodeText},
        Case{"bitmap_refused", Bitmap(), State(Paste, true, false, false, true), DropAction::RefuseObjectNotice},
        Case{"bitmap_accepted", Bitmap(), State(Paste, true), DropAction::Accept},
        Case{"text_only_editor_without_text", Bitmap(), State(Paste, true, false, true), DropAction::Refuse},
        Case{"text_only_editor_given_rtf", Text(QStringLiteral("t"), true), State(Paste, true, false, true),
             DropAction::InsertPlainText},
        Case{"limit_passed", Text(QString(20, u'x')), State(Paste, true, false, false, false, 100, 90),
             DropAction::RefuseMaxText},
        Case{"limit_kept", Text(QString(10, u'x')), State(Paste, true, false, false, false, 100, 90),
             DropAction::Accept},
        Case{"platform_limit", Text(QString(2, u'x')), State(Paste, true, false, false, false, 0, 0xFFFFFE),
             DropAction::RefuseMaxText},
        Case{"rich_text_accepted", Text(QStringLiteral("t"), true), State(Paste, true), DropAction::Accept}),
    [](const auto& info) { return std::string(info.param.name); });

// Every format is set on one object: the \pict group marks the RTF as holding objects, only the
// local file of the two URLs reaches files, and image/png sets bitmap.
TEST(DropPolicyMime, MapsFormats) {
    QMimeData mime;
    mime.setData(QStringLiteral("text/rtf"), "{\\rtf1 {\\pict 00}}");
    mime.setText(QStringLiteral("plain"));
    mime.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/p.png")), QUrl(QStringLiteral("http://a.com/"))});
    mime.setData(QStringLiteral("image/png"), "x");
    const OfferedData d = common::DescribeMimeData(&mime);
    EXPECT_TRUE(d.rtf);
    EXPECT_TRUE(d.rtfHasObjects);
    EXPECT_EQ(d.files, QStringList{QStringLiteral("/tmp/p.png")});
    EXPECT_TRUE(d.bitmap);
    EXPECT_TRUE(d.text);
    EXPECT_FALSE(d.treeNodes);

    // application/rtf is read as RTF too, and RTF without a picture group reports no objects.
    QMimeData alt;
    alt.setData(QStringLiteral("application/rtf"), "{\\rtf1 x}");
    EXPECT_TRUE(common::DescribeMimeData(&alt).rtf);
    EXPECT_FALSE(common::DescribeMimeData(&alt).rtfHasObjects);
}

// Only the most recent NewTreeNodeMimeData result resolves to its source. Data typed by hand with
// the tree MIME type, or left over from an earlier call, still counts as tree nodes but resolves
// to no source.
TEST(DropPolicyMime, TreeNodesResolveOnlyForTheCurrentDragOfThisProcess) {
    QObject tree;
    std::unique_ptr<QMimeData> first(common::NewTreeNodeMimeData(&tree));
    EXPECT_EQ(common::TreeNodeDragSource(first.get()), &tree);
    EXPECT_TRUE(common::DescribeMimeData(first.get()).treeNodesFromThisProcess);

    QMimeData foreign;
    // This payload is written by hand rather than by NewTreeNodeMimeData, so it must not be taken
    // as coming from this process.
    foreign.setData(QLatin1StringView(common::kTreeNodeMimeType), "0123456789abcdef:1");
    EXPECT_EQ(common::TreeNodeDragSource(&foreign), nullptr);
    EXPECT_TRUE(common::DescribeMimeData(&foreign).treeNodes);
    EXPECT_FALSE(common::DescribeMimeData(&foreign).treeNodesFromThisProcess);

    std::unique_ptr<QMimeData> second(common::NewTreeNodeMimeData(&tree));
    EXPECT_EQ(common::TreeNodeDragSource(first.get()), nullptr);  // an older drag
    EXPECT_EQ(common::TreeNodeDragSource(second.get()), &tree);
}

}  // namespace

#include <QApplication>
#include <QClipboard>
#include <QImage>

#include "common/rich_edit_clipboard.h"

namespace {

// expected is the size LargestPictSize should report for rtf.
struct PictCase {
    const char* name;
    const char* rtf;
    int expected;
};

class LargestPict : public ::testing::TestWithParam<PictCase> {};

TEST_P(LargestPict, Measures) { EXPECT_EQ(common::LargestPictSize(GetParam().rtf), GetParam().expected); }

// "two_lines" and "lone_cr_lines" both expect 6, so CRLF and lone CR breaks inside the picture
// data measure the same. A picture group with no closing brace, or RTF without any picture, gives
// 0.
INSTANTIATE_TEST_SUITE_P(
    Table, LargestPict,
    ::testing::Values(PictCase{"two_lines", "{\\rtf1\r\n{\\pict ab\r\ncd}\r\n}", 6},
                      PictCase{"none", "{\\rtf1 text}", 0},
                      PictCase{"unended", "{\\pict abcdef\nabc", 0},
                      PictCase{"largest_of_two", "{\\pict a\n}\n{\\pict abcdefgh\n0123456789}\n", 13},
                      PictCase{"lone_cr_lines", "{\\pict ab\rcd}", 6}),
    [](const auto& info) { return std::string(info.param.name); });

// The RTF bytes hold a NUL followed by "tail", and both readers return only the part before the
// NUL. The format names "Rich Text Format" and "UniformResourceLocator" resolve to the RTF and the
// URL. Text made only of spaces does not count as text.
TEST(RichEditClipboard, ReadsTheFormatsByTheirPlatformNames) {
    auto* mime = new QMimeData;
    mime->setData(QStringLiteral("text/rtf"), QByteArray("{\\rtf1 x}\0tail", 14));
    mime->setText(QStringLiteral("  "));
    mime->setUrls({QUrl(QStringLiteral("http://a.com/p"))});
    // QClipboard takes ownership of the QMimeData, so the raw new is not deleted here.
    QApplication::clipboard()->setMimeData(mime);
    EXPECT_TRUE(common::ClipboardHasRtf());
    EXPECT_EQ(common::GetClipboardRtf(), QByteArray("{\\rtf1 x}"));
    EXPECT_EQ(common::GetClipboardFormatText(QStringLiteral("Rich Text Format")), QByteArray("{\\rtf1 x}"));
    EXPECT_EQ(common::GetClipboardFormatText(QStringLiteral("UniformResourceLocator")), QByteArray("http://a.com/p"));
    EXPECT_FALSE(common::ClipboardHasText());
    EXPECT_FALSE(common::ClipboardHasTextOnly());

    auto* picture = new QMimeData;
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(Qt::blue);
    // Image and text are offered together, and the text-only check is still expected to report
    // true.
    picture->setImageData(image);
    picture->setText(QStringLiteral("words"));
    QApplication::clipboard()->setMimeData(picture);
    EXPECT_FALSE(common::ClipboardHasRtf());
    EXPECT_TRUE(common::ClipboardHasText());
    EXPECT_TRUE(common::ClipboardHasTextOnly());
    // Clearing keeps this clipboard content from reaching any later test in the same process.
    QApplication::clipboard()->clear();
}

}  // namespace
