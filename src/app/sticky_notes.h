#pragma once
// Case 5: the notes of the Windows 7 Sticky Notes program, kept in one compound
// file, as topics of a new document: "How to use", then "note 1", "note 2", ... with
// each note's RTF as its text. This system has no Sticky Notes program: the file is
// looked for where a copied profile would put it, else the user picks a copy.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {
class TStorage;
}
namespace topics {
class TTopicTextWriter;
}

namespace app {

inline constexpr const char* SStickyNotesDone =
    "A Varnook document has been created that contains the sticky notes. You can open it in Varnook after you "
    "exit this tessaly.";
inline constexpr const char* SCanNotFindStickyNotes = "Can not find Sticky Notes file.";
inline constexpr const char* SOnlyWindows7 =
    "This operation is only supported on Windows 7 or later where Windows 7 Sticky Notes application might be "
    "present.";
inline constexpr const char* SStopStickyNotes =
    "You need to temporarily stop Windows 7 Sticky Notes program in order to read Sticky Notes file.\n\n"
    "To stop Windows 7 Sticky Notes program, find its icon on the task bar and right-click its \"Close Window\" "
    "menu. Then try to get the sticky notes again.";
inline constexpr const char* SVerifyStickyError = "Error occurred when verifying sticky notes file: ";
inline constexpr const char* SUnrecognizedSticky = "Unrecognized sticky notes file format";
inline constexpr const char* SStickyNotesFileName = "StickyNotes.snt";
inline constexpr const char* SStickyOutputName = "Sticky Notes.varnook";

// Always true here: the file format is what matters, not the system.
bool IsWindows7OrLater();
// "Microsoft/Sticky Notes/StickyNotes.snt" under the XDG data home; empty when missing.
std::string GetStickyNotesFile();
// "Sticky Notes.varnook" in the documents folder (made when missing), and whether
// it is there; with no documents folder that can be made the name is empty and
// exists false.
void GetDefaultStickyOutput(bool& exists, std::string& fileName);
std::string DefaultStickyOutput(const std::string& documentsFolder);
// The checks before the import; the user has been told when the answer is false.
bool VerifyStickyNotesFile(const std::string& file);

class TStickyNotesReader {
public:
    int32_t stickyNoteNumber = 1;

    // The file's bytes into topic-text lines. False (with "Unrecognized sticky notes
    // file format" shown) when they are not a compound file; a damaged one raises
    // platform::ECompDocError.
    bool ReadStickyNotes(std::string_view bytes, topics::TTopicTextWriter& out,
                         std::chrono::system_clock::time_point now);
    // One storage and, depth first, the storages under it.
    void WalkStickyStorage(platform::TStorage& storage, topics::TTopicTextWriter& out);

private:
    std::chrono::system_clock::time_point now_{};
};

// "How to use": when the copy was saved, what the document is.
std::string StickyHowToUse(std::chrono::system_clock::time_point now);
// A note's bytes as its topic text: cut after the brace that closes the RTF group;
// a line that would start with the marker or a header gets "{}" in front.
std::string StickyNoteText(std::string_view bytes);
// Where the closing brace of the group opened at 0 ends (one past it); npos when
// the group never closes.
size_t RtfGroupEnd(std::string_view rtf);

}  // namespace app
