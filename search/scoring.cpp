// Scoring of one entry, the sort of the hits and the ranking of a whole entry list. This is the
// plain form of the algorithm: it builds the lower-cased texts as QStrings and tests every term
// with QString::contains. search_index (index_search.cpp) gives the same results over the
// database rows without building QStrings for the rows it drops; the tests hold the two equal.
#include "search/scoring.h"

#include <algorithm>
#include <numeric>

#include "search/score_tally.h"

namespace tembrio {

QString bucket_name(Bucket bucket) {
    return bucket == Bucket::precise ? QStringLiteral("precise") : QStringLiteral("broad");
}

namespace {

// Substring containment of characters: QString::contains compares UTF-16 code units, which
// would find half of a character above U+FFFF; a term holding such a half occurs nowhere.
bool occurs(const QString& term, const QString& text) {
    return text.contains(term) && !holds_lone_surrogate(term);
}

QStringList terms_in(const TextSet& terms, const QString& search_text) {
    QStringList found;
    for (const QString& term : terms) {
        if (occurs(term, search_text)) found.append(term);
    }
    return found;
}

Placement place(const QString& term, const QString& name, const QString& library,
                const QString& path) {
    if (occurs(term, name)) return Placement::name;
    if (occurs(term, library)) return Placement::library;
    if (occurs(term, path)) return Placement::path;
    return Placement::across;
}

}  // namespace

std::optional<ScoredResult> score_entry(const QueryAnalysis& analysis, const SoundEntry& entry) {
    // A NULL library is matched as the empty text.
    const QString library = entry.library.isNull() ? QString(QLatin1String("")) : entry.library;
    const QString search_text =
        lower_text(entry.name + QLatin1Char(' ') + entry.path + QLatin1Char(' ') + library);
    const QString lower_name = lower_text(entry.name);
    const QString lower_path = lower_text(entry.path);
    const QString lower_library = lower_text(library);

    QStringList phrases = terms_in(analysis.exact_phrases, search_text);
    const QStringList category = terms_in(analysis.category_terms, search_text);
    const QStringList support = terms_in(analysis.support_terms, search_text);
    const QStringList negative = terms_in(analysis.negative_terms, search_text);

    const QString& query = analysis.normalized_query;
    const bool query_matched = !query.isEmpty() && occurs(query, search_text);
    // The distinct phrases count for points; the list keeps the query a second time.
    QStringList distinct_phrases = phrases;
    if (query_matched && !phrases.contains(query)) distinct_phrases.append(query);
    if (query_matched) phrases.append(query);

    if (!analysis.categories.empty() && phrases.isEmpty() && category.isEmpty()) {
        return std::nullopt;
    }
    if (analysis.strict_mode && phrases.isEmpty() && support.isEmpty()) return std::nullopt;

    ScoreTally tally;
    tally.phrase_count = int(distinct_phrases.size());
    tally.category_count = int(category.size());
    tally.support_count = int(support.size());
    tally.negative_count = int(negative.size());
    for (const QString& phrase : distinct_phrases) {
        tally.add_phrase_placement(place(phrase, lower_name, lower_library, lower_path));
    }
    for (const QString& term : support) {
        tally.add_support_placement(place(term, lower_name, lower_library, lower_path));
    }
    const bool drumkit = analysis.categories.count(QStringLiteral("drumkit")) > 0;
    tally.mixwave_bonus = drumkit && search_text.contains(QLatin1String("mixwave"));
    tally.drum_kit_bonus = drumkit && (search_text.contains(QLatin1String("studio drummer")) ||
                                       search_text.contains(QLatin1String("drumkit")) ||
                                       search_text.contains(QLatin1String("drum kit")));
    tally.kontakt_bonus = search_text.contains(QLatin1String("kontakt 8"));

    const int score = tally.score();
    if (score <= 0) return std::nullopt;

    ScoredResult result;
    result.name = entry.name;
    result.path = entry.path;
    result.library = library.isEmpty() ? QStringLiteral("Library") : library;
    result.score = score;
    result.bucket = tally.bucket();
    result.matched_category = category;
    result.matched_support = support;
    result.matched_phrases = phrases;
    result.matched_negative = negative;
    return result;
}

void sort_results(std::vector<ScoredResult>& results) {
    std::vector<QString> keys;
    keys.reserve(results.size());
    for (const ScoredResult& r : results) keys.push_back(lower_text(r.name));

    std::vector<size_t> order(results.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const ScoredResult& ra = results[a];
        const ScoredResult& rb = results[b];
        if (ra.bucket != rb.bucket) return ra.bucket == Bucket::precise;
        if (ra.score != rb.score) return ra.score > rb.score;
        return compare_code_points(keys[a], keys[b]) < 0;
    });

    std::vector<ScoredResult> sorted;
    sorted.reserve(results.size());
    for (size_t i : order) sorted.push_back(std::move(results[i]));
    results = std::move(sorted);
}

SearchOutcome split_results(std::vector<ScoredResult> results) {
    SearchOutcome outcome;
    for (ScoredResult& r : results) {
        (r.bucket == Bucket::precise ? outcome.precise : outcome.broad).push_back(std::move(r));
    }
    return outcome;
}

SearchOutcome rank_entries(const QueryAnalysis& analysis, const std::vector<SoundEntry>& entries) {
    if (entries.empty()) {
        SearchOutcome outcome;
        outcome.index_empty = true;
        return outcome;
    }
    std::vector<ScoredResult> results;
    for (const SoundEntry& entry : entries) {
        if (std::optional<ScoredResult> hit = score_entry(analysis, entry)) {
            results.push_back(std::move(*hit));
        }
    }
    sort_results(results);
    return split_results(std::move(results));
}

}  // namespace tembrio
