#pragma once

#include <functional>

namespace tembrio {

// The allocator's side of memory use, behind one portable interface.

// Sets the allocator up for a program whose workers make and free long result lists: with
// glibc, the number of allocation arenas is capped, so that memory freed by one search is
// reused by the next instead of lying idle in an arena of a thread that no longer allocates.
// Called once at start, before the workers run; elsewhere it does nothing.
void prepare_allocator();

// Hands memory the allocator holds free back to the system now (glibc keeps freed pages of
// every arena until told). It walks the whole heap holding the allocator's locks, which holds
// up every thread that allocates meanwhile. Elsewhere it does nothing. Safe on any thread.
void release_free_memory();

// Work the walk of release_free_memory would hold up (a search, a fill of the result tree):
// while one of these exists, memory is not handed back.
class AllocatorBusy {
public:
    AllocatorBusy();
    ~AllocatorBusy();
    AllocatorBusy(const AllocatorBusy&) = delete;
    AllocatorBusy& operator=(const AllocatorBusy&) = delete;
};

// After a long list has been freed: hands the free memory back once no AllocatorBusy exists,
// on a worker that waits for that (one at a time; a request while one waits joins it). Safe on
// any thread.
void release_free_memory_when_quiet();

// Called on the releasing thread each time release_free_memory_when_quiet has handed memory
// back (for tests that watch when it runs); an empty function stops it. Safe on any thread.
void set_release_observer(std::function<void()> observer);

}  // namespace tembrio
