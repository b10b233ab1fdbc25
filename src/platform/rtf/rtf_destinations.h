#pragma once
// Destinations: where the text and control words of a group go. A group that starts a
// destination owns it; nested groups share it. The reader hands each destination the
// decoded text, the words it does not handle itself, and the group's end.
#include <QByteArray>
#include <QString>

#include <memory>
#include <string_view>

#include "platform/rtf/rtf_picture.h"
#include "platform/rtf/rtf_reader.h"

namespace platform::rtf {

class Destination {
public:
    virtual ~Destination() = default;
    // A skipping destination sees nothing; the reader only counts its braces.
    virtual bool Skips() const { return false; }
    // Raw destinations get undecoded text bytes (picture hex digits).
    virtual bool Raw() const { return false; }
    virtual int CodePage(const Reader& reader) const { return reader.CurrentCodePage(); }
    virtual void Text(Reader&, const QString&) {}
    virtual void RawBytes(Reader&, std::string_view) {}
    virtual void Binary(Reader&, std::string_view) {}
    // True when the word was taken here.
    virtual bool Word(Reader&, const WordInfo&, const Token&) { return false; }
    // A group nested inside this destination closed.
    virtual void NestedGroupEnded(Reader&) {}
    // The group that started this destination closed.
    virtual void Finish(Reader&) {}
};

class SkipDestination : public Destination {
public:
    bool Skips() const override { return true; }
};

// The document's text (also field results and object results).
class TextDestination : public Destination {
public:
    void Text(Reader& reader, const QString& text) override { reader.AppendText(text); }
};

class FontTableDestination : public Destination {
public:
    int CodePage(const Reader& reader) const override;
    void Text(Reader& reader, const QString& text) override;
    bool Word(Reader& reader, const WordInfo& info, const Token& token) override;
    void NestedGroupEnded(Reader& reader) override { Commit(reader); }
    void Finish(Reader& reader) override { Commit(reader); }

private:
    void Commit(Reader& reader);
    int font_ = -1;
    int codePage_ = 0;
    QString name_;
};

class ColorTableDestination : public Destination {
public:
    void Text(Reader& reader, const QString& text) override;
    bool Word(Reader& reader, const WordInfo& info, const Token& token) override;

private:
    int red_ = 0, green_ = 0, blue_ = 0;
    bool any_ = false;
};

class PictureDestination : public Destination {
public:
    bool Raw() const override { return true; }
    void RawBytes(Reader& reader, std::string_view bytes) override;
    void Binary(Reader& reader, std::string_view bytes) override { data_.append(bytes.data(), static_cast<qsizetype>(bytes.size())); }
    bool Word(Reader& reader, const WordInfo& info, const Token& token) override;
    void Finish(Reader& reader) override;

private:
    int kind_ = 0;  // PictureKind, 0 = unknown
    QByteArray params_;
    BitmapParams bitmap_;
    int picW_ = 0, picH_ = 0, goalW_ = 0, goalH_ = 0, scaleX_ = 100, scaleY_ = 100;
    QByteArray data_;
    int nibble_ = -1;
};

class FieldDestination : public Destination {
public:
    QString instruction;
};

class FieldInstDestination : public Destination {
public:
    explicit FieldInstDestination(FieldDestination* field) : field_(field) {}
    void Text(Reader&, const QString& text) override { field_->instruction += text; }

private:
    FieldDestination* field_;
};

// The {\object ...} group: only its \result is shown; the group itself is kept.
class ObjectDestination : public Destination {
public:
    explicit ObjectDestination(int id) : id_(id) {}
    void Finish(Reader& reader) override;

private:
    int id_;
};

// The target of a HYPERLINK field instruction; empty when it is no hyperlink.
QString HyperlinkTarget(const QString& instruction);

}  // namespace platform::rtf
