/*
 * Reads and writes character and paragraph formats of the owning rich edit. Text attributes go
 * through the owner's ReadCharFormat and EditCharFormat, chosen by kind_, and paragraph attributes
 * go through ReadBlockFormat and EditBlockFormat. Each setter hands the owner a lambda that
 * changes a format, and the owner applies it. A paragraph's first-line position is leftMargin plus
 * textIndent, and the following lines' offset from it is the negated textIndent. Values in points
 * are converted to and from the document's 96-per-inch pixels on every call.
 */
#include "common/rich_edit_attributes.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>

#include "common/rich_edit.h"
#include "platform/rtf/rtf.h"

namespace common {
namespace {

// Windows character set of the text, kept as a property (0: ANSI).
constexpr int kCharsetProperty = QTextFormat::UserProperty + 33;

}  // namespace

// ---- TMyRxTextAttributes ----

int TMyRxTextAttributes::Charset() const { return owner_.ReadCharFormat(kind_).intProperty(kCharsetProperty); }

// The charset is kept in a user property that layout ignores, and Charset() reads 0 when the
// property was never set.
void TMyRxTextAttributes::SetCharset(int charset) {
    owner_.EditCharFormat(kind_, [charset](QTextCharFormat& f) { f.setProperty(kCharsetProperty, charset); });
}

QColor TMyRxTextAttributes::Color() const {
    const QTextCharFormat f = owner_.ReadCharFormat(kind_);
    // An absent foreground, or one with NoBrush, is reported as an invalid colour, which callers
    // treat as the automatic colour.
    if (!f.hasProperty(QTextFormat::ForegroundBrush) || f.foreground().style() == Qt::NoBrush) return {};
    return f.foreground().color();
}

void TMyRxTextAttributes::SetColor(const QColor& color) {
    owner_.EditCharFormat(kind_, [&color](QTextCharFormat& f) {
        // Clearing the foreground, rather than storing an invalid colour, lets the text fall back
        // to the default text colour.
        if (color.isValid())
            f.setForeground(color);
        else
            f.clearForeground();
    });
}

QString TMyRxTextAttributes::Name() const {
    const QTextCharFormat f = owner_.ReadCharFormat(kind_);
    const QStringList families = f.fontFamilies().toStringList();
    // When the format names no family, or its first family is empty, the document's default font
    // family is reported.
    if (!families.isEmpty() && !families.front().isEmpty()) return families.front();
    return owner_.document()->defaultFont().family();
}

void TMyRxTextAttributes::SetName(const QString& name) {
    owner_.EditCharFormat(kind_, [&name](QTextCharFormat& f) { f.setFontFamilies({name}); });
}

TFontStyles TMyRxTextAttributes::Style() const {
    const QTextCharFormat f = owner_.ReadCharFormat(kind_);
    TFontStyles style = 0;
    // Any weight from Bold upward counts as bold. SetStyle writes all four flags, so a flag
    // missing from the set is switched off and the weight becomes Normal.
    if (f.fontWeight() >= QFont::Bold) style |= fsBold;
    if (f.fontItalic()) style |= fsItalic;
    if (f.fontUnderline()) style |= fsUnderline;
    if (f.fontStrikeOut()) style |= fsStrikeOut;
    return style;
}

void TMyRxTextAttributes::SetStyle(TFontStyles style) {
    owner_.EditCharFormat(kind_, [style](QTextCharFormat& f) {
        f.setFontWeight(style & fsBold ? QFont::Bold : QFont::Normal);
        f.setFontItalic(style & fsItalic);
        f.setFontUnderline(style & fsUnderline);
        f.setFontStrikeOut(style & fsStrikeOut);
    });
}

int TMyRxTextAttributes::Size() const {
    const QTextCharFormat f = owner_.ReadCharFormat(kind_);
    // When the format has no point size, the document default's point size is used instead.
    const double points = f.hasProperty(QTextFormat::FontPointSize) ? f.fontPointSize()
                                                                     : owner_.document()->defaultFont().pointSizeF();
    // Truncates, so 10.5 points reads as 10. The small epsilon keeps 11.9999999 from reading as
    // 11.
    return int(points + 1e-6);
}

TFontPitch TMyRxTextAttributes::Pitch() const {
    // Only fpFixed and fpDefault come back. SetPitch clears fixed pitch for both fpDefault and
    // fpVariable.
    return owner_.ReadCharFormat(kind_).fontFixedPitch() ? TFontPitch::fpFixed : TFontPitch::fpDefault;
}

void TMyRxTextAttributes::SetPitch(TFontPitch pitch) {
    owner_.EditCharFormat(kind_, [pitch](QTextCharFormat& f) { f.setFontFixedPitch(pitch == TFontPitch::fpFixed); });
}

bool TMyRxTextAttributes::Link() const {
    const QTextCharFormat f = owner_.ReadCharFormat(kind_);
    // Any one of three flags makes the text a link: the editor's own flag, an RTF hyperlink field,
    // or a detected URL.
    return f.boolProperty(kLinkFlagProperty) || f.boolProperty(platform::rtf::kIsHyperlinkField) ||
           f.boolProperty(platform::rtf::kIsDetectedUrl);
}

void TMyRxTextAttributes::SetLink(bool link) {
    owner_.EditCharFormat(kind_, [link](QTextCharFormat& f) {
        // Setting the link stores only the editor's flag. Clearing it also removes the RTF flags
        // and the anchor properties, so the text stops being an anchor.
        if (link) {
            f.setProperty(kLinkFlagProperty, true);
            return;
        }
        f.clearProperty(kLinkFlagProperty);
        f.clearProperty(platform::rtf::kIsDetectedUrl);
        f.clearProperty(platform::rtf::kIsHyperlinkField);
        f.clearProperty(QTextFormat::AnchorHref);
        f.clearProperty(QTextFormat::IsAnchor);
    });
}

void TMyRxTextAttributes::AssignFont(const QFont& font, const QColor& color) {
    owner_.EditCharFormat(kind_, [&](QTextCharFormat& f) {
        f.setFontFamilies({font.family()});
        // A font sized in pixels reports a point size of -1, so the format's size is left
        // unchanged in that case.
        if (font.pointSizeF() > 0) f.setFontPointSize(font.pointSizeF());
        f.setFontWeight(font.weight());
        f.setFontItalic(font.italic());
        f.setFontUnderline(font.underline());
        f.setFontStrikeOut(font.strikeOut());
        f.setFontFixedPitch(font.fixedPitch());
        if (color.isValid())
            f.setForeground(color);
        else
            f.clearForeground();
    });
}

void TMyRxTextAttributes::Assign(const TMyRxTextAttributes& source) {
    // The source format is read in full before the edit starts, so source and target may share one
    // owner.
    const QTextCharFormat from = source.owner_.ReadCharFormat(source.kind_);
    owner_.EditCharFormat(kind_, [&from](QTextCharFormat& f) {
        const auto properties = from.properties();
        for (auto it = properties.begin(); it != properties.end(); ++it)
            if (it.key() != QTextFormat::ObjectType && it.key() != QTextFormat::ImageName) f.setProperty(it.key(), it.value());
    });
}

// ---- TMyRxParaAttributes ----

TParaAlignment TMyRxParaAttributes::Alignment() const {
    // Only the horizontal bits are tested, with Right checked first. Any other value, including no
    // alignment at all, reads as Left.
    const Qt::Alignment a = owner_.ReadBlockFormat().alignment() & Qt::AlignHorizontal_Mask;
    if (a & Qt::AlignRight) return TParaAlignment::Right;
    if (a & Qt::AlignHCenter) return TParaAlignment::Center;
    if (a & Qt::AlignJustify) return TParaAlignment::Justify;
    return TParaAlignment::Left;
}

void TMyRxParaAttributes::SetAlignment(TParaAlignment alignment) {
    Qt::Alignment a = Qt::AlignLeft;
    switch (alignment) {
    case TParaAlignment::Left: a = Qt::AlignLeft; break;
    case TParaAlignment::Right: a = Qt::AlignRight; break;
    case TParaAlignment::Center: a = Qt::AlignHCenter; break;
    case TParaAlignment::Justify: a = Qt::AlignJustify; break;
    }
    owner_.EditBlockFormat([a](QTextCursor&, QTextBlockFormat& f) { f.setAlignment(a); });
}

namespace {

struct StyleOfNumber {
    int numbering;
    QTextListFormat::Style style;
};
// Links the numbering codes to Qt list styles. Numbering returns the code of the first entry whose
// style matches, and SetNumbering uses the style of any entry whose code matches.
constexpr StyleOfNumber kListStyles[] = {
    {1, QTextListFormat::ListDisc},       {2, QTextListFormat::ListDecimal},
    {3, QTextListFormat::ListLowerAlpha}, {4, QTextListFormat::ListUpperAlpha},
    {5, QTextListFormat::ListLowerRoman}, {6, QTextListFormat::ListUpperRoman},
};

}  // namespace

int TMyRxParaAttributes::Numbering() const {
    QTextCursor cursor = owner_.textCursor();
    // The list is looked up at the start of the selection. A list style missing from the table
    // reads as 1, a bullet.
    cursor.setPosition(cursor.selectionStart());
    const QTextList* list = cursor.currentList();
    if (!list) return 0;
    for (const StyleOfNumber& s : kListStyles)
        if (s.style == list->format().style()) return s.numbering;
    return 1;
}

void TMyRxParaAttributes::SetNumbering(int numbering) {
    if (numbering == 0) {
        // The hanging indent is rewritten using the first-line indent's value before the list is
        // removed.
        SetLeftIndent(FirstIndent());
        QTextCursor cursor = owner_.textCursor();
        const int end = cursor.selectionEnd();
        cursor.setPosition(cursor.selectionStart());
        // Wrapping the edits in one edit block makes the whole removal a single undo step.
        cursor.beginEditBlock();
        while (true) {
            if (QTextList* list = cursor.currentList()) list->remove(cursor.block());
            QTextBlockFormat f = cursor.blockFormat();
            f.setIndent(0);
            cursor.setBlockFormat(f);
            // The loop stops after the block that reaches past the selection end, or at the last
            // block. For example, a selection ending inside the third block processes blocks one
            // to three.
            if (cursor.block().position() + cursor.block().length() > end || !cursor.movePosition(QTextCursor::NextBlock))
                break;
        }
        cursor.endEditBlock();
        return;
    }
    // A list needs room for its marker, so the left indent is raised to at least 10 points. A
    // numbering code not in the table gives a bullet.
    if (LeftIndent() < 10) SetLeftIndent(10);
    QTextListFormat format;
    format.setStyle(QTextListFormat::ListDisc);
    for (const StyleOfNumber& s : kListStyles)
        if (s.numbering == numbering) format.setStyle(s.style);
    format.setIndent(0);
    if (numbering == 2) {
        format.setNumberSuffix(QStringLiteral("."));
    }
    QTextCursor cursor = owner_.textCursor();
    // If the cursor is already in a list, the new format replaces that list's format for all of
    // its items, including items outside the selection. Otherwise a new list is created at the
    // cursor.
    if (QTextList* list = cursor.currentList())
        list->setFormat(format);
    else
        cursor.createList(format);
}

int TMyRxParaAttributes::FirstIndent() const {
    const QTextBlockFormat f = owner_.ReadBlockFormat();
    // Pixels are converted to points with truncation. For example, a first-line edge at 10 px
    // reads as 7 points.
    return DocumentToPoints(f.leftMargin() + f.textIndent());
}

void TMyRxParaAttributes::SetFirstIndent(int points) {
    owner_.EditBlockFormat([points](QTextCursor&, QTextBlockFormat& f) {
        const double offset = -f.textIndent();
        // textIndent is kept, so the following lines move by the same amount as the first line.
        // For example, with points 12 (16 px) and textIndent -8, leftMargin becomes 24: the first
        // line sits at 16 px and the other lines at 24 px.
        f.setLeftMargin(PointsToDocument(points) + offset);
    });
}

int TMyRxParaAttributes::LeftIndent() const { return DocumentToPoints(-owner_.ReadBlockFormat().textIndent()); }

void TMyRxParaAttributes::SetLeftIndent(int points) {
    owner_.EditBlockFormat([points](QTextCursor&, QTextBlockFormat& f) {
        const double first = f.leftMargin() + f.textIndent();
        // The first line's edge is kept in place. For example, with leftMargin 16 and textIndent
        // 0, points 9 (12 px) gives leftMargin 28 and textIndent -12, and the first line stays at
        // 16 px.
        f.setLeftMargin(first + PointsToDocument(points));
        f.setTextIndent(-PointsToDocument(points));
    });
}

int TMyRxParaAttributes::RightIndent() const { return DocumentToPoints(owner_.ReadBlockFormat().rightMargin()); }

void TMyRxParaAttributes::SetRightIndent(int points) {
    owner_.EditBlockFormat([points](QTextCursor&, QTextBlockFormat& f) { f.setRightMargin(PointsToDocument(points)); });
}

int TMyRxParaAttributes::Tab(int index) const {
    const QList<QTextOption::Tab> tabs = owner_.ReadBlockFormat().tabPositions();
    // An index past the existing tabs reads as 0, not as an error.
    if (index < 0 || index >= tabs.size()) return 0;
    return DocumentToPoints(tabs[index].position);
}

void TMyRxParaAttributes::SetTab(int index, int points) {
    // Indexes outside 0 to kMaxTabs-1 are ignored. Missing tabs below the index are padded with
    // left tabs at 0. For example, SetTab(4, 36) on two tabs adds tabs at indexes 2 and 3, then
    // puts index 4 at 48 px.
    if (index < 0 || index >= kMaxTabs) return;
    owner_.EditBlockFormat([index, points](QTextCursor&, QTextBlockFormat& f) {
        QList<QTextOption::Tab> tabs = f.tabPositions();
        while (tabs.size() < index + 1) tabs.append(QTextOption::Tab(0, QTextOption::LeftTab));
        tabs[index].position = PointsToDocument(points);
        f.setTabPositions(tabs);
    });
}

int TMyRxParaAttributes::TabCount() const { return int(owner_.ReadBlockFormat().tabPositions().size()); }

void TMyRxParaAttributes::SetTabCount(int count) {
    // The count is clamped to 0 to kMaxTabs. A longer list is cut off at the end, and a shorter
    // one gets left tabs at 0.
    count = std::clamp(count, 0, kMaxTabs);
    owner_.EditBlockFormat([count](QTextCursor&, QTextBlockFormat& f) {
        QList<QTextOption::Tab> tabs = f.tabPositions();
        while (tabs.size() < count) tabs.append(QTextOption::Tab(0, QTextOption::LeftTab));
        tabs.resize(count);
        f.setTabPositions(tabs);
    });
}

void TMyRxParaAttributes::Assign(const TMyRxParaAttributes& source) {
    const QTextBlockFormat from = source.owner_.ReadBlockFormat();
    owner_.EditBlockFormat([&from](QTextCursor&, QTextBlockFormat& f) {
        // Only alignment, margins, first-line indent and tabs are copied. List membership and the
        // other block properties of the target stay as they are.
        f.setAlignment(from.alignment());
        f.setLeftMargin(from.leftMargin());
        f.setTextIndent(from.textIndent());
        f.setRightMargin(from.rightMargin());
        f.setTabPositions(from.tabPositions());
    });
}

}  // namespace common
