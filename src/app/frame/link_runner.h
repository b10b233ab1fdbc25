#pragma once
// Following a link that leaves the shown document: another document (JUMPVKN,
// JUMPFILE to a document), a text file (JUMPTXT), any other file, folder or web
// address. What to do is decided once, for every route a link can take; this unit
// asks the user where that decision says so and then opens or launches.
#include <string>

namespace app {

class TImportFrame;

class TLinkRunner {
public:
    explicit TLinkRunner(TImportFrame& frame) : frame_(frame) {}

    // The Boolean `flag` has no effect; callers still pass it.
    void ExecuteLink(const std::string& command, const std::string& target, bool flag, int topicId,
                     const std::string& topicName, int topPos, bool openFlag, bool confirmWeb);

private:
    TImportFrame& frame_;
};

}  // namespace app
