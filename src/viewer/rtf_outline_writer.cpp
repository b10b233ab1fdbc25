#include "viewer/rtf_outline_writer.h"

#include <QTextBlock>

#include <cmath>
#include <optional>
#include <vector>

#include "common/core/text_utils.h"
#include "platform/codepage.h"
#include "platform/rtf/rtf.h"
#include "topics/model/topic_text_writer.h"

namespace viewer {

namespace rtf = platform::rtf;

namespace {

// The reader keeps lengths in pixels (twips / 15).
int Twips(qreal pixels) { return static_cast<int>(std::lround(pixels * 15.0)); }

// A name is one line of text: the breaks inside its paragraph, its tabs and any
// other control character become blanks.
QString OneLine(QString text) {
    for (QChar& c : text) {
        const char16_t u = c.unicode();
        if (u == QChar::LineSeparator || u == QChar::ParagraphSeparator || u < 0x20 || u == 0x7F) c = ' ';
    }
    return text;
}

// The paragraph's own text: a list paragraph's number or bullet is its numbering,
// shown before it, not part of its name.
QString NameText(const rtf::Paragraph& paragraph, const std::vector<QTextCharFormat>& formats) {
    QString text;
    int from = 0;
    for (const rtf::Paragraph::Run& run : paragraph.runs) {
        const bool label = run.format >= 0 && formats[static_cast<size_t>(run.format)].boolProperty(rtf::kListLabel);
        if (!label) text += QStringView(paragraph.text).mid(from, run.end - from);
        from = run.end;
    }
    return OneLine(text);
}

// The topics of a run of paragraphs as they come: a body paragraph is written once
// the next one tells whether it is the body's last.
class IndentedTopics : public rtf::ParagraphSink {
public:
    IndentedTopics(const QFont& defaultFont, topics::TTopicTextWriter& out, int codePage)
        : defaultFont_(defaultFont), out_(out), rtfOptions_{codePage}, codePage_(codePage) {}

    void TakeParagraph(rtf::Paragraph&& paragraph, const std::vector<QTextCharFormat>& formats) override {
        QTextBlockFormat& format = paragraph.format;
        const int left = Twips(format.leftMargin());
        if (left > 0) {
            seenName_ = true;
            if (!inNameRun_) {
                if (previousNameIndent_ != 0) {
                    if (left < previousNameIndent_)
                        level_ = static_cast<int>(std::nearbyint(static_cast<double>(left) / firstNameIndent_)) - 1;
                    if (left > previousNameIndent_) ++level_;
                }
                previousNameIndent_ = left;
                if (firstNameIndent_ == 0) firstNameIndent_ = left;
                inNameRun_ = true;
                StartTopic(NameText(paragraph, formats));
                return;
            }
            // The left indent goes; a hanging first line keeps its hang as the left
            // indent, so that it does not start left of the margin.
            const qreal firstLine = format.textIndent();
            format.setLeftMargin(firstLine < 0 ? -firstLine : 0);
            Hold(std::move(paragraph), formats);
        } else if (seenName_ && inNameRun_) {
            inNameRun_ = false;
            WriteBody();
        }
    }

    // A document that ends inside a run still gives that topic its level and body.
    void EndDocument() override {
        if (inNameRun_) WriteBody();
    }

private:
    void StartTopic(const QString& nameText) {
        const std::string name = platform::ToCodePage(nameText, codePage_);
        body_.reset();
        if (common::TextStartsWith(name, "http")) {
            out_.WriteTopic("~~jumpfile " + name);
            // A link topic's target is the first line of its text.
            rtf::Paragraph link;
            link.text = nameText;
            link.runs.push_back({static_cast<int>(nameText.size()), rtf::Paragraph::kDefaultFormat});
            static const std::vector<QTextCharFormat> kNoFormats;
            Hold(std::move(link), kNoFormats);
        } else {
            out_.WriteTopic(name);
        }
    }

    void Hold(rtf::Paragraph&& paragraph, const std::vector<QTextCharFormat>& formats) {
        if (held_) {
            if (!body_) body_.emplace(defaultFont_, rtfOptions_);
            body_->Add(*held_, *heldFormats_, true);
        }
        held_ = std::move(paragraph);
        heldFormats_ = &formats;
    }

    void WriteBody() {
        out_.WriteLevel(level_);
        if (held_) {
            if (!body_) body_.emplace(defaultFont_, rtfOptions_);
            body_->Add(*held_, *heldFormats_, false);
            held_.reset();
        }
        if (body_) {
            const QByteArray rtf = body_->Finish();
            out_.Append(std::string_view(rtf.constData(), static_cast<size_t>(rtf.size())));
            body_.reset();
        }
    }

    const QFont defaultFont_;
    topics::TTopicTextWriter& out_;
    const rtf::WriteOptions rtfOptions_;
    const int codePage_;
    int level_ = 0;
    int previousNameIndent_ = 0;
    int firstNameIndent_ = 0;
    bool seenName_ = false;
    bool inNameRun_ = false;
    std::optional<rtf::Paragraph> held_;
    const std::vector<QTextCharFormat>* heldFormats_ = nullptr;
    std::optional<rtf::ParagraphWriter> body_;
};

}  // namespace

void WriteIndentedTopics(const QTextDocument& document, topics::TTopicTextWriter& out, int codePage) {
    // The topic text is about as long as the document's RTF.
    out.Reserve(static_cast<size_t>(document.characterCount()) * 4);
    IndentedTopics topics(document.defaultFont(), out, codePage);
    // The blocks as the reader hands paragraphs on; a format's index is the document's.
    std::vector<QTextCharFormat> formats;
    for (const QTextFormat& format : document.allFormats()) formats.push_back(format.toCharFormat());
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        rtf::Paragraph paragraph;
        paragraph.format = block.blockFormat();
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            paragraph.text += fragment.text();
            paragraph.runs.push_back({static_cast<int>(paragraph.text.size()), fragment.charFormatIndex()});
        }
        topics.TakeParagraph(std::move(paragraph), formats);
    }
    topics.EndDocument();
}

bool WriteIndentedTopics(const QByteArray& rtf, const QFont& defaultFont, topics::TTopicTextWriter& out,
                         int codePage) {
    if (!rtf::IsRtf(rtf)) return false;
    const size_t start = out.Size();
    IndentedTopics topics(defaultFont, out, codePage);
    try {
        rtf::ReadRtf(rtf, topics);
    } catch (const rtf::ERtfError&) {
        out.Truncate(start);
        return false;
    }
    return true;
}

}  // namespace viewer
