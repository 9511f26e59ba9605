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

}  // namespace tembrio
