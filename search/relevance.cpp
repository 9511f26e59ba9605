#include "search/relevance.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "common/text_rules.h"
#include "search/related_results.h"
#include "search/term_matcher.h"
#include "search/word_starts.h"

namespace tembrio {

namespace {

const char16_t* const MODEL_TEXT =
#include "search/relevance_model.inc"
    ;

constexpr const char* FEATURE_NAMES[] = {
    "list_broad",
    "list_related",
    "score_share",
    "phrase_in_name",
    "category_in_name",
    "support_in_name",
    "extended_in_name",
    "terms_in_folder",
    "terms_in_library",
    "only_library_or_folder",
    "coverage",
    "name_coverage",
    "name_covers_all",
    "family_in_name",
    "name_conflict",
    "negative_in_name",
    "metadata_match",
    "modifier_in_name",
    "name_sibling",
    "articulation_asked",
    "articulation_contrary",
    "short_in_name",
    "long_in_name",
    "section_in_name",
};
static_assert(std::size(FEATURE_NAMES) == std::size_t(Feature::count));

[[noreturn]] void fail(int line, const QString& what) {
    throw RelevanceModelError(QStringLiteral("line %1: %2").arg(line).arg(what).toStdString());
}

double parse_number(int line, const QString& text) {
    bool ok = false;
    const double value = trim_text(text).toDouble(&ok);
    if (!ok || !std::isfinite(value)) fail(line, QStringLiteral("not a number: ") + text);
    return value;
}

// A text lower-cased as scoring matches it, in UTF-8, with a flag per byte for the bytes that
// start a word (the first byte of a lowered character at a word start).
struct LoweredText {
    std::string bytes;
    std::vector<std::uint8_t> starts;
};

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

void lower_into(QStringView stored, LoweredText& out) {
    out.bytes.clear();
    out.starts.clear();
    for_each_lowered(stored, [&](char32_t c, bool word_start) {
        if (c < 0x80) {
            out.bytes.push_back(char(c));
            out.starts.push_back(word_start ? 1 : 0);
            return;
        }
        const std::size_t at = out.bytes.size();
        append_utf8(out.bytes, c);
        out.starts.resize(out.bytes.size(), 0);
        out.starts[at] = word_start ? 1 : 0;
    });
}

enum Role : std::uint8_t {
    PHRASE = 1,
    CATEGORY = 2,
    SUPPORT = 4,
    NEGATIVE = 8,
    EXTENDED_ONLY = 16,  // a positive term the ordinary analysis does not hold
    MODIFIER = 32,       // a term of a word that says how the query's instrument sounds
    SIBLING = 64,        // a word of one other member of a family the query names a member of
};
constexpr std::uint8_t POSITIVE = PHRASE | CATEGORY | SUPPORT;
constexpr std::uint8_t SHORT_NOTES = 1, LONG_NOTES = 2, SECTION = 4;

struct TermInfo {
    QString text;
    bool bound = false;  // occurs only where a word starts
    std::uint8_t roles = 0;
    std::uint32_t words = 0;     // the query's words it stands for
    std::uint32_t families = 0;  // the families it belongs to
    std::uint8_t notes = 0;      // SHORT_NOTES, LONG_NOTES, SECTION: a word of that kind
    QString modifier_word;       // for a MODIFIER term: the query's word it stands for
};

// A word of the query and the terms that stand for it.
struct QueryWord {
    QString text;  // the key or the Latin word
    TextSet terms;
    TextSet own;  // its own terms, without those of the whole query as one key
    // The terms that tell whether it names an instrument: its own, without the other terms of
    // the keys a Latin word is a term of ("epic" of 史诗 names no instrument, though 史诗's row
    // holds "action strikes").
    TextSet naming;
};

// What one field of a hit matched.
using FieldMatch = RelevanceTextMatch;

// Sums `start` and the products of `weights` and `values`, in their order. One function for
// every sum the model makes, so that a relevance put together from a hit's parts is bit for bit
// the one made from its whole features.
#if defined(__GNUC__) || defined(__clang__)
__attribute__((noinline))
#endif
double
weighted_sum(double start, const double* weights, const double* values, std::size_t n) {
    double sum = start;
    for (std::size_t i = 0; i < n; ++i) sum += weights[i] * values[i];
    return sum;
}

int positive_rank(std::uint8_t roles) {
    if (roles & PHRASE) return 0;
    if (roles & CATEGORY) return 1;
    if (roles & EXTENDED_ONLY) return 2;
    return 3;
}

}  // namespace

QString result_list_name(ResultList list) {
    switch (list) {
        case ResultList::precise:
            return QStringLiteral("precise");
        case ResultList::broad:
            return QStringLiteral("broad");
        case ResultList::related:
            return QStringLiteral("related");
    }
    return {};
}

QString feature_name(Feature feature) {
    return QString::fromLatin1(FEATURE_NAMES[std::size_t(feature)]);
}

const QStringList& base_feature_names() {
    static const QStringList names = [] {
        QStringList out;
        for (const char* name : FEATURE_NAMES) out.append(QString::fromLatin1(name));
        return out;
    }();
    return names;
}

double RelevanceModel::weight(const QString& feature) const {
    const auto found = weights.find(feature);
    return found == weights.end() ? 0.0 : found->second;
}

RelevanceModel parse_relevance_model(const QString& text) {
    RelevanceModel model;
    const TermDictionary& extended = *extended_dictionary_for(builtin_dictionary());
    const RelatedVocabulary& vocabulary = related_vocabulary();
    bool bias_seen = false;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int number = int(i + 1);
        const QString line = trim_text(lines[i]);
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0) fail(number, QStringLiteral("no \":\""));
        const QString head = trim_text(line.left(colon));
        const QString rest = line.mid(colon + 1);
        if (head == QLatin1String("bias")) {
            if (bias_seen) fail(number, QStringLiteral("bias twice"));
            bias_seen = true;
            model.bias = parse_number(number, rest);
            continue;
        }
        const qsizetype space = head.indexOf(QLatin1Char(' '));
        if (space < 0) fail(number, QStringLiteral("no \"kind name:\""));
        const QString kind = head.left(space);
        const QString name = trim_text(head.mid(space + 1));
        if (kind == QLatin1String("weight")) {
            if (model.weights.count(name)) fail(number, QStringLiteral("a weight twice: ") + name);
            model.weights[name] = parse_number(number, rest);
        } else if (kind == QLatin1String("family") || kind == QLatin1String("articulation") ||
                   kind == QLatin1String("players")) {
            // "articulation short|long" and "players section" are word lists.
            const bool articulation = kind != QLatin1String("family");
            TextSet* notes = nullptr;
            if (kind == QLatin1String("articulation") && name == QLatin1String("families")) {
                if (!model.articulated.empty())
                    fail(number, QStringLiteral("articulation families twice"));
                for (const QString& raw : rest.split(QLatin1Char(','))) {
                    const QString family = trim_text(raw);
                    if (family.isEmpty()) fail(number, QStringLiteral("an empty part"));
                    model.articulated.insert(family);
                }
                continue;
            }
            if (kind == QLatin1String("articulation")) {
                notes = name == QLatin1String("short")  ? &model.short_notes
                        : name == QLatin1String("long") ? &model.long_notes
                                                        : nullptr;
            } else if (articulation) {
                notes = name == QLatin1String("section") ? &model.section_words : nullptr;
            }
            if (articulation && !notes)
                fail(number, QStringLiteral("no such ") + kind + QLatin1Char(' ') + name);
            if (articulation && !notes->empty())
                fail(number, kind + QStringLiteral(" twice: ") + name);
            for (const RelevanceModel::Family& family : model.families) {
                if (!articulation && family.name == name)
                    fail(number, QStringLiteral("a family twice: ") + name);
            }
            RelevanceModel::Family family{name, {}, {}, {}, {}};
            TextSet excluded;  // "not TERM": a word the other parts bring that is no family's
            for (const QString& raw : rest.split(QLatin1Char(','))) {
                const QString part = lower_text(trim_text(raw));
                if (part.isEmpty()) fail(number, QStringLiteral("an empty part"));
                if (part.startsWith(QLatin1String("category "))) {
                    const QString category = trim_text(part.mid(9));
                    bool known = false;
                    for (const CategoryTerms& c : get_category_term_map()) {
                        if (c.name != category) continue;
                        known = true;
                        family.terms.insert(c.terms.begin(), c.terms.end());
                    }
                    if (!known) fail(number, QStringLiteral("no such category: ") + category);
                    const auto more = vocabulary.category_terms.find(category);
                    if (more != vocabulary.category_terms.end()) {
                        family.terms.insert(more->second.begin(), more->second.end());
                    }
                    family.categories.insert(category);
                } else if (part.startsWith(QLatin1String("key ")) ||
                           part.startsWith(QLatin1String("member "))) {
                    const bool member = part.startsWith(QLatin1String("member "));
                    const QString key = trim_text(part.mid(member ? 7 : 4));
                    const QStringList* terms = extended.find(key);
                    if (!terms) fail(number, QStringLiteral("no such key: ") + key);
                    TextSet row;
                    for (const QString& term : *terms) row.insert(lower_text(term));
                    family.terms.insert(row.begin(), row.end());
                    family.keys.insert(key);
                    if (member) family.members[key] = std::move(row);
                } else if (part == QLatin1String("not") || part.startsWith(QLatin1String("not "))) {
                    const QString term = trim_text(part.mid(4));
                    if (term.isEmpty()) fail(number, QStringLiteral("an empty part"));
                    excluded.insert(term);
                } else {
                    family.terms.insert(part);
                }
            }
            for (const QString& term : excluded) family.terms.erase(term);
            if (articulation) {
                *notes = std::move(family.terms);
                if (notes->empty()) fail(number, QStringLiteral("an empty articulation"));
            } else {
                model.families.push_back(std::move(family));
            }
        } else {
            fail(number, QStringLiteral("unknown kind: ") + kind);
        }
    }
    for (const QString& family : model.articulated) {
        if (std::none_of(model.families.begin(), model.families.end(),
                         [&](const RelevanceModel::Family& f) { return f.name == family; }))
            fail(int(lines.size()),
                 QStringLiteral("articulation families: no such family: ") + family);
    }
    if (model.families.size() > 32)
        fail(int(lines.size()), QStringLiteral("more than 32 families"));
    return model;
}

const RelevanceModel& relevance_model() {
    static const RelevanceModel model = parse_relevance_model(QString::fromUtf16(MODEL_TEXT));
    return model;
}

struct RelevanceQuery::Impl {
    const RelevanceModel* model = nullptr;
    std::vector<ExtraFeature> extra;
    QStringList names;
    std::vector<double> weights;  // per feature, in the order of `names`
    std::vector<TermInfo> terms;
    std::unique_ptr<TermMatcher> matcher;
    QHash<QString, std::size_t> term_ids;
    int word_count = 0;
    std::uint32_t query_families = 0;
    std::uint8_t asked_notes = 0;  // the kinds of notes the query's own terms name
    bool has_modifier = false;     // a word of the query says how its instrument sounds
    bool articulated = false;      // the query names a family that plays short or long notes

    std::size_t add_term(const QString& text) {
        const auto found = term_ids.constFind(text);
        if (found != term_ids.cend()) return *found;
        terms.push_back({text, bound_to_word_start(text), 0, 0, 0, 0, {}});
        term_ids.insert(text, terms.size() - 1);
        return terms.size() - 1;
    }

    void match(QStringView stored, LoweredText& scratch, FieldMatch& out, bool conflicts) const;
    // The same for a text lower-cased already: its UTF-8 bytes and a flag per byte.
    void match_lowered(std::string_view bytes, const std::uint8_t* starts, FieldMatch& out,
                       bool conflicts) const;
    // The model's own features of a hit whose texts matched so, into `values`; gives how many
    // of the query's words the hit matches.
    int fill(double* values, ResultList list, int score, int best_score, const FieldMatch& name,
             const FieldMatch& folder, const FieldMatch& library, const FieldMatch& metadata) const;
    void mark_modifiers(const std::vector<QueryWord>& words);
    void mark_siblings(const std::vector<QueryWord>& words);
    void mark_notes();
};

namespace {

// The query's words and the terms that stand for each: every word of the query that is a key
// of the extended table (with its row's terms), and every Latin word of it (standing for
// itself); the whole query when it is a key, or when no word is found.
std::vector<QueryWord> query_words(const QueryAnalysis& analysis,
                                   const TermDictionary& dictionary) {
    std::vector<QueryWord> words;
    const QString& query = analysis.normalized_query;
    auto add_row = [&](const QString& key) {
        TextSet terms{key};
        if (const QStringList* row = dictionary.find(key)) {
            for (const QString& term : *row) terms.insert(lower_text(term));
        }
        words.push_back({key, terms, terms, terms});
    };
    // A Latin word also stands for the Chinese keys whose term it is (the related analysis
    // adds them: "erhu" finds "二胡") and for those keys' other terms, as the key would ("warm"
    // of 温暖 stands for "mellow" too).
    auto add_keys_of = [&](TextSet& terms, TextSet& naming, const QString& word) {
        if (!bound_to_word_start(word)) return;
        for (const MappingRow& row : dictionary.rows()) {
            if (bound_to_word_start(row.key)) continue;
            for (const QString& term : row.terms) {
                if (lower_text(term) == word) {
                    terms.insert(row.key);
                    naming.insert(row.key);
                    for (const QString& other : row.terms) terms.insert(lower_text(other));
                    break;
                }
            }
        }
    };
    TextSet row_terms;
    for (const QString& keyword : analysis.keywords) {
        if (const QStringList* row = dictionary.find(keyword)) {
            for (const QString& term : *row) row_terms.insert(lower_text(term));
        }
    }
    for (qsizetype i = 1; i < analysis.keywords.size(); ++i) {
        const QString& keyword = analysis.keywords[i];
        if (dictionary.contains(keyword)) {
            add_row(keyword);
        } else if (!row_terms.count(keyword) && bound_to_word_start(keyword) &&
                   query.contains(keyword)) {
            TextSet terms{keyword};
            TextSet naming{keyword};
            add_keys_of(terms, naming, keyword);
            words.push_back({keyword, terms, terms, naming});
        }
    }
    if (words.empty() || (dictionary.contains(query) && words.size() > 1)) {
        TextSet whole{query};
        TextSet naming{query};
        add_keys_of(whole, naming, query);
        whole.insert(analysis.exact_phrases.begin(), analysis.exact_phrases.end());
        if (const QStringList* row = dictionary.find(query)) {
            for (const QString& term : *row) whole.insert(lower_text(term));
        }
        if (words.empty()) {
            words.push_back({query, whole, whole, whole});
        } else {
            // The whole query as one key stands for all its words at once: it joins each.
            for (QueryWord& word : words) word.terms.insert(whole.begin(), whole.end());
        }
    }
    if (words.size() > 32) words.resize(32);
    return words;
}

// The keys of the table that the query's words make in another order or joined otherwise, as
// keys join words ("钢琴 柔和" → "柔和钢琴", "柔和的钢琴"; "pad warm" → "warm pad"): the query
// asks for what those keys name. None when the query is itself a key; two or three words only.
QStringList reordered_keys(const std::vector<QueryWord>& words, const QString& query,
                           const TermDictionary& dictionary) {
    QStringList keys;
    if (words.size() < 2 || words.size() > 3 || dictionary.contains(query)) return keys;
    std::vector<std::size_t> order(words.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    const QString joins[] = {QString(), QStringLiteral("的"), QStringLiteral(" ")};
    const std::size_t gaps = order.size() - 1;
    std::size_t texts = 1;  // each gap between two words takes one of the joins
    for (std::size_t g = 0; g < gaps; ++g) texts *= std::size(joins);
    do {
        for (std::size_t pick = 0; pick < texts; ++pick) {
            QString key = words[order[0]].text;
            for (std::size_t g = 0, rest = pick; g < gaps; ++g, rest /= std::size(joins)) {
                key += joins[rest % std::size(joins)] + words[order[g + 1]].text;
            }
            if (key != query && dictionary.contains(key) && !keys.contains(key)) keys.append(key);
        }
    } while (std::next_permutation(order.begin(), order.end()));
    // The whole query is a term of a key ("bright piano" of 明亮的钢琴): it asks for that key.
    for (const MappingRow& row : dictionary.rows()) {
        if (keys.contains(row.key)) continue;
        for (const QString& term : row.terms) {
            if (lower_text(term) == query) {
                keys.append(row.key);
                break;
            }
        }
    }
    return keys;
}

}  // namespace

// A word of the query that names no instrument beside one that does says how the instrument
// should sound: "柔和" in "钢琴 柔和", "epic" in "epic drums". A word names an instrument when one
// of its own terms is a term of a category of the table ("piano", "drums", "pad") or the word
// itself is a family's word or key ("flute", "木管"). The modifiers' own terms get the role
// MODIFIER.
void RelevanceQuery::Impl::mark_modifiers(const std::vector<QueryWord>& words) {
    static const TextSet category_words = [] {
        TextSet out;
        for (const CategoryTerms& c : get_category_term_map()) {
            for (const QString& term : c.terms) out.insert(lower_text(term));
        }
        return out;
    }();
    auto names_instrument = [&](const QueryWord& word) {
        for (const RelevanceModel::Family& family : model->families) {
            if (family.keys.count(word.text) || family.terms.count(word.text)) return true;
        }
        return std::any_of(word.naming.begin(), word.naming.end(),
                           [&](const QString& text) { return category_words.count(text) > 0; });
    };
    std::vector<const QueryWord*> modifiers;
    bool instrument = false;
    for (const QueryWord& word : words) {
        if (names_instrument(word)) {
            instrument = true;
        } else {
            modifiers.push_back(&word);
        }
    }
    if (!instrument) return;
    has_modifier = !modifiers.empty();
    for (const QueryWord* word : modifiers) {
        for (const QString& text : word->own) {
            TermInfo& term = terms[add_term(text)];
            term.roles |= MODIFIER;
            if (term.modifier_word.isEmpty()) term.modifier_word = word->text;
        }
    }
}

// A word of the query that is a member of a family ("大提琴", "guzheng" standing for 古筝) makes
// the words of the family's other members siblings: a name with "violins" or "guqin" is another
// instrument of the same kind. A word that two members share ("chinese zither") and the query's
// own words are none.
void RelevanceQuery::Impl::mark_siblings(const std::vector<QueryWord>& words) {
    for (const RelevanceModel::Family& family : model->families) {
        TextSet named;
        for (const auto& [key, row] : family.members) {
            for (const QueryWord& word : words) {
                if (word.text == key || word.own.count(key)) named.insert(key);
            }
        }
        if (named.empty()) continue;
        QHash<QString, int> owners;
        for (const auto& [key, row] : family.members) {
            for (const QString& term : row) ++owners[term];
        }
        for (const auto& [key, row] : family.members) {
            if (named.count(key)) continue;
            for (const QString& text : row) {
                if (owners.value(text) != 1) continue;
                bool own_member = false;
                for (const QString& k : named)
                    own_member = own_member || family.members.at(k).count(text);
                if (own_member) continue;
                TermInfo& term = terms[add_term(text)];
                // A category's word ("violins" for a cello query) still names the other member.
                if (!(term.roles & (PHRASE | SUPPORT)) && !term.words) term.roles |= SIBLING;
            }
        }
    }
}

// The kinds of notes the query asks for, when it names a family whose notes the model reads
// (strings, brass, woodwind, voice): a term of the query that the table itself holds (not only
// the extended vocabulary) holds a short-note or a long-note word where a word starts ("legato
// strings" of 长弦, "staccato strings" of 短弦). The model's words of both kinds become terms,
// so that a name's articulation ("Violins 1 - Spiccato", "Cellos Sustain") is read beside the
// query's; a word of the kind asked for stands for the words of the query that ask for it.
void RelevanceQuery::Impl::mark_notes() {
    auto holds = [](const QString& text, const TextSet& words) {
        for (const QString& word : words) {
            for (qsizetype at = text.indexOf(word); at >= 0; at = text.indexOf(word, at + 1)) {
                if (at == 0 || !bound_to_word_start(word) ||
                    !is_ascii_alnum(text[at - 1].unicode()))
                    return true;
            }
        }
        return false;
    };
    std::uint32_t played = 0;  // the families whose players' notes are short or long
    for (std::size_t f = 0; f < model->families.size(); ++f) {
        if (model->articulated.count(model->families[f].name)) played |= 1u << f;
    }
    articulated = (query_families & played) != 0;
    std::uint32_t short_words = 0, long_words = 0;  // the query's words that ask for each
    for (const TermInfo& term : terms) {
        if (!articulated) break;
        if (!(term.roles & POSITIVE) || (term.roles & EXTENDED_ONLY)) continue;
        if (holds(term.text, model->short_notes)) {
            asked_notes |= SHORT_NOTES;
            short_words |= term.words;
        }
        if (holds(term.text, model->long_notes)) {
            asked_notes |= LONG_NOTES;
            long_words |= term.words;
        }
    }
    // A word of the kind asked for stands for the query's words that ask for it ("legato" in
    // "Violins 1 Legato" matches 长弦, whose "legato strings" the name does not hold whole).
    for (const QString& word : model->short_notes) {
        TermInfo& term = terms[add_term(word)];
        term.notes |= SHORT_NOTES;
        term.words |= short_words;
    }
    for (const QString& word : model->long_notes) {
        TermInfo& term = terms[add_term(word)];
        term.notes |= LONG_NOTES;
        term.words |= long_words;
    }
    for (const QString& word : model->section_words) terms[add_term(word)].notes |= SECTION;
}

RelevanceQuery::RelevanceQuery(const QueryAnalysis& ordinary, const QueryAnalysis& extended,
                               const TermDictionary& extended_dictionary,
                               const RelevanceModel& model, std::vector<ExtraFeature> extra)
    : impl_(std::make_unique<Impl>()) {
    Impl& d = *impl_;
    d.model = &model;
    d.extra = std::move(extra);
    d.names = base_feature_names();
    for (const ExtraFeature& feature : d.extra) d.names.append(feature.name);
    for (const QString& name : d.names) d.weights.push_back(model.weight(name));

    auto mark = [&](const TextSet& set, std::uint8_t role) {
        for (const QString& term : set) {
            if (!term.isEmpty()) d.terms[d.add_term(term)].roles |= role;
        }
    };
    for (const QueryAnalysis* a : {&ordinary, &extended}) {
        mark(a->exact_phrases, PHRASE);
        if (!a->normalized_query.isEmpty()) mark(TextSet{a->normalized_query}, PHRASE);
        mark(a->category_terms, CATEGORY);
        mark(a->support_terms, SUPPORT);
        mark(a->negative_terms, NEGATIVE);
    }
    for (TermInfo& term : d.terms) {
        const bool ordinary_holds =
            ordinary.exact_phrases.count(term.text) || ordinary.category_terms.count(term.text) ||
            ordinary.support_terms.count(term.text) || term.text == ordinary.normalized_query;
        if ((term.roles & POSITIVE) && !ordinary_holds) term.roles |= EXTENDED_ONLY;
    }
    const std::vector<QueryWord> words = query_words(extended, extended_dictionary);
    d.word_count = int(words.size());
    for (std::size_t w = 0; w < words.size(); ++w) {
        for (const QString& term : words[w].terms) d.terms[d.add_term(term)].words |= 1u << w;
    }
    // The words in another order make a key: its terms are phrases of the query, standing for
    // all its words at once, as the row of a query that is itself a key does.
    for (const QString& key :
         reordered_keys(words, extended.normalized_query, extended_dictionary)) {
        TextSet phrases{key};
        for (const QString& term : *extended_dictionary.find(key)) phrases.insert(lower_text(term));
        // The table's own row of the key, without the extended vocabulary: its other terms are
        // the extended vocabulary's, as they are for the query typed as the key.
        TextSet table_row{key};
        if (const QStringList* row = builtin_dictionary().find(key)) {
            for (const QString& term : *row) table_row.insert(lower_text(term));
        }
        for (const QString& text : phrases) {
            TermInfo& term = d.terms[d.add_term(text)];
            if (!(term.roles & POSITIVE) && !table_row.count(text)) term.roles |= EXTENDED_ONLY;
            term.roles |= PHRASE;
            term.words |= d.word_count >= 32 ? ~0u : (1u << d.word_count) - 1;
        }
    }
    for (std::size_t f = 0; f < model.families.size(); ++f) {
        const RelevanceModel::Family& family = model.families[f];
        bool named = false;
        for (const QString& category : family.categories) {
            if (extended.categories.count(category)) named = true;
        }
        // A keyword that is, or holds at a word start, a word of the family names it ("bamboo
        // flute" names the woodwinds as well as the Chinese instruments).
        for (const QString& keyword : extended.keywords) {
            if (named) break;
            if (family.terms.count(keyword)) named = true;
            for (const QString& term : family.terms) {
                if (named) break;
                for (qsizetype at = keyword.indexOf(term); at >= 0;
                     at = keyword.indexOf(term, at + 1)) {
                    if (at == 0 || !bound_to_word_start(term) ||
                        !is_ascii_alnum(keyword[at - 1].unicode())) {
                        named = true;
                        break;
                    }
                }
            }
        }
        if (named) d.query_families |= 1u << f;
        for (const QString& term : family.terms) d.terms[d.add_term(term)].families |= 1u << f;
    }
    d.mark_modifiers(words);
    d.mark_siblings(words);
    d.mark_notes();
    std::vector<std::string> patterns;
    patterns.reserve(d.terms.size());
    for (const TermInfo& term : d.terms) patterns.push_back(term.text.toStdString());
    d.matcher = std::make_unique<TermMatcher>(patterns);
}

RelevanceQuery::~RelevanceQuery() = default;

const QStringList& RelevanceQuery::feature_names() const { return impl_->names; }

int RelevanceQuery::word_count() const { return impl_->word_count; }

QStringList RelevanceQuery::query_families() const {
    QStringList out;
    for (std::size_t f = 0; f < impl_->model->families.size(); ++f) {
        if (impl_->query_families & (1u << f)) out.append(impl_->model->families[f].name);
    }
    return out;
}

void RelevanceQuery::Impl::match(QStringView stored, LoweredText& scratch, FieldMatch& out,
                                 bool conflicts) const {
    lower_into(stored, scratch);
    match_lowered(scratch.bytes, scratch.starts.data(), out, conflicts);
}

void RelevanceQuery::Impl::match_lowered(std::string_view bytes, const std::uint8_t* starts,
                                         FieldMatch& out, bool conflicts) const {
    struct Occurrence {
        std::size_t id, begin, end;
        bool conflict = false;  // a word of another family, no word of the query's own covers it
    };
    thread_local std::vector<Occurrence> found;
    found.clear();
    TermMatcher::State state = matcher->start();
    matcher->feed(bytes, state, 0, [&](std::size_t id, std::size_t end) {
        const std::size_t begin = end - matcher->pattern_length(id);
        if (terms[id].bound && !starts[begin]) return;
        found.push_back({id, begin, end});
    });
    auto own = [&](const TermInfo& term) {
        return (term.families & query_families) || (term.roles & POSITIVE) || term.words;
    };
    auto covers = [](const Occurrence& outer, const Occurrence& inner) {
        return outer.begin <= inner.begin && outer.end >= inner.end &&
               outer.end - outer.begin > inner.end - inner.begin;
    };
    bool any_conflict = false;
    if (conflicts) {
        for (Occurrence& o : found) {
            const TermInfo& term = terms[o.id];
            if (!term.families || own(term)) continue;
            // A word of another family that a longer word of the query's own covers ("bass" in
            // "bass voice", "basses oo") is no conflict.
            o.conflict = std::none_of(found.begin(), found.end(), [&](const Occurrence& c) {
                return own(terms[c.id]) && covers(c, o);
            });
            any_conflict = any_conflict || o.conflict;
        }
    }
    thread_local std::vector<std::size_t> support_seen;  // the support terms counted
    support_seen.clear();
    for (const Occurrence& o : found) {
        // The query's own word inside a longer word of another family is that family's word
        // ("toms" in "toms ensemble", "alto" in "alto flute"): no evidence for the query.
        if (any_conflict && std::any_of(found.begin(), found.end(), [&](const Occurrence& c) {
                return c.conflict && covers(c, o);
            })) {
            continue;
        }
        const TermInfo& term = terms[o.id];
        out.words |= term.words;
        if (term.families & query_families) out.own_family = true;
        auto longest = [&](std::size_t& kept) {
            if (kept == SIZE_MAX || term.text.size() > terms[kept].text.size()) kept = o.id;
        };
        if (term.notes & SHORT_NOTES) longest(out.short_notes);
        if (term.notes & LONG_NOTES) longest(out.long_notes);
        if (term.notes & SECTION) longest(out.section);
        if ((term.roles & MODIFIER) &&
            (out.modifier == SIZE_MAX || term.text.size() > terms[out.modifier].text.size())) {
            out.roles |= MODIFIER;
            out.modifier = o.id;
        }
        if (term.roles & POSITIVE) {
            out.roles |= term.roles & (POSITIVE | EXTENDED_ONLY);
            if ((term.roles & SUPPORT) &&
                std::find(support_seen.begin(), support_seen.end(), o.id) == support_seen.end()) {
                support_seen.push_back(o.id);
                ++out.support;
            }
            const int rank = positive_rank(term.roles);
            if (rank < out.best_rank || (rank == out.best_rank &&
                                         term.text.size() > terms[out.best_positive].text.size())) {
                out.best_rank = rank;
                out.best_positive = o.id;
            }
        }
        if ((term.roles & NEGATIVE) && out.negative == SIZE_MAX) {
            out.roles |= NEGATIVE;
            out.negative = o.id;
        }
    }
    if (!conflicts) out.own_family = false;
    for (const Occurrence& o : found) {
        if (!conflicts || !(terms[o.id].roles & SIBLING)) continue;
        const bool covered = std::any_of(found.begin(), found.end(), [&](const Occurrence& c) {
            return own(terms[c.id]) && !(terms[c.id].roles & SIBLING) && covers(c, o);
        });
        if (!covered &&
            (out.sibling == SIZE_MAX || terms[o.id].text.size() > terms[out.sibling].text.size())) {
            out.sibling = o.id;
        }
    }
    for (const Occurrence& o : found) {
        if (!o.conflict) continue;
        if (out.conflict == SIZE_MAX || terms[o.id].text.size() > terms[out.conflict].text.size()) {
            out.conflict = o.id;
        }
    }
}

namespace {

// The folders of `path` below the library's own folder (all of them when the library names
// none).
QStringView inner_folders(const QString& path, const QString& library) {
    qsizetype end =
        std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    if (end < 0) return {};
    QStringView folders = QStringView(path).left(end);
    if (!library.isEmpty()) {
        const qsizetype at = folders.lastIndexOf(library, Qt::CaseInsensitive);
        if (at >= 0) {
            const qsizetype after = at + library.size();
            if (after >= folders.size()) return {};
            folders = folders.mid(after + 1);
        }
    }
    return folders;
}

}  // namespace

RelevanceTextMatch RelevanceQuery::match_name(QStringView name) const {
    thread_local LoweredText scratch;
    FieldMatch out;
    impl_->match(name, scratch, out, true);
    return out;
}

RelevanceTextMatch RelevanceQuery::match_lowered_name(std::string_view bytes,
                                                      const std::uint8_t* starts) const {
    FieldMatch out;
    impl_->match_lowered(bytes, starts, out, true);
    return out;
}

RelevanceTextMatch RelevanceQuery::match_folders(const QString& path,
                                                 const QString& library) const {
    thread_local LoweredText scratch;
    FieldMatch out;
    impl_->match(inner_folders(path, library), scratch, out, false);
    return out;
}

RelevanceTextMatch RelevanceQuery::match_library(QStringView library) const {
    thread_local LoweredText scratch;
    FieldMatch out;
    impl_->match(library, scratch, out, false);
    return out;
}

RelevanceTextMatch RelevanceQuery::match_metadata(const QStringList& matched_metadata) const {
    const Impl& d = *impl_;
    FieldMatch metadata;
    for (const QString& term : matched_metadata) {
        const auto found = d.term_ids.constFind(term);
        if (found == d.term_ids.cend()) continue;
        const TermInfo& info = d.terms[*found];
        metadata.words |= info.words;
        if (info.roles & POSITIVE) {
            metadata.roles |= info.roles & POSITIVE;
            if (metadata.best_positive == SIZE_MAX) metadata.best_positive = *found;
        }
    }
    return metadata;
}

int RelevanceQuery::Impl::fill(double* values, ResultList list, int score, int best_score,
                               const FieldMatch& name, const FieldMatch& folder,
                               const FieldMatch& library, const FieldMatch& metadata) const {
    std::fill(values, values + std::size_t(Feature::count), 0.0);
    auto set = [&](Feature f, double v) { values[std::size_t(f)] = v; };
    set(Feature::list_broad, list == ResultList::broad ? 1 : 0);
    set(Feature::list_related, list == ResultList::related ? 1 : 0);
    set(Feature::score_share,
        best_score > 0 ? std::clamp(double(score) / best_score, 0.0, 1.0) : 0.0);
    set(Feature::phrase_in_name, (name.roles & PHRASE) ? 1 : 0);
    set(Feature::category_in_name, (name.roles & CATEGORY) ? 1 : 0);
    set(Feature::support_in_name, std::min(name.support, 3) / 3.0);
    set(Feature::extended_in_name, (name.roles & EXTENDED_ONLY) ? 1 : 0);
    const bool in_folder = folder.roles & POSITIVE;
    const bool in_library = library.roles & POSITIVE;
    set(Feature::terms_in_folder, in_folder ? 1 : 0);
    set(Feature::terms_in_library, in_library ? 1 : 0);
    const bool own = (name.roles & POSITIVE) || (metadata.roles & POSITIVE);
    set(Feature::only_library_or_folder, (in_folder || in_library) && !own ? 1 : 0);
    const std::uint32_t all = name.words | folder.words | library.words | metadata.words;
    const int words_matched = std::popcount(all);
    if (word_count > 0) {
        set(Feature::coverage, double(words_matched) / word_count);
        set(Feature::name_coverage, double(std::popcount(name.words)) / word_count);
    }
    set(Feature::name_covers_all,
        word_count >= 2 && std::popcount(name.words) == word_count ? 1 : 0);
    set(Feature::family_in_name, name.own_family ? 1 : 0);
    set(Feature::name_conflict, name.conflict != SIZE_MAX ? 1 : 0);
    set(Feature::negative_in_name, name.negative != SIZE_MAX ? 1 : 0);
    set(Feature::metadata_match, (metadata.roles & POSITIVE) ? 1 : 0);
    set(Feature::modifier_in_name, name.modifier != SIZE_MAX ? 1 : 0);
    set(Feature::name_sibling, name.sibling != SIZE_MAX ? 1 : 0);
    const std::uint8_t notes = !articulated ? 0
                                            : (name.short_notes != SIZE_MAX ? SHORT_NOTES : 0) |
                                                  (name.long_notes != SIZE_MAX ? LONG_NOTES : 0);
    set(Feature::articulation_asked, (notes & asked_notes) ? 1 : 0);
    set(Feature::articulation_contrary, asked_notes && notes && !(notes & asked_notes) ? 1 : 0);
    const bool sound_asked = has_modifier && !asked_notes;
    set(Feature::short_in_name, sound_asked && (notes & SHORT_NOTES) ? 1 : 0);
    set(Feature::long_in_name, sound_asked && (notes & LONG_NOTES) ? 1 : 0);
    set(Feature::section_in_name, name.section != SIZE_MAX ? 1 : 0);
    return words_matched;
}

double RelevanceQuery::base_sum(ResultList list, int score, int best_score,
                                const RelevanceTextMatch& name, const RelevanceTextMatch& folder,
                                const RelevanceTextMatch& library,
                                const RelevanceTextMatch& metadata) const {
    const Impl& d = *impl_;
    double values[std::size_t(Feature::count)];
    d.fill(values, list, score, best_score, name, folder, library, metadata);
    return weighted_sum(d.model->bias, d.weights.data(), values, std::size_t(Feature::count));
}

double RelevanceQuery::base_sum_any_metadata(ResultList list, int score, int best_score,
                                             const RelevanceTextMatch& name,
                                             const RelevanceTextMatch& folder,
                                             const RelevanceTextMatch& library) const {
    // The features read of the metadata only whether it matched a positive term and which of
    // the query's words it matched; the sum is linear in the share of the words matched, so its
    // greatest value is at one of these four.
    const std::uint32_t all_words =
        impl_->word_count >= 32 ? ~0u : (std::uint32_t(1) << impl_->word_count) - 1;
    double best = -std::numeric_limits<double>::infinity();
    for (const std::uint8_t roles : {std::uint8_t(0), std::uint8_t(PHRASE)}) {
        for (const std::uint32_t words : {std::uint32_t(0), all_words}) {
            FieldMatch metadata;
            metadata.roles = roles;
            metadata.words = words;
            best =
                std::max(best, base_sum(list, score, best_score, name, folder, library, metadata));
        }
    }
    return best;
}

double RelevanceQuery::name_bound(const RelevanceTextMatch& name) const {
    const Impl& d = *impl_;
    // The list's features and the score's are the hit's own (bound_of adds them); every other
    // feature but the name's own is decided by the other texts together, and these three
    // variants give each of them every value it can take: folders and library matching a
    // positive term for every word of the query, the metadata doing so, and nothing matching.
    const std::uint32_t all_words =
        d.word_count >= 32 ? ~0u : (std::uint32_t(1) << d.word_count) - 1;
    FieldMatch full;
    full.roles = PHRASE;
    full.words = all_words;
    const FieldMatch none;
    constexpr std::size_t n = std::size_t(Feature::count);
    double best[n];
    std::fill(best, best + n, -std::numeric_limits<double>::infinity());
    for (int variant = 0; variant < 3; ++variant) {
        double values[n];
        d.fill(values, ResultList::precise, 0, 1, name, variant == 0 ? full : none,
               variant == 0 ? full : none, variant == 1 ? full : none);
        for (std::size_t f = 0; f < n; ++f) best[f] = std::max(best[f], d.weights[f] * values[f]);
    }
    double sum = d.model->bias;
    for (const Feature own : {Feature::list_broad, Feature::list_related, Feature::score_share}) {
        best[std::size_t(own)] = 0;
    }
    for (std::size_t f = 0; f < n; ++f) sum += best[f];
    return sum;
}

double RelevanceQuery::bound_of(double name_bound, ResultList list, int score,
                                int best_score) const {
    const Impl& d = *impl_;
    const auto weight = [&d](Feature f) { return d.weights[std::size_t(f)]; };
    const double share = best_score > 0 ? std::clamp(double(score) / best_score, 0.0, 1.0) : 0.0;
    const double sum = name_bound + (list == ResultList::broad ? weight(Feature::list_broad) : 0) +
                       (list == ResultList::related ? weight(Feature::list_related) : 0) +
                       weight(Feature::score_share) * share;
    // A little above, whatever the rounding of the sums it bounds.
    return sum + 1e-9 * (1 + std::abs(sum));
}

const std::vector<ExtraFeature>& RelevanceQuery::extra_features() const { return impl_->extra; }

const double* RelevanceQuery::extra_weights() const {
    return impl_->weights.data() + std::size_t(Feature::count);
}

double RelevanceQuery::add_extra(double sum, const double* values) const {
    return weighted_sum(sum, extra_weights(), values, impl_->extra.size());
}

double RelevanceQuery::logistic(double sum) { return 1.0 / (1.0 + std::exp(-sum)); }

RelevanceFeatures RelevanceQuery::features(const RelevanceCandidate& candidate,
                                           int best_score) const {
    const Impl& d = *impl_;
    const ScoredResult& hit = *candidate.hit;
    const FieldMatch name = match_name(hit.name);
    const FieldMatch folder = match_folders(hit.path, hit.library);
    const FieldMatch library = match_library(hit.library);
    const FieldMatch metadata = match_metadata(hit.matched_metadata);

    RelevanceFeatures out;
    out.values.assign(std::size_t(d.names.size()), 0.0);
    out.words = d.word_count;
    out.words_matched = d.fill(out.values.data(), candidate.list, hit.score, best_score, name,
                               folder, library, metadata);
    for (std::size_t i = 0; i < d.extra.size(); ++i) {
        out.values[std::size_t(Feature::count) + i] = d.extra[i].value(hit, candidate.list);
    }

    if (name.best_positive != SIZE_MAX) out.name_term = d.terms[name.best_positive].text;
    if (name.conflict != SIZE_MAX) out.conflict_term = d.terms[name.conflict].text;
    if (name.sibling != SIZE_MAX) out.sibling_term = d.terms[name.sibling].text;
    if (name.short_notes != SIZE_MAX) out.short_term = d.terms[name.short_notes].text;
    if (name.long_notes != SIZE_MAX) out.long_term = d.terms[name.long_notes].text;
    if (name.section != SIZE_MAX) out.section_term = d.terms[name.section].text;
    if (name.negative != SIZE_MAX) out.negative_term = d.terms[name.negative].text;
    if (name.modifier != SIZE_MAX) {
        out.modifier_term = d.terms[name.modifier].text;
        out.modifier_word = d.terms[name.modifier].modifier_word;
    }
    if (library.best_positive != SIZE_MAX) out.library_term = d.terms[library.best_positive].text;
    if (folder.best_positive != SIZE_MAX) out.folder_term = d.terms[folder.best_positive].text;
    if (metadata.best_positive != SIZE_MAX)
        out.metadata_term = d.terms[metadata.best_positive].text;
    return out;
}

double RelevanceQuery::relevance(const RelevanceFeatures& features) const {
    const Impl& d = *impl_;
    const std::size_t own = std::size_t(Feature::count);
    const double sum = weighted_sum(d.model->bias, d.weights.data(), features.values.data(), own);
    return logistic(add_extra(sum, features.values.data() + own));
}

std::vector<RelevanceReason> RelevanceQuery::reasons(const RelevanceCandidate& candidate,
                                                     const RelevanceFeatures& features,
                                                     std::size_t count) const {
    const Impl& d = *impl_;
    std::vector<std::pair<double, std::size_t>> order;
    for (std::size_t i = 0; i < features.values.size(); ++i) {
        const double c = d.weights[i] * features.values[i];
        if (c != 0) order.push_back({c, i});
    }
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
        return std::abs(a.first) > std::abs(b.first);
    });
    std::vector<RelevanceReason> out;
    auto add = [&](RelevanceReason reason) {
        for (const RelevanceReason& r : out) {
            if (r.kind == reason.kind && r.detail == reason.detail) return;
        }
        out.push_back(std::move(reason));
    };
    using K = RelevanceReason::Kind;
    for (const auto& [contribution, index] : order) {
        if (out.size() >= count) break;
        RelevanceReason r;
        r.contribution = contribution;
        if (index >= std::size_t(Feature::count)) {
            r.kind = K::extra;
            const ExtraFeature& extra = d.extra[index - std::size_t(Feature::count)];
            if (extra.text) r.detail = extra.text(*candidate.hit, candidate.list);
            if (r.detail.isEmpty()) r.detail = d.names[qsizetype(index)];
            add(r);
            continue;
        }
        switch (Feature(index)) {
            case Feature::phrase_in_name:
            case Feature::category_in_name:
            case Feature::support_in_name:
            case Feature::extended_in_name:
                // A category's word that is another member's is told as that ("guqin").
                if (features.name_term == features.sibling_term) continue;
                r.kind = K::term_in_name;
                r.detail = features.name_term;
                break;
            case Feature::family_in_name:
                continue;  // told by the term in the name
            case Feature::coverage:
            case Feature::name_coverage:
            case Feature::name_covers_all:
                if (features.words < 2) continue;
                r.kind = K::words_covered;
                r.count = features.words_matched;
                r.of = features.words;
                break;
            case Feature::only_library_or_folder:
                r.kind = features.library_term.isEmpty()  ? K::only_folder
                         : features.folder_term.isEmpty() ? K::only_library
                                                          : K::only_library_folder;
                break;
            case Feature::terms_in_library:
                r.kind = K::term_in_library;
                r.detail = features.library_term;
                break;
            case Feature::terms_in_folder:
                r.kind = K::term_in_folder;
                r.detail = features.folder_term;
                break;
            case Feature::name_conflict:
                r.kind = K::other_instrument;
                r.detail = features.conflict_term;
                break;
            case Feature::name_sibling:
                r.kind = K::other_instrument;
                r.detail = features.sibling_term;
                break;
            case Feature::negative_in_name:
                r.kind = K::negative_in_name;
                r.detail = features.negative_term;
                break;
            case Feature::metadata_match:
                r.kind = K::metadata;
                r.detail = features.metadata_term;
                break;
            case Feature::modifier_in_name:
                r.kind = K::modifier_in_name;
                r.detail = features.modifier_term;
                r.word = features.modifier_word;
                break;
            case Feature::articulation_asked:
                // The word of the kind the query asks for, told as a term of the query's.
                r.kind = K::term_in_name;
                r.detail = !features.short_term.isEmpty() && impl_->asked_notes & SHORT_NOTES
                               ? features.short_term
                               : features.long_term;
                break;
            case Feature::articulation_contrary:
            case Feature::short_in_name:
            case Feature::long_in_name:
                // The word of a kind the query does not ask for (for the two plain features,
                // the kind the feature names).
                if (Feature(index) == Feature::short_in_name ||
                    (Feature(index) == Feature::articulation_contrary &&
                     !features.short_term.isEmpty())) {
                    r.kind = K::short_notes;
                    r.detail = features.short_term;
                } else {
                    r.kind = K::long_notes;
                    r.detail = features.long_term;
                }
                break;
            case Feature::section_in_name:
                r.kind = K::section;
                r.detail = features.section_term;
                break;
            case Feature::list_broad:
                r.kind = K::from_broad;
                break;
            case Feature::list_related:
                r.kind = K::from_related;
                break;
            case Feature::score_share:
                r.kind = K::score;
                r.count = candidate.hit->score;
                break;
            case Feature::count:
                continue;
        }
        add(r);
    }
    return out;
}

std::vector<RankedHit> rank_by_relevance(const RelevanceQuery& query,
                                         const std::vector<ScoredResult>& precise,
                                         const std::vector<ScoredResult>& broad,
                                         const std::vector<ScoredResult>& related,
                                         const std::atomic<bool>* cancel) {
    std::vector<RankedHit> out;
    out.reserve(precise.size() + broad.size() + related.size());
    // The search's lists are disjoint; a hit given in more than one is kept where it comes first
    // (the same path and name).
    QMultiHash<QStringView, const ScoredResult*> seen;
    seen.reserve(qsizetype(precise.size() + broad.size() + related.size()));
    const std::pair<const std::vector<ScoredResult>*, ResultList> lists[] = {
        {&precise, ResultList::precise},
        {&broad, ResultList::broad},
        {&related, ResultList::related}};
    for (const auto& [list, which] : lists) {
        int best = 0;
        for (const ScoredResult& hit : *list) best = std::max(best, hit.score);
        for (const ScoredResult& hit : *list) {
            if (cancel != nullptr && (out.size() & 4095) == 0 && cancel->load()) return {};
            bool repeated = false;
            for (auto it = seen.constFind(hit.path); it != seen.cend() && it.key() == hit.path;
                 ++it) {
                repeated = repeated || (*it)->name == hit.name;
            }
            if (repeated) continue;
            seen.insert(QStringView(hit.path), &hit);
            RankedHit ranked;
            ranked.hit = &hit;
            ranked.list = which;
            ranked.best_score = best;
            ranked.relevance = query.relevance(query.features({&hit, which}, best));
            out.push_back(std::move(ranked));
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const RankedHit& a, const RankedHit& b) {
        return a.relevance > b.relevance;
    });
    return out;
}

}  // namespace tembrio
