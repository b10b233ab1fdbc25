#include "app/frame/link_runner.h"

#include "app/viewer_frame.h"

namespace app {

// Interim: links that leave the document are not followed yet.
void TLinkRunner::ExecuteLink(const std::string&, const std::string&, bool, int, const std::string&, int, bool,
                              bool) {}

}  // namespace app
