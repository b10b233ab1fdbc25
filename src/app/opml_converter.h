#pragma once
// Case 6: an OPML outline file into topic-text lines. Every `outline` element with
// a "text" attribute is a topic at its nesting level, "_note" and outlines of type
// "note" are body text, and the text of any other element is a topic named after
// the element started last. The file is walked as a stream with an explicit stack,
// so depth costs memory only; entity bombs and external entities are refused or
// left unread by the reader, and an element with far more attributes than any
// outline has is refused before the reader sees it (there its cost grows with
// the square of their count).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace topics {
class TTopicTextWriter;
}

namespace app {

class TTempTopicFile;

inline constexpr const char* SOpmlXmlErrors =
    "The OPML file has xml errors. Please validate and fix this file before using it for import. We can only give "
    "a hint on the problem: ";

// Real outlines carry a handful of attributes per element. Past about a hundred,
// the reader's check of each attribute against the ones before it outweighs the
// rest of its reading; at this limit a file of such elements still reads in time
// linear in its size.
inline constexpr int kMaxOpmlAttributes = 256;

// The reader is given the bytes a piece at a time, so that it never holds the
// whole file in UTF-16.
inline constexpr size_t kOpmlPieceBytes = 64 * 1024;

class TOpmlConverter {
public:
    // The walk's state, named as the import names it.
    std::string opmlElementName;  // the element started last (document code page)
    int32_t opmlLevel = -1;       // -1 until the first topic-making outline

    // Converts the file's bytes. False on an XML error, an element with too many
    // attributes or an encoding nobody knows: then nothing has been written and
    // `hint` holds the message with its line and column.
    bool ConvertOpml(std::string_view bytes, topics::TTopicTextWriter& out, std::string& hint);
    // The same, taking the bytes: they go as they are read, so that a large file is
    // not held whole while the reader holds its own copy of it.
    bool ConvertOpml(std::string&& bytes, topics::TTopicTextWriter& out, std::string& hint);

private:
    bool Convert(std::string_view bytes, std::string* source, topics::TTopicTextWriter& out, std::string& hint);
};

// The case-6 converter on the import's temporary file: an XML error is shown with
// its hint and leaves the file empty; the answer is true in both cases.
bool ConvertOpmlSource(std::string_view bytes, TTempTopicFile& temp);

}  // namespace app
