#include "search/custom_dictionary.h"

#include <QDir>
#include <QFileInfo>
#include <vector>

#include "settings/custom_terms_file.h"

namespace tembrio {

SearchDictionary read_search_dictionary(const QString& path) {
    CustomTerms terms = read_custom_terms(path);
    SearchDictionary result;
    if (terms.malformed()) {
        result.problem = terms.problem;
        result.problem_path = path;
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

}  // namespace tembrio
