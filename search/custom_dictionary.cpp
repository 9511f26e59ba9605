#include "search/custom_dictionary.h"

#include <QDir>
#include <QFileInfo>
#include <vector>

#include "messages/settings_messages.h"
#include "settings/custom_terms_file.h"

namespace tembrio {

SearchDictionary load_search_dictionary(const QString& path) {
    CustomTerms terms = read_custom_terms(path);
    SearchDictionary result;
    if (terms.malformed()) {
        result.problem_text =
            custom_terms_problem_text(path, terms_file_problem_text(terms.problem));
    }
    if (terms.malformed() || terms.rows.empty()) {
        // Shared, never freed: the built-in table lives as long as the program.
        result.dictionary =
            std::shared_ptr<const TermDictionary>(&builtin_dictionary(), [](const auto*) {});
        return result;
    }
    std::vector<MappingRow> rows;
    rows.reserve(terms.rows.size());
    for (CustomTermRow& row : terms.rows)
        rows.push_back({std::move(row.key), std::move(row.terms)});
    std::vector<CustomTermRow>().swap(terms.rows);
    result.dictionary = std::make_shared<const TermDictionary>(rows);
    return result;
}

SearchDictionaryCache::Stamp SearchDictionaryCache::stamp_of(const QString& path) {
    const QFileInfo info(path);
    Stamp stamp;
    stamp.path = path;
    stamp.exists = info.exists();
    if (stamp.exists) {
        stamp.size = info.size();
        stamp.modified = info.lastModified();
        stamp.changed = info.metadataChangeTime();
    }
    return stamp;
}

SearchDictionary SearchDictionaryCache::get(const QString& path) {
    const std::lock_guard<std::mutex> hold(mutex_);
    Stamp stamp = stamp_of(path);
    if (stamp_ && *stamp_ == stamp) return last_;
    if (on_read) on_read();
    last_ = load_search_dictionary(path);
    stamp_ = std::move(stamp);
    return last_;
}

}  // namespace tembrio
