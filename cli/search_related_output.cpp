/*
 * Turns related results into a JSON array, one object for each result in the order given, with
 * QStringList fields converted by text_array.
 */
#include "cli/search_related_output.h"

#include <string>

#include "common/path_style.h"

namespace tembrio::cli {

namespace {

nlohmann::ordered_json text_array(const QStringList& texts) {
    // Made an array explicitly: a default-constructed JSON value is null, so an empty list would
    // be written as null instead of [].
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const QString& text : texts) out.push_back(text.toStdString());
    return out;
}

}  // namespace

nlohmann::ordered_json related_json(const std::vector<RelatedResult>& related) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const RelatedResult& r : related) {
        // ordered_json keeps keys in insertion order, so the order of the assignments below is the
        // order in the output.
        nlohmann::ordered_json item = nlohmann::ordered_json::object();
        item["name"] = r.hit.name.toStdString();
        item["path"] = native_path(r.hit.path).toStdString();
        item["library"] = r.hit.library.toStdString();
        item["score"] = r.hit.score;
        item["bucket"] = bucket_name(r.hit.bucket).toStdString();
        item["matched_category"] = text_array(r.hit.matched_category);
        item["matched_support"] = text_array(r.hit.matched_support);
        item["matched_phrases"] = text_array(r.hit.matched_phrases);
        item["matched_negative"] = text_array(r.hit.matched_negative);
        item["extended_terms"] = text_array(r.extended_terms);
        out.push_back(std::move(item));
    }
    return out;
}

}  // namespace tembrio::cli
