#include "app/import_driver.h"

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>

#include "app/import_text_source.h"
#include "app/opml_converter.h"
#include "app/replacement_document.h"
#include "app/sticky_notes.h"
#include "app/temp_topic_file.h"
#include "app/app_constants.h"
#include "common/core/path_utils.h"
#include "common/core/temp_file.h"
#include "platform/core/codepage.h"
#include "platform/core/exception.h"
#include "platform/core/ui_port.h"
#include "store/object_store.h"
#include "topics/keyword_collation.h"
#include "topics/model/keywords_list.h"
#include "topics/model/topic_list.h"
#include "topics/model/topic_text_reader.h"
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

// The document's writes gather into large pieces while `work` builds it, and all
// of them are written before this returns. When `work` fails, what gathered is
// written as far as it can be and that failure passes on.
template <class Work>
void WithGatheredWrites(topics::TVTTopicList& list, Work work) {
    store::TKWODB* db = list.theKWODB();
    if (db) db->BeginGathering();
    try {
        work();
    } catch (...) {
        if (db) db->EndGatheringQuietly();
        throw;
    }
    if (db) db->EndGathering();
}

}  // namespace

namespace {

// CreateEmptyDocument's work: empty when the document was made, else the store's message.
std::string MakeEmptyDocument(const std::string& fileName) {
    store::TKWODB db;
    std::string failure;
    try {
        db.Open(fileName, true, store::kFirstObjectRecNum);
    } catch (const std::exception& e) {
        failure = e.what();
    }
    if (db.IsOpen()) db.Close();
    return failure;
}

}  // namespace

bool CreateEmptyDocument(const std::string& fileName) {
    const std::string failure = MakeEmptyDocument(fileName);
    if (!failure.empty()) platform::TellError(failure);
    return failure.empty();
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

namespace {

void ReadTopicFile(topics::TVTTopicList& topicList, topics::TVTKeywordsList& keywords,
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
            platform::TellFailure(e);
        }
        throw;
    }
    topicList.onImportTopicKeywords = previous;
    topicList.isImporting = false;
    saveKeywords();
}

}  // namespace

void ImportTopicFile(topics::TVTTopicList& topicList, topics::TVTKeywordsList& keywords,
                     const std::string& topicTextFile) {
    WithGatheredWrites(topicList, [&] { ReadTopicFile(topicList, keywords, topicTextFile); });
}

void BuildDocumentFromTopicText(const std::string& topicTextFile, const std::string& output) {
    if (FileExists(output)) throw platform::Exception("The output exists already: " + output);
    if (!CreateEmptyDocument(output)) throw platform::Exception(SCanNotCreate + output);
    topics::TVTTopicList list;
    topics::TVTKeywordsList keywords(topics::UserKeywordOrder());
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

// ConvertBytesToTopicText's work; `failed` tells whether the converter reported a
// failure, which an OPML file with XML errors does although the answer is true.
// The OPML converter takes the bytes and lets them go as it reads them.
bool ConvertCase(IImportHost& host, std::string&& bytes, int caseNumber, TTempTopicFile& temp,
                 std::chrono::system_clock::time_point now, bool& failed) {
    failed = false;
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
    // The lines go on into the file as they are made: a long value is not held twice.
    std::string topicText;
    topics::TTopicTextWriter writer(topicText, temp);
    bool result = true;
    if (importCase == TTextImportCase::IndentedRtf) {
        host.ConvertIndentedRtf(bytes, writer);
    } else if (importCase == TTextImportCase::StickyNotes) {
        TStickyNotesReader reader;
        result = reader.ReadStickyNotes(bytes, writer, now);
        failed = !result;
    } else {
        std::string hint;
        TOpmlConverter converter;
        if (!converter.ConvertOpml(std::move(bytes), writer, hint)) {
            platform::TellError(SOpmlXmlErrors + hint);
            failed = true;
        }
    }
    writer.Flush();
    temp.Close();
    return result;
}

// The output could not be made: told once, its cause first.
void TellCanNotCreate(const std::string& output, const std::string& cause) {
    platform::TellError(cause + "\r\n" + SCanNotCreate + output);
}

// A message and the system's reason.
std::string WithReason(const std::string& text, int error) { return text + ": " + std::strerror(error); }

// The empty document for `output`, at `path`; false when it could not be made (told).
bool CreateEmptyOutput(const std::string& path, const std::string& output) {
    const std::string failure = MakeEmptyDocument(path);
    if (!failure.empty()) TellCanNotCreate(output, failure);
    return failure.empty();
}

// The import's work file is its own: a failure to make, write or read it is told of
// `shown`, the file the user knows in the work file's folder (the output beside
// the source), with the system's reason. `shown` is read when the failure comes,
// so it may change meanwhile.
template <class Work>
bool TellingWorkFileFailures(const std::string& shown, Work work) {
    try {
        return work();
    } catch (const ETempTopicFileError& e) {
        throw platform::Exception(SCanNotCreate + shown + ": " + e.Reason());
    } catch (const topics::ETopicTextReadError& e) {
        throw platform::Exception(SCanNotCreate + shown + ": " + e.Reason().message());
    }
}

// The empty document a stopped import leaves when there was none: made whole
// under a name of its own, then named.
bool CreateOutputDocument(const std::string& output) {
    try {
        TReplacementDocument made(output);
        if (!CreateEmptyOutput(made.Path(), output)) return false;
        if (made.BecomeOutput()) return true;
        platform::TellError(WithReason(SCanNotCreate + output, made.Error()));
    } catch (const common::ETempFileError& e) {
        TellCanNotCreate(output, e.what());
    }
    return false;
}

// Writes the case's topic-text file; false when the converter reported a failure
// (the user has been told). What the converter raises passes on, after the empty
// document that the command has always left by then when none existed. The bytes
// are taken: the import reads the topic-text file, so what a converter left of the
// source goes before it.
bool WriteTopicText(IImportHost& host, std::string bytes, TTextImportCase importCase, TTempTopicFile& temp,
                    const std::string& output, bool outputExists, std::chrono::system_clock::time_point now) {
    bool failed = false;
    try {
        if (importCase == TTextImportCase::DelimitedLevels) {
            // Case 3: the source is already topic text; it only comes to the document code page.
            temp.Write(platform::TextFileToCodePage(bytes));
        } else {
            ConvertCase(host, std::move(bytes), static_cast<int>(importCase), temp, now, failed);
        }
    } catch (const ETempTopicFileError&) {
        // The disk refused the work file: no document is made on it either.
        temp.Close();
        throw;
    } catch (...) {
        temp.Close();
        if (!outputExists) CreateOutputDocument(output);
        throw;
    }
    temp.Close();
    return !failed;
}

// The tree's update is held over the whole reading and the choice of the topic it
// ends on (the last one made, focused, which the viewer shows): a view is rebuilt
// once, with that topic alone selected, however many topics came in. The tree is
// saved last, once the topics are in the file.
void ImportHoldingTheView(topics::TVTTopicList& list, topics::TVTKeywordsList& keywords,
                          const std::string& topicTextFile) {
    auto keepFocusedOnly = [&] {
        if (topics::TTopicNode* node = list.Tree().FocusedNode()) list.SelectNode(node);
    };
    list.BeginBusy();
    try {
        ImportTopicFile(list, keywords, topicTextFile);
    } catch (const platform::Exception& e) {
        keepFocusedOnly();
        list.EndBusyAfterFailure();
        // The same failure met again on the way out (the tree's save at a full disk)
        // was shown by the store: it is not told twice.
        if (store::TKWODB* db = list.theKWODB(); db && db->FailureShown(e.what())) e.MarkTold();
        throw;
    } catch (...) {
        keepFocusedOnly();
        list.EndBusyAfterFailure();
        throw;
    }
    keepFocusedOnly();
    list.EndBusy();  // saves the tree: its failure is the import's failure
}

// Holds back the errors and warnings told while it is installed; questions and the
// rest go through to the port it replaced.
class THeldMessages final : public platform::UiPort {
public:
    THeldMessages() : outer_(platform::Ui()), restore_(platform::SetUi(this)) {}
    ~THeldMessages() override { platform::SetUi(restore_); }
    THeldMessages(const THeldMessages&) = delete;
    THeldMessages& operator=(const THeldMessages&) = delete;

    void Tell(platform::MsgKind kind, const std::string& text) override {
        if (kind == platform::MsgKind::Information) outer_.Tell(kind, text);
        else texts.push_back(text);
    }
    platform::ModalResult Ask(const std::string& text, platform::AskButtons buttons) override {
        return outer_.Ask(text, buttons);
    }
    void TellLarge(const std::string& text, bool rich) override { outer_.TellLarge(text, rich); }
    platform::ModalResult AskLarge(const std::string& text) override { return outer_.AskLarge(text); }
    platform::ModalResult AskDontShowAgain(const std::string& text, bool& showIt) override {
        return outer_.AskDontShowAgain(text, showIt);
    }
    bool Progress(int64_t current, int64_t total) override { return outer_.Progress(current, total); }
    void ProcessEvents() override { outer_.ProcessEvents(); }
    std::optional<std::string> AskPassword(const std::string& fileName, const std::string& hint) override {
        return outer_.AskPassword(fileName, hint);
    }

    std::vector<std::string> texts;

private:
    platform::UiPort& outer_;
    platform::UiPort* restore_;
};

// A step after the new document took the output's name: the document is made
// whatever it does. When the step fails (raises, answers false or tells of a
// failure), one warning says that the document was made, what could not be done
// (`notDone`) and why; the answer is then false.
bool AfterNaming(const std::string& output, const char* notDone, const std::function<bool()>& step) {
    std::vector<std::string> reasons;
    bool done = false;
    {
        THeldMessages held;
        try {
            done = step();
        } catch (const std::exception& e) {
            const auto* own = dynamic_cast<const platform::Exception*>(&e);
            if (!own || !own->Told()) held.texts.push_back(e.what());
            done = false;
        }
        reasons = std::move(held.texts);
    }
    if (done && reasons.empty()) return true;
    std::string text = "The document " + output + notDone;
    for (size_t i = 0; i < reasons.size(); ++i) text += (i == 0 ? ": " : "\r\n") + reasons[i];
    platform::TellWarning(reasons.empty() ? text + "." : text);
    return false;
}

// Opens the document as a work document, reads the topic text into it with the
// wait form and, for cases 5 and 6, runs the settings step. False when it could not
// be opened. `complete`, when given, runs once the topics are in and answers
// whether the document may stay (it has then taken its name, and the user is told).
bool ReadIntoDocument(IImportHost& host, const std::string& document, const std::string& topicTextFile,
                      TTextImportCase importCase, const char* doneMessage,
                      const std::function<bool()>& complete = {}) {
    if (!host.OpenWorkDocument(document)) return false;
    topics::TVTTopicList& list = host.TopicList();
    if (!list.Active()) return false;
    const bool settingsStep = importCase == TTextImportCase::StickyNotes || importCase == TTextImportCase::Opml;
    if (settingsStep) host.ProcessPendingEvents();

    list.isForcedReadOnly = false;
    host.BeginImport();
    try {
        ImportHoldingTheView(list, host.Keywords(), topicTextFile);
    } catch (...) {
        list.isForcedReadOnly = true;
        host.EndImport(false);
        throw;
    }
    list.isForcedReadOnly = true;
    host.EndImport(true);
    if (!complete) {
        // The user is told once the document has taken the output's place.
        if (settingsStep) host.LoadSettingsSelectFirst();
        return true;
    }
    if (!complete()) return false;
    const bool settled = !settingsStep || AfterNaming(document, SMadeTopicNotShown, [&] {
        host.LoadSettingsSelectFirst();
        return true;
    });
    if (settled && list.topicsCount > 0) platform::TellInfo(doneMessage);
    return true;
}

// The record of the topic the import left selected; 0 when none.
uint32_t SelectedRecord(topics::TVTTopicList& list) {
    const auto selected = list.Tree().SelectedNodes();
    topics::TTopicNode* node = selected.empty() ? list.Tree().FocusedNode() : selected.front();
    return node ? node->recNum : 0;
}

// The temporary document is gone, or the user is told that it is left.
void DiscardReplacement(TReplacementDocument& replacement) {
    if (!replacement.Remove()) platform::TellError(WithReason(SCanNotDelete + replacement.Path(), replacement.Error()));
}

// A new document with no name on disk is opened under the output's name from the
// start, as the new document always was: it takes that name once complete and
// stays open, and a failed import leaves nothing. Until it has the name it is a
// work document, recorded nowhere.
bool BuildUnderOutputName(IImportHost& host, TReplacementDocument& made, const std::string& topicTextFile,
                          TTextImportCase importCase, const char* doneMessage) {
    const std::string& output = made.Path();
    if (!CreateEmptyOutput(output, output)) return false;
    auto name = [&] {
        if (made.BecomeOutput()) {
            host.WorkDocumentNamed();
            return true;
        }
        host.CloseWorkDocument();
        platform::TellError(WithReason(SCanNotCreate + output, made.Error()));
        return false;
    };
    try {
        return ReadIntoDocument(host, output, topicTextFile, importCase, doneMessage, name);
    } catch (...) {
        host.CloseWorkDocument();
        throw;
    }
}

// Builds the document under a name of its own and gives it the output's name only
// once the import is complete: over an existing output (which stays untouched until
// then), and without one, so that no failed or killed import leaves a document
// that is not whole. The done message is told once it has the output's name.
bool BuildDocument(IImportHost& host, const std::string& output, bool replacing, const std::string& topicTextFile,
                   TTextImportCase importCase, const char* doneMessage) {
    std::unique_ptr<TReplacementDocument> made;
    try {
        made = std::make_unique<TReplacementDocument>(output, true, !replacing);
    } catch (const common::ETempFileError& e) {
        TellCanNotCreate(output, e.what());
        return false;
    }
    TReplacementDocument& replacement = *made;
    if (replacement.Path() == output) return BuildUnderOutputName(host, replacement, topicTextFile, importCase, doneMessage);
    if (!CreateEmptyOutput(replacement.Path(), output)) {
        DiscardReplacement(replacement);
        return false;
    }
    bool imported = false;
    uint32_t selected = 0;
    try {
        imported = ReadIntoDocument(host, replacement.Path(), topicTextFile, importCase, doneMessage);
        if (imported) selected = SelectedRecord(host.TopicList());
    } catch (...) {
        host.CloseWorkDocument();
        DiscardReplacement(replacement);
        throw;
    }
    const bool closed = host.CloseWorkDocument();
    if (!imported || !closed) {
        DiscardReplacement(replacement);
        return false;
    }
    if (!(replacing ? replacement.ReplaceOutput() : replacement.BecomeOutput())) {
        // Another program took the output up meanwhile: it could not have been
        // deleted. Otherwise naming the new document failed.
        platform::TellError(replacement.Error() == TReplacementDocument::kOutputHeld
                                ? SCanNotDelete + output
                                : WithReason(SCanNotCreate + output, replacement.Error()));
        DiscardReplacement(replacement);
        return false;
    }
    topics::TVTTopicList& list = host.TopicList();
    const bool opened = AfterNaming(output, SMadeNotOpened, [&] {
        if (!host.OpenNewDocument(output) || !list.Active()) return false;
        list.isForcedReadOnly = true;
        return true;
    });
    const bool shown = opened && AfterNaming(output, SMadeTopicNotShown, [&] {
        if (topics::TTopicNode* node = selected ? list.FindNodeByRecNum(selected) : nullptr)
            host.ShowImportedTopic(node);
        return true;
    });
    if (shown && list.topicsCount > 0) platform::TellInfo(doneMessage);
    return true;
}

// The existing output is replaced by a document built beside it, once that one is
// complete; until then the output is not touched.
bool ImportReplacing(IImportHost& host, const std::string& output, const std::string& topicTextFile,
                     TTextImportCase importCase, const char* doneMessage) {
    if (platform::AskYesNo(OverwriteQuestion(output)) != platform::ModalResult::Yes) return false;
    if (!OutputCanBeReplaced(output)) {
        platform::TellError(SCanNotDelete + output);
        return false;
    }
    return BuildDocument(host, output, true, topicTextFile, importCase, doneMessage);
}

// Everything after the topic-text file was written.
bool ImportConverted(IImportHost& host, const std::string& output, bool outputExisted, bool converted,
                     const TTempTopicFile& temp, TTextImportCase importCase, const char* doneMessage) {
    if (outputExisted) {
        if (!converted) return false;
        return ImportReplacing(host, output, temp.Path(), importCase, doneMessage);
    }
    // A Sticky Notes file the reader refused leaves its empty document; a failed
    // OPML file goes on into it with no topics.
    if (!converted && importCase == TTextImportCase::StickyNotes) {
        CreateOutputDocument(output);
        return false;
    }
    return BuildDocument(host, output, false, temp.Path(), importCase, doneMessage);
}

// After a source that could not be read (the user has been told why), with no
// document of the output's name to keep: the RTF, indented-text and topic-text
// cases go on with empty text to an empty document and no final message; an OPML
// import leaves its empty document and ends.
bool GoesOnUnread(TTextImportCase importCase, const std::string& output) {
    if (FileExists(output)) return false;
    switch (importCase) {
        case TTextImportCase::IndentedRtf:
        case TTextImportCase::IndentedText:
        case TTextImportCase::DelimitedLevels:
        case TTextImportCase::IndentedNames:
            return true;
        case TTextImportCase::Opml:
            CreateOutputDocument(output);
            return false;
        default:
            return false;
    }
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
    return ConvertBytesToTopicText(host, std::move(bytes), caseNumber, temp, now);
}

bool ConvertBytesToTopicText(IImportHost& host, std::string bytes, int caseNumber, TTempTopicFile& temp,
                             std::chrono::system_clock::time_point now) {
    bool failed = false;
    return ConvertCase(host, std::move(bytes), caseNumber, temp, now, failed);
}

bool RunTextImport(IImportHost& host, const std::string& source, TTextImportCase importCase) {
    host.CloseOpenDocument();
    const std::string output = ImportOutputName(source);
    if (OutputIsSource(source, output)) {
        platform::TellError(SOutputIsSource + output);
        return false;
    }
    // The source is read and converted before anything is asked, deleted or
    // created: a source that cannot be read or converted must not cost the user
    // the document it would have replaced.
    std::string bytes;
    if (!ReadSource(source, bytes) && !GoesOnUnread(importCase, output)) return false;
    return TellingWorkFileFailures(output, [&] {
        TTempTopicFile temp(source);
        TempRemover remover(&temp);
        const bool outputExisted = FileExists(output);
        const bool converted = WriteTopicText(host, std::move(bytes), importCase, temp, output, outputExisted,
                                              std::chrono::system_clock::now());
        return ImportConverted(host, output, outputExisted, converted, temp, importCase, SImportDone);
    });
}

bool RunStickyNotesImport(IImportHost& host, const TStickyImport& args) {
    if (!VerifyStickyNotesFile(args.stickyFile)) return false;
    if (args.documentsFolder.empty() || !std::filesystem::is_directory(args.documentsFolder)) {
        platform::TellError(SNoDocumentsFolder + args.documentsFolder);
        return false;
    }
    if (args.stickyFile.empty()) {
        platform::TellError(SCanNotFindStickyNotes);
        return false;
    }
    std::string bytes;
    if (!ReadSource(args.stickyFile, bytes)) return false;
    std::string output = DefaultStickyOutput(args.documentsFolder);
    return TellingWorkFileFailures(TempTopicFileName(args.stickyFile), [&] {
        // The notes are read before the user is asked for another output name.
        TTempTopicFile temp(args.stickyFile);
        TempRemover remover(&temp);
        const bool defaultExisted = FileExists(output);
        const bool converted =
            WriteTopicText(host, std::move(bytes), TTextImportCase::StickyNotes, temp, output, defaultExisted,
                           args.clock ? args.clock() : std::chrono::system_clock::now());
        if (defaultExisted && converted) {
            platform::TellInfo(SStickyOutputExists);
            const std::string chosen =
                args.askOutput
                    ? args.askOutput(args.documentsFolder, std::filesystem::path(output).filename().string())
                    : std::string();
            if (chosen.empty()) return false;
            host.CloseOpenDocument();
            output = common::ChangeExt(chosen, DocumentExt);
        }
        return ImportConverted(host, output, FileExists(output), converted, temp, TTextImportCase::StickyNotes,
                               SStickyNotesDone);
    });
}

}  // namespace app
