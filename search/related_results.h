#pragma once

// The third result list: what the term table and the strict search intents cannot see. The
// built-in extended vocabulary (related_vocabulary.inc) names, for keys of the table and for
// categories, the words and product names that libraries use and the table lacks. A query is
// analysed a second time over the table extended by it, the index is scored by the same rules,
// and the hits that neither of the two lists holds form the third list, in that scoring's order.
// The table, the two lists and their analysis stay exactly as they are.

#include <QString>
#include <QStringList>
#include <atomic>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

#include "search/dictionary.h"
#include "search/query_analysis.h"
#include "search/scoring.h"

namespace tembrio {

struct RelatedVocabulary {
    // Terms for keys: a key of the table gains them after its own terms, any other key is a new
    // row. They work as the user's own terms do: the analysis takes them where it takes the
    // row, and counts them among the terms of the categories the key stands for.
    std::vector<MappingRow> key_rows;
    // Terms added to a category's term set wherever the extended analysis has that category.
    std::map<QString, QStringList> category_terms;
};

class VocabularyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the vocabulary's text form: one entry a line, "key KEY: term, term, ..." or
// "category NAME: term, term, ...", blank lines and lines starting with "#" ignored. Keys and
// terms are trimmed and lower-cased; a term is lower-case ASCII letters, digits, spaces, "-",
// "'", "&", "." or "/" (at most 40 characters). Throws VocabularyError naming the line for
// anything else, an unknown category, an entry with no term or a term twice in one entry.
RelatedVocabulary parse_related_vocabulary(const QString& text);

// The built-in vocabulary (parsed once).
const RelatedVocabulary& related_vocabulary();

// `dictionary` (the built-in table with the user's terms) extended by the vocabulary's key rows:
// every row keeps its terms, the user's among them, and gains the vocabulary's after them.
std::shared_ptr<const TermDictionary> extend_dictionary(const TermDictionary& dictionary,
                                                        const RelatedVocabulary& vocabulary);

// The analysis of `query` over the extended dictionary, with the vocabulary's category terms
// added for the categories it has. `query` is the text the ordinary analysis was given.
QueryAnalysis related_analysis(const QString& query, const TermDictionary& extended_dictionary,
                               const RelatedVocabulary& vocabulary);

// `dictionary` extended by the built-in vocabulary, as the related list's analysis uses it (the
// built-in table's extension is made once).
std::shared_ptr<const TermDictionary> extended_dictionary_for(const TermDictionary& dictionary);

// The analysis of `query` that the related list is ranked by: related_analysis over
// `dictionary` extended by the built-in vocabulary (the built-in table's extension made once).
QueryAnalysis extended_analysis_for(const QString& query, const TermDictionary& dictionary);

struct RelatedResult {
    ScoredResult hit;  // as the extended scoring made it
    // The matched phrases, category terms and support terms that the ordinary analysis does not
    // hold in that role, sorted: what brought the hit in.
    QStringList extended_terms;
};

// The hits alone, in their order (for grouping by library as the other lists are).
std::vector<ScoredResult> related_hits(const std::vector<RelatedResult>& related);

// The hits of `extended` (the ranking under related_analysis) that neither list of `outcome`
// (the ranking under `analysis`) holds, in the extended ranking's order: its precise hits,
// then its broad ones. A hit is the same when its path and name are.
std::vector<RelatedResult> related_results(const QueryAnalysis& analysis,
                                           const SearchOutcome& outcome,
                                           const SearchOutcome& extended);

// The whole third list of a search of `query` that gave `outcome`: the extended analysis over
// `dictionary`, the index at `db_path` ranked by it, and related_results. Throws what
// analyze_query and search_index throw.
std::vector<RelatedResult> search_related(const QString& db_path, const QString& query,
                                          const TermDictionary& dictionary,
                                          const QueryAnalysis& analysis,
                                          const SearchOutcome& outcome);
// The same, stopping early when `cancel` is set (as search_index does): the list is then empty.
std::vector<RelatedResult> search_related(const QString& db_path, const QString& query,
                                          const TermDictionary& dictionary,
                                          const QueryAnalysis& analysis,
                                          const SearchOutcome& outcome,
                                          const std::atomic<bool>& cancel);

}  // namespace tembrio
