// `tembrio-cli suggest TEXT`: the suggestions the search box offers for a typed text.
#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "cli/terminal_text.h"
#include "messages/cli_texts.h"
#include "search/custom_dictionary.h"
#include "search/suggestions.h"
#include "settings/settings.h"
#include "usecases/search_dictionary.h"

namespace tembrio::cli {

namespace {

const QString USAGE = QStringLiteral("suggest [--json] [--] TEXT");

int run_suggest(const QStringList& words, Console& io) {
    Arguments args;
    const QString json_option = QStringLiteral("--json");
    if (!parse_arguments(words, {json_option}, args, io)) return STATUS_FAILURE;
    if (args.operands.size() != 1) return usage_error(io, USAGE);
    const SearchDictionary dictionary = load_search_dictionary(CUSTOM_TERMS_FILE);
    if (!dictionary.problem_text.isEmpty()) io.err(terminal_text(dictionary.problem_text));
    const std::vector<Suggestion> found = suggest(args.operands.front(), *dictionary.dictionary);
    if (args.has(json_option)) {
        nlohmann::ordered_json out = nlohmann::ordered_json::array();
        for (const Suggestion& s : found) {
            nlohmann::ordered_json item = nlohmann::ordered_json::object();
            item["text"] = s.text.toStdString();
            item["source"] = suggestion_source_name(s.source).toStdString();
            out.push_back(std::move(item));
        }
        io.out(QString::fromStdString(
            out.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace)));
    } else {
        for (const Suggestion& s : found) io.out(terminal_text(s.text));
    }
    return STATUS_OK;
}

}  // namespace

Command suggest_command() {
    return {QStringLiteral("suggest"), USAGE, SUGGEST_SUMMARY, run_suggest};
}

}  // namespace tembrio::cli
