// `tembrio-cli dictionary`: the term dictionary as JSON, one {"key", "terms"} object per row in
// table order.
#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "messages/cli_texts.h"
#include "search/dictionary.h"

namespace tembrio::cli {

namespace {

const QString USAGE = QStringLiteral("dictionary");

int run_dictionary(const QStringList& words, Console& io) {
    Arguments args;
    if (!parse_arguments(words, {}, args, io)) return STATUS_FAILURE;
    if (!args.operands.isEmpty()) return usage_error(io, USAGE);
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (const MappingRow& row : mapping().rows()) {
        nlohmann::ordered_json terms = nlohmann::ordered_json::array();
        for (const QString& term : row.terms) terms.push_back(term.toStdString());
        rows.push_back({{"key", row.key.toStdString()}, {"terms", std::move(terms)}});
    }
    // UTF-8 as it stands (no \u escapes), two-space indentation.
    io.out(QString::fromStdString(rows.dump(2, ' ', false)));
    return STATUS_OK;
}

}  // namespace

Command dictionary_command() {
    return {QStringLiteral("dictionary"), USAGE, DICTIONARY_SUMMARY, run_dictionary};
}

}  // namespace tembrio::cli
