/*
 * Gives the text imports their source-side steps: the output name, the overwrite question, and the
 * source read whole as bytes, brought to the document code page and turned into topic-text lines
 * in a temporary file. ReadFileToString raises ESourceReadError for each refusal it detects.
 * ReadSourceInCodePage turns that error into a message to the user and a false answer, so the
 * callers above it test only a bool. ConvertIndentedTextSource chains reading and
 * WriteIndentedTopicText, and closes temp on both its true and its false path.
 */
#include "app/import_text_source.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/file_names.h"
#include "app/indented_text_converter.h"
#include "app/temp_topic_file.h"
#include "topics/model/topic_text_writer.h"
#include "app/app_constants.h"
#include "common/core/path_utils.h"
#include "platform/core/codepage.h"
#include "platform/core/ui_port.h"

namespace app {
namespace {

// Owns one descriptor and closes it when the scope ends, so every Fail raised after the open in
// ReadFileToString still releases it; a negative value, as a failed open gives, is never closed.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    // Copying is deleted so no two owners close the same descriptor.
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Every read failure becomes one ESourceReadError with inUse false, whose message names the file
// and then the reason.
[[noreturn]] void Fail(const std::string& fileName, const std::string& why) {
    throw ESourceReadError("Can not read the file " + fileName + ": " + why, false);
}

// The errno overload takes the system's text for the number from strerror.
[[noreturn]] void Fail(const std::string& fileName, int error) { Fail(fileName, std::strerror(error)); }

// A pipe waits for a writer and a device may never end: only a file is read.
void RefuseAllButFiles(const std::string& fileName, mode_t mode) {
    // A regular file passes; a folder gets the system's text for EISDIR; pipes, devices and
    // sockets get a named reason, and any other kind falls to the last line.
    if (S_ISREG(mode)) return;
    if (S_ISDIR(mode)) Fail(fileName, EISDIR);
    if (S_ISFIFO(mode)) Fail(fileName, "it is a named pipe, not a file");
    if (S_ISCHR(mode) || S_ISBLK(mode)) Fail(fileName, "it is a device, not a file");
    if (S_ISSOCK(mode)) Fail(fileName, "it is a socket, not a file");
    Fail(fileName, "it is not a file");
}

}  // namespace

std::string ImportOutputName(std::string_view source) { return common::ChangeExt(source, DocumentExt); }

std::string OverwriteQuestion(std::string_view output) {
    return "WARNING: Output file \"" + std::string(output) + "\" exists and will be overwritten! Do you want to proceed?";
}

bool OutputIsSource(std::string_view source, std::string_view output) { return SameFileName(source, output); }

std::string ReadFileToString(const std::string& fileName) {
    // Looked at before it is opened, since opening a pipe or a device is itself
    // the harm; and opened without waiting, should the name change in between.
    struct stat named {};
    // A name that does not exist is no error: the answer is an empty string, the same as for an
    // empty file; any other stat failure raises.
    if (::stat(fileName.c_str(), &named) != 0) {
        if (errno == ENOENT) return {};
        Fail(fileName, errno);
    }
    RefuseAllButFiles(fileName, named.st_mode);
    FileDescriptor fd(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) {
        // The name may vanish between stat and open; that too answers empty.
        if (errno == ENOENT) return {};
        Fail(fileName, errno);
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) Fail(fileName, errno);
    // This check is the one that binds, being made on the object actually opened rather than on
    // the name.
    RefuseAllButFiles(fileName, st.st_mode);
    // A writer holding the exclusive lock is another program at work on the file.
    if (::flock(fd.get(), LOCK_SH | LOCK_NB) != 0) {
        // Only a held exclusive lock gives EWOULDBLOCK here; it raises with inUse true and the
        // SSourceInUse text, while other flock errors are plain read failures.
        if (errno == EWOULDBLOCK) throw ESourceReadError(SSourceInUse + fileName, true);
        Fail(fileName, errno);
    }
    std::string text;
    // st_size only sizes the reservation; zero or negative reserves nothing, and the loop reads
    // until end of file regardless.
    text.reserve(st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0);
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0) {
            // A read interrupted by a signal is retried; zero bytes read means end of file.
            if (errno == EINTR) continue;
            Fail(fileName, errno);
        }
        if (got == 0) break;
        text.append(buffer, static_cast<size_t>(got));
    }
    return text;
}

bool ReadSourceInCodePage(const std::string& source, std::string& text) {
    try {
        // Only ESourceReadError is caught and reported here; any other exception passes to the
        // caller.
        text = platform::TextFileToCodePage(ReadFileToString(source));
        return true;
    } catch (const ESourceReadError& e) {
        platform::TellError(e.what());
        return false;
    }
}

void WriteIndentedTopicText(const std::string& text, bool namesOnly, TTempTopicFile& temp) {
    std::string topicText;
    // The writer fills topicText in memory; temp gets the whole text in one Write and is closed
    // after it.
    topics::TTopicTextWriter writer(topicText);
    ConvertIndentedLines(text, namesOnly, writer);
    temp.Write(topicText);
    temp.Close();
}

bool ConvertIndentedTextSource(const std::string& source, bool namesOnly, TTempTopicFile& temp) {
    std::string text;
    if (!ReadSourceInCodePage(source, text)) {
        temp.Close();
        return false;
    }
    WriteIndentedTopicText(text, namesOnly, temp);
    return true;
}

}  // namespace app
