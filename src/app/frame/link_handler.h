#pragma once
// Clicks on link commands, in the viewer or in the popup: a jump within the
// document, a topic in the popup, or a link that leaves the document (handed to
// the link runner); and the double-click that runs a link topic of the tree.
#include <QPoint>
#include <string>

#include "viewer/nv_rich_edit.h"

namespace app {

class TImportFrame;

class TFrameLinks {
public:
    explicit TFrameLinks(TImportFrame& frame) : frame_(frame) {}

    void JumpHandler(viewer::TNvRichEdit* sender, const std::string& command, const std::string& linkText,
                     const std::string& wholeCommand, int linkPos, viewer::TShiftState shiftState, QPoint point);
    void TopicListDblClick();

private:
    TImportFrame& frame_;
};

}  // namespace app
