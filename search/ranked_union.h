#pragma once

// The ranked view's list of a search: every hit of its three lists once, in relevance order
// (relevance.h).

#include <QString>
#include <atomic>
#include <memory>
#include <vector>

#include "search/related_results.h"
#include "search/relevance.h"
#include "search/result_grouping.h"
#include "search/scoring.h"
#include "search/search_flow.h"

namespace tembrio {

struct RelevanceRanking {
    // The whole lists the ranking is made of (the hits below point into them).
    std::shared_ptr<const SearchOutcome> outcome;
    std::shared_ptr<const std::vector<RelatedResult>> related;
    // The related list's hits (related_hits of `related`), never null; shared with the grouped
    // third list where the ranking is made of one.
    std::shared_ptr<const std::vector<ScoredResult>> related_hits;
    std::unique_ptr<RelevanceQuery> query;
    std::vector<RankedHit> hits;  // highest relevance first

    // The related list's extended terms of a hit from that list, else null.
    const QStringList* extended_terms(const RankedHit& hit) const;
};

// The ranking of the whole lists of `run` (a run with results), with `extra` features.
// (A ranking stopped by `cancel`, in the forms that take it, is null.)
std::shared_ptr<const RelevanceRanking> rank_run(const RankedRun& run,
                                                 std::vector<ExtraFeature> extra = {});

// The first `count` hits of the ranking rank_run(run, extra) makes: the same hits with the same
// relevance in the same order, found without making the whole lists. Each hit's features are
// put together from what its name, its folders and its library matched (each distinct text
// matched once); a hit whose metadata or extra features could lift it is read whole only
// while a bound of its relevance could place it among the first. `outcome` and `related` hold
// the ScoredResults of those hits only (each RankedHit keeps the best score of its whole
// list). Null when `cancel` stopped it.
std::shared_ptr<const RelevanceRanking> rank_first(const RankedRun& run, std::size_t count,
                                                   std::vector<ExtraFeature> extra = {},
                                                   const std::atomic<bool>* cancel = nullptr);

// The same for lists already made: `outcome` and `related` as a SearchRun holds them, ranked
// for the analyses given.
std::shared_ptr<const RelevanceRanking> rank_lists(
    std::shared_ptr<const SearchOutcome> outcome,
    std::shared_ptr<const std::vector<RelatedResult>> related, const QueryAnalysis& analysis,
    const QueryAnalysis& extended_analysis, const TermDictionary& extended_dictionary,
    std::vector<ExtraFeature> extra = {}, const std::atomic<bool>* cancel = nullptr);

// The same for lists already grouped: the third list's hits are those `related` holds (null:
// none), not a copy of them.
std::shared_ptr<const RelevanceRanking> rank_lists(std::shared_ptr<const SearchOutcome> outcome,
                                                   std::shared_ptr<const RelatedList> related,
                                                   const QueryAnalysis& analysis,
                                                   const QueryAnalysis& extended_analysis,
                                                   const TermDictionary& extended_dictionary,
                                                   std::vector<ExtraFeature> extra = {},
                                                   const std::atomic<bool>* cancel = nullptr);

// The same for lists a search of `query` over `dictionary` made, analysing the query again;
// null when its analysis fails.
std::shared_ptr<const RelevanceRanking> rank_search_lists(
    std::shared_ptr<const SearchOutcome> outcome,
    std::shared_ptr<const std::vector<RelatedResult>> related, const QString& query,
    const TermDictionary& dictionary, const std::atomic<bool>* cancel = nullptr,
    std::vector<ExtraFeature> extra = {});

}  // namespace tembrio
