#include <nlohmann/json.hpp>
#include <string>

#include "cli/commands.h"
#include "cli/terminal_text.h"
#include "search/custom_dictionary.h"
#include "usecases/search_dictionary.h"
#include "search/query_analysis.h"
#include "search/traditional_chinese.h"
#include "segmenter/segmenter.h"
#include "settings/settings.h"
#include "messages/failure_texts.h"
#include "messages/cli_texts.h"

namespace tembrio::cli {

namespace {

std::string utf8(const QString& text) { return text.toStdString(); }

nlohmann::ordered_json text_array(const TextSet& set) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const QString& text : set) out.push_back(utf8(text));  // code point order
    return out;
}

nlohmann::ordered_json to_json(const QueryAnalysis& analysis) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["normalized_query"] = utf8(analysis.normalized_query);
    nlohmann::ordered_json keywords = nlohmann::ordered_json::array();
    for (const QString& keyword : analysis.keywords) keywords.push_back(utf8(keyword));
    out["keywords"] = std::move(keywords);
    out["categories"] = text_array(analysis.categories);
    out["category_terms"] = text_array(analysis.category_terms);
    out["exact_phrases"] = text_array(analysis.exact_phrases);
    out["support_terms"] = text_array(analysis.support_terms);
    out["negative_terms"] = text_array(analysis.negative_terms);
    out["strict_mode"] = analysis.strict_mode;
    return out;
}

const QString USAGE = QStringLiteral("analyze [--] QUERY");

int run_analyze(const QStringList& words, Console& io) {
    Arguments args;
    if (!parse_arguments(words, {}, args, io)) return STATUS_FAILURE;
    if (args.operands.size() != 1) return usage_error(io, USAGE);
    try {
        const SearchDictionary dictionary = load_search_dictionary(CUSTOM_TERMS_FILE);
        if (!dictionary.problem_text.isEmpty()) io.err(terminal_text(dictionary.problem_text));
        const QueryAnalysis analysis = analyze_query(to_simplified(args.operands.front()), *dictionary.dictionary);
        io.out(QString::fromStdString(to_json(analysis).dump(
            2, ' ', false, nlohmann::ordered_json::error_handler_t::replace)));
        return STATUS_OK;
    } catch (const SegmenterError& e) {
        io.err(SEGMENTER_NOT_LOADED_PREFIX + terminal_text(failure_text(e)));
        return STATUS_FAILURE;
    }
}

}  // namespace

Command analyze_command() {
    return {QStringLiteral("analyze"), USAGE, ANALYZE_SUMMARY, run_analyze};
}

}  // namespace tembrio::cli
