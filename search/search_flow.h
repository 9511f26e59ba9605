#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <vector>

#include "search/custom_dictionary.h"
#include "search/memory_index.h"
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
    QString error;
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
};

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
