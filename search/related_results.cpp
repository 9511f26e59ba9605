#include "search/related_results.h"

#include <QHash>
#include <QSet>
#include <algorithm>

#include "common/text_rules.h"
#include "search/word_starts.h"

namespace tembrio {

namespace {

const char16_t* const VOCABULARY_TEXT =
#include "search/related_vocabulary.inc"
    ;

bool is_term_character(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u' ' || u == u'-' ||
           u == u'\'' || u == u'&' || u == u'.' || u == u'/';
}

bool is_category_name(const QString& name) {
    for (const CategoryTerms& category : get_category_term_map()) {
        if (category.name == name) return true;
    }
    return false;
}

[[noreturn]] void fail(int line, const QString& what) {
    throw VocabularyError(QStringLiteral("line %1: %2").arg(line).arg(what).toStdString());
}

QString identity_of(const ScoredResult& hit) { return hit.path + QChar(0) + hit.name; }

// The table read backwards: an English word the user typed that is a term of a Chinese key adds
// that key, in the word's own role ("erhu" → 二胡, so that a file named "二胡 长音" is found).
void add_keys_of_english_words(QueryAnalysis& analysis, const TermDictionary& dictionary) {
    const QString& query = analysis.normalized_query;
    std::vector<std::pair<QString, TextSet*>> added;
    for (const QString& word : analysis.keywords) {
        if (!bound_to_word_start(word) || !query.contains(word)) continue;
        TextSet* role = analysis.category_terms.count(word)  ? &analysis.category_terms
                        : analysis.support_terms.count(word) ? &analysis.support_terms
                        : analysis.exact_phrases.count(word) || word == query
                            ? &analysis.exact_phrases
                            : nullptr;
        if (role == nullptr) continue;
        for (const MappingRow& row : dictionary.rows()) {
            if (bound_to_word_start(row.key)) continue;
            if (std::any_of(row.terms.begin(), row.terms.end(), [&](const QString& term) {
                    return lower_text(trim_text(term)) == word;
                })) {
                added.push_back({row.key, role});
            }
        }
    }
    for (const auto& [key, role] : added) role->insert(key);
}

}  // namespace

RelatedVocabulary parse_related_vocabulary(const QString& text) {
    RelatedVocabulary out;
    QHash<QString, qsizetype> key_index;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int number = int(i + 1);
        const QString line = trim_text(lines[i]);
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        const qsizetype space = line.indexOf(QLatin1Char(' '));
        if (colon < 0 || space < 0 || space > colon)
            fail(number, QStringLiteral("no \"kind name:\""));
        const QString kind = line.left(space);
        const QString name = lower_text(trim_text(line.mid(space + 1, colon - space - 1)));
        if (name.isEmpty()) fail(number, QStringLiteral("no name"));
        QStringList terms;
        for (const QString& part : line.mid(colon + 1).split(QLatin1Char(','))) {
            const QString term = lower_text(trim_text(part));
            if (term.isEmpty()) fail(number, QStringLiteral("an empty term"));
            if (term.size() > 40 || !std::all_of(term.begin(), term.end(), is_term_character)) {
                fail(number, QStringLiteral("not a term: ") + term);
            }
            if (terms.contains(term)) fail(number, QStringLiteral("a term twice: ") + term);
            terms.append(term);
        }
        if (kind == QLatin1String("key")) {
            const auto found = key_index.constFind(name);
            if (found != key_index.cend()) fail(number, QStringLiteral("a key twice: ") + name);
            key_index.insert(name, qsizetype(out.key_rows.size()));
            out.key_rows.push_back({name, terms});
        } else if (kind == QLatin1String("category")) {
            if (!is_category_name(name)) fail(number, QStringLiteral("no such category: ") + name);
            if (out.category_terms.count(name))
                fail(number, QStringLiteral("a category twice: ") + name);
            out.category_terms[name] = terms;
        } else {
            fail(number, QStringLiteral("unknown kind: ") + kind);
        }
    }
    return out;
}

const RelatedVocabulary& related_vocabulary() {
    static const RelatedVocabulary vocabulary =
        parse_related_vocabulary(QString::fromUtf16(VOCABULARY_TEXT));
    return vocabulary;
}

std::shared_ptr<const TermDictionary> extend_dictionary(const TermDictionary& dictionary,
                                                        const RelatedVocabulary& vocabulary) {
    std::vector<MappingRow> rows;
    for (const MappingRow& row : dictionary.rows()) {
        if (const QStringList* own = dictionary.user_terms(row.key))
            rows.push_back({row.key, *own});
    }
    rows.insert(rows.end(), vocabulary.key_rows.begin(), vocabulary.key_rows.end());
    return std::make_shared<const TermDictionary>(rows);
}

QueryAnalysis related_analysis(const QString& query, const TermDictionary& extended_dictionary,
                               const RelatedVocabulary& vocabulary) {
    QueryAnalysis analysis = analyze_query(query, extended_dictionary);
    for (const QString& category : analysis.categories) {
        const auto found = vocabulary.category_terms.find(category);
        if (found == vocabulary.category_terms.end()) continue;
        analysis.category_terms.insert(found->second.begin(), found->second.end());
    }
    add_keys_of_english_words(analysis, extended_dictionary);
    return analysis;
}

std::vector<RelatedResult> related_results(const QueryAnalysis& analysis,
                                           const SearchOutcome& outcome,
                                           const SearchOutcome& extended) {
    QSet<QString> listed;
    for (const auto* list : {&outcome.precise, &outcome.broad}) {
        for (const ScoredResult& hit : *list) listed.insert(identity_of(hit));
    }
    std::vector<RelatedResult> out;
    for (const auto* list : {&extended.precise, &extended.broad}) {
        for (const ScoredResult& hit : *list) {
            if (listed.contains(identity_of(hit))) continue;
            // A term is extended where the ordinary analysis does not give it the role it
            // matched in (a support term of the intent may be a phrase of the extended row).
            TextSet terms;
            for (const QString& term : hit.matched_phrases) {
                if (term != analysis.normalized_query && !analysis.exact_phrases.count(term)) {
                    terms.insert(term);
                }
            }
            for (const QString& term : hit.matched_category) {
                if (!analysis.category_terms.count(term)) terms.insert(term);
            }
            for (const QString& term : hit.matched_support) {
                if (!analysis.support_terms.count(term)) terms.insert(term);
            }
            out.push_back({hit, to_list(terms)});
        }
    }
    return out;
}

std::vector<ScoredResult> related_hits(const std::vector<RelatedResult>& related) {
    std::vector<ScoredResult> out;
    out.reserve(related.size());
    for (const RelatedResult& r : related) out.push_back(r.hit);
    return out;
}

std::shared_ptr<const TermDictionary> extended_dictionary_for(const TermDictionary& dictionary) {
    // The built-in table's extension is made once; one with the user's terms for each search.
    if (&dictionary == &builtin_dictionary()) {
        static const std::shared_ptr<const TermDictionary> builtin_extended =
            extend_dictionary(builtin_dictionary(), related_vocabulary());
        return builtin_extended;
    }
    return extend_dictionary(dictionary, related_vocabulary());
}

QueryAnalysis extended_analysis_for(const QString& query, const TermDictionary& dictionary) {
    return related_analysis(query, *extended_dictionary_for(dictionary), related_vocabulary());
}

std::vector<RelatedResult> search_related(const QString& db_path, const QString& query,
                                          const TermDictionary& dictionary,
                                          const QueryAnalysis& analysis,
                                          const SearchOutcome& outcome) {
    return related_results(analysis, outcome,
                           search_index(db_path, extended_analysis_for(query, dictionary)));
}

std::vector<RelatedResult> search_related(const QString& db_path, const QString& query,
                                          const TermDictionary& dictionary,
                                          const QueryAnalysis& analysis,
                                          const SearchOutcome& outcome,
                                          const std::atomic<bool>& cancel) {
    const SearchOutcome extended =
        search_index(db_path, extended_analysis_for(query, dictionary), cancel);
    if (extended.cancelled) return {};
    return related_results(analysis, outcome, extended);
}

}  // namespace tembrio
