#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "search/custom_dictionary.h"
#include "search/memory_index.h"
#include "search/ranked_union.h"
#include "search/search_flow.h"
#include "usecases/exit_class.h"

// The search as a use case: whatever way it ends, one report says how, with the whole status
// sentence (the counts, the related list's, the hints "可以试试：…", the dictionary's note) and
// the exit class. The window and tembrio-cli only render it.
namespace tembrio {

struct SearchReport {
    enum class Kind {
        results,          // the lists are there (they may be empty)
        empty_query,      // nothing to search: the query is empty after trimming
        index_empty,      // the index holds no instruments
        analysis_failed,  // the segmenter failed on the query
        read_failed,      // the index could not be read
        index_damaged,    // the index file is damaged: a scan rebuilds it
        cancelled,        // stopped by the caller: nothing to show
    };
    Kind kind = Kind::results;
    // The status line: for results the whole sentence, otherwise what stopped the search.
    QString status;
    // A failure's reason in the core's own words, for standard error and the log before the
    // status; empty otherwise.
    QString reason;
    // What to try instead when no list has a hit (already in `status`).
    QStringList hints;
    ExitClass exit_class = ExitClass::ok;
    // The lists' whole sizes (whatever limit the hits handed out are cut to).
    std::size_t precise_count = 0;
    std::size_t broad_count = 0;
    std::size_t related_count = 0;
};

// The report of a query that is empty after trimming.
SearchReport empty_query_report();
// The report of a ranked run, its related list counted up to `related_limit`.
SearchReport search_report(const RankedRun& run, std::size_t related_limit = SIZE_MAX);
// The report of a run made whole (or a first screen: its whole counts are taken).
SearchReport search_report(const SearchRun& run);
// The report of lists shown without a search behind them (counts only).
SearchReport lists_report(std::size_t precise, std::size_t broad, std::size_t related);

// A ranked search and its report: `run` hands its hits out (each list limited to `limit`) for
// a writer that streams them; it holds no lists unless the report's kind is results.
struct RankedSearchAnswer {
    SearchReport report;
    RankedRun run;
    // With results, when asked for: every hit of the three lists once, in relevance order
    // (made from the whole lists before the limit cuts them).
    std::shared_ptr<const RelevanceRanking> ranking;
};

// The search flow of tembrio-cli: `query` trimmed (empty → empty_query), then ranked over
// `store` with the first `ordered_first` hits of each list put in order; `by_relevance` adds
// the ranking of the ranked view.
RankedSearchAnswer ranked_search(const QString& query, MemoryIndexStore& store,
                                 const SearchDictionary& dictionary, std::size_t limit,
                                 std::size_t ordered_first = FIRST_SCREEN_HITS,
                                 const std::atomic<bool>* cancel = nullptr,
                                 bool by_relevance = false);

}  // namespace tembrio
