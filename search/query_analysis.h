#pragma once

#include <QString>
#include <QStringList>
#include <map>
#include <vector>

#include "common/text_rules.h"
#include "search/dictionary.h"

namespace tembrio {

// What a search text asks for, as scoring weighs it. Every text in it is lower case.
struct QueryAnalysis {
    QString normalized_query;
    QStringList keywords;    // in order, no empty item, no repeats
    TextSet categories;      // category names; exactly one when a search intent applied
    TextSet category_terms;  // union of the term sets of `categories`
    TextSet exact_phrases;
    TextSet support_terms;
    TextSet negative_terms;
    bool strict_mode = false;  // true exactly when a search intent applied
};

// Trims, lower-cases and rewrites the colloquial phrasings (each alias once, in table order).
QString normalize_query(const QString& text);

// Normalises `text` again, cuts it into words and lists the query, its words and the terms of
// the words that are keys of the built-in table (mapping()), each once at its first place.
// Throws SegmenterError when the segmenter cannot be loaded.
QStringList build_keywords(const QString& text);
// The same over `dictionary`: its rows are looked up and its new keys kept whole by the cut.
QStringList build_keywords(const QString& text, const TermDictionary& dictionary);

struct CategoryTerms {
    QString name;
    TextSet terms;
};
// The ten categories in table order with their term sets; the same object on every call.
const std::vector<CategoryTerms>& get_category_term_map();

// Categories named by a keyword equal to one of their terms, or by one of their trigger words
// occurring in the normalised query.
TextSet detect_categories(const QString& normalized_query, const QStringList& keywords);

// The whole analysis of one search text. Throws SegmenterError when the segmenter cannot be
// loaded.
QueryAnalysis analyze_query(const QString& query);
// The same over `dictionary` instead of the built-in table.
QueryAnalysis analyze_query(const QString& query, const TermDictionary& dictionary);

}  // namespace tembrio
