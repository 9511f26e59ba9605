#pragma once

// The hits a RankedSearch keeps, for the units of the index that read them directly: the
// scorer, and the ranked view's first hits (ranked_first.cpp), which reads every kept hit's
// texts by their ids instead of making its ScoredResult. Only the units of the index include
// this header.

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "search/memory_index.h"
#include "search/memory_index_data.h"
#include "search/memory_index_matcher.h"

namespace tembrio {

struct RankedSearch::Impl {
    std::shared_ptr<const MemoryIndex> index;  // keeps `data`
    const MemoryIndex::Data* data = nullptr;
    std::unique_ptr<MemoryIndex::Searcher> searcher;
    bool index_empty = false;
    bool cancelled = false;
    std::size_t limit = 0;
    // A kept hit: its row and what the sort needs. Its matched lists are found again, for the
    // hits that are shown, by matching the row once more.
    struct Kept {
        std::uint64_t rank;   // bucket, then the negated score, as one number
        std::uint64_t order;  // the name's rank, then the row, as one number
        std::uint32_t row;
        int score;
        Bucket bucket;
    };
    std::vector<Kept> kept;  // precise hits, then broad ones
    std::size_t precise_count = 0;
    // How many hits at the start of each list are in order; those after are not before them.
    std::size_t ordered[2] = {0, 0};

    // Hands the hit to `visit`, its matched lists made in `lists`.
    void visit(const Kept& k, std::vector<std::uint32_t> (&lists)[5],
               const std::function<void(const HitView&)>& visit) const;

    static bool before(const Kept& a, const Kept& b) {
        return a.rank != b.rank ? a.rank < b.rank : a.order < b.order;
    }
    std::pair<std::size_t, std::size_t> span(Bucket bucket) const {
        return bucket == Bucket::precise ? std::pair{std::size_t(0), precise_count}
                                         : std::pair{precise_count, kept.size()};
    }
    // Puts at least the first `n` hits of the bucket's list in order.
    void order_front(Bucket bucket, std::size_t n) {
        std::size_t& done = ordered[bucket == Bucket::precise ? 0 : 1];
        const auto [begin, end] = span(bucket);
        const std::size_t size = end - begin;
        n = std::min(n, size);
        if (n <= done) return;
        const auto first = kept.begin() + std::ptrdiff_t(begin + done);
        const auto last = kept.begin() + std::ptrdiff_t(end);
        // Hits past a front put in order are never before it: the rest is ordered on its own.
        // A short front is taken by a partial sort, a longer one by sorting the whole rest.
        if (n - done < (size - done) / 4) {
            std::partial_sort(first, kept.begin() + std::ptrdiff_t(begin + n), last, before);
            done = n;
        } else {
            std::sort(first, last, before);
            done = size;
        }
    }
};

// The way into a ranked search's kept hits for the units of the index.
struct RankedSearchAccess {
    using Impl = RankedSearch::Impl;
    using Kept = Impl::Kept;
    static Impl& of(const RankedSearch& ranked) { return *ranked.impl_; }
};

// The ScoredResults of the kept hits `hits` of `ranked`, in that order, as collect_hits makes
// them.
std::vector<ScoredResult> collect_kept(const RankedSearch& ranked,
                                       const std::vector<RankedSearchAccess::Kept>& hits);

}  // namespace tembrio
