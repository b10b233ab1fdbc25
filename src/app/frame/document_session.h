#pragma once
// The viewer frame's one document: opening it (older format, help documents,
// password check), closing it with its settings written back, and the open and
// close commands. It works on the frame's lists and widgets; the frame forwards.
#include <QString>
#include <cstdint>
#include <string>

namespace app {

class TImportFrame;

class TDocumentSession {
public:
    explicit TDocumentSession(TImportFrame& frame) : frame_(frame) {}

    void OpenDocument(const std::string& fileName, const std::string& topic, bool flag, bool mustExist,
                      int32_t topicNumber);
    bool OpenFile(const std::string& fileName, const std::string& workStoreName = {});
    // An open a link or a history step asks for: the navigation history stays, and
    // the selection changes it makes push nothing.
    void OpenKeepingHistory(const std::string& fileName, const std::string& key, bool flag);
    bool OpeningKeepsHistory() const { return keepHistory_; }
    bool CloseDocument(bool save = true);
    // The document an import builds under a temporary name: while it is open its
    // name is recorded nowhere (recent files, last folder, visited topics, jumps,
    // settings file).
    bool OpenWorkDocument(const std::string& fileName);
    // Closes it without writing anything back; false when closing failed.
    bool CloseWorkDocument();
    // It took the name it was opened by: from now on it is recorded as any opened
    // document is, the topic it shows among them.
    void WorkDocumentNamed();
    bool RecordsDocument() const { return !workDocument_; }
    void CloseDocumentAndRefresh();
    void CloseFileCommand();
    void OpenFileCommand();
    void SetDocumentOpen(bool value);
    void SaveSettingsFile();
    void LoadKeywordPage();
    // The shown topic, when it belongs to the last opened file, is the one the
    // settings remember.
    void NoteShownTopic(int32_t recNum);
    const std::string& LastOpenedFile() const { return lastOpenedFile_; }
    const QString& DocumentTitle() const { return documentTitle_; }

private:
    // The steps of an open after the document became active.
    void FinishOpen();
    // The open document's folder becomes the open dialog's, unless it is the
    // temporary folder.
    void NoteDocumentFolder();
    void ApplyListSettings();
    // A help document's hidden topics leave its entries of the visited topics.
    void PruneHelpHistory(const std::string& fileName);
    void SaveWindowPlacement();
    void SaveAndDeactivate(bool save);

    TImportFrame& frame_;
    std::string lastOpenedFile_;
    QString documentTitle_;
    int32_t lastMainTopic_ = 0;
    bool keepHistory_ = false;
    bool workDocument_ = false;
    bool closeFailed_ = false;  // the last close reported an error
};

}  // namespace app
