/*
 * Keeps a settings file as its lines in order, grouped into sections, so writing a value changes
 * only its own line while comments, blank lines and unkeyed lines stay as they were. The
 * constructor reads and parses the whole file; a missing file gives an empty one. Reads find the
 * first section and the first key that match without regard to ASCII case. Writes change or add
 * lines in memory only; nothing reaches the disk until UpdateFile writes Content(), which ends
 * every line with CR LF.
 */
#include "app/ini_file.h"

#include "app/whole_file.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>

#include "common/core/text_utils.h"
#include "topics/model/text_lines.h"

namespace app {
namespace {

// Only spaces and TABs are trimmed; other whitespace stays part of names and values.
std::string_view Trim(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// A line break would split the entry, so each CR or LF becomes a space: "a\r\nb" is written as "a
// b".
std::string OneLine(std::string_view value) {
    std::string result(value);
    for (char& c : result) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return result;
}

}  // namespace

TIniFile::TIniFile(std::string fileName) : fileName_(std::move(fileName)) {
    std::ifstream in(fileName_, std::ios::binary);
    if (!in) {
        if (errno == ENOENT) return;
        throw EIniFileError("Cannot read the settings file " + fileName_ + ": " + std::strerror(errno));
    }
    std::ostringstream content;
    content << in.rdbuf();
    // bad() after the copy means reading failed partway; that raises without a system reason.
    if (in.bad()) throw EIniFileError("Cannot read the settings file " + fileName_);
    Parse(content.str());
}

void TIniFile::Parse(std::string_view content) {
    // This header-less first section holds the lines before the first header, so leading comments
    // survive a rewrite.
    sections_.push_back(Section{});
    for (std::string& text : topics::SplitTextLines(content)) {
        std::string_view trimmed = Trim(text);
        // A header is a trimmed line of at least two characters in brackets, and its name is
        // trimmed too: "[ Main ]" gives "Main"; a repeated header makes another section that
        // lookups never reach.
        if (trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']') {
            sections_.push_back(Section{std::string(Trim(trimmed.substr(1, trimmed.size() - 2))), true, {}});
            continue;
        }
        Line line{std::move(text), {}};
        std::string_view view = line.text;
        auto eq = view.find('=');
        // A line gets a key only when it has '=' and is not a ';' comment; the key is the trimmed
        // text before the first '='. Other lines keep an empty key and are never matched.
        if (eq != std::string_view::npos && !trimmed.empty() && trimmed.front() != ';') {
            line.key = std::string(Trim(view.substr(0, eq)));
        }
        sections_.back().lines.push_back(std::move(line));
    }
}

const TIniFile::Section* TIniFile::FindSection(std::string_view name) const {
    for (const Section& section : sections_) {
        // The header-less first section is never found by name, so keys before the first header
        // cannot be read.
        if (section.hasHeader && common::SameTextAscii(section.name, name)) return &section;
    }
    return nullptr;
}

const TIniFile::Line* TIniFile::FindKey(const Section& section, std::string_view key) {
    // The first matching key wins; later duplicates stay in the text but are not read.
    for (const Line& line : section.lines) {
        if (!line.key.empty() && common::SameTextAscii(line.key, key)) return &line;
    }
    return nullptr;
}

bool TIniFile::ValueExists(std::string_view section, std::string_view key) const {
    const Section* s = FindSection(section);
    return s && FindKey(*s, key);
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) const {
    const Section* s = FindSection(section);
    const Line* line = s ? FindKey(*s, key) : nullptr;
    if (!line) return std::string(def);
    // The value is the text after the first '=', trimmed, with one pair of matching quotes
    // removed: "\"a b\"" gives "a b", while "\"a b" keeps its quote.
    std::string_view value = Trim(std::string_view(line->text).substr(line->text.find('=') + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
}

int64_t TIniFile::ReadInteger(std::string_view section, std::string_view key, int64_t def) const {
    std::string text = ReadString(section, key, "");
    int64_t value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // One leading '+' is skipped, as from_chars does not take it; the whole text must then parse,
    // so "+12" gives 12, while "12x", an empty value or one out of int64 range gives def.
    if (first != last && *first == '+') ++first;
    auto [end, ec] = std::from_chars(first, last, value);
    return (ec == std::errc() && end == last && first != last) ? value : def;
}

TIniFile::Section& TIniFile::SectionForWrite(std::string_view name) {
    for (Section& section : sections_) {
        if (section.hasHeader && common::SameTextAscii(section.name, name)) return section;
    }
    // A new section stands after a blank line when anything precedes it.
    if (!sections_.empty()) {
        Section& last = sections_.back();
        bool empty = !last.hasHeader && last.lines.empty();
        // A blank line is added unless nothing precedes (only the empty header-less section) or
        // the last section already ends blank; a header with no lines also gets one.
        if (!empty && (last.lines.empty() || !Trim(last.lines.back().text).empty())) {
            last.lines.push_back(Line{});
        }
    }
    sections_.push_back(Section{std::string(name), true, {}});
    return sections_.back();
}

void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    Section& s = SectionForWrite(section);
    for (Line& line : s.lines) {
        // An existing key keeps the spelling it was read with; its line is rebuilt as key=value,
        // so spaces around '=' are lost.
        if (!line.key.empty() && common::SameTextAscii(line.key, key)) {
            line.text = line.key + "=" + OneLine(value);
            return;
        }
    }
    // New keys go after the last non-blank line, so a section's blank separator stays last.
    auto at = s.lines.end();
    while (at != s.lines.begin() && Trim(std::prev(at)->text).empty()) --at;
    s.lines.insert(at, Line{std::string(key) + "=" + OneLine(value), std::string(key)});
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, int64_t value) {
    WriteString(section, key, std::to_string(value));
}

std::string TIniFile::Content() const {
    std::string out;
    for (const Section& section : sections_) {
        // Headers are written from their trimmed names, so "[ Main ]" comes back as "[Main]".
        if (section.hasHeader) out += "[" + section.name + "]\r\n";
        for (const Line& line : section.lines) out += line.text + "\r\n";
    }
    return out;
}

void TIniFile::UpdateFile() const {
    // WriteWholeFile answers empty on success and the reason otherwise; that reason goes into the
    // raised error.
    const std::string failure = WriteWholeFile(fileName_, Content());
    if (!failure.empty()) throw EIniFileError("Cannot write the settings file " + fileName_ + ": " + failure);
}

}  // namespace app
