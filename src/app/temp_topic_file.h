#pragma once
// The import's temporary topic-text file. It stands beside its source with no name,
// so that it goes with the import however the import ends. Where the file system
// has no unnamed files it is named: the source's name with the first occurrence of
// its extension removed, plus ".tmp" ("my.txtfile.txt" gives "myfile.txt.tmp"),
// created exclusively; when a file of that name exists (the source itself among
// them), a free variant of the name is created instead, so no file the program did
// not create is replaced or deleted.
#include <sys/types.h>

#include <string>
#include <string_view>

#include "platform/core/exception.h"
#include "topics/model/topic_text_writer.h"

namespace app {

// "Can not create file " or "Can not write file ", the file, ": " and the reason.
class ETempTopicFileError : public platform::Exception {
public:
    ETempTopicFileError(const std::string& action, const std::string& fileName, const std::string& reason)
        : platform::Exception(action + fileName + ": " + reason), reason_(reason) {}
    // The system's reason, or what else stopped it.
    const std::string& Reason() const { return reason_; }

private:
    std::string reason_;
};

// The source's file name with the first occurrence of its extension text removed.
std::string FileNameWithoutExt(std::string_view path);
// The temporary name the import gives the source's topic-text file.
std::string TempTopicFileName(std::string_view source);

class TTempTopicFile : public topics::TTopicTextSink {
public:
    // Creates the file (mode 0600) in the source's folder: unnamed unless `unnamed`
    // is false or the file system has none, else under TempTopicFileName(source) or
    // a free variant "<name>-<n>.tmp"; raises ETempTopicFileError when none can be made.
    explicit TTempTopicFile(std::string_view source, bool unnamed = true);
    // Closes; never deletes a named file (the import does that explicitly).
    ~TTempTopicFile() override;
    TTempTopicFile(const TTempTopicFile&) = delete;
    TTempTopicFile& operator=(const TTempTopicFile&) = delete;

    // Where the file is read from.
    const std::string& Path() const { return path_; }
    bool Unnamed() const { return unnamed_; }
    // Appends bytes; raises ETempTopicFileError on failure.
    void Write(std::string_view bytes) override;
    // Cuts the file to its first `size` bytes and writes on from there; raises
    // ETempTopicFileError on failure.
    void Truncate(size_t size) override;
    // Ends the writing (an unnamed file stays for reading until Remove).
    void Close();
    // Deletes the file when it is still the one created here; answers whether it did.
    bool Remove();

private:
    std::string path_;
    std::string shownName_;  // what messages call it
    int fd_ = -1;
    bool writing_ = false;
    bool unnamed_ = false;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
};

}  // namespace app
