#pragma once

#include "index/sound_entry.h"
#include "search/query_analysis.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <optional>
#include <vector>

namespace tembrio {

enum class Bucket { precise, broad };

// One kept hit of a search.
struct ScoredResult {
    QString name;
    QString path;
    QString library;  // "Library" when the entry's library is empty or absent
    int score = 0;
    Bucket bucket = Bucket::broad;
    QStringList matched_category;
    QStringList matched_support;
    QStringList matched_phrases;  // sorted, then the normalised query when it occurs
    QStringList matched_negative;
    // The terms (of the four sets and the normalised query) found in the entry's metadata
    // text, each once, sorted; empty for an entry without metadata.
    QStringList matched_metadata;
};

QString bucket_name(Bucket bucket);  // "precise" / "broad"

// Scores one entry against an analysis; nullopt when a filter drops it or it scores <= 0.
std::optional<ScoredResult> score_entry(const QueryAnalysis& analysis, const SoundEntry& entry);
// The same with the entry's metadata text (metadata_search_text), searched as a field of its
// own with the placement points of the path; an empty text scores exactly as the call above.
std::optional<ScoredResult> score_entry(const QueryAnalysis& analysis, const SoundEntry& entry,
                                        const QString& metadata_text);

// Stable sort: bucket (precise first), score descending, lower-cased name by code point.
void sort_results(std::vector<ScoredResult>& results);

struct SearchOutcome {
    bool index_empty = false;  // the index held no entries at all
    bool cancelled = false;    // stopped by the caller's cancel flag; both lists are then empty
    std::vector<ScoredResult> precise;
    std::vector<ScoredResult> broad;
};

// Scores, sorts and splits a list of entries read from the index.
SearchOutcome rank_entries(const QueryAnalysis& analysis, const std::vector<SoundEntry>& entries);
// The same with each entry's metadata text: `metadata_texts[i]` is that of `entries[i]` (an
// empty text, or no element, for an entry without metadata).
SearchOutcome rank_entries(const QueryAnalysis& analysis, const std::vector<SoundEntry>& entries,
                           const std::vector<QString>& metadata_texts);

// Reads the index at `db_path` and ranks every row; throws DatabaseError when it cannot be read.
// Gives exactly what rank_entries gives for read_sounds(db_path) with the metadata text of each
// row's path (read_metadata_rows, metadata_search_text).
SearchOutcome search_index(const QString& db_path, const QueryAnalysis& analysis);
// The same, stopping early when `cancel` is set (looked at between batches of rows): the
// outcome is then marked cancelled and holds no hits.
SearchOutcome search_index(const QString& db_path, const QueryAnalysis& analysis,
                           const std::atomic<bool>& cancel);

}  // namespace tembrio
