#pragma once
// The keyword page of the viewer frame: from the selected keyword of the index to
// its target topic, choosing among several in the found-topics dialog. Targets go
// to the topic of their record number (names repeat), shown by their names.
#include <string>

namespace topics {
struct TKeywordTarget;
struct TTopicNode;
}  // namespace topics

namespace app {

class TImportFrame;

inline constexpr const char* SKeywordNoTargets =
    "This keyword has no targets assigned or the targets are no longer available.";
// The chooser stands this far inside the frame's bottom-right corner.
inline constexpr int FoundTopicsCornerInset = 50;

class TKeywordPage {
public:
    explicit TKeywordPage(TImportFrame& frame) : frame_(frame) {}

    // The selection of the index changed.
    void VTKeywordsChange();
    void btDisplayKeywordClick();
    // Selected keywords of the index as shown.
    int SelectedKeywordCount() const;

private:
    topics::TTopicNode* FirstSelectedKeyword() const;
    void GoToTarget(const topics::TKeywordTarget& target);

    TImportFrame& frame_;
};

}  // namespace app
