#pragma once

// How the process's allocator treats large blocks, set once at start.

namespace brisel {

// glibc maps every block of more than 32 MiB (the most its mmap threshold can
// be) straight from the system and hands it back when freed, so the next
// block of that size is faulted in again page by page. Reading a profile of a
// million rules makes and drops such a block at every read (its rule list,
// some 220 MB), and a page fault costs tens of microseconds on a virtual
// machine: seconds per read. From this call on, blocks come from the heap and
// up to 512 MiB freed at its top stay for the next read instead of
// going back to the system. No effect outside glibc. Call it first thing,
// before threads start.
void keepLargeBlocksForReuse();

}  // namespace brisel
