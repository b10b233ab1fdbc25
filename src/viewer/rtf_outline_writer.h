#pragma once
// An indented RTF document as topic-text lines. Consecutive paragraphs with a left
// indent form a run: the first names a topic, its indent gives the outline level,
// the others (with their left indent removed) become the topic's rich text.
// Paragraphs without a left indent only separate runs.
#include <QByteArray>
#include <QTextDocument>

namespace topics {
class TTopicTextWriter;
}

namespace viewer {

// Indents are compared in twips, as the document gave them. `defaultFont` stands for
// the document's default font in the bodies' RTF.
void WriteIndentedTopics(const QTextDocument& document, topics::TTopicTextWriter& out, int codePage = 1252);
// The same straight from RTF, read a paragraph at a time: the source is never held
// as a document. False (and nothing written) when it is not RTF or is damaged
// beyond reading, as a document would then be read as plain text, which holds no
// indents.
bool WriteIndentedTopics(const QByteArray& rtf, const QFont& defaultFont, topics::TTopicTextWriter& out,
                         int codePage = 1252);

}  // namespace viewer
