#pragma once
// A private temporary folder for one test, removed with everything in it.
#include <filesystem>
#include <set>
#include <string>

namespace testing_support {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// Reads or writes a whole file as bytes.
std::string ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes);
// Every file and folder below `folder`, as paths relative to it.
std::set<std::string> FilesUnder(const std::filesystem::path& folder);

}  // namespace testing_support
