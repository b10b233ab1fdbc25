#pragma once
// The recent-files list: at most 8 documents, most recent first, kept between runs
// in the text file ".vvfiles" of the per-user folder (one path per line, CR LF).
// The frame's menu shows Captions(); this class holds the order rules.
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/exception.h"

namespace app {

inline constexpr int MaxRecentFiles = 8;

class ERecentFilesError : public platform::Exception {
public:
    using platform::Exception::Exception;
};

// The caption's text after its first blank ("&2 /a/b" gives "/a/b").
std::string StripMenuNumber(std::string_view caption);

class TRecentFiles {
public:
    // recentFilesName: the file's name in the per-user folder (ProgramDataFileName
    // of the program with ".vvfiles").
    explicit TRecentFiles(std::string recentFilesName);

    // Puts a document at the top. An entry naming the same file (same canonical
    // path, compared case-sensitively) is removed first; the oldest of 8 goes.
    void AddRecentFile(const std::string& file);

    const std::vector<std::string>& Files() const { return files_; }
    int Count() const { return static_cast<int>(files_.size()); }
    // "&1 /path", "&2 /path", ... in menu order.
    std::vector<std::string> Captions() const;
    // "&Recent Files..." pops the menu up only from two entries.
    bool CanPopup() const { return files_.size() >= 2; }

    void SetNoPersist(bool noPersist) { noPersist_ = noPersist; }
    bool NoPersist() const { return noPersist_; }
    const std::string& HistoryFolder() const { return historyFolder_; }

    // Creates the folder when missing (a failure leaves the list unloaded and, later,
    // unsaved, without a message), remembers it and loads the list. Nothing happens
    // when the folder is empty or noPersist is set.
    void SetHistoryFolder(const std::string& folder);
    void LoadRecentFiles();
    void SaveRecentFiles() const;
    // SaveRecentFiles unless noPersist.
    void SaveHistory() const;

    // Lines of historyFolder/name; empty when the folder or the file is missing.
    std::vector<std::string> LoadHistoryList(const std::string& name) const;
    // Writes the lines to historyFolder/name (created or replaced) when the folder
    // exists; write errors raise ERecentFilesError.
    void SaveHistoryList(const std::vector<std::string>& lines, const std::string& name) const;

private:
    std::string recentFilesName_;
    std::string historyFolder_;
    bool noPersist_ = false;
    std::vector<std::string> files_;
};

}  // namespace app
