#include "index/index_database.h"
#include "search/scoring.h"

namespace tembrio {

SearchOutcome search_index(const QString& db_path, const QueryAnalysis& analysis) {
    return rank_entries(analysis, read_sounds(db_path));
}

}  // namespace tembrio
