#include "app/import_driver.h"

#include <filesystem>
#include <stdexcept>

#include "app/import_text_source.h"
#include "app/opml_converter.h"
#include "app/sticky_notes.h"
#include "app/temp_topic_file.h"
#include "app/app_constants.h"
#include "common/core/path_utils.h"
#include "platform/core/codepage.h"
#include "platform/core/exception.h"
#include "platform/core/ui_port.h"
#include "store/object_store.h"
#include "topics/model/keywords_list.h"
#include "topics/model/topic_list.h"
#include "topics/model/topic_text_writer.h"

namespace app {

namespace {

bool FileExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

// Removes the import's temporary file on every way out of the command.
class TempRemover {
public:
    explicit TempRemover(TTempTopicFile* temp) : temp_(temp) {}
    ~TempRemover() {
        if (!temp_) return;
        try {
            temp_->Close();
            temp_->Remove();
        } catch (...) {
        }
    }

private:
    TTempTopicFile* temp_;
};

}  // namespace

bool CreateEmptyDocument(const std::string& fileName) {
    store::TKWODB db;
    bool result = true;
    try {
        db.Open(fileName, true, store::kFirstObjectRecNum);
    } catch (const std::exception& e) {
        platform::TellError(e.what());
        result = false;
    }
    if (db.IsOpen()) db.Close();
    return result;
}

void FileTopicKeywords(topics::TVTTopicList& topicList, topics::TVTKeywordsList& keywords, const std::string& topicName,
                       const std::string& keywordsText, const std::vector<std::string>& selKeywords) {
    if (!keywordsText.empty()) keywords.AddKeywords(topicList, keywordsText, false, topicName);
    for (size_t i = 0; i < selKeywords.size(); ++i) {
        std::string target = topicName + "::keywords pointer";
        // Appended piece by piece: " " + std::to_string() trips gcc's -Wrestrict.
        if (i > 0) {
            target += ' ';
            target += std::to_string(i + 1);
        }
        keywords.AddKeywords(topicList, selKeywords[i], false, target);
    }
}

void ImportTopicFile(topics::TVTTopicList& topicList, topics::TVTKeywordsList& keywords,
                     const std::string& topicTextFile) {
    auto previous = topicList.onImportTopicKeywords;
    bool filed = false;
    topicList.onImportTopicKeywords = [&](const std::string& name, const std::string& text,
                                          const std::vector<std::string>& sel) {
        if (!topicList.Active() || topicList.IsReadOnly()) return;
        FileTopicKeywords(topicList, keywords, name, text, sel);
        filed = true;
    };
    topicList.isImporting = true;
    auto saveKeywords = [&] {
        store::TKWODB* db = topicList.theKWODB();
        if (!filed || !db || topicList.IsReadOnly()) return;
        keywords.SortKeywords();
        db->SaveTree(keywords, store::kRecKeywordTree);
    };
    try {
        topicList.ImportTopicText(topicTextFile, nullptr, STopicMarker);
    } catch (...) {
        topicList.onImportTopicKeywords = previous;
        topicList.isImporting = false;
        try {
            saveKeywords();
        } catch (const std::exception& e) {
            platform::TellError(e.what());
        }
        throw;
    }
    topicList.onImportTopicKeywords = previous;
    topicList.isImporting = false;
    saveKeywords();
}

void BuildDocumentFromTopicText(const std::string& topicTextFile, const std::string& output) {
    if (FileExists(output)) throw platform::Exception("The output exists already: " + output);
    if (!CreateEmptyDocument(output)) throw platform::Exception(SCanNotCreate + output);
    topics::TVTTopicList list;
    topics::TVTKeywordsList keywords;
    list.SetODBFileName(output);
    list.SetActive(true);
    try {
        ImportTopicFile(list, keywords, topicTextFile);
    } catch (...) {
        list.SetActive(false);
        throw;
    }
    list.SetActive(false);
}

namespace {

bool IsConvertedCase(int caseNumber) {
    return caseNumber == 1 || caseNumber == 2 || caseNumber == 4 || caseNumber == 5 || caseNumber == 6;
}

// The whole source; false when it cannot be read (the user has been told why).
bool ReadSource(const std::string& source, std::string& bytes) {
    try {
        bytes = ReadFileToString(source);
        return true;
    } catch (const ESourceReadError& e) {
        platform::TellError(e.what());
        return false;
    }
}

// Cases 1, 2, 4 and 6 write nothing into their document when a step fails, but
// only cases 5 and 6 stop there.
bool StopsOnFailedConversion(TTextImportCase c) {
    return c == TTextImportCase::StickyNotes || c == TTextImportCase::Opml;
}

// Steps from the topic-text file to the final message, once the empty output exists.
bool ConvertAndImport(IImportHost& host, const std::string& source, const std::string& bytes,
                      const std::string& output, TTextImportCase importCase, const char* doneMessage,
                      std::chrono::system_clock::time_point now) {
    TTempTopicFile temp(source);
    TempRemover remover(&temp);
    bool converted = true;
    if (importCase == TTextImportCase::DelimitedLevels) {
        // Case 3: the source is already topic text; it only comes to the document code page.
        temp.Write(platform::TextFileToCodePage(bytes));
    } else {
        converted = ConvertBytesToTopicText(host, bytes, static_cast<int>(importCase), temp, now);
    }
    temp.Close();
    if (!converted && StopsOnFailedConversion(importCase)) return false;

    if (!host.OpenNewDocument(output)) return false;
    topics::TVTTopicList& list = host.TopicList();
    if (!list.Active()) return false;
    const bool settingsStep = importCase == TTextImportCase::StickyNotes || importCase == TTextImportCase::Opml;
    if (settingsStep) host.ProcessPendingEvents();

    list.isForcedReadOnly = false;
    host.BeginImport();
    try {
        ImportTopicFile(list, host.Keywords(), temp.Path());
    } catch (...) {
        list.isForcedReadOnly = true;
        host.EndImport();
        throw;
    }
    list.isForcedReadOnly = true;
    host.EndImport();
    if (list.topicsCount > 0) platform::TellInfo(doneMessage);
    if (settingsStep) host.LoadSettingsSelectFirst();
    return true;
}

// The overwrite question and the deletion of an existing output; false: stop.
bool ClearExistingOutput(const std::string& output) {
    if (!FileExists(output)) return true;
    if (platform::AskYesNo(OverwriteQuestion(output)) != platform::ModalResult::Yes) return false;
    if (!DeleteExistingOutput(output)) {
        platform::TellError(SCanNotDelete + output);
        return false;
    }
    return true;
}

}  // namespace

bool ConvertToTopicText(IImportHost& host, const std::string& source, int caseNumber, TTempTopicFile& temp,
                        std::chrono::system_clock::time_point now) {
    if (!IsConvertedCase(caseNumber)) return ConvertBytesToTopicText(host, {}, caseNumber, temp, now);
    std::string bytes;
    if (!ReadSource(source, bytes)) {
        temp.Close();
        return false;
    }
    return ConvertBytesToTopicText(host, bytes, caseNumber, temp, now);
}

bool ConvertBytesToTopicText(IImportHost& host, const std::string& bytes, int caseNumber, TTempTopicFile& temp,
                             std::chrono::system_clock::time_point now) {
    if (!IsConvertedCase(caseNumber)) {
        platform::TellError(SCaseNotSupported);
        temp.Close();
        return false;
    }
    const auto importCase = static_cast<TTextImportCase>(caseNumber);
    if (importCase == TTextImportCase::IndentedText || importCase == TTextImportCase::IndentedNames) {
        WriteIndentedTopicText(platform::TextFileToCodePage(bytes), importCase == TTextImportCase::IndentedNames,
                               temp);
        return true;
    }
    std::string topicText;
    topics::TTopicTextWriter writer(topicText);
    bool result = true;
    if (importCase == TTextImportCase::IndentedRtf) {
        host.ConvertIndentedRtf(bytes, writer);
    } else if (importCase == TTextImportCase::StickyNotes) {
        TStickyNotesReader reader;
        result = reader.ReadStickyNotes(bytes, writer, now);
    } else {
        std::string hint;
        TOpmlConverter converter;
        if (!converter.ConvertOpml(bytes, writer, hint)) platform::TellError(SOpmlXmlErrors + hint);
    }
    temp.Write(topicText);
    temp.Close();
    return result;
}

bool RunTextImport(IImportHost& host, const std::string& source, TTextImportCase importCase) {
    host.CloseOpenDocument();
    const std::string output = ImportOutputName(source);
    if (OutputIsSource(source, output)) {
        platform::TellError(SOutputIsSource + output);
        return false;
    }
    // The source is read before anything is asked, deleted or created: a source that
    // cannot be read must not cost the user the document it would have replaced.
    std::string bytes;
    if (!ReadSource(source, bytes)) return false;
    if (!ClearExistingOutput(output)) return false;
    if (!CreateEmptyDocument(output)) {
        platform::TellError(SCanNotCreate + output);
        return false;
    }
    return ConvertAndImport(host, source, bytes, output, importCase, SImportDone, std::chrono::system_clock::now());
}

bool RunStickyNotesImport(IImportHost& host, const TStickyImport& args) {
    if (!VerifyStickyNotesFile(args.stickyFile)) return false;
    if (args.documentsFolder.empty() || !std::filesystem::is_directory(args.documentsFolder)) {
        platform::TellError(SNoDocumentsFolder + args.documentsFolder);
        return false;
    }
    std::string output = DefaultStickyOutput(args.documentsFolder);
    if (FileExists(output)) {
        platform::TellInfo(SStickyOutputExists);
        const std::string chosen =
            args.askOutput ? args.askOutput(args.documentsFolder, std::filesystem::path(output).filename().string())
                           : std::string();
        if (chosen.empty()) return false;
        host.CloseOpenDocument();
        output = common::ChangeExt(chosen, DocumentExt);
        if (!ClearExistingOutput(output)) return false;
    }
    if (!CreateEmptyDocument(output)) {
        platform::TellError(SCanNotCreate + output);
        return false;
    }
    if (args.stickyFile.empty()) {
        platform::TellError(SCanNotFindStickyNotes);
        return false;
    }
    std::string bytes;
    if (!ReadSource(args.stickyFile, bytes)) return false;
    return ConvertAndImport(host, args.stickyFile, bytes, output, TTextImportCase::StickyNotes, SStickyNotesDone,
                            args.clock ? args.clock() : std::chrono::system_clock::now());
}

}  // namespace app
