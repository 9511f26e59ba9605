#pragma once

namespace tembrio {

// The allocator's side of memory use, behind one portable interface.

// Sets the allocator up for a program whose workers make and free long result lists: with
// glibc, the number of allocation arenas is capped, so that memory freed by one search is
// reused by the next instead of lying idle in an arena of a thread that no longer allocates.
// Called once at start, before the workers run; elsewhere it does nothing.
void prepare_allocator();

// Hands memory the allocator holds free back to the system (glibc keeps freed pages of every
// arena until told); called after a long list has been freed. Elsewhere it does nothing.
// Safe on any thread.
void release_free_memory();

}  // namespace tembrio
