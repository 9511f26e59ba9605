// Scoring of one entry, the sort of the hits and the ranking of a whole entry list. This is the
// plain form of the algorithm: it lower-cases the texts as QStrings, marking where words start,
// and looks for every text with QString::indexOf. search_index (index_search.cpp) gives the same
// results over the database rows without building QStrings for the rows it drops; the tests
// hold the two equal. The rules themselves live in score_rules.
#include "search/scoring.h"

#include <algorithm>
#include <numeric>

#include "search/score_rules.h"
#include "search/word_starts.h"

namespace tembrio {

QString bucket_name(Bucket bucket) {
    return bucket == Bucket::precise ? QStringLiteral("precise") : QStringLiteral("broad");
}

namespace {

std::optional<ScoredResult> score_with(const SearchTerms& terms, const SoundEntry& entry,
                                       const QString& metadata_text) {
    // A NULL library is matched as the empty text.
    const QString library = entry.library.isNull() ? QString(QLatin1String("")) : entry.library;
    const MarkedText name = lower_marking_starts(entry.name);
    const MarkedText path = lower_marking_starts(entry.path);
    const MarkedText lower_library = lower_marking_starts(library);
    const MarkedText search_text = join_marked(join_marked(name, path), lower_library);
    const MarkedText metadata = lower_marking_starts(metadata_text);

    std::vector<std::uint8_t> where;
    where.reserve(terms.texts().size());
    for (const QString& text : terms.texts()) {
        std::uint8_t bits = 0;
        if (occurs_at_word_start(text, search_text)) bits |= IN_TEXT;
        if (occurs_at_word_start(text, name)) bits |= IN_NAME;
        if (occurs_at_word_start(text, path)) bits |= IN_PATH;
        if (occurs_at_word_start(text, lower_library)) bits |= IN_LIBRARY;
        if (search_text.text.contains(text) && !holds_lone_surrogate(text)) bits |= ANYWHERE;
        // The metadata text holds one part a line; a term never runs across two.
        if (!metadata.text.isEmpty() && !text.isEmpty() && !text.contains(u'\n') &&
            occurs_at_word_start(text, metadata)) {
            bits |= IN_METADATA;
        }
        where.push_back(bits);
    }

    const std::optional<Verdict> verdict = terms.judge(where.data());
    if (!verdict) return std::nullopt;
    ScoredResult result;
    result.name = entry.name;
    result.path = entry.path;
    result.library = shown_library(library);
    result.score = verdict->score;
    result.bucket = verdict->bucket;
    result.matched_category = terms.matched(SearchTerms::List::category, where.data());
    result.matched_support = terms.matched(SearchTerms::List::support, where.data());
    result.matched_phrases = terms.matched(SearchTerms::List::phrases, where.data());
    result.matched_negative = terms.matched(SearchTerms::List::negative, where.data());
    result.matched_metadata = terms.matched(SearchTerms::List::metadata, where.data());
    return result;
}

}  // namespace

std::optional<ScoredResult> score_entry(const QueryAnalysis& analysis, const SoundEntry& entry) {
    return score_with(SearchTerms(analysis), entry, QString());
}

std::optional<ScoredResult> score_entry(const QueryAnalysis& analysis, const SoundEntry& entry,
                                        const QString& metadata_text) {
    return score_with(SearchTerms(analysis), entry, metadata_text);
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

SearchOutcome rank_entries(const QueryAnalysis& analysis, const std::vector<SoundEntry>& entries) {
    return rank_entries(analysis, entries, {});
}

SearchOutcome rank_entries(const QueryAnalysis& analysis, const std::vector<SoundEntry>& entries,
                           const std::vector<QString>& metadata_texts) {
    if (entries.empty()) {
        SearchOutcome outcome;
        outcome.index_empty = true;
        return outcome;
    }
    const SearchTerms terms(analysis);
    std::vector<ScoredResult> results;
    const QString none;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const SoundEntry& entry = entries[i];
        const QString& metadata = i < metadata_texts.size() ? metadata_texts[i] : none;
        if (std::optional<ScoredResult> hit = score_with(terms, entry, metadata)) {
            results.push_back(std::move(*hit));
        }
    }
    sort_results(results);
    return split_results(std::move(results));
}

}  // namespace tembrio
