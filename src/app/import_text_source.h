#pragma once
// The front half of the text imports (cases 2 and 4) that needs no document: the
// output name, the whole source read as bytes, and the temporary topic-text file
// written from it.
#include <string>
#include <string_view>

#include "platform/core/exception.h"

namespace app {

class TTempTopicFile;

inline constexpr const char* SSourceInUse = "The file is in use by another program. Please check and stop that program: ";

// The source can not be read; message() is what the user is told.
class ESourceReadError : public platform::Exception {
public:
    ESourceReadError(const std::string& message, bool inUse) : platform::Exception(message), inUse_(inUse) {}
    // Another program holds the source's lock.
    bool InUse() const { return inUse_; }

private:
    bool inUse_;
};

// The source's full name with its extension replaced by ".varnook".
std::string ImportOutputName(std::string_view source);
// The question asked before an existing output is replaced.
std::string OverwriteQuestion(std::string_view output);

// With "All Files" the source may be chosen as its own output; that is refused.
inline constexpr const char* SOutputIsSource = "The output file would replace the source file: ";
bool OutputIsSource(std::string_view source, std::string_view output);

// The whole file as bytes; empty when it does not exist. A name that is no file
// (a folder, pipe, device or socket), a lock that another program holds on it, or
// a failure to open or read it raises ESourceReadError, at once.
std::string ReadFileToString(const std::string& fileName);

// Reads a text source and brings it to the document code page; an unreadable
// source is reported and answers false.
bool ReadSourceInCodePage(const std::string& source, std::string& text);

// Writes the topic-text lines of case 2 (namesOnly false) or case 4 for the text
// (in the document code page) into temp, and closes it.
void WriteIndentedTopicText(const std::string& text, bool namesOnly, TTempTopicFile& temp);

// Both steps above for one source. When the source cannot be read the user is told
// why and the answer is false (temp stays empty).
bool ConvertIndentedTextSource(const std::string& source, bool namesOnly, TTempTopicFile& temp);

}  // namespace app
