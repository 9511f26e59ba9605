#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "search/score_rules.h"
#include "search/scoring.h"

namespace tembrio {

// The hits of one search, ranked: both counts, and the lists in ranked order (all hits, or the
// first ones of each list when a limit was given).
struct RankedHits {
    std::size_t precise_count = 0;
    std::size_t broad_count = 0;
    std::vector<ScoredResult> precise;
    std::vector<ScoredResult> broad;
};

// Gathers the kept hits of one search as the rows are matched, small enough to sort directly,
// and makes their ScoredResults in ranked order at the end. The sort is that of sort_results:
// bucket, score descending, lower-cased name by code point, then the row number, so the order
// equals that of a stable sort in reading order. Hits with the same matches share one list
// (QStringList is implicitly shared), and a run of hits from one library shares one QString.
class HitCollector {
public:
    explicit HitCollector(const SearchTerms& terms);
    ~HitCollector();
    HitCollector(const HitCollector&) = delete;
    HitCollector& operator=(const HitCollector&) = delete;

    // One kept hit: its row number in reading order, its verdict and the bits of every text
    // (as SearchTerms::judge read them), and its fields as stored (the path in two parts that
    // are joined). `lowered_name` is the lower-cased name when `name_is_lowered`; otherwise
    // the lower-cased name is the stored name with its ASCII letters lower-cased.
    void add(std::size_t sequence, const Verdict& verdict, const std::uint8_t* where,
             std::string_view name, std::string_view path_head, std::string_view path_tail,
             std::string_view library, bool name_is_lowered, std::string_view lowered_name);

    std::size_t size() const;

    // Ranks the hits and makes the ScoredResults of the first `limit` of each list; the
    // collector is empty afterwards.
    RankedHits finish(std::size_t limit = SIZE_MAX);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tembrio
