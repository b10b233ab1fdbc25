#include "platform/core/memory.h"

#include <malloc.h>

namespace platform {

void ReturnLargeBlocksToSystem() {
#ifdef M_MMAP_THRESHOLD
    // A fixed threshold also keeps the allocator from raising it after each large
    // block freed, which is how the default comes to keep them.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
}

void ReturnFreeMemoryToSystem() {
#ifdef M_MMAP_THRESHOLD
    malloc_trim(0);
#endif
}

}  // namespace platform
