#include "viewer/rtf_outline_writer.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <cmath>

#include "common/core/text_utils.h"
#include "platform/codepage.h"
#include "platform/rtf/rtf.h"
#include "topics/model/topic_text_writer.h"
#include "viewer/nv_rich_edit.h"

namespace viewer {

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
QString NameText(const QTextBlock& block) {
    QString text;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (!fragment.charFormat().boolProperty(platform::rtf::kListLabel)) text += fragment.text();
    }
    return OneLine(text);
}

}  // namespace

void WriteIndentedTopics(QTextDocument& document, topics::TTopicTextWriter& out, int codePage) {
    const bool undo = document.isUndoRedoEnabled();
    document.setUndoRedoEnabled(false);

    int level = 0;
    int previousNameIndent = 0;
    int firstNameIndent = 0;
    bool seenName = false;
    bool inNameRun = false;
    QString linkAddress;  // the name of a link topic, which its body starts with
    QTextBlock bodyFirst, bodyLast;
    const platform::rtf::WriteOptions rtfOptions{codePage};

    auto append = [&](const QByteArray& rtf) {
        out.Append(std::string_view(rtf.constData(), static_cast<size_t>(rtf.size())));
    };
    // The topic text is about as long as the document's RTF.
    out.Reserve(static_cast<size_t>(document.characterCount()) * 4);

    auto writeBody = [&] {
        out.WriteLevel(level);
        if (!linkAddress.isEmpty()) {
            // A link topic's target is the first line of its text.
            QTextDocument link;
            link.setDefaultFont(document.defaultFont());
            QTextCursor c(&link);
            c.insertText(linkAddress);
            if (bodyFirst.isValid()) {
                QTextCursor body(&document);
                body.setPosition(bodyFirst.position());
                body.setPosition(bodyLast.position() + bodyLast.length() - 1, QTextCursor::KeepAnchor);
                c.insertBlock(bodyFirst.blockFormat(), bodyFirst.charFormat());
                c.insertFragment(QTextDocumentFragment(body));
            }
            c.select(QTextCursor::Document);
            append(platform::rtf::WriteRtf(c, rtfOptions));
        } else if (bodyFirst.isValid()) {
            QTextCursor body(&document);
            body.setPosition(bodyFirst.position());
            body.setPosition(bodyLast.position() + bodyLast.length() - 1, QTextCursor::KeepAnchor);
            append(platform::rtf::WriteRtf(body, rtfOptions));
        }
        bodyFirst = bodyLast = QTextBlock();
        linkAddress.clear();
    };

    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        const int left = Twips(format.leftMargin());
        if (left > 0) {
            seenName = true;
            if (!inNameRun) {
                if (previousNameIndent != 0) {
                    if (left < previousNameIndent)
                        level = static_cast<int>(std::nearbyint(static_cast<double>(left) / firstNameIndent)) - 1;
                    if (left > previousNameIndent) ++level;
                }
                previousNameIndent = left;
                if (firstNameIndent == 0) firstNameIndent = left;
                inNameRun = true;
                const QString nameText = NameText(block);
                const std::string name = platform::ToCodePage(nameText, codePage);
                if (common::TextStartsWith(name, "http")) {
                    out.WriteTopic("~~jumpfile " + name);
                    linkAddress = nameText;
                } else {
                    out.WriteTopic(name);
                }
            } else {
                if (!bodyFirst.isValid()) bodyFirst = block;
                bodyLast = block;
            }
            // The left indent goes; a hanging first line keeps its hang as the left
            // indent, so that it does not start left of the margin.
            const qreal firstLine = format.textIndent();
            format.setLeftMargin(firstLine < 0 ? -firstLine : 0);
            QTextCursor(block).setBlockFormat(format);
        } else if (seenName && inNameRun) {
            inNameRun = false;
            writeBody();
        }
    }
    // A document that ends inside a run still gives that topic its level and body.
    if (inNameRun) writeBody();
    document.setUndoRedoEnabled(undo);
}

void TNvRichEdit::WriteIndentedTopics(topics::TTopicTextWriter& out) {
    viewer::WriteIndentedTopics(*Editor->document(), out);
    Editor->SetSelection(0, 0, false);
}

}  // namespace viewer
