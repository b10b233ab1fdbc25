#pragma once
// Our own INI file: sections and keys keep the order of the file, lines that are
// not touched (comments, blank lines, unknown sections) are kept as they were, and
// the file is written with CR LF line ends. Section and key names match without
// regard to ASCII letter case. Nothing is written until UpdateFile.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/exception.h"

namespace app {

class EIniFileError : public platform::Exception {
public:
    using platform::Exception::Exception;
};

class TIniFile {
public:
    // Reads the file when it exists; a file that exists but cannot be read raises.
    explicit TIniFile(std::string fileName);

    const std::string& FileName() const { return fileName_; }

    std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const;
    // Decimal value of the key; def when missing or not an integer.
    int64_t ReadInteger(std::string_view section, std::string_view key, int64_t def) const;
    bool ValueExists(std::string_view section, std::string_view key) const;

    // Line breaks in a value would split the line, so each becomes a blank.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, int64_t value);

    // The whole content as written to disk.
    std::string Content() const;
    // Writes the file (created or replaced); raises EIniFileError on failure.
    void UpdateFile() const;

private:
    struct Line {
        std::string text;
        std::string key;  // empty for lines that hold no key
    };
    struct Section {
        std::string name;  // empty for the lines before the first section header
        bool hasHeader = false;
        std::vector<Line> lines;
    };

    void Parse(std::string_view content);
    const Section* FindSection(std::string_view name) const;
    Section& SectionForWrite(std::string_view name);
    static const Line* FindKey(const Section& section, std::string_view key);

    std::string fileName_;
    std::vector<Section> sections_;
};

}  // namespace app
