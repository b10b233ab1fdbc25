/*
 * Keeps the list of recently used documents, newest first, and stores it as CRLF lines in a file
 * inside the history folder. Setting the folder loads the saved list. Captions numbers the entries
 * for a menu, and saving strips those numbers back off, so the two stay in step. With no folder
 * set, loading yields nothing and saving writes nothing.
 */
#include "app/recent_files.h"

#include "app/whole_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/file_names.h"
#include "topics/model/text_lines.h"
#include "common/core/path_utils.h"

namespace app {
namespace fs = std::filesystem;

// Drops everything up to the first space: "&3 /a b/c" gives "/a b/c", since later spaces stay; a
// caption with no space is returned whole.
std::string StripMenuNumber(std::string_view caption) {
    auto blank = caption.find(' ');
    return std::string(blank == std::string_view::npos ? caption : caption.substr(blank + 1));
}

TRecentFiles::TRecentFiles(std::string recentFilesName) : recentFilesName_(std::move(recentFilesName)) {}

void TRecentFiles::AddRecentFile(const std::string& file) {
    std::string key = FileKey(file);
    for (auto it = files_.begin(); it != files_.end(); ++it) {
        // Entries are compared by FileKey rather than by text, and only the first match is
        // removed, so adding a file again moves it to the top.
        if (FileKey(*it) == key) {
            files_.erase(it);
            break;
        }
    }
    // Trimming to one below the limit before inserting keeps the list at most MaxRecentFiles long
    // and drops the oldest entries.
    if (files_.size() >= static_cast<size_t>(MaxRecentFiles)) files_.resize(MaxRecentFiles - 1);
    files_.insert(files_.begin(), file);
}

std::vector<std::string> TRecentFiles::Captions() const {
    std::vector<std::string> captions;
    for (size_t i = 0; i < files_.size(); ++i) {
        // Appended piece by piece: "&" + std::to_string() trips gcc's -Wrestrict.
        std::string caption = "&";
        caption += std::to_string(i + 1);
        caption += ' ';
        caption += files_[i];
        captions.push_back(std::move(caption));
    }
    return captions;
}

void TRecentFiles::SetHistoryFolder(const std::string& folder) {
    if (folder.empty() || noPersist_) return;
    // If the folder cannot be created, the previous folder and list are kept.
    if (!common::ForceFolders(folder)) return;
    historyFolder_ = folder;
    LoadRecentFiles();
}

std::vector<std::string> TRecentFiles::LoadHistoryList(const std::string& name) const {
    std::error_code ec;
    if (historyFolder_.empty() || !fs::is_directory(historyFolder_, ec)) return {};
    std::string path = JoinPath(historyFolder_, name);
    if (!fs::exists(path, ec)) return {};
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return topics::SplitTextLines(content.str());
}

void TRecentFiles::SaveHistoryList(const std::vector<std::string>& lines, const std::string& name) const {
    std::error_code ec;
    if (historyFolder_.empty() || !fs::is_directory(historyFolder_, ec)) return;
    std::string path = JoinPath(historyFolder_, name);
    std::string content;
    for (const std::string& line : lines) content += line + "\r\n";
    const std::string failure = WriteWholeFile(path, content);
    // A failed write throws, while a missing folder above only returns.
    if (!failure.empty()) throw ERecentFilesError("Cannot write the file " + path + ": " + failure);
}

void TRecentFiles::LoadRecentFiles() {
    std::vector<std::string> lines = LoadHistoryList(recentFilesName_);
    // Added from the last line up, so the first line ends at the top. A blank line
    // names no document and is skipped.
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        if (!it->empty()) AddRecentFile(*it);
    }
}

void TRecentFiles::SaveRecentFiles() const {
    std::vector<std::string> lines;
    for (const std::string& caption : Captions()) lines.push_back(StripMenuNumber(caption));
    SaveHistoryList(lines, recentFilesName_);
}

void TRecentFiles::SaveHistory() const {
    if (!noPersist_) SaveRecentFiles();
}

}  // namespace app
