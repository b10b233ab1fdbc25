#pragma once
// The RTF reader: tokens -> group state -> destinations -> QTextCursor.
// The groups around the current one are kept as an undo log (no recursion, no copy
// of the state per group), so nesting depth is bounded only by the input's length.
#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QList>
#include <QString>
#include <QTextCharFormat>
#include <QTextCursor>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtf/rtf.h"
#include "platform/rtf/rtf_tokenizer.h"
#include "platform/rtf/rtf_words.h"

namespace platform::rtf {

class Destination;
class FieldDestination;

struct CharState {
    int font = -1;
    int fontSize = 24;  // half points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    bool hidden = false;
    int color = 0;
    bool operator==(const CharState&) const = default;
};

struct ParaState {
    int leftIndent = 0;  // twips
    int rightIndent = 0;
    int firstIndent = 0;
    int spaceBefore = 0;
    int spaceAfter = 0;
    Qt::Alignment alignment = Qt::AlignLeft;
    QList<int> tabs;  // twips
    bool operator==(const ParaState&) const = default;
};

// What a group inherits from the group around it and may change for itself.
struct GroupState {
    CharState chr;
    ParaState para;
    int unicodeSkip = 1;
    Destination* dest = nullptr;
    FieldDestination* field = nullptr;  // innermost field
    QString link;                       // target of the enclosing HYPERLINK result
    int objectId = 0;                   // enclosing kept object
    bool listLabel = false;             // inside a list label (\listtext, \pntext)
};

// The groups around the current one, as an undo log: a group's opening leaves a
// one-byte mark (its parent's own flags), every change it makes leaves the old
// value, and its closing undoes back to its mark. Memory follows the changes,
// not the nesting: a group that changes one flag costs a few bytes.
class GroupLog {
public:
    enum Kind : uint8_t {
        Font, FontSize, Bold, Italic, Underline, Strike, Hidden, Color,
        LeftIndent, RightIndent, FirstIndent, SpaceBefore, SpaceAfter, Alignment,
        UnicodeSkip, ObjectId, ListLabel, Tabs, Link, Dest, Field,
    };
    void PushMark(uint8_t flags);
    void PushValue(Kind kind, int32_t value);
    bool Empty() const { return size_ == 0; }
    // The last entry; a mark gives its flags.
    bool TopIsMark() const;
    uint8_t PopMark();
    Kind PopValue(int32_t& value);

private:
    void Push(uint8_t byte);
    uint8_t Pop();
    // Fixed blocks: growing never copies what is there.
    std::vector<std::unique_ptr<uint8_t[]>> blocks_;
    size_t size_ = 0;
};

// Where the reader's text and paragraphs go: a document through a cursor, or
// paragraphs handed on as they end. A new block takes the format of the one before.
class ReaderOutput {
public:
    virtual ~ReaderOutput() = default;
    virtual void Begin() {}
    virtual void End() {}
    virtual void InsertBlock() = 0;
    virtual void SetBlockFormat(const QTextBlockFormat& format) = 0;
    virtual void InsertText(const QString& text, const QTextCharFormat& format) = 0;
    virtual void InsertImage(const QImage& image, const QTextImageFormat& format) = 0;
};

struct FontEntry {
    QString name;
    int codePage = 0;  // 0: the document's
};

class Reader {
public:
    Reader(const QByteArray& data, ReaderOutput& output, const ReadOptions& options);
    ~Reader();
    void Run();

    // Services for destinations.
    int CurrentCodePage() const;
    int CodePageOfFont(int font) const;
    std::map<int, FontEntry>& fonts() { return fonts_; }
    std::vector<QColor>& colors() { return colors_; }
    void AppendText(const QString& text);
    void InsertPicture(const QImage& image, const QTextImageFormat& format);
    void FlushRun();
    // Ends the kept object; true when its result put anything into the document.
    bool EndObject(int objectId);
    void InsertObjectMark();
    std::string_view data() const { return data_; }

private:
    void PushGroup(size_t start);
    void PopGroup();
    // Changes of the current group's state, logged so that its end undoes them.
    void Set(GroupLog::Kind kind, int32_t value);
    void SetTabs(const QList<int>& tabs);
    void SetLink(const QString& link);
    void SetDest(Destination* dest);
    void SetField(FieldDestination* field);
    template <class T>
    void SetSaved(GroupLog::Kind kind, T& slot, std::vector<T>& saved, T value);
    void Own(std::unique_ptr<Destination> dest);
    int32_t Get(GroupLog::Kind kind) const;
    void Put(GroupLog::Kind kind, int32_t value);
    int EffectiveFont(int font) const { return font < 0 ? defaultFont_ : font; }
    void HandleWord(const Token& token);
    void HandleDestination(const WordInfo& info);
    void HandleSymbol(char symbol);
    void FlushBytes();
    void AddBytes(std::string_view bytes);
    void AddUnit(char16_t unit);
    bool SkipForUnicode(Token& token);
    void EnsureBlock();
    void EndDocument();
    void TakePendingCell();
    void ApplyParagraph();
    QTextCharFormat BuildFormat() const;
    QByteArray CanonicalGroup(size_t start) const;

    std::string_view data_;
    ReaderOutput& out_;
    ReadOptions options_;
    Tokenizer tokenizer_;
    // The current group: its state, its own flags, and how deep it is (0: none open).
    GroupState state_;
    bool started_ = false;  // a token other than "\*" was seen
    bool starred_ = false;  // "\*" seen as the group's first token
    bool owns_ = false;     // the group started the destination at owned_.back()
    size_t depth_ = 0;
    size_t lastGroupStart_ = 0;  // offset of the last "{" read
    GroupLog log_;
    std::vector<std::unique_ptr<Destination>> owned_;
    std::vector<QList<int>> savedTabs_;
    std::vector<QString> savedLinks_;
    std::vector<Destination*> savedDests_;
    std::vector<FieldDestination*> savedFields_;
    std::unique_ptr<Destination> body_;
    std::map<int, FontEntry> fonts_;
    std::vector<QColor> colors_;
    int codePage_ = 1252;
    int defaultFont_ = -1;
    int skipRemaining_ = 0;
    bool sawShpPict_ = false;

    std::string bytes_;
    int bytesCodePage_ = 0;
    QString run_;
    QTextCharFormat runFormat_;
    bool pendingPar_ = false;
    bool blockTouched_ = false;
    int pendingCells_ = 0;  // cells ended since the last text, each owed its tab
    bool ended_ = false;

    int nextObjectId_ = 0;
    QHash<int, QByteArray> objects_;
    int activeObject_ = 0;
    bool objectInserted_ = false;
    int cellsBeforeObject_ = 0;
};

}  // namespace platform::rtf
