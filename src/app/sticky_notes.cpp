/*
 * Turns a Sticky Notes file, a compound storage file held in memory, into a topic document.
 * ReadStickyNotes checks the bytes and opens a root storage over them. WalkStickyStorage then
 * visits that storage and each sub-storage depth first: a "Version" stream holding 2 gives a "How
 * to use" topic, and each "0" stream gives a numbered note topic. RTF notes are cut at the end of
 * their outer group by RtfGroupEnd, and StickyNoteText guards them line by line. The remaining
 * functions find the input and default output files and check that the input can be read.
 */
#include "app/sticky_notes.h"

#include <QDateTime>
#include <QDir>
#include <QLocale>
#include <QStandardPaths>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/import_text_source.h"
#include "common/core/text_utils.h"
#include "common/special_folders.h"
#include "platform/codepage.h"
#include "platform/compound_file.h"
#include "platform/path_text.h"
#include "platform/core/ui_port.h"
#include "topics/model/text_lines.h"
#include "topics/model/topic_text_writer.h"

namespace app {

namespace {

// The error_code overload keeps a failing lookup from throwing, so any error counts as missing; an
// empty path is missing without a lookup.
bool Exists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::exists(path, ec);
}

// ASCII only, whatever the locale: bytes at or above 0x80 are neither letters nor digits, so they
// end a control word.
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Little-endian: bytes 02 00 00 00 give 2. The caller must pass at least four bytes.
uint32_t ReadLE32(std::string_view b) {
    return static_cast<uint32_t>(static_cast<unsigned char>(b[0])) |
           static_cast<uint32_t>(static_cast<unsigned char>(b[1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(b[2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(b[3])) << 24;
}

}  // namespace

bool IsWindows7OrLater() { return true; }

// Empty both when there is no data location and when the file is not there, so callers test only
// for empty.
std::string GetStickyNotesFile() {
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataHome.isEmpty()) return {};
    const std::string file = platform::PathFromQString(QDir(dataHome).filePath("Microsoft/Sticky Notes/StickyNotes.snt"));
    return Exists(file) ? file : std::string();
}

std::string DefaultStickyOutput(const std::string& documentsFolder) {
    return (std::filesystem::path(documentsFolder) / SStickyOutputName).string();
}

// Both outputs are reset first, so an early return leaves exists false and fileName empty.
void GetDefaultStickyOutput(bool& exists, std::string& fileName) {
    exists = false;
    fileName.clear();
    // The special-folder call makes a missing documents folder, as the shell's did.
    const QString documents = common::GetSpecialFolder(common::TSpecialFolder::sfPersonal);
    if (documents.isEmpty()) return;
    fileName = DefaultStickyOutput(platform::PathFromQString(documents));
    exists = Exists(fileName);
}

// The whole file is read only to prove that it can be, and its content is dropped. A read error
// for a file in use asks the user to stop Sticky Notes; any other error is reported with its
// message.
bool VerifyStickyNotesFile(const std::string& file) {
    if (!IsWindows7OrLater()) {
        platform::TellError(SOnlyWindows7);
        return false;
    }
    if (file.empty()) {
        platform::TellError(SCanNotFindStickyNotes);
        return false;
    }
    try {
        ReadFileToString(file);
        return true;
    } catch (const ESourceReadError& e) {
        if (e.InUse())
            platform::TellInfo(SStopStickyNotes);
        else
            platform::TellError(SVerifyStickyError + std::string(e.what()));
        return false;
    }
}

std::string StickyHowToUse(std::chrono::system_clock::time_point now) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(ms);
    const QLocale locale = QLocale::system();
    // The stamp is the system locale's short date and long time, converted to the code page before
    // it joins the narrow text.
    const QString stamp =
        locale.toString(when.date(), QLocale::ShortFormat) + ' ' + locale.toString(when.time(), QLocale::LongFormat);
    return "You saved these copies of your sticky notes on " + platform::ToCodePage(stamp) +
           "\r\n\r\n"
           "This is a Varnook document containing a copy of your sticky notes. You can browse or search through the "
           "notes easily in this document.\r\n\r\n"
           "Each note is a topic of its own, numbered in the order the notes were kept, with its text and "
           "formatting as the note had them.\r\n\r\n"
           "The Sticky Notes file was only read; this document is a copy, and changes made to the notes later do "
           "not reach it. Import the notes again to get a fresh copy.";
}

// Returns the offset just past the brace that closes the first group, or npos when the text ends
// first. Escaped braces and \binN data do not count. For "{\rtf1 \{x}tail", \rtf1 and its space
// are skipped, \{ is skipped, and the result is 11, the length of "{\rtf1 \{x}".
size_t RtfGroupEnd(std::string_view rtf) {
    int depth = 0;
    size_t i = 0;
    while (i < rtf.size()) {
        const char c = rtf[i];
        if (c == '{') {
            ++depth;
            ++i;
        } else if (c == '}') {
            ++i;
            if (--depth == 0) return i;
        } else if (c == '\\') {
            ++i;
            if (i >= rtf.size()) break;
            if (!IsLetter(rtf[i])) {
                ++i;  // a control symbol: \{ \} \\ and the others
                continue;
            }
            const size_t wordStart = i;
            while (i < rtf.size() && IsLetter(rtf[i])) ++i;
            const std::string_view word = rtf.substr(wordStart, i - wordStart);
            const bool negative = i < rtf.size() && rtf[i] == '-';
            if (negative) ++i;
            uint64_t param = 0;
            bool hasParam = false;
            while (i < rtf.size() && IsDigit(rtf[i])) {
                // Once the value reaches 2^40 it stops growing, so a long digit run cannot
                // overflow; the remaining digits are still consumed.
                if (param < (uint64_t{1} << 40)) param = param * 10 + static_cast<uint64_t>(rtf[i] - '0');
                hasParam = true;
                ++i;
            }
            // The single space that ends a control word belongs to it and is not text.
            if (i < rtf.size() && rtf[i] == ' ') ++i;
            // \binN: N bytes of data that may hold anything, braces included.
            if (word == "bin" && hasParam && !negative) i += static_cast<size_t>(std::min<uint64_t>(param, rtf.size() - i));
        } else {
            ++i;
        }
    }
    return std::string_view::npos;
}

std::string StickyNoteText(std::string_view bytes) {
    size_t end = RtfGroupEnd(bytes);
    // With neither a closed group nor a NUL, find gives npos as well, and substr then takes the
    // whole input.
    if (end == std::string_view::npos) end = bytes.find('\0');
    const std::string_view note = bytes.substr(0, end);
    std::string out;
    out.reserve(note.size() + 16);
    size_t start = 0;
    for (;;) {
        size_t stop = start;
        while (stop < note.size() && note[stop] != '\r' && note[stop] != '\n') ++stop;
        const std::string_view line = note.substr(start, stop - start);
        // RTF keeps its meaning with an empty group before any text. Only lines
        // starting with a letter of the marker or headers can need one.
        const unsigned char first = line.empty() ? 0 : static_cast<unsigned char>(line[0]);
        // A cheap first-byte screen: lines starting with any other byte are copied unguarded
        // without calling NeedsBodyGuard.
        if ((first >= 0x80 || first == 'T' || first == 't' || first == '~') && topics::NeedsBodyGuard(line))
            out += "{}";
        out += line;
        if (stop == note.size()) break;
        size_t next = stop + 1;
        // CR followed by LF is one break and both bytes are copied; a lone CR or LF is copied
        // alone. The line endings therefore stay as the note had them.
        if (note[stop] == '\r' && next < note.size() && note[next] == '\n') ++next;
        out += note.substr(stop, next - stop);
        start = next;
    }
    return out;
}

// Returns false only for empty bytes or bytes that are not storage data, after telling the user.
// It returns true even when the walk wrote only an error topic. Notes are numbered from 1 on every
// call.
bool TStickyNotesReader::ReadStickyNotes(std::string_view bytes, topics::TTopicTextWriter& out,
                                         std::chrono::system_clock::time_point now) {
    stickyNoteNumber = 1;
    now_ = now;
    if (bytes.empty() || !platform::IsStorageData(bytes)) {
        platform::TellError(SUnrecognizedSticky);
        return false;
    }
    platform::TCompoundReadScope scope;
    // The notes take about the room the file does.
    out.Reserve(bytes.size());
    std::unique_ptr<platform::TRootStorage> root = platform::TRootStorage::OverMemory(bytes);
    WalkStickyStorage(*root, out);
    return true;
}

void TStickyNotesReader::WalkStickyStorage(platform::TStorage& storage, topics::TTopicTextWriter& out) {
    // Writes one storage's streams and lists its sub-storages (none after a version it does not know).
    auto streams = [&](platform::TStorage& s, std::vector<std::string>& subs) {
        std::vector<platform::TStreamEntry> list;
        s.ListElements(list, subs);
        // An empty storage writes an error topic, but subs keeps what ListElements put there, so
        // its sub-storages are still walked.
        if (list.empty()) {
            out.WriteTopic("Error Found");
            out.WriteBodyLine("There is no data in file.");
            return;
        }
        for (const platform::TStreamEntry& entry : list) {
            if (entry.name == "Version") {
                platform::TStorageStream stream(entry.name, &s);
                const std::string head = stream.ReadAll().substr(0, 4);
                // Only version 2 is accepted. Otherwise an error topic is written, any later
                // streams of this storage are skipped, and subs is cleared so nothing below it is
                // walked. Topics already written stay in the output.
                if (head.size() < 4 || ReadLE32(head) != 2) {
                    out.WriteTopic("Error Found");
                    out.WriteBodyLine("Version of file format not recognized.");
                    subs.clear();
                    return;
                }
                out.WriteTopic("How to use");
                out.WriteBodyText(StickyHowToUse(now_));
            } else if (entry.name == "0") {
                platform::TStorageStream stream(entry.name, &s);
                const std::string note = stream.ReadAll();
                out.WriteTopic("note " + std::to_string(stickyNoteNumber));
                // RTF notes are appended raw after guarding, with a CRLF so the next topic starts
                // on its own line; other notes go through WriteBodyText.
                if (common::TextStartsWith(note, "{\\rtf")) {
                    out.Append(StickyNoteText(note));
                    out.Append("\r\n");
                } else {
                    out.WriteBodyText(note);
                }
                ++stickyNoteNumber;
            }
        }
    };

    // Depth first without recursion: a frame per open storage, with the names of
    // its sub-storages still to walk.
    struct Frame {
        // Owns an opened child storage; it is null for the root, which the caller owns. A frame
        // stays on the stack until all its children are walked, so a parent always outlives its
        // children.
        std::unique_ptr<platform::TStorage> owned;
        platform::TStorage* storage;
        std::vector<std::string> subs;
        size_t next = 0;
    };
    std::vector<Frame> stack;
    auto enter = [&](std::unique_ptr<platform::TStorage> owned, platform::TStorage& s) {
        Frame frame{std::move(owned), &s, {}, 0};
        streams(s, frame.subs);
        stack.push_back(std::move(frame));
    };
    enter(nullptr, storage);
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next >= top.subs.size()) {
            stack.pop_back();
            continue;
        }
        // The name and top.storage are taken before enter pushes a frame, because push_back can
        // move the frames and leave top dangling.
        const std::string name = top.subs[top.next++];
        // Sub-storages are opened in the order listed, and each is walked completely before its
        // next sibling.
        auto child = std::make_unique<platform::TStorage>(name, top.storage);
        platform::TStorage& ref = *child;
        enter(std::move(child), ref);
    }
}

}  // namespace app
