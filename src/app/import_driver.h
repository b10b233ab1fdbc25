#pragma once
// The import road shared by the text imports and the help-document build: an empty
// document is created, a topic-text file is read into it and the keyword lines met
// on the way are filed into the keyword index (records 310/311). Headless: the user
// is told and asked through platform::Ui().
#include <functional>
#include <string>
#include <vector>

namespace topics {
class TVTTopicList;
class TVTKeywordsList;
}  // namespace topics

namespace app {

inline constexpr const char* STopicMarker = "Topic:";
inline constexpr const char* SImportDone =
    "This Varnook document has been created for you in the same location by the same name. You can open it in "
    "Varnook after you exit this tessaly.";
inline constexpr const char* SCanNotDelete = "Can not delete the file ";
inline constexpr const char* SCanNotCreate = "Can not create file ";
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
void ImportTopicFile(topics::TVTTopicList& topicList, topics::TVTKeywordsList& keywords,
                     const std::string& topicTextFile);

// The whole headless road for one topic-text file (the help document's build):
// creates output (which must not exist), imports, closes. Raises on failure.
void BuildDocumentFromTopicText(const std::string& topicTextFile, const std::string& output);

// The import cases the text commands run.
enum class TTextImportCase { IndentedText = 2, DelimitedLevels = 3, IndentedNames = 4 };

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
    // After the reading, also when it failed: free the wait form, reload the
    // keyword page, show the topic the reader left selected.
    virtual void EndImport() {}
};

// Cases 2, 3 and 4 after the source dialog gave `source`. Returns true when the
// new document was imported (the final message has been shown when it has topics).
bool RunTextImport(IImportHost& host, const std::string& source, TTextImportCase importCase);

}  // namespace app
