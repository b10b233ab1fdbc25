#pragma once
// `Lines` of a base rich edit: the shown (wrapped) lines of the control as a string
// list, and rich-text streaming in and out with a selectable format and modes. It
// holds no text of its own; every call goes to the control's document.
#include <QByteArray>
#include <QString>
#include <QStringList>

class QIODevice;

namespace common {

class TMyRxCustomRichEdit;

enum class TRichStreamFormat { sfDefault, sfRichText, sfPlainText };
enum TRichStreamMode : unsigned { smSelection = 1, smPlainRtf = 2, smNoObjects = 4, smUnicode = 8 };
using TRichStreamModes = unsigned;

class TRichEditStrings {
public:
    explicit TRichEditStrings(TMyRxCustomRichEdit& owner) : owner_(owner) {}

    TRichStreamFormat Format = TRichStreamFormat::sfDefault;
    TRichStreamModes Mode = 0;

    // One less than the shown lines when the last one is empty.
    int Count() const;
    // A line without its break, at most 4096 characters; empty for a missing line.
    QString Get(int index) const;
    static constexpr int kMaxLineLength = 4096;
    void Put(int index, const QString& text);
    void Insert(int index, const QString& text);
    void Add(const QString& text) { Insert(Count(), text); }
    void Delete(int index);
    void Clear();
    // The lines joined by CR LF, each followed by one.
    QString Text() const;
    void SetText(const QString& text);
    QStringList ToStringList() const;

    // Stream in: rich text read as RTF falls back to plain text (and plain text to RTF)
    // when the first reading fails; raises ERichEditError "Failed to Load Stream" when
    // the stream cannot be read. The caret ends at the start.
    void LoadFromStream(QIODevice& stream);
    void LoadFromBytes(const QByteArray& bytes);
    // Raises ERichEditError when the stream cannot take the content.
    void SaveToStream(QIODevice& stream) const;
    QByteArray SaveToBytes() const;
    // The extension picks the format: "txt" plain, "rtf" rich; others use Format.
    void LoadFromFile(const QString& fileName);
    void SaveToFile(const QString& fileName) const;

private:
    bool RichStream() const;
    TMyRxCustomRichEdit& owner_;
};

}  // namespace common
