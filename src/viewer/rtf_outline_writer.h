#pragma once
// An indented RTF document as topic-text lines. Consecutive paragraphs with a left
// indent form a run: the first names a topic, its indent gives the outline level,
// the others (with their left indent removed) become the topic's rich text.
// Paragraphs without a left indent only separate runs.
#include <QTextDocument>

namespace topics {
class TTopicTextWriter;
}

namespace viewer {

// Indents are compared in twips, as the document gave them. The document's
// paragraph indents are changed (the body paragraphs lose their left indent).
void WriteIndentedTopics(QTextDocument& document, topics::TTopicTextWriter& out, int codePage = 1252);

}  // namespace viewer
