#include "search/search_flow.h"

#include <utility>

#include "index/index_database.h"
#include "search/query_analysis.h"
#include "search/search_hints.h"
#include "search/traditional_chinese.h"
#include "segmenter/segmenter.h"

namespace tembrio {

SearchRun perform_search(const QString& query, const QString& db_path,
                         const SearchDictionary& dictionary, const std::atomic<bool>* cancel) {
    SearchRun run;
    QueryAnalysis analysis;
    const QString simplified = to_simplified(query);
    try {
        analysis = analyze_query(simplified, *dictionary.dictionary);
    } catch (const SegmenterError& error) {
        run.kind = SearchRun::Kind::analysis_failed;
        run.error = QString::fromUtf8(error.what());
        return run;
    }
    try {
        auto outcome = std::make_shared<SearchOutcome>(
            cancel != nullptr ? search_index(db_path, analysis, *cancel)
                              : search_index(db_path, analysis));
        if (outcome->cancelled || (cancel != nullptr && cancel->load())) {
            run.kind = SearchRun::Kind::cancelled;
            return run;
        }
        run.kind = outcome->index_empty ? SearchRun::Kind::index_empty : SearchRun::Kind::results;
        if (!outcome->index_empty) {
            auto related = std::make_shared<std::vector<RelatedResult>>(
                cancel != nullptr ? search_related(db_path, simplified, *dictionary.dictionary,
                                                   analysis, *outcome, *cancel)
                                  : search_related(db_path, simplified, *dictionary.dictionary,
                                                   analysis, *outcome));
            if (cancel != nullptr && cancel->load()) {
                run.kind = SearchRun::Kind::cancelled;
                return run;
            }
            run.related = std::move(related);
            if (outcome->precise.empty() && outcome->broad.empty() && run.related->empty()) {
                run.hints = search_hints(simplified, *dictionary.dictionary);
            }
        }
        run.outcome = std::move(outcome);
    } catch (const DatabaseError& error) {
        run.kind = error.damaged() ? SearchRun::Kind::index_damaged : SearchRun::Kind::read_failed;
        run.error = QString::fromUtf8(error.what());
        return run;
    }
    run.status_suffix = dictionary.problem_text;
    return run;
}

namespace {

// Both lists of an answer, as a SearchOutcome.
std::shared_ptr<SearchOutcome> outcome_of(SearchAnswer&& answer) {
    auto outcome = std::make_shared<SearchOutcome>();
    outcome->index_empty = answer.index_empty;
    outcome->cancelled = answer.cancelled;
    outcome->precise = std::move(answer.hits.precise);
    outcome->broad = std::move(answer.hits.broad);
    return outcome;
}

}  // namespace

SearchRun perform_search(const QString& query, MemoryIndexStore& store,
                         const SearchDictionary& dictionary, const std::atomic<bool>* cancel) {
    SearchRun run;
    const SearchCancel stop = cancel == nullptr
                                  ? SearchCancel{}
                                  : SearchCancel{[cancel] { return cancel->load(); }};
    const auto cancelled = [cancel] { return cancel != nullptr && cancel->load(); };
    QueryAnalysis analysis;
    const QString simplified = to_simplified(query);
    try {
        analysis = analyze_query(simplified, *dictionary.dictionary);
    } catch (const SegmenterError& error) {
        run.kind = SearchRun::Kind::analysis_failed;
        run.error = QString::fromUtf8(error.what());
        return run;
    }
    std::shared_ptr<const MemoryIndex> index;
    try {
        if (cancelled()) {
            run.kind = SearchRun::Kind::cancelled;
            return run;
        }
        index = store.current();
    } catch (const DatabaseError& error) {
        run.kind = error.damaged() ? SearchRun::Kind::index_damaged : SearchRun::Kind::read_failed;
        run.error = QString::fromUtf8(error.what());
        return run;
    }
    std::shared_ptr<SearchOutcome> outcome = outcome_of(index->search(analysis, SIZE_MAX, stop));
    if (outcome->cancelled || cancelled()) {
        run.kind = SearchRun::Kind::cancelled;
        return run;
    }
    run.kind = outcome->index_empty ? SearchRun::Kind::index_empty : SearchRun::Kind::results;
    if (!outcome->index_empty) {
        std::shared_ptr<SearchOutcome> extended = outcome_of(index->search(
            extended_analysis_for(simplified, *dictionary.dictionary), SIZE_MAX, stop));
        if (extended->cancelled || cancelled()) {
            run.kind = SearchRun::Kind::cancelled;
            return run;
        }
        run.related = std::make_shared<std::vector<RelatedResult>>(
            related_results(analysis, *outcome, *extended));
        if (outcome->precise.empty() && outcome->broad.empty() && run.related->empty()) {
            run.hints = search_hints(simplified, *dictionary.dictionary);
        }
    }
    run.outcome = std::move(outcome);
    run.status_suffix = dictionary.problem_text;
    return run;
}

}  // namespace tembrio
