#pragma once

// The ranked view's order: every hit of the three lists once, ranked by how likely it is what
// the user meant. A small linear model over named features of a hit (where the query's terms
// stand in it, how much of the query it covers, whether its own name names another kind of
// instrument, ...), its weights fitted on a labelled set of library paths by
// tools/fit_relevance.py and kept in relevance_model.inc beside the extended vocabulary. The
// three lists, their scores and their order stay as they are; only this view uses the model.
//
// The feature list can grow: a caller hands extra named features (ExtraFeature) with their
// values per hit; the model file weighs them by name (a feature it does not name weighs 0 until
// the weights are fitted again with it).

#include <QString>
#include <QStringList>
#include <atomic>
#include <cstddef>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "search/dictionary.h"
#include "search/query_analysis.h"
#include "search/scoring.h"

namespace tembrio {

enum class ResultList { precise, broad, related };

QString result_list_name(ResultList list);  // "precise" / "broad" / "related"

// The model's own features, in the order of their values in RelevanceFeatures.
enum class Feature {
    list_broad,              // the hit comes from the other (broad) list
    list_related,            // the hit comes from the related list
    score_share,             // its score over the best score of its list (0..1)
    phrase_in_name,          // a phrase of the query (or the query itself) stands in its name
    category_in_name,        // a term of the query's instrument category stands in its name
    support_in_name,         // support terms in its name (0, 1/3, 2/3 or 1 for three or more)
    extended_in_name,        // a term only the extended vocabulary has stands in its name
    terms_in_folder,         // a term of the query stands in a folder of its path
    terms_in_library,        // a term of the query stands in its library
    only_library_or_folder,  // terms of the query stand in its library or folders, none in
                             // its name or its metadata
    coverage,                // the share of the query's words that some text of the hit matches
    name_coverage,           // the share of the query's words that its name matches
    name_covers_all,         // a query of two or more words: its name matches every one
    family_in_name,          // its name holds a word of an instrument family the query names
    name_conflict,           // its name holds a word of another instrument family than the query's
    negative_in_name,        // a negative term of the query stands in its name
    metadata_match,          // the file's own metadata matched a term
    modifier_in_name,        // its name holds a word that says how the query's instrument sounds
                             // ("soft" for "钢琴 柔和"), beside a word naming the instrument
    name_sibling,            // the query names one member of a family; its name holds a word of
                   // another member only ("violins" for "大提琴", "guqin" for "古筝")
    articulation_asked,     // the query asks for short or long notes; its name holds such a word
    articulation_contrary,  // the query asks for one kind of notes; its name holds the other
                            // kind's word only ("spiccato" for "长弦")
    short_in_name,    // the query says how it sounds ("木管 柔和"), asks for neither kind of
                      // notes; its name holds a short-note word
    long_in_name,     // the same; its name holds a long-note word
    section_in_name,  // its name says a section plays ("ensemble", "a4")
    count,
};

// The feature's name in the model file and the CLI ("phrase_in_name", ...).
QString feature_name(Feature feature);
// The names of the model's own features, in their order.
const QStringList& base_feature_names();

class RelevanceModelError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Instrument families (the words a name uses for one kind of instrument) and the weights.
struct RelevanceModel {
    struct Family {
        QString name;
        TextSet categories;  // the query categories that name this family
        TextSet terms;
        TextSet keys;  // the keys of its "key KEY" and "member KEY" parts
        // One instrument of the family each ("member KEY"): the key and its row's terms.
        std::map<QString, TextSet> members;
    };
    std::vector<Family> families;
    // The words of a kind of notes a patch plays: "short" (staccato, spiccato, ...) and "long"
    // (legato, sustain, ...).
    TextSet short_notes, long_notes;
    TextSet articulated;  // the families whose notes these words tell ("strings", "brass", ...)
    // The words that say a section plays ("ensemble", "a4").
    TextSet section_words;
    double bias = 0;
    std::map<QString, double> weights;  // by feature name; a feature not named weighs 0

    double weight(const QString& feature) const;
};

// Reads the model's text form: one entry a line, blank lines and lines starting with "#"
// ignored:
//   family NAME: part, part, ...   a part is "category NAME" (the category's terms, the table's
//                                  and the extended vocabulary's), "key KEY" (the terms of the
//                                  row KEY of the table extended by the vocabulary), "member
//                                  KEY" (as "key KEY", and the row names one instrument of the
//                                  family) or a term
//   articulation short|long: parts   the words of short / long notes (parts as a family's)
//   players section: parts           the words that say a section plays
//   bias: NUMBER
//   weight FEATURE: NUMBER
// Throws RelevanceModelError naming the line for anything else, an unknown category or key, a
// family or weight twice.
RelevanceModel parse_relevance_model(const QString& text);

// The built-in model (relevance_model.inc, parsed once).
const RelevanceModel& relevance_model();

// A feature a caller adds to the model's own: its name and its value for a hit, and optionally
// the text that tells a user why it counts for that hit (the reason's `detail`; without it, or
// when it gives an empty text, the detail is the feature's name).
struct ExtraFeature {
    QString name;
    std::function<double(const ScoredResult& hit, ResultList list)> value;
    std::function<QString(const ScoredResult& hit, ResultList list)> text = {};
    // The values it can take, when known: a ranking that needs only its first hits reads the
    // feature only for hits these bounds cannot keep out of them.
    double lowest = -std::numeric_limits<double>::infinity();
    double highest = std::numeric_limits<double>::infinity();
};

// One hit of the union as the model reads it.
struct RelevanceCandidate {
    const ScoredResult* hit = nullptr;
    ResultList list = ResultList::precise;
};

// Why a feature counts for a hit, in terms a user can be told (see relevance_texts.h).
struct RelevanceReason {
    enum class Kind {
        term_in_name,         // `detail`: the term
        other_instrument,     // `detail`: the other family's word in the name
        only_library,         // the query's terms stand only in the library
        only_folder,          // only in folders of the path
        only_library_folder,  // only in the library and folders
        term_in_library,      // `detail`: the term
        term_in_folder,       // `detail`: the term
        words_covered,        // `count` of `of` words of the query
        negative_in_name,     // `detail`: the term
        metadata,             // `detail`: a matched term
        modifier_in_name,     // `detail`: the term in the name, `word`: the query's word
        short_notes,          // `detail`: the short-note word in the name
        long_notes,           // `detail`: the long-note word in the name
        section,              // `detail`: the section's word in the name
        from_broad,
        from_related,
        score,  // `count`: the score
        extra,  // `detail`: the extra feature's text for the hit, else its name
    };
    Kind kind = Kind::extra;
    QString detail;
    int count = 0;
    int of = 0;
    double contribution = 0;  // weight × value
    QString word = {};        // modifier_in_name: the query's word that `detail` stands for
};

// The features of one hit and the terms that made them.
struct RelevanceFeatures {
    std::vector<double> values;     // the model's own features, then the extra ones
    QString name_term;              // a query term in the name (the strongest kind first)
    QString conflict_term;          // the other family's word in the name
    QString sibling_term;           // another member's word in the name
    QString short_term, long_term;  // a short-note / long-note word in the name
    QString section_term;           // a section's word in the name
    QString library_term, folder_term, negative_term, metadata_term;
    QString modifier_term, modifier_word;  // a modifier's term in the name, the query's word
    int words_matched = 0;
    int words = 0;
};

// What one text of a hit (its name, its folders, its library, or the terms its metadata
// matched) matched of the query's terms: the part of the features that text decides. A caller
// that ranks many hits sharing their texts matches each text once (RelevanceQuery::match_name,
// ...) and puts the parts of a hit together (RelevanceQuery::base_sum).
struct RelevanceTextMatch {
    std::uint8_t roles = 0;
    std::uint32_t words = 0;
    int support = 0;                       // distinct support terms
    std::size_t best_positive = SIZE_MAX;  // the term to name: a phrase before a category term...
    int best_rank = 99;
    std::size_t negative = SIZE_MAX;
    std::size_t modifier = SIZE_MAX;  // a MODIFIER term (the longest)
    std::size_t sibling = SIZE_MAX;   // a SIBLING term no word of the query's own covers
    std::size_t conflict = SIZE_MAX;
    bool own_family = false;  // a word of a family the query names
    std::size_t short_notes = SIZE_MAX, long_notes = SIZE_MAX;  // a word of each (the longest)
    std::size_t section = SIZE_MAX;                             // a section's word
};

// What the model needs of one search, made once: the analyses' terms, the query's words and the
// families. `ordinary` is the analysis of the two lists, `extended` that of the related list.
class RelevanceQuery {
public:
    RelevanceQuery(const QueryAnalysis& ordinary, const QueryAnalysis& extended,
                   const TermDictionary& extended_dictionary,
                   const RelevanceModel& model = relevance_model(),
                   std::vector<ExtraFeature> extra = {});
    ~RelevanceQuery();
    RelevanceQuery(const RelevanceQuery&) = delete;
    RelevanceQuery& operator=(const RelevanceQuery&) = delete;

    // The names of every feature (the model's own, then the extra ones).
    const QStringList& feature_names() const;
    // The families the query names (by the family's name).
    QStringList query_families() const;
    // The query's words, each with the terms that stand for it.
    int word_count() const;

    // `best_score` is the best score of the hit's list in this search.
    RelevanceFeatures features(const RelevanceCandidate& candidate, int best_score) const;
    // The relevance in [0, 1]: the logistic function of the weighted features.
    double relevance(const RelevanceFeatures& features) const;

    // The texts of a hit matched one at a time, as features() matches them (thread-safe).
    RelevanceTextMatch match_name(QStringView name) const;
    // The same for a name lower-cased as scoring matches it: its UTF-8 bytes, and a flag for
    // each byte, set on the first byte of a character at which a word starts.
    RelevanceTextMatch match_lowered_name(std::string_view bytes, const std::uint8_t* starts) const;
    // The folders of `path` below its library's folder (`library` as the hit holds it).
    RelevanceTextMatch match_folders(const QString& path, const QString& library) const;
    RelevanceTextMatch match_library(QStringView library) const;
    RelevanceTextMatch match_metadata(const QStringList& matched_metadata) const;
    // The model's bias plus its own features' weighted values for a hit of `list` with `score`
    // whose texts matched as given; the relevance features() gives that hit is
    // logistic(add_extra(base_sum, the extra features' values)), to the last bit.
    double base_sum(ResultList list, int score, int best_score, const RelevanceTextMatch& name,
                    const RelevanceTextMatch& folder, const RelevanceTextMatch& library,
                    const RelevanceTextMatch& metadata) const;
    // The greatest base_sum the hit can have whatever terms its metadata matched.
    double base_sum_any_metadata(ResultList list, int score, int best_score,
                                 const RelevanceTextMatch& name, const RelevanceTextMatch& folder,
                                 const RelevanceTextMatch& library) const;
    // What the name leaves for a bound of every base_sum of a hit with it, whatever its other
    // texts; bound_of adds the hit's list and score: at least the base_sum of any such hit.
    double name_bound(const RelevanceTextMatch& name) const;
    double bound_of(double name_bound, ResultList list, int score, int best_score) const;
    // The extra features, and their weights in the order given.
    const std::vector<ExtraFeature>& extra_features() const;
    const double* extra_weights() const;
    // `sum` plus the extra features' weighted `values` (one per extra feature), in their order.
    double add_extra(double sum, const double* values) const;
    static double logistic(double sum);
    // The features that count most for the hit, strongest first, at most `count`, one reason
    // a text.
    std::vector<RelevanceReason> reasons(const RelevanceCandidate& candidate,
                                         const RelevanceFeatures& features,
                                         std::size_t count = 3) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// One row of the ranking: kept small (a list can hold hundreds of thousands); its features are
// made again when asked for (features()).
struct RankedHit {
    const ScoredResult* hit = nullptr;
    ResultList list = ResultList::precise;
    int best_score = 0;  // the best score of its list, which score_share reads
    double relevance = 0;

    RelevanceFeatures features(const RelevanceQuery& query) const {
        return query.features({hit, list}, best_score);
    }
    std::vector<RelevanceReason> reasons(const RelevanceQuery& query) const {
        return query.reasons({hit, list}, features(query));
    }
};

// Every hit of the three lists once (a hit the related list repeats is kept where it comes
// first: precise, broad, related), ranked by relevance, highest first; equal relevance keeps
// the lists' order. The hits must outlive the result.
// `cancel`, when set on the way, stops the ranking (what it gives is then of no use).
std::vector<RankedHit> rank_by_relevance(const RelevanceQuery& query,
                                         const std::vector<ScoredResult>& precise,
                                         const std::vector<ScoredResult>& broad,
                                         const std::vector<ScoredResult>& related,
                                         const std::atomic<bool>* cancel = nullptr);

}  // namespace tembrio
