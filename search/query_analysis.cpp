#include "search/query_analysis.h"

#include <QHash>
#include <cstdint>
#include <initializer_list>
#include <utility>

#include "search/dictionary.h"
#include "segmenter/segmenter.h"

namespace tembrio {

namespace {

// Whether `needle` occurs in `text`. The texts are a short query and short trigger words, for
// which a plain scan beats the general machinery of QString::contains.
bool contains_text(const QString& text, const QString& needle) {
    const qsizetype n = text.size();
    const qsizetype m = needle.size();
    if (m == 0) return true;
    if (m > n) return false;
    const QChar* h = text.constData();
    const QChar* p = needle.constData();
    const QChar first = p[0];
    for (qsizetype i = 0; i + m <= n; ++i) {
        if (h[i] != first) continue;
        qsizetype k = 1;
        while (k < m && h[i + k] == p[k]) ++k;
        if (k == m) return true;
    }
    return false;
}

// Colloquial phrasings rewritten to one form, applied in this order.
struct Alias {
    QString source;
    QString target;
};

const std::vector<Alias>& aliases() {
    static const std::vector<Alias> table = {
        {QStringLiteral("温暖的"), QStringLiteral("温暖")},
        {QStringLiteral("暖的"), QStringLiteral("温暖")},
        {QStringLiteral("女孩子声音"), QStringLiteral("女声")},
        {QStringLiteral("女性人声"), QStringLiteral("女声")},
        {QStringLiteral("女性声音"), QStringLiteral("女声")},
        {QStringLiteral("男生"), QStringLiteral("男声")},
        {QStringLiteral("男性人声"), QStringLiteral("男声")},
        {QStringLiteral("男人声"), QStringLiteral("男声")},
    };
    return table;
}

TextSet text_set(std::initializer_list<const char16_t*> texts) {
    TextSet out;
    for (const char16_t* t : texts) out.insert(QString::fromUtf16(t));
    return out;
}

QStringList text_list(std::initializer_list<const char16_t*> texts) {
    QStringList out;
    out.reserve(qsizetype(texts.size()));
    for (const char16_t* t : texts) out.append(QString::fromUtf16(t));
    return out;
}

struct CategoryRow {
    const char16_t* name;
    std::vector<const char16_t*> terms;     // a keyword must equal one as a whole
    std::vector<const char16_t*> triggers;  // each tested as a substring of the query
};

// The category table, in its order. The names are part of the record handed to scoring.
const std::vector<CategoryRow>& category_rows() {
    static const std::vector<CategoryRow> rows = {
        {u"strings",
         {u"cello", u"contrabass", u"legato strings", u"string ensemble", u"strings", u"viola",
          u"violin"},
         {u"弦乐", u"小提琴", u"中提琴", u"大提琴"}},
        {u"voice",
         {u"female vocal", u"male vocal", u"solo female", u"solo male", u"vocal", u"voice"},
         {u"女声", u"男声", u"人声"}},
        {u"choir", {u"children choir", u"choir", u"chorus", u"church choir"}, {u"合唱"}},
        {u"guitar",
         {u"acoustic guitar", u"clean guitar", u"distorted guitar", u"electric guitar", u"guitar"},
         {u"吉他", u"电吉他", u"原声吉他", u"失真吉他"}},
        {u"piano",
         {u"felt piano", u"grand piano", u"piano", u"upright piano"},
         {u"钢琴", u"电钢", u"风琴"}},
        {u"drumkit",
         {u"drum", u"drum kit", u"drumkit", u"drummer", u"drums", u"session drums",
          u"studio drummer"},
         {u"鼓组", u"套鼓", u"架子鼓", u"流行鼓", u"摇滚鼓", u"鼓"}},
        {u"war_drums",
         {u"battle drum", u"cinematic drums", u"epic drums", u"taiko", u"trailer drums",
          u"war drum"},
         {u"战鼓", u"战争鼓", u"史诗鼓", u"太鼓", u"预告片鼓"}},
        {u"ethnic",
         {u"chinese", u"dizi", u"erhu", u"ethnic", u"guqin", u"guzheng", u"pipa", u"xiao"},
         {u"古筝", u"古琴", u"琵琶", u"二胡", u"国风", u"中国风"}},
        {u"synth",
         {u"arp", u"lead", u"pad", u"pluck", u"synth", u"texture"},
         {u"铺底", u"合成器", u"lead", u"pad", u"pluck"}},
        {u"fx",
         {u"boom", u"fx", u"impact", u"riser", u"transition", u"whoosh"},
         {u"音效", u"转场", u"冲击", u"riser", u"fx"}},
    };
    return rows;
}

// Categories as a bit mask over the table's order, so detection collects them without
// building sets until the end.
using CategoryMask = std::uint32_t;

struct CategoryIndex {
    std::vector<QStringList> triggers;         // per category, in table order
    QHash<QString, CategoryMask> term_owners;  // term -> categories holding it
    QHash<QString, int> position;              // category name -> table position
};

const CategoryIndex& category_index() {
    static const CategoryIndex index = [] {
        CategoryIndex built;
        const auto& rows = category_rows();
        for (size_t i = 0; i < rows.size(); ++i) {
            QStringList triggers;
            for (const char16_t* t : rows[i].triggers) triggers.append(QString::fromUtf16(t));
            built.triggers.push_back(std::move(triggers));
            for (const char16_t* t : rows[i].terms) {
                built.term_owners[QString::fromUtf16(t)] |= CategoryMask(1) << i;
            }
            built.position.insert(QString::fromUtf16(rows[i].name), int(i));
        }
        return built;
    }();
    return index;
}

CategoryMask detect_category_mask(const QString& normalized_query, const QStringList& keywords) {
    const CategoryIndex& index = category_index();
    CategoryMask found = 0;
    for (const QString& keyword : keywords) {
        const auto it = index.term_owners.constFind(keyword);
        if (it != index.term_owners.constEnd()) found |= it.value();
    }
    for (size_t i = 0; i < index.triggers.size(); ++i) {
        const CategoryMask bit = CategoryMask(1) << i;
        if (found & bit) continue;
        for (const QString& trigger : index.triggers[i]) {
            if (contains_text(normalized_query, trigger)) {
                found |= bit;
                break;
            }
        }
    }
    return found;
}

// The union of the term sets of the categories in `mask`.
TextSet category_terms_of(CategoryMask mask) {
    const auto& map = get_category_term_map();
    TextSet out;
    for (size_t i = 0; i < map.size(); ++i) {
        if ((mask & (CategoryMask(1) << i)) == 0) continue;
        if (out.empty()) {
            out = map[i].terms;  // copying a set clones its tree without comparing
        } else {
            out.insert(map[i].terms.begin(), map[i].terms.end());
        }
    }
    return out;
}

CategoryMask category_bit(const QString& name) {
    const CategoryIndex& index = category_index();
    const auto it = index.position.constFind(name);
    return it == index.position.constEnd() ? 0 : CategoryMask(1) << it.value();
}

TextSet names_of(CategoryMask mask) {
    TextSet names;
    const auto& map = get_category_term_map();
    for (size_t i = 0; i < map.size(); ++i) {
        if (mask & (CategoryMask(1) << i)) names.insert(map[i].name);
    }
    return names;
}

// A search intent triggers when, for every group of its trigger, the query contains at least
// one text of that group.
struct Intent {
    std::vector<QStringList> trigger_groups;
    QString category;
    TextSet exact_phrases;
    TextSet support_terms;
    TextSet negative_terms;

    bool triggers(const QString& normalized_query) const {
        for (const QStringList& group : trigger_groups) {
            bool any = false;
            for (const QString& text : group) {
                if (contains_text(normalized_query, text)) {
                    any = true;
                    break;
                }
            }
            if (!any) return false;
        }
        return true;
    }
};

// The search intents in the order in which they are tested; the first that triggers applies.
const std::vector<Intent>& intents() {
    static const std::vector<Intent> table = {
        // warm strings
        {{text_list({u"温暖"}), text_list({u"弦乐", u"strings"})},
         QStringLiteral("strings"),
         text_set({u"warm strings"}),
         text_set({u"gentle", u"legato", u"lush", u"soft", u"sustain", u"warm"}),
         text_set({u"bass", u"choir", u"drum", u"drum kit", u"fx", u"guitar", u"synth"})},
        // female voice
        {{text_list({u"女声"})},
         QStringLiteral("voice"),
         text_set({u"female vocal", u"solo female"}),
         text_set({u"airy", u"alto", u"breathy", u"female", u"soprano"}),
         text_set({u"bass voice", u"drum", u"guitar", u"male vocal", u"tenor"})},
        // male voice
        {{text_list({u"男声"})},
         QStringLiteral("voice"),
         text_set({u"male vocal", u"solo male"}),
         text_set({u"baritone", u"bass voice", u"male", u"tenor"}),
         text_set({u"alto", u"drum", u"female vocal", u"guitar", u"soprano"})},
        // distorted guitar
        {{text_list({u"失真吉他"})},
         QStringLiteral("guitar"),
         text_set({u"distorted guitar", u"metal guitar", u"rock guitar"}),
         text_set({u"crunch", u"dirty", u"distorted", u"high gain", u"metal", u"rock"}),
         text_set({u"acoustic", u"classical", u"clean", u"nylon"})},
        // war drums
        {{text_list({u"战鼓", u"战争鼓", u"史诗鼓", u"太鼓", u"预告片鼓"})},
         QStringLiteral("war_drums"),
         text_set({u"battle drum", u"epic drums", u"taiko", u"trailer drums", u"war drum"}),
         text_set({u"battle", u"cinematic", u"epic", u"taiko", u"trailer", u"war"}),
         text_set({u"pop drums", u"rock drums", u"session drums", u"studio drummer"})},
        // drum kit
        {{text_list({u"鼓组", u"套鼓", u"架子鼓", u"流行鼓", u"摇滚鼓", u"鼓"})},
         QStringLiteral("drumkit"),
         text_set({u"drum kit", u"drumkit", u"mixwave", u"session drums", u"studio drummer"}),
         text_set({u"cymbal", u"drum", u"drummer", u"drums", u"kick", u"kit", u"mixwave", u"snare",
                   u"tom"}),
         text_set({u"battle drum", u"gong", u"marimba", u"percussion", u"taiko", u"timpani",
                   u"war drum"})},
        // guzheng
        {{text_list({u"古筝"})},
         QStringLiteral("ethnic"),
         text_set({u"guzheng"}),
         text_set({u"chinese", u"ethnic", u"traditional"}),
         TextSet{}},
    };
    return table;
}

// Appends `text` unless it is empty or already listed.
void append_unique(QStringList& list, const QString& text) {
    if (!text.isEmpty() && !list.contains(text)) list.append(text);
}

// True when lower-casing leaves `text` as it is. Terms are nearly always ASCII, so that case is
// decided without the Unicode tables.
bool is_lower_already(const QString& text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80) {
            if (u >= u'A' && u <= u'Z') return false;
        } else if (c.isSurrogate()) {
            return text.isLower();  // equal to its own lower-case mapping
        } else if (QChar::toLower(char32_t(u)) != char32_t(u)) {
            // The one character whose full lower-case mapping differs from its simple one
            // (U+0130) has a simple mapping other than itself, so this test is exact.
            return false;
        }
    }
    return true;
}

QString lower_once(const QString& text) { return is_lower_already(text) ? text : lower_text(text); }

// Lower-cases every element; the sets are normally lower case already, and are then kept.
TextSet lowered(TextSet set) {
    for (const QString& text : set) {
        if (!is_lower_already(text)) {
            TextSet out;
            for (const QString& t : set) out.insert(lower_text(t));
            return out;
        }
    }
    return set;
}

}  // namespace

QString normalize_query(const QString& text) {
    // Full-width letters and digits (an input method's full-width mode) count as the ASCII
    // ones that library names are written in.
    QString out = lower_text(narrow_alphanumerics(trim_text(text)));
    if (out.isEmpty()) return out;
    // QString::replace scans once from left to right, never overlapping matches and never
    // searching the text it has just inserted; each alias runs once, on the previous result.
    for (const Alias& alias : aliases()) {
        if (contains_text(out, alias.source)) out.replace(alias.source, alias.target);
    }
    return out;
}

QStringList build_keywords(const QString& text) {
    return build_keywords(text, builtin_dictionary());
}

QStringList build_keywords(const QString& text, const TermDictionary& dictionary) {
    const QString query = normalize_query(text);
    QStringList keywords;
    if (query.isEmpty()) return keywords;

    QStringList words;
    const QStringList items = Segmenter::shared().cut(query, dictionary.user_words());
    words.reserve(items.size());
    for (const QString& item : items) {
        const QString word = trim_text(item);
        if (!word.isEmpty()) words.append(lower_once(word));
    }

    keywords.reserve(32);  // rows hold up to fifteen terms; most queries stay well below
    keywords.append(query);
    for (const QString& word : words) append_unique(keywords, word);
    for (const QString& word : words) {
        const QStringList* terms = dictionary.find(word);
        if (terms == nullptr) continue;
        for (const QString& term : *terms) append_unique(keywords, lower_once(trim_text(term)));
    }
    return keywords;
}

const std::vector<CategoryTerms>& get_category_term_map() {
    static const std::vector<CategoryTerms> map = [] {
        std::vector<CategoryTerms> built;
        for (const CategoryRow& row : category_rows()) {
            CategoryTerms category;
            category.name = QString::fromUtf16(row.name);
            for (const char16_t* t : row.terms) category.terms.insert(QString::fromUtf16(t));
            built.push_back(std::move(category));
        }
        return built;
    }();
    return map;
}

TextSet detect_categories(const QString& normalized_query, const QStringList& keywords) {
    return names_of(detect_category_mask(normalized_query, keywords));
}

QueryAnalysis analyze_query(const QString& query) {
    return analyze_query(query, builtin_dictionary());
}

QueryAnalysis analyze_query(const QString& query, const TermDictionary& dictionary) {
    QueryAnalysis result;
    result.normalized_query = normalize_query(query);
    const QString& normalized = result.normalized_query;
    result.keywords = build_keywords(normalized, dictionary);

    const CategoryMask detected = detect_category_mask(normalized, result.keywords);

    TextSet exact_phrases;
    TextSet support_terms;
    TextSet negative_terms;
    if (!normalized.isEmpty()) {
        if (const QStringList* row = dictionary.find(normalized)) {
            for (const QString& term : *row) exact_phrases.insert(lower_once(term));
        }
    }

    // Filtered once, against the terms of the categories found in the query itself (a keyword
    // is one of their terms when one of those categories owns it).
    const CategoryIndex& index = category_index();
    for (const QString& keyword : result.keywords) {
        if (keyword == normalized) continue;
        const auto owners = index.term_owners.constFind(keyword);
        if (owners != index.term_owners.constEnd() && (owners.value() & detected) != 0) continue;
        support_terms.insert(keyword);
    }

    CategoryMask categories = detected;
    for (const Intent& intent : intents()) {
        if (!intent.triggers(normalized)) continue;
        categories = category_bit(intent.category);
        exact_phrases.insert(intent.exact_phrases.begin(), intent.exact_phrases.end());
        support_terms.insert(intent.support_terms.begin(), intent.support_terms.end());
        negative_terms = intent.negative_terms;  // the set was empty until now
        result.strict_mode = true;
        break;
    }

    // The union for the categories as they now stand; with no category it stays empty, as the
    // union over the detected ones (none) was.
    TextSet category_terms = category_terms_of(categories);

    // The user's own terms of a key stand for the categories that key stands for ("吉他" gains
    // "shreddage": a guitar search keeps the Shreddage files), so they count among those
    // categories' terms too; they stay support terms, which a strict search asks for.
    if (categories != 0) {
        for (const QString& key : result.keywords) {
            const QStringList* own = dictionary.user_terms(key);
            if (own == nullptr) continue;
            QStringList evidence{key};
            if (const QStringList* builtin = mapping().find(key)) evidence += *builtin;
            if ((detect_category_mask(key, evidence) & categories) == 0) continue;
            for (const QString& term : *own) category_terms.insert(lower_once(term));
        }
    }

    result.categories = names_of(categories);
    result.category_terms = lowered(std::move(category_terms));
    result.exact_phrases = lowered(std::move(exact_phrases));
    result.support_terms = lowered(std::move(support_terms));
    result.negative_terms = lowered(std::move(negative_terms));
    return result;
}

}  // namespace tembrio
