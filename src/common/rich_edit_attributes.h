#pragma once
// Character and paragraph formats of a base rich edit. Every read and write is one
// round trip to the control's document; nothing is cached. Indents and tab stops are
// in points; the document keeps pixels at 96 per inch (the RTF engine's unit).
#include <QColor>
#include <QFont>
#include <QString>

namespace common {

class TMyRxCustomRichEdit;

enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = unsigned;

enum class TFontPitch { fpDefault, fpVariable, fpFixed };

enum class TAttributeKind { Default = 0, Selection = 1, Word = 2 };

class TMyRxTextAttributes {
public:
    TMyRxTextAttributes(TMyRxCustomRichEdit& owner, TAttributeKind kind) : owner_(owner), kind_(kind) {}

    int Charset() const;
    void SetCharset(int charset);
    // An invalid colour is the automatic colour (the window's text colour).
    QColor Color() const;
    void SetColor(const QColor& color);
    QString Name() const;
    void SetName(const QString& name);
    TFontStyles Style() const;
    void SetStyle(TFontStyles style);
    // Points; there is no writer (a size comes only through AssignFont).
    int Size() const;
    TFontPitch Pitch() const;
    void SetPitch(TFontPitch pitch);
    // The link flag. It says what is a link and changes nothing of the look.
    bool Link() const;
    void SetLink(bool link);

    // Font, size, style, colour (invalid: automatic) in one write.
    void AssignFont(const QFont& font, const QColor& color = QColor());
    // The whole character format of another attributes object.
    void Assign(const TMyRxTextAttributes& source);

private:
    TMyRxCustomRichEdit& owner_;
    TAttributeKind kind_;
};

enum class TParaAlignment { Left = 0, Right = 1, Center = 2, Justify = 3 };

class TMyRxParaAttributes {
public:
    explicit TMyRxParaAttributes(TMyRxCustomRichEdit& owner) : owner_(owner) {}

    TParaAlignment Alignment() const;
    void SetAlignment(TParaAlignment alignment);
    // 0 none, 1 bullet, 2 arabic numbers "1." and so on.
    int Numbering() const;
    void SetNumbering(int numbering);
    // Indent of the first line.
    int FirstIndent() const;
    void SetFirstIndent(int points);
    // Indent of the following lines, relative to the first line.
    int LeftIndent() const;
    void SetLeftIndent(int points);
    int RightIndent() const;
    void SetRightIndent(int points);
    static constexpr int kMaxTabs = 32;
    int Tab(int index) const;
    void SetTab(int index, int points);
    int TabCount() const;
    void SetTabCount(int count);

    void Assign(const TMyRxParaAttributes& source);

private:
    TMyRxCustomRichEdit& owner_;
};

// The document's unit is a pixel at 96 per inch.
inline double PointsToDocument(double points) { return points * 96.0 / 72.0; }
inline int DocumentToPoints(double pixels) { return int(pixels * 72.0 / 96.0 + 1e-6); }

}  // namespace common
