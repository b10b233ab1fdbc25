#pragma once
// The document an import builds for its output: a file with no name in the
// output's folder, reached by the store through a stand-in path, that takes the
// output's name only once the import is complete. Until then an existing output is
// not touched and a new one does not appear. Where the file system has no unnamed
// files, a private file (0600) under an unpredictable name, created exclusively,
// stands in its place.
//
// What a killed import leaves: nothing while the file has no name. To replace an
// existing output the file is first named beside it ("VKI", eight letters or
// digits, ".varnook") and then renamed over it; a kill between the two, or any
// kill where the file was named from the start, leaves that file. Before it has
// such a name the file gets a mark (an extended attribute) that names it and the
// process building it; the mark goes once the file has the output's name. The next
// import into the same folder removes a file only when it bears a mark naming it
// by its present name, is ours, is not open in a store, and its maker ran under
// this boot and process namespace and has ended. A running import's file, a file
// of the user's whatever its name, and the output are never removed. Where the
// file system keeps no mark, or the maker ran before a restart, a leftover stays.
#include <string>

namespace app {

// The existing output may be replaced: no other program holds its lock (it has the
// document open). True also when it is gone.
bool OutputCanBeReplaced(const std::string& output);

class TReplacementDocument {
public:
    // Removes what killed imports left in the output's folder (above), then
    // creates the empty file there (unnamed unless `unnamed` is false or the file
    // system has none); raises common::ETempFileError when none
    // can be made. An unnamed file made `asOutput` is opened by the output's own
    // name until it takes it (there must be no output then).
    explicit TReplacementDocument(const std::string& output, bool unnamed = true, bool asOutput = false);
    // Removes the file unless it became the output; never throws.
    ~TReplacementDocument();
    TReplacementDocument(const TReplacementDocument&) = delete;
    TReplacementDocument& operator=(const TReplacementDocument&) = delete;

    // The name the store and the viewer open it by.
    const std::string& Path() const { return path_; }
    // Where its bytes are reached by anything but the store.
    std::string ContentPath() const;
    bool Unnamed() const { return fd_ >= 0; }
    // Renames the file over the output, holding the output's lock meanwhile so no
    // other program takes it up in between; it then has the output's permissions
    // (and stays writable by its owner) and, where its owner may give it, group: a
    // group that cannot be kept fails nothing. False, with the output untouched, when
    // another program holds the output or naming or the rename fails (Error()).
    bool ReplaceOutput();
    // Gives the file the output's name, with the permissions a new file gets; false,
    // with nothing named, when a file of that name is there (EEXIST) or naming failed.
    bool BecomeOutput();
    // Deletes the file; false when it could not be deleted (it is then left).
    bool Remove();
    // Why the last of the three failed: the system's errno, or kOutputHeld.
    int Error() const { return error_; }
    static constexpr int kOutputHeld = -1;  // another program has the output open

private:
    // Names the unnamed file in the output's folder under a free private name; 0 or
    // the errno.
    int NameBeside(std::string& named);
    // The file has the output's name: its mark goes, and this object lets it be.
    void Named();
    void Forget();
    int OwnFd() const { return fd_ >= 0 ? fd_ : file_; }

    std::string output_;
    std::string path_;
    std::string key_;  // the path as the viewer opens it
    int fd_ = -1;      // the unnamed file
    int file_ = -1;    // the named one, open until it is named or removed
    bool gone_ = false;
    int error_ = 0;
};

}  // namespace app
