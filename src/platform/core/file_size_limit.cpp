/*
 * Ignores SIGXFSZ, so a write past the file-size limit fails with EFBIG instead.
 */
#include "platform/core/file_size_limit.h"

#include <csignal>

namespace platform {

void TellFileSizeLimitAsWriteError() {
    std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace platform
