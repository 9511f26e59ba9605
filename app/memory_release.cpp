#include "app/memory_release.h"

#include <QThread>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>
#include <cstdlib>  // tells which C library this is
#include <mutex>
#include <utility>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tembrio {

namespace {

// Arenas the threads share: enough that the scoring's threads (up to eight), the worker making
// the whole lists and the one freeing them seldom wait for each other's arena (with four, the
// resident memory was about 40 MiB lower but the first screen came several milliseconds
// later), few enough that freed memory is not spread over one arena per thread.
constexpr int ALLOCATOR_ARENAS = 8;
// How often a waiting release looks again, and how long it waits at most before it gives up
// (the next long list freed asks again).
constexpr int QUIET_POLL_MS = 10;
constexpr int QUIET_WAIT_MS = 30000;

std::atomic<int> busy_work{0};
std::atomic<bool> release_waiting{false};

std::mutex observer_mutex;
std::function<void()>& release_observer() {
    static std::function<void()> observer;
    return observer;
}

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

AllocatorBusy::AllocatorBusy() { busy_work.fetch_add(1); }

AllocatorBusy::~AllocatorBusy() { busy_work.fetch_sub(1); }

void release_free_memory_when_quiet() {
#if !defined(__GLIBC__)
    // Nothing to hand back, so no worker waits for quiet: one still waiting as the program ends
    // would hold up its exit on Windows (its thread gone, the pool waits for it forever).
    const std::lock_guard<std::mutex> lock(observer_mutex);
    if (release_observer()) release_observer()();
#else
    if (release_waiting.exchange(true)) return;  // the one waiting covers this request too
    (void)QtConcurrent::run([] {
        for (int waited = 0; busy_work.load() > 0; waited += QUIET_POLL_MS) {
            if (waited >= QUIET_WAIT_MS) {
                release_waiting.store(false);
                return;
            }
            QThread::msleep(QUIET_POLL_MS);
        }
        // Memory freed from here on asks again.
        release_waiting.store(false);
        release_free_memory();
        const std::lock_guard<std::mutex> lock(observer_mutex);
        if (release_observer()) release_observer()();
    });
#endif
}

void set_release_observer(std::function<void()> observer) {
    const std::lock_guard<std::mutex> lock(observer_mutex);
    release_observer() = std::move(observer);
}

}  // namespace tembrio
