#include "app/memory_release.h"

#include <cstdlib>  // tells which C library this is

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tembrio {

namespace {

// Arenas the searches' workers share: the scoring runs on up to four threads.
constexpr int ALLOCATOR_ARENAS = 4;

}  // namespace

void prepare_allocator() {
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, ALLOCATOR_ARENAS);
#endif
}

void release_free_memory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace tembrio
