/*
 * Turns a query analysis into a fixed list of texts, each with an id, and turns the places where
 * those texts occur in an entry into a score, a bucket and the lists of matched terms. The
 * constructor fills the id lists and role tables once, and the const methods afterwards only read
 * them. A caller looks up each text in an entry, stores the bits under the text's id in `where`,
 * and passes that array to judge() or judge_texts(). For a kept entry, the same array then gives
 * the matched lists. Sorted hits are finally divided by bucket in split_results().
 */
#include "search/score_rules.h"

#include <algorithm>
#include <map>

namespace tembrio {

namespace {

// Where a matched term earns its placement points: the first of name, library, path that holds
// it, or none when it lies across a separating space of the search text.
enum class Placement { name, library, path, across };

// The order of the tests decides the points, since a term often occurs in several fields: one in
// both name and path counts as name. A hit in the metadata ranks with the path. `across` is what
// remains when only IN_TEXT is set, so callers test MATCHED first; zero bits would also end there.
Placement placement_of(std::uint8_t where) {
    if (where & IN_NAME) return Placement::name;
    if (where & IN_LIBRARY) return Placement::library;
    if (where & (IN_PATH | IN_METADATA)) return Placement::path;
    return Placement::across;
}

// The parts a text plays in judge().
constexpr std::uint16_t ROLE_PHRASE = 1;
// Roles are single bits because one text can play several parts: "drumkit" may be a category term
// and a bonus text at once.
constexpr std::uint16_t ROLE_CATEGORY = 2;
constexpr std::uint16_t ROLE_SUPPORT = 4;
constexpr std::uint16_t ROLE_NEGATIVE = 8;
constexpr std::uint16_t ROLE_QUERY = 16;        // the normalised query
constexpr std::uint16_t ROLE_QUERY_APART = 32;  // the query, when it is none of the phrases
constexpr std::uint16_t ROLE_MIXWAVE = 64;
constexpr std::uint16_t ROLE_DRUM_KIT = 128;  // "studio drummer", "drumkit", "drum kit"
constexpr std::uint16_t ROLE_KONTAKT = 256;

// Collects the counts for one entry. Category and negative terms change the score through their
// counts alone; only phrases and support terms also earn placement points.
struct ScoreTally {
    int phrase_count = 0;    // distinct matched phrases, the normalised query counted once
    int category_count = 0;  // matched category terms
    int support_count = 0;   // matched support terms
    int negative_count = 0;  // matched negative terms
    int placement_points = 0;
    bool mixwave_bonus = false;
    bool drum_kit_bonus = false;
    bool kontakt_bonus = false;

    void add_phrase_placement(Placement p) {
        placement_points += p == Placement::name      ? 14
                            : p == Placement::library ? 10
                            : p == Placement::path    ? 8
                                                      : 0;
    }
    void add_support_placement(Placement p) {
        placement_points += p == Placement::name      ? 7
                            : p == Placement::library ? 5
                            : p == Placement::path    ? 4
                                                      : 0;
    }

    // For example, one phrase in the name and one negative term give 24 + 14 - 10 = 28. The total
    // can be zero or negative, which the callers treat as no hit.
    int score() const {
        int total = 24 * phrase_count + 8 * category_count + 6 * support_count -
                    10 * negative_count + placement_points;
        if (mixwave_bonus) total += 30;
        if (drum_kit_bonus) total += 18;
        if (kontakt_bonus) total += 2;
        return total;
    }

    // One phrase makes the hit precise whatever negative terms matched. Without a phrase, a single
    // negative term is enough to make it broad.
    Bucket bucket() const {
        const bool precise = phrase_count >= 1 ||
                             (category_count >= 1 && support_count >= 1 && negative_count == 0) ||
                             (category_count >= 2 && negative_count == 0);
        return precise ? Bucket::precise : Bucket::broad;
    }
};

}  // namespace

SearchTerms::SearchTerms(const QueryAnalysis& analysis) {
    // Gives each distinct text one id, so a term found in several sets is looked up only once per
    // entry. Ids follow the order of first request, while the map itself is ordered by text.
    std::map<QString, std::uint32_t, CodePointLess> ids;
    auto id_of = [&](const QString& text) {
        const auto found = ids.find(text);
        if (found != ids.end()) return found->second;
        const auto id = std::uint32_t(texts_.size());
        ids.emplace(text, id);
        texts_.push_back(text);
        return id;
    };
    auto ids_of = [&](const TextSet& set) {
        std::vector<std::uint32_t> out;
        for (const QString& term : set) out.push_back(id_of(term));
        return out;
    };
    phrases_ = ids_of(analysis.exact_phrases);
    category_ = ids_of(analysis.category_terms);
    support_ = ids_of(analysis.support_terms);
    negative_ = ids_of(analysis.negative_terms);
    // An empty query gets no id and `query_` stays NO_TERM, which later code must test before
    // using it as an index.
    if (!analysis.normalized_query.isEmpty()) {
        query_ = id_of(analysis.normalized_query);
        query_among_phrases_ = analysis.exact_phrases.count(analysis.normalized_query) > 0;
    }
    // The bonus texts get ids for every search, even when the analysis lacks them, so these
    // members can index `where` without a NO_TERM test.
    mixwave_ = id_of(QStringLiteral("mixwave"));
    studio_drummer_ = id_of(QStringLiteral("studio drummer"));
    drumkit_ = id_of(QStringLiteral("drumkit"));
    drum_kit_ = id_of(QStringLiteral("drum kit"));
    kontakt_8_ = id_of(QStringLiteral("kontakt 8"));
    has_categories_ = !analysis.categories.empty();
    strict_mode_ = analysis.strict_mode;
    drumkit_category_ = analysis.categories.count(QStringLiteral("drumkit")) > 0;
    // The map orders the ids by their texts; the bonus texts are no terms.
    for (const auto& [text, id] : ids) {
        // A bonus text that is also a term, such as "drumkit" as a category term, belongs in
        // `terms_`; one that is only a bonus text must stay out, or it would appear in the
        // metadata list.
        const bool term = id == query_ || std::find(phrases_.begin(), phrases_.end(), id) != phrases_.end() ||
                          std::find(category_.begin(), category_.end(), id) != category_.end() ||
                          std::find(support_.begin(), support_.end(), id) != support_.end() ||
                          std::find(negative_.begin(), negative_.end(), id) != negative_.end();
        if (term) terms_.push_back(id);
    }
    // Both tables are sized from `texts_`, so they have to be built after the last id_of() call.
    roles_.assign(texts_.size(), 0);
    for (std::uint32_t id : phrases_) roles_[id] |= ROLE_PHRASE;
    for (std::uint32_t id : category_) roles_[id] |= ROLE_CATEGORY;
    for (std::uint32_t id : support_) roles_[id] |= ROLE_SUPPORT;
    for (std::uint32_t id : negative_) roles_[id] |= ROLE_NEGATIVE;
    if (query_ != NO_TERM) {
        roles_[query_] |= ROLE_QUERY;
        // Set only when the query is not a phrase already, so that judge_texts() never counts the
        // same text under two phrase roles.
        if (!query_among_phrases_) roles_[query_] |= ROLE_QUERY_APART;
    }
    roles_[mixwave_] |= ROLE_MIXWAVE;
    for (std::uint32_t id : {studio_drummer_, drumkit_, drum_kit_}) roles_[id] |= ROLE_DRUM_KIT;
    roles_[kontakt_8_] |= ROLE_KONTAKT;
    reads_.assign(texts_.size(), 0);
    for (std::uint32_t id : terms_) reads_[id] |= READS_PLACEMENT;
    for (std::uint32_t id : {mixwave_, studio_drummer_, drumkit_, drum_kit_, kontakt_8_}) {
        reads_[id] |= READS_ANYWHERE;
    }
}

// Packs the placement as 1 to 4 in the low three bits and the bonus flag as 8, so the two cannot
// collide. A text read both ways with IN_TEXT, IN_NAME and ANYWHERE set gives 1 | 8 = 9. The 1
// added to the placement keeps a match in the name apart from no match.
std::uint8_t SearchTerms::judged_bits(std::uint8_t reads, std::uint8_t where) {
    std::uint8_t out = 0;
    if ((reads & READS_PLACEMENT) && (where & MATCHED)) {
        out = std::uint8_t(1 + int(placement_of(where)));
    }
    if ((reads & READS_ANYWHERE) && (where & ANYWHERE)) out |= 8;
    return out;
}

// The metadata list draws on all terms, because a term of any set may occur in the metadata text.
const std::vector<std::uint32_t>& SearchTerms::ids(List list) const {
    switch (list) {
        case List::phrases:
            return phrases_;
        case List::category:
            return category_;
        case List::support:
            return support_;
        case List::negative:
            return negative_;
        case List::metadata:
            break;
    }
    return terms_;
}

std::optional<Verdict> SearchTerms::judge(const std::uint8_t* where) const {
    // The NO_TERM test comes first, as an absent query would otherwise index far past the end of
    // `where`.
    auto occurs = [&](std::uint32_t id) { return id != NO_TERM && (where[id] & MATCHED); };
    auto anywhere = [&](std::uint32_t id) { return (where[id] & ANYWHERE) != 0; };
    auto count = [&](const std::vector<std::uint32_t>& set) {
        int n = 0;
        for (std::uint32_t id : set) n += occurs(id) ? 1 : 0;
        return n;
    };
    const int phrase_hits = count(phrases_);
    const bool query_hit = occurs(query_);
    const int category_hits = count(category_);
    const int support_hits = count(support_);
    const bool any_phrase = phrase_hits > 0 || query_hit;
    // Category filter, then strict filter.
    if (has_categories_ && !any_phrase && category_hits == 0) return std::nullopt;
    // A matched phrase or query passes both filters. Otherwise a search with categories needs a
    // category term, and a strict one needs a support term too.
    if (strict_mode_ && !any_phrase && support_hits == 0) return std::nullopt;

    // The normalised query counts once, also when it is one of the phrases.
    const bool query_apart = query_hit && !query_among_phrases_;
    // A text that belongs to several sets is counted in each of them, so a support term that is
    // also a phrase earns both count weights and both placements.
    ScoreTally tally;
    tally.phrase_count = phrase_hits + (query_apart ? 1 : 0);
    tally.category_count = category_hits;
    tally.support_count = support_hits;
    tally.negative_count = count(negative_);
    for (std::uint32_t id : phrases_) {
        if (occurs(id)) tally.add_phrase_placement(placement_of(where[id]));
    }
    if (query_apart) tally.add_phrase_placement(placement_of(where[query_]));
    for (std::uint32_t id : support_) {
        if (occurs(id)) tally.add_support_placement(placement_of(where[id]));
    }
    // The first two bonuses depend on the "drumkit" category, the last one does not. Each is given
    // at most once, however many of its texts occur.
    tally.mixwave_bonus = drumkit_category_ && anywhere(mixwave_);
    tally.drum_kit_bonus = drumkit_category_ &&
                           (anywhere(studio_drummer_) || anywhere(drumkit_) || anywhere(drum_kit_));
    tally.kontakt_bonus = anywhere(kontakt_8_);

    const int score = tally.score();
    // One category term and one negative term give 8 - 10 = -2, so such an entry is dropped
    // although it passed the filters.
    if (score <= 0) return std::nullopt;
    return Verdict{score, tally.bucket()};
}

// Relies on every text outside `ids` having zero bits and on no id being repeated, since a
// repeated one would be counted twice. The order of `ids` does not matter: the loop only adds up
// counts and sets flags. The filters wait until the loop is done because they need the complete
// counts.
std::optional<Verdict> SearchTerms::judge_texts(const std::uint32_t* ids, std::size_t count,
                                                const std::uint8_t* where) const {
    // judge() set by set, here text by text: a text of several sets counts in each.
    int phrase_hits = 0, category_hits = 0, support_hits = 0;
    bool query_hit = false, query_apart = false;
    ScoreTally tally;
    bool mixwave = false, drum_kit = false, kontakt = false;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t id = ids[i];
        const std::uint16_t role = roles_[id];
        const std::uint8_t w = where[id];
        if (w & MATCHED) {
            if (role & ROLE_PHRASE) {
                ++phrase_hits;
                tally.add_phrase_placement(placement_of(w));
            }
            if (role & ROLE_QUERY) query_hit = true;
            if (role & ROLE_QUERY_APART) {
                query_apart = true;
                tally.add_phrase_placement(placement_of(w));
            }
            if (role & ROLE_CATEGORY) ++category_hits;
            if (role & ROLE_SUPPORT) {
                ++support_hits;
                tally.add_support_placement(placement_of(w));
            }
            if (role & ROLE_NEGATIVE) ++tally.negative_count;
        }
        // Tested apart from MATCHED because a text can occur inside a word, which sets ANYWHERE
        // without counting as a term match.
        if (w & ANYWHERE) {
            mixwave = mixwave || (role & ROLE_MIXWAVE);
            drum_kit = drum_kit || (role & ROLE_DRUM_KIT);
            kontakt = kontakt || (role & ROLE_KONTAKT);
        }
    }
    const bool any_phrase = phrase_hits > 0 || query_hit;
    if (has_categories_ && !any_phrase && category_hits == 0) return std::nullopt;
    if (strict_mode_ && !any_phrase && support_hits == 0) return std::nullopt;
    tally.phrase_count = phrase_hits + (query_apart ? 1 : 0);
    tally.category_count = category_hits;
    tally.support_count = support_hits;
    tally.mixwave_bonus = drumkit_category_ && mixwave;
    tally.drum_kit_bonus = drumkit_category_ && drum_kit;
    tally.kontakt_bonus = kontakt;
    const int score = tally.score();
    if (score <= 0) return std::nullopt;
    return Verdict{score, tally.bucket()};
}

// `out` is cleared first, so one vector can be reused for many entries. The query is appended for
// the phrase list only; the metadata list already has it among its terms.
void SearchTerms::matched_ids(List list, const std::uint8_t* where,
                              std::vector<std::uint32_t>& out) const {
    out.clear();
    const std::uint8_t bit = list == List::metadata ? IN_METADATA : MATCHED;
    for (std::uint32_t id : ids(list)) {
        if (where[id] & bit) out.push_back(id);
    }
    if (list == List::phrases && query_ != NO_TERM && (where[query_] & MATCHED)) {
        out.push_back(query_);
    }
}

QStringList SearchTerms::matched(List list, const std::uint8_t* where) const {
    QStringList out;
    const std::uint8_t bit = list == List::metadata ? IN_METADATA : MATCHED;
    for (std::uint32_t id : ids(list)) {
        if (where[id] & bit) out.append(texts_[id]);
    }
    if (list == List::phrases && query_ != NO_TERM && (where[query_] & MATCHED)) {
        out.append(texts_[query_]);
    }
    return out;
}

// Each id adds its four raw bytes and a matched query adds one more, so two phrases and the query
// give 9 bytes. The odd length keeps the marker from being taken for an id. Keys are comparable
// only for the same list of the same SearchTerms, as ids are numbered per search.
void SearchTerms::matched_key(List list, const std::uint8_t* where, std::string& key) const {
    key.clear();
    const std::uint8_t bit = list == List::metadata ? IN_METADATA : MATCHED;
    for (std::uint32_t id : ids(list)) {
        if (where[id] & bit) key.append(reinterpret_cast<const char*>(&id), sizeof id);
    }
    if (list == List::phrases && query_ != NO_TERM && (where[query_] & MATCHED)) {
        key.push_back('q');
    }
}

namespace {
constexpr std::string_view UNNAMED_LIBRARY = "Library";
}  // namespace

QString shown_library(const QString& library) {
    return library.isEmpty() ? QString::fromLatin1(UNNAMED_LIBRARY) : library;
}

// The returned view points either at the caller's bytes or at the constant, so it must not outlive
// the bytes passed in.
std::string_view shown_library(std::string_view library) {
    return library.empty() ? UNNAMED_LIBRARY : library;
}

// Takes the list by value and moves each hit out of it. One pass in order keeps the sorting within
// both lists, and the outcome's flags keep their false defaults.
SearchOutcome split_results(std::vector<ScoredResult> results) {
    SearchOutcome outcome;
    for (ScoredResult& r : results) {
        (r.bucket == Bucket::precise ? outcome.precise : outcome.broad).push_back(std::move(r));
    }
    return outcome;
}

}  // namespace tembrio
