#pragma once

#include "search/related_results.h"
#include "search/scoring.h"

#include <QString>

#include <memory>
#include <vector>

namespace tembrio {

class OutcomeTexts;
struct RelevanceRanking;

// The hits of one library within one result list. `hits` point into the list given to
// group_results and stay valid as long as that list is unchanged.
struct LibraryGroup {
    QString library;
    std::vector<const ScoredResult*> hits;  // in ranked order
};

// Groups a ranked list by its exact `library` text (case matters). Libraries are ordered by
// their lower-cased text in code point order; libraries whose lower-cased texts are equal keep
// the order of their first appearance. Each group keeps its hits in ranked order.
std::vector<LibraryGroup> group_results(const std::vector<ScoredResult>& results);

// The third list grouped by library as the other two are: `hits` are the list's hits
// (related_hits), `groups` point into them. Made once and shared (never copied), so that the
// groups stay valid.
struct RelatedList {
    std::shared_ptr<const std::vector<RelatedResult>> results;  // never null
    std::vector<ScoredResult> hits;                             // hits[i] is results[i].hit
    std::vector<LibraryGroup> groups;

    // The extended terms of the hit `hit` points at (one of `hits`).
    const QStringList& extended_terms_of(const ScoredResult* hit) const {
        return (*results)[std::size_t(hit - hits.data())].extended_terms;
    }
};
std::shared_ptr<const RelatedList> group_related(
    std::shared_ptr<const std::vector<RelatedResult>> related);

// A search outcome with both lists grouped, as the result tree shows them; the groups point
// into the lists of `outcome`, which they keep alive.
struct GroupedOutcome {
    std::shared_ptr<const SearchOutcome> outcome;
    std::vector<LibraryGroup> precise;
    std::vector<LibraryGroup> broad;
    // The third list, grouped; null when the search made none.
    std::shared_ptr<const RelatedList> related;
    // The ranked view's list: every hit of the lists above once, in relevance order (its hits
    // point into `outcome` and `related`); null when none was made.
    std::shared_ptr<const RelevanceRanking> ranking;
    // Where the names and paths of `outcome`'s hits are when they hold none (their texts kept
    // in the index, outcome_texts.h); null when every hit holds its own.
    std::shared_ptr<const OutcomeTexts> texts;
};
GroupedOutcome group_outcome(std::shared_ptr<const SearchOutcome> outcome);
// The same with the third list of the search that gave `outcome` (null or empty: none).
GroupedOutcome group_outcome(std::shared_ptr<const SearchOutcome> outcome,
                             std::shared_ptr<const std::vector<RelatedResult>> related);

}  // namespace tembrio
