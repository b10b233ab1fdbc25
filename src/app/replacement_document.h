#pragma once
// The document an import builds when a document of its output's name exists: a new
// file beside the output under an unpredictable name, created exclusively, that
// takes the output's place only once the import is complete. Until then the
// existing document is not touched, so a failed import never costs it.
#include <string>

namespace app {

// The existing output may be replaced: no other program holds its lock (it has the
// document open). True also when it is gone.
bool OutputCanBeReplaced(const std::string& output);

class TReplacementDocument {
public:
    // Creates the empty file (mode 0600) in the output's folder; raises
    // common::ETempFileError when none can be made.
    explicit TReplacementDocument(const std::string& output);
    // Removes the file unless it replaced the output; never throws.
    ~TReplacementDocument();
    TReplacementDocument(const TReplacementDocument&) = delete;
    TReplacementDocument& operator=(const TReplacementDocument&) = delete;

    const std::string& Path() const { return path_; }
    // Renames the file over the output, holding the output's lock meanwhile so no
    // other program takes it up in between; it then has the output's permissions
    // (and stays writable by its owner). False, with the output untouched, when
    // another program holds the output or the rename fails.
    bool ReplaceOutput();
    // Deletes the file; false when it could not be deleted (it is then left).
    bool Remove();

private:
    std::string output_;
    std::string path_;
    std::string key_;  // the path as the viewer opens it
    bool gone_ = false;
};

}  // namespace app
