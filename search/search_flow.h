#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/failure.h"
#include "search/custom_dictionary.h"
#include "search/memory_index.h"
#include "search/query_analysis.h"
#include "search/related_results.h"
#include "search/scoring.h"

namespace tembrio {

// One search, as the window and tembrio-cli run it: the query, converted from Traditional to
// Simplified Chinese, is analysed with the dictionary and every row of the index is ranked; then
// the related list is made.
struct SearchRun {
    enum class Kind {
        results,          // `outcome` holds both lists
        index_empty,      // the index holds no entries
        analysis_failed,  // the segmenter failed on the query; `error` says why
        read_failed,      // the index could not be read; `error` says why
        index_damaged,    // the index file is damaged; `error` says how
        cancelled,        // stopped by the caller's flag: nothing to report
    };
    Kind kind = Kind::results;
    QString error;    // a failure's developer text (developer_text); the user's is messages'
    Failure failure;  // what failed, for analysis_failed, read_failed and index_damaged
    bool locked = false;  // read_failed because another program holds the index
    std::shared_ptr<const SearchOutcome> outcome;  // set for results and index_empty
    // The third list: hits neither list holds that the dictionary extended by the built-in
    // related vocabulary finds (set with results; may be empty).
    std::shared_ptr<const std::vector<RelatedResult>> related;
    // When neither list nor the related list has a hit: presets and keys near the query to try
    // instead (search_hints), at most three; empty otherwise.
    QStringList hints;
    // What the status line adds after the count of a search with results (the dictionary's
    // problem text: a malformed file of the user's terms); empty when nothing is added.
    QString status_suffix;
    // Set for a first screen (collect_run with a limit): the lists above hold only the first
    // hits of each list, and these are the whole lists' sizes.
    bool first_screen = false;
    std::size_t precise_count = 0;
    std::size_t broad_count = 0;
    std::size_t related_count = 0;
};

// Hits of each list a first screen holds.
constexpr std::size_t FIRST_SCREEN_HITS = 200;

// One search over a memory index, ranked but with no hit made yet: the three lists are handed
// out in order as they are asked for (the first hits of each were put in order by the search,
// the rest are as they are reached), so that a first screen, or a writer that streams every
// hit, needs no whole list of ScoredResults.
struct RankedRun {
    SearchRun::Kind kind = SearchRun::Kind::results;
    QString error;        // as SearchRun's
    Failure failure;      // as SearchRun's
    bool locked = false;  // as SearchRun's
    QueryAnalysis analysis;  // the ordinary one; the related list's extended terms are told by it
    QueryAnalysis extended_analysis;  // the related list's, over `extended_dictionary`
    std::shared_ptr<const TermDictionary> extended_dictionary;
    // Both set for results: the two lists, and the related list (its precise hits, then its
    // broad ones, as one list).
    std::unique_ptr<RankedSearch> ordinary;
    std::unique_ptr<RankedSearch> related;
    QStringList hints;      // as SearchRun's
    QString status_suffix;  // as SearchRun's

    std::size_t related_count() const {
        return related ? related->precise_count() + related->broad_count() : 0;
    }
};

// The search perform_search runs over `store`, ranked (see RankedRun), with the first
// `ordered_first` hits of each list put in order. Failures come back as kinds.
RankedRun rank_search(const QString& query, MemoryIndexStore& store,
                      const SearchDictionary& dictionary, const std::atomic<bool>* cancel = nullptr,
                      std::size_t ordered_first = FIRST_SCREEN_HITS);

// The entries of the related list from its hit `from` on, at most `count`, with their extended
// terms: what related_results gives for them.
std::vector<RelatedResult> related_entries(const RankedRun& run, std::size_t from = 0,
                                           std::size_t count = SIZE_MAX);

// The first screen of a view that groups each list by library: each of the three lists holds
// the hits of its first libraries (collect_first_libraries, `count` hits), with the whole
// counts; grouping them gives the start of the whole lists' groups.
SearchRun collect_first_libraries_run(const RankedRun& run, std::size_t count);

// The run as perform_search gives it, with the first `first` hits of each list (of every hit
// by default); with fewer than all it is a first screen that holds the whole counts.
SearchRun collect_run(const RankedRun& run, std::size_t first = SIZE_MAX);

// Hits made between two looks at the cancel flag by the form below: a few milliseconds of work.
constexpr std::size_t COLLECT_PART_HITS = 16384;

// The whole lists of the run as collect_run gives them, made `part` hits at a time: a run
// `cancel` stops on the way ends as cancelled, with nothing made kept.
SearchRun collect_run(const RankedRun& run, const std::atomic<bool>& cancel,
                      std::size_t part = COLLECT_PART_HITS);

// Searches `query` (trimmed, not empty) over the index at `db_path`. Failures come back as
// kinds, never as exceptions. With `cancel`, a search stopped by it (before or after the index
// was read) ends as cancelled.
SearchRun perform_search(const QString& query, const QString& db_path,
                         const SearchDictionary& dictionary,
                         const std::atomic<bool>* cancel = nullptr);

// The same search over the memory index `store` holds (loaded now when it holds none): both
// lists and the related list equal those of the search row by row over the database the index
// was loaded from. `cancel` is asked inside the scoring loop; a search it stops frees what it
// built and ends as cancelled.
SearchRun perform_search(const QString& query, MemoryIndexStore& store,
                         const SearchDictionary& dictionary,
                         const std::atomic<bool>* cancel = nullptr);

}  // namespace tembrio
