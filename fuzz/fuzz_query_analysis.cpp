// Query analysis over fuzzed text: it ends, gives the same analysis twice, and keeps its own
// promises (no empty or repeated keyword, strict mode exactly with one category).
#include <QSet>
#include <QString>
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "search/query_analysis.h"

using tembrio::QueryAnalysis;

namespace {
bool same(const QueryAnalysis& a, const QueryAnalysis& b) {
    return a.normalized_query == b.normalized_query && a.keywords == b.keywords &&
           a.categories == b.categories && a.category_terms == b.category_terms &&
           a.exact_phrases == b.exact_phrases && a.support_terms == b.support_terms &&
           a.negative_terms == b.negative_terms && a.strict_mode == b.strict_mode;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tembrio::fuzz::init_once();
    const QString query =
        QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QueryAnalysis analysis = tembrio::analyze_query(query);

    QSet<QString> seen;
    for (const QString& keyword : analysis.keywords) {
        TEMBRIO_FUZZ_CHECK(!keyword.isEmpty(), query);
        TEMBRIO_FUZZ_CHECK(!seen.contains(keyword), keyword);
        seen.insert(keyword);
    }
    if (analysis.strict_mode) TEMBRIO_FUZZ_CHECK(analysis.categories.size() == 1, query);
    TEMBRIO_FUZZ_CHECK(tembrio::normalize_query(query) == analysis.normalized_query, query);
    TEMBRIO_FUZZ_CHECK(same(tembrio::analyze_query(query), analysis), query);
    return 0;
}
