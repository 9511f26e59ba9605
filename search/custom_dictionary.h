#pragma once

#include <QString>
#include <memory>
#include <optional>

#include "search/dictionary.h"
#include "settings/custom_terms_file.h"

namespace tembrio {

// The dictionary a search uses: the built-in table extended by the user's own terms.
struct SearchDictionary {
    std::shared_ptr<const TermDictionary> dictionary;  // never null
    // When the user's file is malformed: the text the status line adds (the dictionary is then
    // the built-in table alone); empty otherwise. Made above the core from `problem`
    // (usecases/search_dictionary.h); the search only passes it on.
    QString problem_text;
    // What is wrong with the user's file at `problem_path`, when it is malformed.
    std::optional<CustomTermsProblem> problem{};
    QString problem_path{};
};

// Reads the user's terms at `path` and builds the dictionary, its problem as a kind (no text).
// Never throws; no file gives the built-in table.
SearchDictionary read_search_dictionary(const QString& path);

}  // namespace tembrio
