/*
 * Wraps flock as a try-lock that never waits and retries after signal interrupts, then sorts the
 * returned errno into "not allowed" or "busy".
 */
#include "store/file_lock.h"

#include <cerrno>
#include <sys/file.h>

namespace store {

int TryLockFile(int fd, TLockKind kind) {
    const int op = (kind == TLockKind::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    for (;;) {
        if (::flock(fd, op) == 0) return 0;
        if (errno != EINTR) return errno;
    }
}

bool IsAccessDeniedError(int code) { return code == EACCES || code == EPERM || code == EROFS; }

bool IsInUseError(int code) { return code == EWOULDBLOCK || code == EAGAIN; }

}  // namespace store
