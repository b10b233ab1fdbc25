#pragma once
// The program's command line: a document path, optionally a topic name, optionally
// a topic number; later arguments are ignored. Parsing decides what the main
// window does; it opens and shows nothing itself.
#include <cstdint>
#include <string>
#include <vector>

namespace app {

inline constexpr const char* SMkExeRefused =
    "Varnook Viewer no longer supports making of self-running eBooks. To make eBooks you need the the "
    "latest paid version 6.1 of Varnook that has built-in support for making eBooks.";

struct TCommandLineRequest {
    enum class Action {
        Nothing,       // no argument
        ShowError,     // message in `message`; nothing opened
        Refuse,        // ":MKEXE:": show `message` as information, set noPersist, close
        OpenDocument,  // open `fileName` (absolute) at `topicName` / `topicNumber`
    };
    Action action = Action::Nothing;
    std::string fileName;
    std::string topicName;
    int32_t topicNumber = 0;
    // The frame's "must exist" and its flag without effect, as the main window passes them.
    bool withTopic = false;
    std::string message;
};

// What carrying out the command line asks of the main window and its frame.
class ICommandLineHost {
public:
    virtual ~ICommandLineHost() = default;
    virtual void OpenDocument(const std::string& fileName, const std::string& topicName, bool withTopic,
                              int32_t topicNumber) = 0;
    virtual void ShowError(const std::string& message) = 0;
    virtual void ShowInfo(const std::string& message) = 0;
    // Nothing is written to the settings file or the recent-files list from now on.
    virtual void SetNoPersist() = 0;
    virtual void CloseMainWindow() = 0;
};

// params: the program path at index 0, then the arguments (GetParamList).
// Relative document paths resolve against startFolder.
TCommandLineRequest ParseCommandLine(const std::vector<std::string>& params, const std::string& startFolder);

// Parses and carries out the command line (the main window's first showing).
void ProcessCommandLine(const std::vector<std::string>& params, const std::string& startFolder,
                        ICommandLineHost& host);

// The program's path and its arguments, in order.
std::vector<std::string> GetParamList();

}  // namespace app
