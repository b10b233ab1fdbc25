#include "app/frame/popup_host.h"

#include "app/viewer_frame.h"

namespace app {

// Interim: the popup window is not built yet.
bool TPopupHost::ShowPopupTopic(topics::TTopicNode*, QPoint, bool, const std::string&) { return false; }

void TPopupHost::SetZoom(int) {}

}  // namespace app
