// Handing freed memory back while other threads allocate, free and read: what is still held keeps
// its contents, on every thread, and nothing waits forever.
#include "app/memory_release.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace tembrio {
namespace {

// A block filled with a pattern of its own: `seed` repeated, with its position mixed in.
std::unique_ptr<std::uint32_t[]> make_block(std::size_t words, std::uint32_t seed) {
    auto block = std::make_unique<std::uint32_t[]>(words);
    for (std::size_t i = 0; i < words; ++i) block[i] = seed ^ std::uint32_t(i * 2654435761u);
    return block;
}

bool holds_pattern(const std::uint32_t* block, std::size_t words, std::uint32_t seed) {
    for (std::size_t i = 0; i < words; ++i) {
        if (block[i] != (seed ^ std::uint32_t(i * 2654435761u))) return false;
    }
    return true;
}

TEST(MemoryRelease, BlocksStillHeldKeepTheirContentsWhileFreedMemoryIsHandedBack) {
    prepare_allocator();
    constexpr int THREADS = 4;
    constexpr int ROUNDS = 6;
    constexpr std::size_t BLOCKS = 3000;
    std::atomic<int> broken{0};
    std::atomic<bool> done{false};
    // One thread hands memory back over and over while the others work.
    std::thread releaser([&] {
        while (!done.load()) release_free_memory();
    });
    std::vector<std::thread> workers;
    for (int t = 0; t < THREADS; ++t) {
        workers.emplace_back([&, t] {
            std::vector<std::unique_ptr<std::uint32_t[]>> kept;
            std::vector<std::size_t> sizes;
            for (int round = 0; round < ROUNDS; ++round) {
                std::vector<std::unique_ptr<std::uint32_t[]>> blocks;
                for (std::size_t b = 0; b < BLOCKS; ++b) {
                    // Small and page-sized blocks, so that freed pages lie among held ones.
                    const std::size_t words = b % 7 == 0 ? 1500 : 8 + b % 40;
                    blocks.push_back(make_block(words, std::uint32_t(t * 1000003 + b)));
                    sizes.push_back(words);
                }
                // Every other block is freed; the rest are kept to the end.
                for (std::size_t b = 0; b < BLOCKS; ++b) {
                    if (b % 2 == 0) {
                        kept.push_back(std::move(blocks[b]));
                    } else {
                        sizes[sizes.size() - BLOCKS + b] = 0;
                    }
                }
                blocks.clear();
                release_free_memory();
            }
            std::size_t k = 0;
            for (std::size_t i = 0; i < sizes.size(); ++i) {
                if (sizes[i] == 0) continue;
                const std::uint32_t seed = std::uint32_t(t * 1000003 + i % BLOCKS);
                if (!holds_pattern(kept[k++].get(), sizes[i], seed)) ++broken;
            }
            if (k != kept.size()) ++broken;
        });
    }
    for (std::thread& w : workers) w.join();
    done.store(true);
    releaser.join();
    EXPECT_EQ(broken.load(), 0);
}

}  // namespace
}  // namespace tembrio
