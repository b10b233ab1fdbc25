#pragma once
// What a stored topic tree that failed to load means for the opening.
#include <exception>

namespace topics {

// A block that reads as free shows the recovery instructions in the large dialog
// and stops the opening ("Please follow the instructions given in the earlier
// message."); any other failure is logged ("Read of vtlist failed") and returns,
// and the caller repairs the order as corrupt.
void StoredTreeLoadFailed(const std::exception& failure);

}  // namespace topics
