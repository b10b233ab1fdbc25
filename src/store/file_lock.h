#pragma once
// Share modes as advisory whole-file locks (flock): a writer holds the file
// exclusively, readers share it. Locks belong to the open file description, so a
// second open of the same file in this process meets the lock like another
// program would.
namespace store {

enum class TLockKind { Shared, Exclusive };

// Takes the lock without waiting. 0 on success, else the errno: EWOULDBLOCK when
// someone else holds a conflicting lock.
int TryLockFile(int fd, TLockKind kind);

// True for the errno values that mean "not allowed" rather than "busy".
bool IsAccessDeniedError(int code);
// True for the errno values that mean "held by someone else".
bool IsInUseError(int code);

}  // namespace store
