#include "search/search_flow.h"

#include <utility>

#include "index/index_database.h"
#include "search/query_analysis.h"
#include "segmenter/segmenter.h"

namespace tembrio {

SearchRun perform_search(const QString& query, const QString& db_path,
                         const SearchDictionary& dictionary, const std::atomic<bool>* cancel) {
    SearchRun run;
    QueryAnalysis analysis;
    try {
        analysis = analyze_query(query, *dictionary.dictionary);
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
