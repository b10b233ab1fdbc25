/*
 * Splits paths as plain strings for names and extensions, and asks std::filesystem, stat and
 * statvfs about real files. NameStart and ExtStart locate the last component and its final dot,
 * and the name helpers cut the string at those positions.
 */
#include "common/core/path_utils.h"

#include <filesystem>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "common/core/text_utils.h"

namespace fs = std::filesystem;

namespace common {

namespace {

size_t NameStart(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? 0 : slash + 1;
}

// Position of the final extension's dot, or npos.
size_t ExtStart(std::string_view path) {
    const size_t dot = path.rfind('.');
    // A dot before the last '/' belongs to a folder, so "v1.2/readme" has no extension. A leading
    // dot counts, so ".profile" is all extension.
    return (dot == std::string_view::npos || dot < NameStart(path)) ? std::string_view::npos : dot;
}

}  // namespace

bool HasFileExt(std::string_view fileName, std::string_view ext) {
    const size_t dot = ExtStart(fileName);
    return dot != std::string_view::npos && SameTextAscii(fileName.substr(dot), ext);
}

bool IsPictureFile(std::string_view fileName) {
    for (const char* ext : {".bmp", ".jpg", ".jpeg", ".ico", ".emf", ".wmf", ".png", ".gif"})
        if (HasFileExt(fileName, ext)) return true;
    return false;
}

std::string ChangeExt(std::string_view fileName, std::string_view ext) {
    return std::string(fileName.substr(0, ExtStart(fileName))) + std::string(ext);
}

std::string ExtractNameNoExt(std::string_view path) {
    const size_t start = NameStart(path);
    const size_t dot = ExtStart(path);
    // For "/x/y.tar.gz" start is 3 and dot is 7, giving "y.tar".
    return std::string(path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
}

std::string ExtractFileDir(std::string_view path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return {};
    if (slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

bool FolderExists(const std::string& folder) {
    std::error_code ec;
    return !folder.empty() && fs::is_directory(folder, ec);
}

bool ForceFolders(const std::string& folder) {
    if (folder.empty()) return false;
    std::error_code ec;
    // The error code is ignored: the result comes from the existence check, so a folder that
    // already existed also gives true.
    fs::create_directories(folder, ec);
    return FolderExists(folder);
}

std::string ExpandFileNameRelativeTo(const std::string& fileName, const std::string& baseFileName) {
    fs::path base;
    if (baseFileName.empty()) {
        base = fs::current_path();
    } else {
        base = fs::path(ExtractFileDir(baseFileName));
        if (base.is_relative()) base = fs::current_path() / base;
    }
    // An absolute fileName replaces the base when joined, so it is only normalised.
    return (base / fs::path(fileName)).lexically_normal().string();
}

int32_t GetFileSizeByName(const std::string& fileName) {
    struct stat st {};
    if (fileName.empty() || ::stat(fileName.c_str(), &st) != 0) return -1;
    // Only the low 32 bits are kept: a file of 4 GiB plus 5 bytes reports 5.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(st.st_size)));
}

bool FileHasAttr(const std::string& fileName, uint32_t attrs) {
    struct stat st {};
    if (fileName.empty() || ::stat(fileName.c_str(), &st) != 0) return false;
    uint32_t have = 0;
    if ((st.st_mode & 0222) == 0 || ::access(fileName.c_str(), W_OK) != 0) have |= faReadOnly;
    // For a name ending in '/' this reads the string's terminating null, so that name is not
    // counted hidden.
    if (fileName[NameStart(fileName)] == '.') have |= faHidden;
    if (S_ISDIR(st.st_mode)) have |= faDirectory;
    // Bits above the low 16 are dropped, and attrs of 0 gives true for any existing file.
    attrs &= 0xFFFF;
    return (have & attrs) == attrs;
}

bool IsReadOnlyVolume(const std::string& path) {
    struct statvfs sv {};
    return !path.empty() && ::statvfs(path.c_str(), &sv) == 0 && (sv.f_flag & ST_RDONLY) != 0;
}

bool IsDriveReady(const std::string& path) {
    struct statvfs sv {};
    return !path.empty() && ::statvfs(path.c_str(), &sv) == 0;
}

}  // namespace common
