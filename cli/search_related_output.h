#pragma once

// The third result list in `tembrio-cli search`'s output.

#include <nlohmann/json.hpp>
#include <vector>

#include "search/related_results.h"

namespace tembrio::cli {

// The array "related": each hit as the other lists write it, with "extended_terms" after.
nlohmann::ordered_json related_json(const std::vector<RelatedResult>& related);

}  // namespace tembrio::cli
