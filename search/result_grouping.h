#pragma once

#include "search/scoring.h"

#include <QString>

#include <memory>
#include <vector>

namespace tembrio {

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

// A search outcome with both lists grouped, as the result tree shows them; the groups point
// into the lists of `outcome`, which they keep alive.
struct GroupedOutcome {
    std::shared_ptr<const SearchOutcome> outcome;
    std::vector<LibraryGroup> precise;
    std::vector<LibraryGroup> broad;
};
GroupedOutcome group_outcome(std::shared_ptr<const SearchOutcome> outcome);

}  // namespace tembrio
