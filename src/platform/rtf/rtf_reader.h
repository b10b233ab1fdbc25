#pragma once
// The RTF reader: tokens -> group-state stack -> destinations -> QTextCursor.
// Groups are kept on an explicit stack (no recursion), so nesting depth is bounded
// only by the input's length.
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

struct GroupState {
    CharState chr;
    ParaState para;
    int unicodeSkip = 1;
    Destination* dest = nullptr;
    std::unique_ptr<Destination> owned;  // the destination this group started
    FieldDestination* field = nullptr;   // innermost field
    QString link;                        // target of the enclosing HYPERLINK result
    int objectId = 0;                    // enclosing kept object
    size_t groupStart = 0;               // offset of this group's "{"
    bool starred = false;                // "\*" seen as this group's first token
    bool started = false;                // a token other than "\*" was seen
    // Groups nested directly in this one that have changed nothing yet: they are
    // kept as this count instead of copies, so memory follows changes, not nesting.
    size_t repeats = 0;
};

struct FontEntry {
    QString name;
    int codePage = 0;  // 0: the document's
};

class Reader {
public:
    Reader(const QByteArray& data, QTextCursor& cursor, const ReadOptions& options);
    ~Reader();
    void Run();

    // Services for destinations.
    GroupState& state() { return OwnTop(); }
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
    // The innermost group as an entry of its own, ready to be changed.
    GroupState& OwnTop();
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
    QTextCursor& cursor_;
    ReadOptions options_;
    Tokenizer tokenizer_;
    std::vector<GroupState> stack_;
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
    bool pendingCell_ = false;
    bool ended_ = false;

    int nextObjectId_ = 0;
    QHash<int, QByteArray> objects_;
    int activeObject_ = 0;
    bool objectInserted_ = false;
};

}  // namespace platform::rtf
