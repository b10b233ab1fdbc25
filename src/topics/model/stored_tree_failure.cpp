/*
 * Turns a failed load of the stored topic tree into either a stop of the opening or a logged
 * failure the caller goes on from.
 */
#include "topics/model/stored_tree_failure.h"

#include "common/core/text_utils.h"
#include "platform/core/exception.h"
#include "platform/core/ui_port.h"
#include "store/object_store.h"
#include "store/recovery_log.h"

namespace topics {

void StoredTreeLoadFailed(const std::exception& failure) {
    // Chosen by how the message text starts, not by the exception's type.
    if (common::TextStartsWith(failure.what(), "Header error: isFree")) {
        platform::Ui().TellLarge(store::ReadOnlyRecoverText(), true);
        throw platform::Exception("Please follow the instructions given in the earlier message.");
    }
    store::AddLogLine("Read of vtlist failed");
}

}  // namespace topics
