#pragma once
// Following a link that leaves the shown document: another document (JUMPVKN,
// JUMPFILE to a document), a text file (JUMPTXT), any other file, folder or web
// address. What to do is decided once, for every route a link can take; this unit
// asks the user where that decision says so and then opens or launches.
#include <QString>
#include <string>

namespace viewer {
class TNvRichEdit;
}

namespace app {

class TImportFrame;

class TLinkRunner {
public:
    explicit TLinkRunner(TImportFrame& frame) : frame_(frame) {}

    // The Boolean `flag` has no effect; callers still pass it. A document link
    // pushes the place left and opens the document at its key; anything else asks
    // as decided and goes to the data module's ShellOpen. Only while a document is
    // open.
    void ExecuteLink(const std::string& command, const std::string& target, bool flag, int topicId,
                     const std::string& topicName, int topPos, bool openFlag, bool confirmWeb);

    // A viewer's own web links resolve against the open document's folder (asked at
    // each click) and ask the external-file question through the user interface.
    void PrepareViewer(viewer::TNvRichEdit& viewer);

private:
    QString DocumentFolder() const;
    void PushPlaceLeft(int topicId, const std::string& topicName, int topPos, bool openFlag);

    TImportFrame& frame_;
};

}  // namespace app
