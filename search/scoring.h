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
};

QString bucket_name(Bucket bucket);  // "precise" / "broad"

// Scores one entry against an analysis; nullopt when a filter drops it or it scores <= 0.
std::optional<ScoredResult> score_entry(const QueryAnalysis& analysis, const SoundEntry& entry);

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

// Reads the index at `db_path` and ranks every row; throws DatabaseError when it cannot be read.
// Gives exactly what rank_entries(analysis, read_sounds(db_path)) gives.
SearchOutcome search_index(const QString& db_path, const QueryAnalysis& analysis);
// The same, stopping early when `cancel` is set (looked at between batches of rows): the
// outcome is then marked cancelled and holds no hits.
SearchOutcome search_index(const QString& db_path, const QueryAnalysis& analysis,
                           const std::atomic<bool>& cancel);

}  // namespace tembrio
