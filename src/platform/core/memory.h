#pragma once
// How the process gets its memory from the system.

namespace platform {

// Blocks of a megabyte and more come from the system on their own and go back to
// it when freed. A topic name or text can be megabytes long; left to its default,
// the allocator keeps such blocks once freed and lays the next ones beside them,
// so a process that read one large topic stays that much larger and grows with
// each. Called first thing at start.
void ReturnLargeBlocksToSystem();

// Gives the free memory every thread's heap still holds back to the system: for
// after a burst of work on threads that have ended, whose heaps would otherwise
// stay resident beside whatever the process does next.
void ReturnFreeMemoryToSystem();

}  // namespace platform
