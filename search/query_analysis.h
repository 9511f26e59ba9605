#pragma once

#include "common/text_rules.h"

#include <QString>
#include <QStringList>

#include <map>

namespace tembrio {

struct QueryAnalysis {
    QString normalized_query;
    QStringList keywords;
    TextSet categories;
    TextSet category_terms;
    TextSet exact_phrases;
    TextSet support_terms;
    TextSet negative_terms;
    bool strict_mode = false;
};

QString normalize_query(const QString& text);
QStringList build_keywords(const QString& text);

struct CategoryTerms {
    QString name;
    TextSet terms;
};
// The ten categories in table order with their term sets.
const std::vector<CategoryTerms>& get_category_term_map();

TextSet detect_categories(const QString& normalized_query, const QStringList& keywords);

QueryAnalysis analyze_query(const QString& query);

}  // namespace tembrio
