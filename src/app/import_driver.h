#pragma once
// The import road shared by the text imports and the help-document build: an empty
// document is created, a topic-text file is read into it and the keyword lines met
// on the way are filed into the keyword index (records 310/311). Headless: the user
// is told and asked through platform::Ui().
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace topics {
class TVTTopicList;
class TVTKeywordsList;
class TTopicTextWriter;
struct TTopicNode;
}  // namespace topics

namespace app {

inline constexpr const char* STopicMarker = "Topic:";
inline constexpr const char* SImportDone =
    "This Varnook document has been created for you in the same location by the same name. You can open it in "
    "Varnook after you exit this tessaly.";
inline constexpr const char* SCanNotDelete = "Can not delete the file ";
inline constexpr const char* SCanNotCreate = "Can not create file ";
// Once the new document has the output's name, what could not be done after it.
inline constexpr const char* SMadeNotOpened = " has been created, but it could not be opened";
inline constexpr const char* SMadeTopicNotShown = " has been created, but a topic of it could not be shown";
inline constexpr const char* SImportingTopics = "Importing topics";
inline constexpr const char* SKeywordsCaption = "Keywords";

// Creates a new, empty document file (first object record 500). On failure the
// store's message is shown and the answer is false.
bool CreateEmptyDocument(const std::string& fileName);

// Files one topic's keyword lines into the keyword index (targets "T", then
// "T::keywords pointer", "T::keywords pointer 2", ...). Nothing is saved here.
void FileTopicKeywords(topics::TVTTopicList& topicList, topics::TVTKeywordsList& keywords, const std::string& topicName,
                       const std::string& keywordsText, const std::vector<std::string>& selKeywords);

// Reads a topic-text file into the open, writable document and files its keywords.
// The keyword tree is sorted and saved once when the reading ends, also when it
// failed or was cancelled (what was filed is kept); then the reader's error goes on.
// The document's writes gather into large pieces meanwhile; all of them are in the
// file when this returns.
void ImportTopicFile(topics::TVTTopicList& topicList, topics::TVTKeywordsList& keywords,
                     const std::string& topicTextFile);

// The whole headless road for one topic-text file (the help document's build):
// creates output (which must not exist), imports, closes. Raises on failure.
void BuildDocumentFromTopicText(const std::string& topicTextFile, const std::string& output);

// The six import cases, numbered as the commands number them.
enum class TTextImportCase {
    IndentedRtf = 1,
    IndentedText = 2,
    DelimitedLevels = 3,
    IndentedNames = 4,
    StickyNotes = 5,
    Opml = 6
};

inline constexpr const char* SCaseNotSupported = "ERROR: case not supported";

class TTempTopicFile;

// What the import road needs of the viewer frame.
class IImportHost {
public:
    virtual ~IImportHost() = default;
    // Closes the open document (acCloseFileExecute).
    virtual void CloseOpenDocument() = 0;
    // Opens the new document (must-exist false); false when it could not be opened
    // (the reason has been shown).
    virtual bool OpenNewDocument(const std::string& fileName) = 0;
    virtual topics::TVTTopicList& TopicList() = 0;
    virtual topics::TVTKeywordsList& Keywords() = 0;
    // Brackets the reading with the wait form ("Importing topics", no Cancel).
    virtual void BeginImport() {}
    // After the reading, also when it failed: free the wait form; when it
    // completed, reload the keyword page and show the topic the reader left
    // selected (a failed import's document is not kept).
    virtual void EndImport(bool completed) {}
    // Case 1: the indented RTF document's topic-text lines (through the work editor).
    virtual void ConvertIndentedRtf(const std::string& rtf, topics::TTopicTextWriter& out) {}
    // Cases 5 and 6, once the new document is open: let the queued events run.
    virtual void ProcessPendingEvents() {}
    // Cases 5 and 6 after the reading: the settings step without a settings file,
    // which selects the first shown topic.
    virtual void LoadSettingsSelectFirst() {}
    // The document an import builds under a temporary name while the one it will
    // replace stays: opened as the new one is, but its name reaches no recent
    // files, last folder, visited topics or settings file.
    virtual bool OpenWorkDocument(const std::string& fileName) { return OpenNewDocument(fileName); }
    // Closes it, writing nothing back; false when closing failed (the reason has
    // been shown).
    virtual bool CloseWorkDocument() {
        CloseOpenDocument();
        return true;
    }
    // Selects and shows a topic of the document reopened under its own name.
    virtual void ShowImportedTopic(topics::TTopicNode* node) {}
    // The open work document has taken the name it was opened by: from now on it is
    // recorded as any opened document is.
    virtual void WorkDocumentNamed() {}
};

// Every import writes its topic-text file before anything is asked, deleted or
// created. A converter that fails (an OPML file with XML errors, a Sticky Notes
// file the reader refuses or cannot read) then stops the command when a document
// of the output's name exists; without one the empty document is still made. A
// topic-text file the disk refuses makes none.
// Over an existing document the new one is built under a temporary name beside it
// and takes its place only when the import is complete.

// Writes the temporary topic-text file for case 1, 2, 4, 5 or 6 from the source.
// False when the source cannot be read (the user has been told why), the case is
// not supported ("ERROR: case not supported"), or the Sticky Notes reader refused
// the file. An OPML file with XML errors answers true and leaves the file empty.
// `now` is the time the Sticky Notes "How to use" topic gives.
bool ConvertToTopicText(IImportHost& host, const std::string& source, int caseNumber, TTempTopicFile& temp,
                        std::chrono::system_clock::time_point now = std::chrono::system_clock::now());
// The same for the source's bytes, already read.
bool ConvertBytesToTopicText(IImportHost& host, std::string bytes, int caseNumber, TTempTopicFile& temp,
                             std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// Cases 1, 2, 3, 4 and 6 after the source dialog gave `source`. Returns true when
// the new document was imported (the final message has been shown when it has topics).
// When the import's work file cannot be made, written or read, the import raises
// "Can not create file " with the output and the system's reason; no document of
// the output's name is left but the one that was there. When the document has
// taken the output's name and a step after it fails (its opening, the settings
// step), one warning says so: "The document ", the output, SMadeNotOpened or
// SMadeTopicNotShown, ": " and the reasons; the answer is still true.
bool RunTextImport(IImportHost& host, const std::string& source, TTextImportCase importCase);

// What case 5 is given instead of a source dialog.
struct TStickyImport {
    // The Sticky Notes file: found in its place or chosen by the user; empty: none.
    std::string stickyFile;
    // The documents folder the output goes to; it must exist.
    std::string documentsFolder;
    // The save dialog, preset with a folder and a file name; empty answer: cancelled.
    std::function<std::string(const std::string& folder, const std::string& name)> askOutput;
    // The time the "How to use" topic gives.
    std::function<std::chrono::system_clock::time_point()> clock = [] { return std::chrono::system_clock::now(); };
};

inline constexpr const char* SStickyOutputExists =
    "A saved Sticky Notes file already exists. Select a new file name if you do not want to overwrite the earlier "
    "saved notes.";
inline constexpr const char* SNoDocumentsFolder = "There is no documents folder to save the notes to: ";

// Case 5: the Sticky Notes file into "Sticky Notes.varnook" in the documents folder.
// The work file stands beside the Sticky Notes file: its failures name it there
// (TempTopicFileName of that file), not the output.
bool RunStickyNotesImport(IImportHost& host, const TStickyImport& args);

}  // namespace app
