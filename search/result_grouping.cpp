/*
 * Groups ranked hits by library without copying them: each group holds pointers into the list it
 * was made from. An outcome and its groups travel in one object that also shares ownership of the
 * lists, which keeps the pointers valid. The related list is first turned into plain hits, then
 * grouped by the same function.
 */
#include "search/result_grouping.h"

#include "common/text_rules.h"

#include <QHash>

#include <algorithm>

namespace tembrio {

std::vector<LibraryGroup> group_results(const std::vector<ScoredResult>& results) {
    std::vector<LibraryGroup> groups;
    QHash<QString, qsizetype> group_of_library;
    for (const ScoredResult& result : results) {
        // The map holds indexes into the groups, not pointers, because a push_back may move them
        // all.
        auto found = group_of_library.constFind(result.library);
        if (found == group_of_library.constEnd()) {
            found = group_of_library.insert(result.library, qsizetype(groups.size()));
            groups.push_back({result.library, {}});
        }
        // This address must be that of the caller's element; a loop variable by value would leave
        // it dangling.
        groups[std::size_t(*found)].hits.push_back(&result);
    }

    // Lower-case every library once, then a stable sort keeps first-appearance order for ties.
    std::vector<std::pair<QString, qsizetype>> keys;
    keys.reserve(groups.size());
    for (qsizetype i = 0; i < qsizetype(groups.size()); ++i) {
        keys.emplace_back(lower_text(groups[std::size_t(i)].library), i);
    }
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
        return compare_code_points(a.first, b.first) < 0;
    });

    std::vector<LibraryGroup> ordered;
    ordered.reserve(groups.size());
    for (const auto& key : keys) ordered.push_back(std::move(groups[std::size_t(key.second)]));
    return ordered;
}

GroupedOutcome group_outcome(std::shared_ptr<const SearchOutcome> outcome) {
    GroupedOutcome grouped;
    grouped.precise = group_results(outcome->precise);
    grouped.broad = group_results(outcome->broad);
    // Moved last, since the lines above read through it. Moving the pointer leaves the lists where
    // they are.
    grouped.outcome = std::move(outcome);
    return grouped;
}

std::shared_ptr<const RelatedList> group_related(
    std::shared_ptr<const std::vector<RelatedResult>> related) {
    auto list = std::make_shared<RelatedList>();
    // A null list becomes an empty one, so the dereference below is valid.
    list->results =
        related ? std::move(related) : std::make_shared<const std::vector<RelatedResult>>();
    list->hits = related_hits(*list->results);
    list->groups = group_results(list->hits);  // after `hits` has its final place
    return list;
}

GroupedOutcome group_outcome(std::shared_ptr<const SearchOutcome> outcome,
                             std::shared_ptr<const std::vector<RelatedResult>> related) {
    GroupedOutcome grouped = group_outcome(std::move(outcome));
    if (related && !related->empty()) grouped.related = group_related(std::move(related));
    return grouped;
}

}  // namespace tembrio
