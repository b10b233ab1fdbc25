#include "app/opml_converter.h"

#include <QXmlStreamReader>
#include <vector>

#include "app/temp_topic_file.h"
#include "platform/codepage.h"
#include "platform/core/ui_port.h"
#include "platform/core/xml_encoding.h"
#include "topics/model/topic_text_writer.h"

namespace app {

namespace {

bool IsXmlBlank(const QString& text) {
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u != ' ' && u != '\t' && u != '\r' && u != '\n') return false;
    }
    return true;
}

// A topic name is one line: a line break inside it would push the level line
// into the body and lose the level.
std::string OpmlOneLine(std::string text) {
    // In place: a name may be megabytes long.
    size_t out = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            c = ' ';
        }
        text[out++] = c;
    }
    text.resize(out);
    return text;
}

std::string Bytes(QStringView text) {
    // Most outline text is ASCII, which every code page holds as it is.
    bool ascii = true;
    for (QChar c : text) {
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        std::string out(static_cast<size_t>(text.size()), '\0');
        for (qsizetype i = 0; i < text.size(); ++i) out[static_cast<size_t>(i)] = static_cast<char>(text[i].unicode());
        return out;
    }
    const QByteArray utf8 = text.toUtf8();
    return platform::Utf8ToCodePage(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

}  // namespace

bool TOpmlConverter::ConvertOpml(std::string_view bytes, topics::TTopicTextWriter& out, std::string& hint) {
    opmlElementName.clear();
    opmlLevel = -1;
    QByteArray utf8;
    try {
        utf8 = QByteArray::fromStdString(platform::XmlBytesToUtf8(bytes));
    } catch (const std::exception& e) {
        hint = e.what();
        return false;
    }

    // Written to a buffer first: an error late in the file must leave nothing.
    std::string buffer;
    topics::TTopicTextWriter lines(buffer);
    lines.Reserve(static_cast<size_t>(bytes.size()));

    // What the reader's constructor from text does (UTF-8 whatever the file's
    // declaration says), without a UTF-16 copy of the file and a UTF-8 one at three
    // bytes a character: the reader shares these bytes.
    QXmlStreamReader xml;
    xml.addData(QString());
    xml.addData(utf8);
    utf8 = QByteArray();
    // One entry per open element below the root: whether a child node has been met.
    std::vector<bool> hasChildren;
    bool inRoot = false;
    QString pending;  // adjacent character data is one text node
    QString lastName;  // opmlElementName as the reader gave it, to convert each name once

    // A child node of the innermost open element appears: the first one raises the level.
    auto childAppears = [&] {
        if (hasChildren.empty() || hasChildren.back()) return;
        hasChildren.back() = true;
        if (opmlLevel > -1) ++opmlLevel;
    };
    auto flushText = [&] {
        if (pending.isEmpty()) return;
        if (!IsXmlBlank(pending)) {
            childAppears();
            lines.WriteTopic(opmlElementName);
            if (opmlLevel > -1) lines.WriteLevel(opmlLevel);
            lines.WriteBodyText(Bytes(pending));
        }
        pending.clear();
    };

    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        switch (token) {
            case QXmlStreamReader::StartElement: {
                if (!inRoot) {
                    // The root is not a node of the walk: neither its name nor its attributes count.
                    inRoot = true;
                    break;
                }
                flushText();
                childAppears();
                if (xml.qualifiedName() != lastName) {
                    lastName = xml.qualifiedName().toString();
                    opmlElementName = Bytes(lastName);
                }
                const QXmlStreamAttributes attributes = xml.attributes();
                const bool isOutline = xml.qualifiedName() == QLatin1String("outline");
                if (isOutline && attributes.hasAttribute(QLatin1String("text"))) {
                    if (opmlLevel == -1) opmlLevel = 0;
                    std::string value = Bytes(attributes.value(QLatin1String("text")));
                    if (attributes.hasAttribute(QLatin1String("type")) &&
                        attributes.value(QLatin1String("type")) == QLatin1String("note")) {
                        lines.WriteBodyText(value);
                    } else {
                        lines.WriteTopic(OpmlOneLine(std::move(value)));
                        lines.WriteLevel(opmlLevel);
                    }
                }
                if (isOutline && attributes.hasAttribute(QLatin1String("_note")))
                    lines.WriteBodyText(Bytes(attributes.value(QLatin1String("_note"))));
                hasChildren.push_back(false);
                break;
            }
            case QXmlStreamReader::EndElement:
                flushText();
                if (hasChildren.empty()) {
                    inRoot = false;  // the root closed
                    break;
                }
                if (hasChildren.back() && opmlLevel > 0) --opmlLevel;
                hasChildren.pop_back();
                break;
            case QXmlStreamReader::Characters:
                if (!inRoot) break;
                if (xml.isCDATA()) {
                    // A CDATA section is a node of its own that writes nothing.
                    flushText();
                    childAppears();
                } else {
                    pending += xml.text();
                }
                break;
            case QXmlStreamReader::Comment:
            case QXmlStreamReader::ProcessingInstruction:
                if (!inRoot) break;
                flushText();
                childAppears();
                break;
            case QXmlStreamReader::EntityReference:
                // An entity the reader does not expand (an external one): never read.
                if (inRoot) flushText();
                break;
            default:
                break;
        }
    }
    if (xml.hasError()) {
        hint = xml.errorString().toStdString() + " (line " + std::to_string(xml.lineNumber()) + ", column " +
               std::to_string(xml.columnNumber()) + ")";
        return false;
    }
    out.Reserve(buffer.size());
    out.Append(buffer);
    return true;
}

bool ConvertOpmlSource(std::string_view bytes, TTempTopicFile& temp) {
    std::string topicText;
    topics::TTopicTextWriter writer(topicText);
    TOpmlConverter converter;
    std::string hint;
    if (!converter.ConvertOpml(bytes, writer, hint)) {
        platform::TellError(SOpmlXmlErrors + hint);
        temp.Close();
        return true;
    }
    temp.Write(topicText);
    temp.Close();
    return true;
}

}  // namespace app
