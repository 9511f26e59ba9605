// The search over the index: rows are scored as the database hands them out, with one
// multi-pattern pass per row. It must give exactly what rank_entries gives for the entries
// read_sounds returns; the reasoning that keeps it so:
//
// - The matcher reads the bytes of the lower-cased search text. For ASCII text it lower-cases
//   A..Z itself; a field holding any other byte is lower-cased through QString::toLower first,
//   exactly as the plain path does (that mapping works character by character, so lower-casing
//   the fields one by one gives the lower-cased whole text).
// - A term occurs in a text exactly when its UTF-8 bytes occur in the text's UTF-8 bytes, for
//   texts without lone surrogates. Texts read from the database never hold one; a term that
//   does occurs nowhere (see holds_lone_surrogate) and is left out of the matcher.
// - UTF-8 byte order is code point order, so lower-cased names compare as bytes for the sort.
#include "search/index_search.h"

#include <QByteArray>
#include <algorithm>
#include <cstring>
#include <map>
#include <numeric>
#include <optional>

#include "search/score_tally.h"
#include "search/term_matcher.h"

namespace tembrio {

namespace {

constexpr std::uint8_t IN_TEXT = 1;
constexpr std::uint8_t IN_NAME = 2;
constexpr std::uint8_t IN_PATH = 4;
constexpr std::uint8_t IN_LIBRARY = 8;
constexpr std::uint32_t NO_TERM = UINT32_MAX;

bool is_ascii(std::string_view text) {
    const char* p = text.data();
    const std::size_t n = text.size();
    std::uint64_t seen = 0;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        seen |= word;
    }
    for (; i < n; ++i) seen |= static_cast<unsigned char>(p[i]);
    return (seen & 0x8080808080808080ULL) == 0;
}

QString from_utf8(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The Unicode lower-case mapping of a UTF-8 text, as UTF-8, into a reused buffer.
void lower_unicode(std::string_view text, std::string& out) {
    const QByteArray lowered = from_utf8(text).toLower().toUtf8();
    out.assign(lowered.constData(), std::size_t(lowered.size()));
}

void lower_ascii(std::string_view text, std::string& out) {
    out.resize(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        out[i] = c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c;
    }
}

struct SetTerm {
    std::uint32_t term;  // index into the term table
    QString text;
};

Placement placement_of(std::uint8_t flags) {
    if (flags & IN_NAME) return Placement::name;
    if (flags & IN_LIBRARY) return Placement::library;
    if (flags & IN_PATH) return Placement::path;
    return Placement::across;
}

}  // namespace

struct RowRanker::Impl {
    // Every distinct text looked for. The first `matchable` of them are the matcher's
    // patterns, under the same ids; after them come the texts the matcher cannot look for:
    // the empty text (which occurs everywhere) and texts that cannot occur at all.
    std::vector<std::uint8_t> always;  // per term: the flags it has in every row
    std::vector<std::uint8_t> flags;   // per term: where it occurs in the current row
    std::vector<std::uint32_t> touched;
    std::size_t matchable = 0;
    std::optional<TermMatcher> matcher;
    bool any_always = false;

    std::vector<SetTerm> phrases, category, support, negative;
    std::uint32_t query = NO_TERM;
    QString query_text;
    bool query_among_phrases = false;
    std::uint32_t mixwave = NO_TERM, studio_drummer = NO_TERM, drumkit = NO_TERM,
                  drum_kit = NO_TERM, kontakt_8 = NO_TERM;
    bool has_categories = false;
    bool strict_mode = false;
    bool drumkit_category = false;

    std::string lower_name, lower_path, lower_library, name_key;

    struct Kept {
        ScoredResult result;
        std::string key;  // the lower-cased name, UTF-8
    };
    std::vector<Kept> kept;
    bool any_row = false;

    explicit Impl(const QueryAnalysis& analysis);
    void add_row(const SoundRowView& row);
    bool occurs(std::uint32_t term) const { return term != NO_TERM && (flags[term] & IN_TEXT); }
    void keep(const SoundRowView& row, bool name_lowered);
};

RowRanker::Impl::Impl(const QueryAnalysis& analysis) {
    // Collect the distinct texts with what the matcher can do with each.
    std::map<QString, std::uint32_t, CodePointLess> ids;
    std::vector<std::string> patterns;
    std::vector<QString> unmatchable;
    std::vector<QString> all_texts;
    auto collect = [&](const QString& text) {
        if (ids.count(text)) return;
        ids.emplace(text, 0);
        all_texts.push_back(text);
    };
    for (const TextSet* set : {&analysis.exact_phrases, &analysis.category_terms,
                               &analysis.support_terms, &analysis.negative_terms}) {
        for (const QString& term : *set) collect(term);
    }
    if (!analysis.normalized_query.isEmpty()) collect(analysis.normalized_query);
    const QString bonus_texts[] = {QStringLiteral("mixwave"), QStringLiteral("studio drummer"),
                                   QStringLiteral("drumkit"), QStringLiteral("drum kit"),
                                   QStringLiteral("kontakt 8")};
    for (const QString& text : bonus_texts) collect(text);

    for (const QString& text : all_texts) {
        const QByteArray bytes = text.toUtf8();
        if (!text.isEmpty() && !holds_lone_surrogate(text)) {
            ids[text] = std::uint32_t(patterns.size());
            patterns.emplace_back(bytes.constData(), std::size_t(bytes.size()));
        } else {
            unmatchable.push_back(text);
        }
    }
    matchable = patterns.size();
    always.assign(matchable, 0);
    for (const QString& text : unmatchable) {
        ids[text] = std::uint32_t(always.size());
        const bool empty = text.isEmpty();
        always.push_back(empty ? IN_TEXT | IN_NAME | IN_PATH | IN_LIBRARY : 0);
        any_always = any_always || empty;
    }
    flags = always;
    touched.reserve(always.size());
    matcher.emplace(patterns);

    auto terms_of = [&](const TextSet& set) {
        std::vector<SetTerm> out;
        for (const QString& term : set) out.push_back({ids.at(term), term});
        return out;
    };
    phrases = terms_of(analysis.exact_phrases);
    category = terms_of(analysis.category_terms);
    support = terms_of(analysis.support_terms);
    negative = terms_of(analysis.negative_terms);
    if (!analysis.normalized_query.isEmpty()) {
        query = ids.at(analysis.normalized_query);
        query_text = analysis.normalized_query;
        query_among_phrases = analysis.exact_phrases.count(analysis.normalized_query) > 0;
    }
    mixwave = ids.at(bonus_texts[0]);
    studio_drummer = ids.at(bonus_texts[1]);
    drumkit = ids.at(bonus_texts[2]);
    drum_kit = ids.at(bonus_texts[3]);
    kontakt_8 = ids.at(bonus_texts[4]);
    has_categories = !analysis.categories.empty();
    strict_mode = analysis.strict_mode;
    drumkit_category = analysis.categories.count(QStringLiteral("drumkit")) > 0;
}

void RowRanker::Impl::add_row(const SoundRowView& row) {
    any_row = true;
    std::string_view name = row.name;
    std::string_view path = row.path;
    std::string_view library = row.library_is_null ? std::string_view() : row.library;
    const bool name_lowered = !is_ascii(name);
    if (name_lowered) {
        lower_unicode(name, lower_name);
        name = lower_name;
    }
    if (!is_ascii(path)) {
        lower_unicode(path, lower_path);
        path = lower_path;
    }
    if (!is_ascii(library)) {
        lower_unicode(library, lower_library);
        library = lower_library;
    }

    // The search text is name, space, path, space, library; positions count from its start.
    const std::size_t name_end = name.size();
    const std::size_t path_begin = name_end + 1;
    const std::size_t path_end = path_begin + path.size();
    const std::size_t library_begin = path_end + 1;
    auto on_match = [&](std::size_t term, std::size_t end) {
        const std::size_t begin = end - matcher->pattern_length(term);
        std::uint8_t where = IN_TEXT;
        if (end <= name_end) {
            where |= IN_NAME;
        } else if (begin >= library_begin) {
            where |= IN_LIBRARY;
        } else if (begin >= path_begin && end <= path_end) {
            where |= IN_PATH;
        }
        if (flags[term] == 0) touched.push_back(std::uint32_t(term));
        flags[term] |= where;
    };
    static constexpr std::string_view SPACE(" ");
    TermMatcher::State state = matcher->start();
    matcher->feed(name, state, 0, on_match);
    matcher->feed(SPACE, state, name_end, on_match);
    matcher->feed(path, state, path_begin, on_match);
    matcher->feed(SPACE, state, path_end, on_match);
    matcher->feed(library, state, library_begin, on_match);

    if (!touched.empty() || any_always) keep(row, name_lowered);
    for (std::uint32_t term : touched) flags[term] = 0;
    touched.clear();
}

void RowRanker::Impl::keep(const SoundRowView& row, bool name_lowered) {
    auto count = [&](const std::vector<SetTerm>& terms) {
        int n = 0;
        for (const SetTerm& t : terms) n += occurs(t.term) ? 1 : 0;
        return n;
    };
    const int phrase_hits = count(phrases);
    const bool query_hit = occurs(query);
    const int category_hits = count(category);
    const int support_hits = count(support);
    const bool any_phrase = phrase_hits > 0 || query_hit;
    if (has_categories && !any_phrase && category_hits == 0) return;
    if (strict_mode && !any_phrase && support_hits == 0) return;

    ScoreTally tally;
    tally.phrase_count = phrase_hits + (query_hit && !query_among_phrases ? 1 : 0);
    tally.category_count = category_hits;
    tally.support_count = support_hits;
    tally.negative_count = count(negative);
    for (const SetTerm& t : phrases) {
        if (occurs(t.term)) tally.add_phrase_placement(placement_of(flags[t.term]));
    }
    if (query_hit && !query_among_phrases) {
        tally.add_phrase_placement(placement_of(flags[query]));
    }
    for (const SetTerm& t : support) {
        if (occurs(t.term)) tally.add_support_placement(placement_of(flags[t.term]));
    }
    tally.mixwave_bonus = drumkit_category && occurs(mixwave);
    tally.drum_kit_bonus =
        drumkit_category && (occurs(studio_drummer) || occurs(drumkit) || occurs(drum_kit));
    tally.kontakt_bonus = occurs(kontakt_8);
    const int score = tally.score();
    if (score <= 0) return;

    Kept hit;
    ScoredResult& r = hit.result;
    r.name = from_utf8(row.name);
    r.path = from_utf8(row.path);
    r.library = row.library_is_null || row.library.empty() ? QStringLiteral("Library")
                                                           : from_utf8(row.library);
    r.score = score;
    r.bucket = tally.bucket();
    auto list_of = [&](const std::vector<SetTerm>& terms) {
        QStringList out;
        for (const SetTerm& t : terms) {
            if (occurs(t.term)) out.append(t.text);
        }
        return out;
    };
    r.matched_phrases = list_of(phrases);
    if (query_hit) r.matched_phrases.append(query_text);
    r.matched_category = list_of(category);
    r.matched_support = list_of(support);
    r.matched_negative = list_of(negative);
    if (name_lowered) {
        hit.key = lower_name;
    } else {
        lower_ascii(row.name, hit.key);
    }
    kept.push_back(std::move(hit));
}

RowRanker::RowRanker(const QueryAnalysis& analysis) : impl_(std::make_unique<Impl>(analysis)) {}

RowRanker::~RowRanker() = default;

void RowRanker::add_row(const SoundRowView& row) { impl_->add_row(row); }

SearchOutcome RowRanker::finish() {
    if (!impl_->any_row) {
        SearchOutcome outcome;
        outcome.index_empty = true;
        return outcome;
    }
    std::vector<Impl::Kept>& kept = impl_->kept;
    std::vector<std::size_t> order(kept.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const ScoredResult& ra = kept[a].result;
        const ScoredResult& rb = kept[b].result;
        if (ra.bucket != rb.bucket) return ra.bucket == Bucket::precise;
        if (ra.score != rb.score) return ra.score > rb.score;
        return kept[a].key < kept[b].key;
    });
    std::vector<ScoredResult> sorted;
    sorted.reserve(kept.size());
    for (std::size_t i : order) sorted.push_back(std::move(kept[i].result));
    kept.clear();
    return split_results(std::move(sorted));
}

SearchOutcome search_index(const QString& db_path, const QueryAnalysis& analysis) {
    RowRanker ranker(analysis);
    visit_sound_rows(db_path, [&](const SoundRowView& row) { ranker.add_row(row); });
    return ranker.finish();
}

}  // namespace tembrio
