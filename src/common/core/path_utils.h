#pragma once
// File names, folders and volumes. Paths are Linux paths ('/' separates); the
// extension of a name is its final ".xyz" after the last '/'.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/exception.h"

namespace common {

// The final extension equals `ext` (with its dot), ASCII case-insensitive.
bool HasFileExt(std::string_view fileName, std::string_view ext);
// ".bmp", ".jpg", ".jpeg", ".ico", ".emf", ".wmf", ".png" or ".gif".
bool IsPictureFile(std::string_view fileName);
// The name with its final extension replaced by `ext` (or `ext` added).
std::string ChangeExt(std::string_view fileName, std::string_view ext);
// The last component without its final extension.
std::string ExtractNameNoExt(std::string_view path);
// Everything before the last '/', without it ("" when there is none; "/" for the root).
std::string ExtractFileDir(std::string_view path);

bool FolderExists(const std::string& folder);
// Creates the folder and every missing parent; true when it exists afterwards.
bool ForceFolders(const std::string& folder);

// `fileName` made absolute against the folder of `baseFileName` ("." and ".."
// resolved lexically). An empty base resolves against the current folder. The
// process's current folder is never changed.
std::string ExpandFileNameRelativeTo(const std::string& fileName, const std::string& baseFileName);

// Size in bytes, low 32 bits, of the file or folder; -1 when it does not exist.
int32_t GetFileSizeByName(const std::string& fileName);

// The attribute bits that have a Linux meaning; the others are never set.
enum FileAttr : uint32_t {
    faReadOnly = 0x01,   // no write permission bit, or this user may not write it
    faHidden = 0x02,     // its name starts with '.'
    faDirectory = 0x10,  // a folder
};
// The file exists and every given bit is set on it.
bool FileHasAttr(const std::string& fileName, uint32_t attrs);

// The file system holding `path` is mounted read-only.
bool IsReadOnlyVolume(const std::string& path);
// The file system holding `path` answers a size query (a removed drive does not).
bool IsDriveReady(const std::string& path);

}  // namespace common
