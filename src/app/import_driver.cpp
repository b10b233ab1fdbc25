#include "app/import_driver.h"

#include <filesystem>
#include <stdexcept>

#include "app/import_text_source.h"
#include "app/temp_topic_file.h"
#include "platform/core/codepage.h"
#include "platform/core/exception.h"
#include "platform/core/ui_port.h"
#include "store/kw_odb.h"
#include "topics/model/keywords_list.h"
#include "topics/model/topic_list.h"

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
        if (i > 0) target += " " + std::to_string(i + 1);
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

bool RunTextImport(IImportHost& host, const std::string& source, TTextImportCase importCase) {
    host.CloseOpenDocument();
    const std::string output = ImportOutputName(source);
    if (OutputIsSource(source, output)) {
        platform::TellError(SOutputIsSource + output);
        return false;
    }
    // The source is read before anything is asked, deleted or created: a source that
    // cannot be read must not cost the user the document it would have replaced.
    std::string text;
    if (!ReadSourceInCodePage(source, text)) return false;
    if (FileExists(output)) {
        if (platform::AskYesNo(OverwriteQuestion(output)) != platform::ModalResult::Yes) return false;
        if (!DeleteExistingOutput(output)) {
            platform::TellError(SCanNotDelete + output);
            return false;
        }
    }
    if (!CreateEmptyDocument(output)) {
        platform::TellError(SCanNotCreate + output);
        return false;
    }

    TTempTopicFile temp(source);
    TempRemover remover(&temp);
    if (importCase == TTextImportCase::DelimitedLevels) {
        // Case 3: the source is already topic text, now in the document code page.
        temp.Write(text);
        temp.Close();
    } else {
        WriteIndentedTopicText(text, importCase == TTextImportCase::IndentedNames, temp);
    }

    if (!host.OpenNewDocument(output)) return false;
    topics::TVTTopicList& list = host.TopicList();
    if (!list.Active()) return false;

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
    if (list.topicsCount > 0) platform::TellInfo(SImportDone);
    return true;
}

}  // namespace app
